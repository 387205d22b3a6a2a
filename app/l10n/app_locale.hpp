#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarex {

// A locale as language, optional script and optional region subtags.
struct AppLocale {
  std::string languageCode;
  std::string scriptCode;
  std::string countryCode;

  // A POSIX or BCP 47 name: "de", "de_AT", "de-AT", "sr_RS@latin",
  // "en_US.UTF-8", "zh-Hans-CN". The language is taken in lower case.
  static AppLocale parse(std::string_view name);

  // The language code with deprecated subtags replaced by their current
  // ones ("iw" is "he", "in" is "id", "mo" is "ro", ...).
  std::string canonicalLanguageCode() const;

  bool operator==(const AppLocale&) const = default;
};

// The app's languages, in this order: de, en, es, fr, it, ro (language only).
const std::vector<AppLocale>& supportedAppLocales();

// The supported locale to speak: the first preferred locale whose canonical
// language a supported locale has (script and region play no part), else
// English, else the first supported locale.
AppLocale resolveAppLocale(const std::optional<std::vector<AppLocale>>& preferredLocales,
                           const std::vector<AppLocale>& supportedLocales);

}  // namespace lumarex
