#pragma once

#include <cstdint>
#include <string_view>

namespace lumarex {

// The catalogue's six languages, in the order of the supported locales.
enum class Language : std::uint8_t { de, en, es, fr, it, ro };

// The integer plural categories that the catalogue's languages use.
enum class PluralCategory : std::uint8_t { one, few, many, other };

// The plural forms an entry can define, in the order they are stored.
enum class PluralForm : std::uint8_t { zero, one, two, few, other };

// The language's category of the integer n (the CLDR integer rules of de, en,
// es, fr, it and ro).
PluralCategory pluralCategory(Language language, std::int64_t n);

// Which of an entry's forms renders n: the exact forms for 0, 1 and 2 first,
// then the form of the language's category, and "other" where the entry lacks
// that form. `hasForm` tells which forms the entry defines; it must have other.
template <typename HasForm>
PluralForm choosePluralForm(Language language, std::int64_t n, HasForm&& hasForm) {
  if (n == 0 && hasForm(PluralForm::zero)) return PluralForm::zero;
  if (n == 1 && hasForm(PluralForm::one)) return PluralForm::one;
  if (n == 2 && hasForm(PluralForm::two)) return PluralForm::two;
  switch (pluralCategory(language, n)) {
    case PluralCategory::one:
      if (hasForm(PluralForm::one)) return PluralForm::one;
      break;
    case PluralCategory::few:
      if (hasForm(PluralForm::few)) return PluralForm::few;
      break;
    case PluralCategory::many:  // no entry defines a many form
    case PluralCategory::other:
      break;
  }
  return PluralForm::other;
}

}  // namespace lumarex
