// lumarex-l10n: looks at the message catalogue from the command line.
//
//   lumarex-l10n render LANG KEY [ARG...]   prints the key's text in that language
//   lumarex-l10n check                      prints the number of keys, languages and gaps

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/catalogue_index.hpp"

namespace {

using lumarex::MessageParam;
using lumarex::l10n_tables::MessageArg;

int usage() {
  std::cerr << "usage: lumarex-l10n render LANG KEY [ARG...]\n"
               "       lumarex-l10n check\n";
  return 2;
}

// Builds the parameter list for the wrong-count message in render, in the catalogue's own order:
// one integer and one text parameter give "(int count, String name)", and a key without parameters
// gives "()".
std::string describeParams(const lumarex::MessageKey& key) {
  std::string out = "(";
  for (std::size_t i = 0; i < key.params.size(); ++i) {
    if (i > 0) out += ", ";
    out += key.params[i].type == MessageParam::Type::integer ? "int " : "String ";
    out += key.params[i].name;
  }
  return out + ")";
}

// Checks run from the language to the key to the arguments, and nothing reaches standard output
// until all have passed. An unknown language or key ends with status 1, wrong arguments with 2.
int render(std::string_view locale, std::string_view name, const std::vector<std::string_view>& values) {
  if (!lumarex::isSupportedLocale(locale)) {
    std::cerr << "lumarex-l10n: no catalogue for \"" << locale << "\"\n";
    return 1;
  }
  const auto* key = lumarex::findMessageKey(name);
  if (key == nullptr) {
    std::cerr << "lumarex-l10n: no key \"" << name << "\"\n";
    return 1;
  }
  // This must come before the loop below, which uses one index for both values and key->params.
  if (values.size() != key->params.size()) {
    std::cerr << "lumarex-l10n: " << key->name << describeParams(*key) << " takes " << key->params.size()
              << " argument(s), not " << values.size() << "\n";
    return 2;
  }
  std::vector<MessageArg> args;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (key->params[i].type == MessageParam::Type::text) {
      args.emplace_back(values[i]);
      continue;
    }
    std::int64_t number = 0;
    const auto* end = values[i].data() + values[i].size();
    const auto result = std::from_chars(values[i].data(), end, number);
    // The whole argument has to be one number that fits 64 bits: "-4" passes, while "12a" stops at
    // the "a" and leaves result.ptr short of end, and a number too large sets result.ec.
    if (values[i].empty() || result.ec != std::errc{} || result.ptr != end) {
      std::cerr << "lumarex-l10n: argument " << key->params[i].name << " must be a whole number, not \"" << values[i]
                << "\"\n";
      return 2;
    }
    args.emplace_back(number);
  }
  std::cout << key->invoke(lumarex::lookupAppLocalizations(locale), args) << "\n";
  return 0;
}

// A gap is a key that gives no text in a language for ordinary arguments
// (3 for every integer, "x" for every text).
int check() {
  const auto keys = lumarex::messageKeys();
  std::size_t gaps = 0;
  for (const auto code : lumarex::kSupportedLocales) {
    const auto& catalogue = lumarex::lookupAppLocalizations(code);
    for (const auto& key : keys) {
      // Built afresh for each key, one argument per parameter in declared order and of the
      // declared type, as render does for real values.
      std::vector<MessageArg> args;
      for (const auto& param : key.params) {
        if (param.type == MessageParam::Type::integer) {
          args.emplace_back(std::int64_t{3});
        } else {
          args.emplace_back(std::string_view{"x"});
        }
      }
      // Only an empty text counts, so a text left in another language is not noticed here. Gaps go
      // to standard error, which keeps the totals on standard output apart.
      if (key.invoke(catalogue, args).empty()) {
        std::cerr << "gap: " << code << " " << key.name << "\n";
        ++gaps;
      }
    }
  }
  std::cout << "keys: " << keys.size() << "\nlanguages: " << lumarex::kSupportedLocales.size() << "\ngaps: " << gaps
            << "\n";
  // A single gap makes the status 1, so a script can rely on the status alone.
  return gaps == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "check") return check();
  // With "render de title 3", args[1] is "de", args[2] is "title" and the values are {"3"}.
  // Exactly three words give an empty list, which suits a key without parameters.
  if (args.size() >= 3 && args[0] == "render") return render(args[1], args[2], {args.begin() + 3, args.end()});
  return usage();
}
