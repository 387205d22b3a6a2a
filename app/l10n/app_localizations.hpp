#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "l10n/plural_rules.hpp"

namespace lumarex {

namespace l10n_tables {
struct MessageArg;
}

// The locales of the catalogue, language codes only, in this order.
inline constexpr std::array<std::string_view, 6> kSupportedLocales{"de", "en", "es", "fr", "it", "ro"};

// The message catalogue of one language: one accessor per key, named as the
// key, each returning a std::string. A key without parameters always gives
// the same text; a key with parameters (int -> std::int64_t, String ->
// std::string_view) builds its text from the arguments, integers written as
// plain decimal digits. The texts are plain text, never markup (see
// l10n/markup_escape.hpp). Catalogues are immutable and may be read from any
// thread.
class AppLocalizations {
 public:
  // "de", "en", "es", "fr", "it" or "ro".
  std::string_view localeName() const { return kSupportedLocales[static_cast<std::size_t>(language_)]; }
  Language language() const { return language_; }

#include "l10n/app_localizations_accessors.inc"

 private:
  friend const AppLocalizations& lookupAppLocalizations(Language language);
  constexpr explicit AppLocalizations(Language language) : language_(language) {}

  std::string_view constant(std::size_t message) const;
  std::string format(std::size_t message, std::span<const l10n_tables::MessageArg> args) const;

  Language language_;
};

// Thrown by lookupAppLocalizations for a locale whose language the catalogue
// does not have.
class UnsupportedLocaleError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The lower-case language code of a locale such as "en", "en_GB", "en-GB",
// "ro_RO.UTF-8" or "sr_RS@latin", with deprecated codes replaced by their
// current ones ("mo" by "ro", "iw" by "he", "in" by "id", ...).
std::string canonicalLanguageCode(std::string_view locale);

// The catalogue language of a locale, when the catalogue has it; script and
// region play no part.
bool isSupportedLocale(std::string_view locale);

// The catalogue of the locale's language. Throws UnsupportedLocaleError for a
// language outside the supported locales.
const AppLocalizations& lookupAppLocalizations(std::string_view locale);
const AppLocalizations& lookupAppLocalizations(Language language);

}  // namespace lumarex
