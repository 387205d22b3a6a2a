/*
 * Maps an integer to its plural category, working on an unsigned absolute value so that even the
 * smallest 64-bit integer can be negated.
 */
#include "l10n/plural_rules.hpp"

namespace lumarex {

PluralCategory pluralCategory(Language language, std::int64_t n) {
  // The rules read the absolute value, as CLDR's operand n does.
  const std::uint64_t a = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  switch (language) {
    case Language::de:
    case Language::en:
      return a == 1 ? PluralCategory::one : PluralCategory::other;
    case Language::es:
    case Language::it:
      if (a == 1) return PluralCategory::one;
      // Zero is also divisible by a million, so it is ruled out first; 2000000 is many, 2000001 is
      // other.
      return a != 0 && a % 1000000 == 0 ? PluralCategory::many : PluralCategory::other;
    case Language::fr:
      if (a == 0 || a == 1) return PluralCategory::one;
      return a % 1000000 == 0 ? PluralCategory::many : PluralCategory::other;
    case Language::ro: {
      if (a == 1) return PluralCategory::one;
      // The last two digits decide: 119 is few, while 100 and 120 are other.
      const std::uint64_t rest = a % 100;
      return a == 0 || (rest >= 1 && rest <= 19) ? PluralCategory::few : PluralCategory::other;
    }
  }
  return PluralCategory::other;
}

}  // namespace lumarex
