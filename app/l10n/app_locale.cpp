/*
 * Splits locale names into subtags and picks which of the app's languages to use. parse fills an
 * AppLocale from a name, and resolveAppLocale compares canonical language codes on both sides, so
 * a preferred "mo" finds a supported "ro". The supported list is built from kSupportedLocales on
 * first use and shared from then on.
 */
#include "l10n/app_locale.hpp"

#include <map>
#include <utility>

#include "l10n/app_localizations.hpp"

namespace lumarex {

namespace {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool allLetters(std::string_view text) {
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

bool allDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

}  // namespace

AppLocale AppLocale::parse(std::string_view name) {
  // Codeset and modifier of POSIX names carry no language information.
  if (auto cut = name.find_first_of(".@"); cut != std::string_view::npos) name = name.substr(0, cut);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Running one step past the last character closes the final part, so even an empty name yields
  // one part and parts.front() is valid.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '_' || name[i] == '-') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  AppLocale locale;
  locale.languageCode = asciiLower(parts.front());
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    // A four-letter part counts as a script only while no region has been found. "zh-Hans-CN"
    // gives script Hans and country CN, "es-419" gives country 419, and parts of other shapes are
    // dropped.
    if (part.size() == 4 && allLetters(part) && locale.scriptCode.empty() && locale.countryCode.empty()) {
      locale.scriptCode = std::string(part);
    } else if (((part.size() == 2 && allLetters(part)) || (part.size() == 3 && allDigits(part))) &&
               locale.countryCode.empty()) {
      locale.countryCode = std::string(part);
    }
  }
  return locale;
}

std::string AppLocale::canonicalLanguageCode() const {
  return lumarex::canonicalLanguageCode(languageCode);
}

const std::vector<AppLocale>& supportedAppLocales() {
  static const std::vector<AppLocale> kLocales = [] {
    std::vector<AppLocale> locales;
    for (auto code : kSupportedLocales) locales.push_back(AppLocale{std::string(code), "", ""});
    return locales;
  }();
  return kLocales;
}

AppLocale resolveAppLocale(const std::optional<std::vector<AppLocale>>& preferredLocales,
                           const std::vector<AppLocale>& supportedLocales) {
  std::map<std::string, const AppLocale*> byLanguage;
  // The map points into supportedLocales, and of two entries with the same language the later one
  // wins.
  for (const auto& locale : supportedLocales) byLanguage[locale.canonicalLanguageCode()] = &locale;
  if (preferredLocales) {
    for (const auto& preferred : *preferredLocales) {
      if (auto it = byLanguage.find(preferred.canonicalLanguageCode()); it != byLanguage.end()) return *it->second;
    }
  }
  if (auto it = byLanguage.find("en"); it != byLanguage.end()) return *it->second;
  if (!supportedLocales.empty()) return supportedLocales.front();
  return AppLocale{"en", "", ""};
}

}  // namespace lumarex
