/*
 * Turns a message number and its arguments into text by walking constant tables, and finds the
 * catalogue for a locale. kMessages leads to a pattern, the pattern names a run of pieces, and
 * appendPattern writes each piece in turn, calling itself for a plural choice. A locale name
 * passes through canonicalLanguageCode and indexOfLanguage to become a Language, which selects one
 * of the static catalogue objects, so the references handed out stay valid.
 */
#include "l10n/app_localizations.hpp"

#include <charconv>

#include "l10n/catalogue_tables.hpp"

namespace lumarex {

namespace {

using namespace l10n_tables;

std::string_view literal(const Piece& piece) {
  return {kTextPool + piece.value, piece.length};
}

void appendNumber(std::string& out, std::int64_t value) {
  // The longest 64-bit value, the minimum with its sign, takes 20 characters, so the conversion
  // cannot run out of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// Pieces pick arguments by position, so args must hold the key's arguments in parameter order.
void appendPattern(std::string& out, Language language, std::uint32_t pattern, std::span<const MessageArg> args) {
  const Pattern& range = kPatterns[pattern];
  for (std::uint32_t i = range.first; i < range.first + range.count; ++i) {
    const Piece& piece = kPieces[i];
    switch (static_cast<PieceKind>(piece.kind)) {
      case PieceKind::literal:
        out += literal(piece);
        break;
      case PieceKind::argument: {
        const MessageArg& arg = args[piece.arg];
        if (arg.isNumber) {
          appendNumber(out, arg.number);
        } else {
          out += arg.text;
        }
        break;
      }
      case PieceKind::choice: {
        const Choice& choice = kChoices[piece.value];
        // The lambda reports which forms this entry has. In Romanian, 5 falls in the category few
        // and uses that form, or other when the entry has no few. The chosen form is itself a
        // pattern and sees the same args.
        const PluralForm form = choosePluralForm(language, args[choice.arg].number, [&](PluralForm f) {
          return choice.forms[static_cast<std::size_t>(f)] != kNoPattern;
        });
        appendPattern(out, language, choice.forms[static_cast<std::size_t>(form)], args);
        break;
      }
    }
  }
}

std::string_view languageOf(std::string_view locale) {
  const auto end = locale.find_first_of("_-.@");
  // Without a separator, end is npos and substr keeps the whole name.
  return locale.substr(0, end);
}

}  // namespace

std::string_view AppLocalizations::constant(std::size_t message) const {
  // The table is flat with one row per language: message 7 in English, language 1, sits at
  // kMessageCount + 7.
  const Pattern& range = kPatterns[kMessages[static_cast<std::size_t>(language_) * kMessageCount + message]];
  // The generator makes every text without parameters a single literal.
  return range.count == 0 ? std::string_view{} : literal(kPieces[range.first]);
}

std::string AppLocalizations::format(std::size_t message, std::span<const MessageArg> args) const {
  std::string out;
  appendPattern(out, language_, kMessages[static_cast<std::size_t>(language_) * kMessageCount + message], args);
  return out;
}

std::string canonicalLanguageCode(std::string_view locale) {
  std::string code(languageOf(locale));
  for (char& c : code) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Deprecated language subtags and their replacements.
  static constexpr std::pair<std::string_view, std::string_view> kReplaced[] = {
      {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"no", "nb"}, {"tl", "fil"},
  };
  // The code is already cut and lower-cased here, so "IW_IL" arrives as "iw" and leaves as "he".
  for (const auto& [old, current] : kReplaced) {
    if (code == old) return std::string(current);
  }
  return code;
}

namespace {

int indexOfLanguage(std::string_view code) {
  for (std::size_t i = 0; i < kSupportedLocales.size(); ++i) {
    if (kSupportedLocales[i] == code) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool isSupportedLocale(std::string_view locale) {
  return indexOfLanguage(canonicalLanguageCode(locale)) >= 0;
}

const AppLocalizations& lookupAppLocalizations(Language language) {
  // Constant-initialised: no start-up order to worry about, nothing to lock.
  static constexpr AppLocalizations kCatalogues[] = {
      AppLocalizations(Language::de), AppLocalizations(Language::en), AppLocalizations(Language::es),
      AppLocalizations(Language::fr), AppLocalizations(Language::it), AppLocalizations(Language::ro),
  };
  return kCatalogues[static_cast<std::size_t>(language)];
}

const AppLocalizations& lookupAppLocalizations(std::string_view locale) {
  const int index = indexOfLanguage(canonicalLanguageCode(locale));
  if (index < 0) {
    // The error names the locale as asked for, region included: "pt-BR.UTF-8" is reported as
    // "pt_BR".
    std::string name(locale.substr(0, locale.find_first_of(".@")));
    for (char& c : name) {
      if (c == '-') c = '_';
    }
    throw UnsupportedLocaleError("AppLocalizations.delegate failed to load unsupported locale \"" + name +
                                 "\". Please report this fault together with a small sample application "
                                 "and the configuration of the catalogue generator.");
  }
  // The cast holds because kSupportedLocales and Language list the languages in the same order.
  return lookupAppLocalizations(static_cast<Language>(index));
}

}  // namespace lumarex
