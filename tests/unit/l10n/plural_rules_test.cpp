/*
 * Checks plural choice in two steps, each driven by a table. pluralCategory takes a language and a
 * number and gives the category; choosePluralForm also asks which forms an entry has and gives the
 * one to use. The category rows pin down the arithmetic of the languages, the form rows the order
 * of choice: exact form, then category, then other. The name and PrintTo helpers make the rows
 * readable in test output.
 */
#include "l10n/plural_rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

namespace lumarex {
namespace {

struct CategoryCase {
  Language language;
  std::int64_t n;
  PluralCategory expected;
};

// Indexes by the enum's value, so the list must follow the order in which Language declares its
// members. A new language needs an entry here, or the read goes past the end.
const char* name(Language language) {
  constexpr const char* kNames[] = {"de", "en", "es", "fr", "it", "ro"};
  return kNames[static_cast<int>(language)];
}

const char* name(PluralForm form) {
  constexpr const char* kNames[] = {"zero", "one", "two", "few", "other"};
  return kNames[static_cast<int>(form)];
}

// many is a category without a form, while zero and two are forms without a category: they match
// exact numbers.
const char* name(PluralCategory category) {
  constexpr const char* kNames[] = {"one", "few", "many", "other"};
  return kNames[static_cast<int>(category)];
}

// GoogleTest finds this overload by the argument's type when it prints a row; without it the
// struct would show as raw bytes.
void PrintTo(const CategoryCase& c, std::ostream* os) {
  *os << name(c.language) << " " << c.n << " -> " << name(c.expected);
}

class PluralCategoryTest : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(PluralCategoryTest, FollowsTheLanguagesIntegerRule) {
  const auto& c = GetParam();
  EXPECT_EQ(pluralCategory(c.language, c.n), c.expected) << "n = " << c.n;
}

using L = Language;
using C = PluralCategory;

// The rows sit at the edges of the rules: 1000000 and 2000000 are many in Spanish but 1000001 is
// not, and Romanian turns from few to other between 19 and 20 and again between 119 and 120.
INSTANTIATE_TEST_SUITE_P(Languages, PluralCategoryTest,
                         ::testing::Values(CategoryCase{L::en, 0, C::other}, CategoryCase{L::en, 1, C::one},
                                           CategoryCase{L::en, 2, C::other}, CategoryCase{L::de, 1, C::one},
                                           CategoryCase{L::de, 1000000, C::other}, CategoryCase{L::en, -1, C::one},
                                           CategoryCase{L::es, 0, C::other}, CategoryCase{L::es, 1, C::one},
                                           CategoryCase{L::es, 1000000, C::many}, CategoryCase{L::es, 2000000, C::many},
                                           CategoryCase{L::es, 1000001, C::other}, CategoryCase{L::it, 1, C::one},
                                           CategoryCase{L::it, 1000000, C::many}, CategoryCase{L::it, 0, C::other},
                                           CategoryCase{L::fr, 0, C::one}, CategoryCase{L::fr, 1, C::one},
                                           CategoryCase{L::fr, 2, C::other}, CategoryCase{L::fr, 1000000, C::many},
                                           CategoryCase{L::ro, 0, C::few}, CategoryCase{L::ro, 1, C::one},
                                           CategoryCase{L::ro, 2, C::few}, CategoryCase{L::ro, 19, C::few},
                                           CategoryCase{L::ro, 20, C::other}, CategoryCase{L::ro, 100, C::other},
                                           CategoryCase{L::ro, 101, C::few}, CategoryCase{L::ro, 119, C::few},
                                           CategoryCase{L::ro, 120, C::other},
                                           // The absolute value counts: 9223372036854775808 ends in 08.
                                           CategoryCase{L::ro, 201, C::few}, CategoryCase{L::ro, -5, C::few},
                                           CategoryCase{L::ro, std::numeric_limits<std::int64_t>::min(), C::few}),
                         [](const auto& info) {
                           const auto& c = info.param;
                           // Test names cannot hold a minus sign, so it becomes a word. The
                           // smallest int64 has no positive counterpart; adding 1 before the
                           // negation and 1 again as unsigned avoids the overflow: -5 gives 4,
                           // then 5.
                           return std::string(name(c.language)) + "_" + (c.n < 0 ? "minus" : "") +
                                  std::to_string(c.n < 0 ? -(c.n + 1) + 1ull : std::uint64_t(c.n));
                         });

struct FormCase {
  Language language;
  std::int64_t n;
  bool zero, one, two, few;  // which forms the entry has besides other
  PluralForm expected;
};

void PrintTo(const FormCase& c, std::ostream* os) {
  *os << name(c.language) << " " << c.n << " with";
  for (auto [has, form] : {std::pair{c.zero, "zero"}, {c.one, "one"}, {c.two, "two"}, {c.few, "few"}})
    if (has) *os << " " << form;
  *os << " -> " << name(c.expected);
}

class PluralFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(PluralFormTest, ExactFormsFirstThenCategoryThenOther) {
  const auto& c = GetParam();
  // Plays the part of a catalogue entry by telling which forms exist. other is always there,
  // because the choice ends with it when nothing else fits.
  const auto has = [&](PluralForm f) {
    switch (f) {
      case PluralForm::zero:
        return c.zero;
      case PluralForm::one:
        return c.one;
      case PluralForm::two:
        return c.two;
      case PluralForm::few:
        return c.few;
      case PluralForm::other:
        return true;
    }
    // None of the five named forms gets here; the line gives the lambda a result after a switch
    // without a default.
    return false;
  };
  EXPECT_EQ(choosePluralForm(c.language, c.n, has), c.expected) << "n = " << c.n;
}

using F = PluralForm;

// The rows are named by their index, since language and number repeat: fr 0 stands here twice,
// with and without a zero form, and expects a different result each time.
INSTANTIATE_TEST_SUITE_P(
    Entries, PluralFormTest,
    ::testing::Values(
        // French one/other: 0 and 1 take one; with a zero form 0 takes zero.
        FormCase{L::fr, 0, false, true, false, false, F::one}, FormCase{L::fr, 0, true, true, false, false, F::zero},
        FormCase{L::fr, 2, false, true, false, false, F::other},
        // Romanian one/few/other without zero: 0 takes few.
        FormCase{L::ro, 0, false, true, false, true, F::few}, FormCase{L::ro, 0, true, true, false, true, F::zero},
        // A two form wins for 2 everywhere, also where 2 is few.
        FormCase{L::ro, 2, false, false, true, true, F::two}, FormCase{L::ro, 3, false, false, true, true, F::few},
        FormCase{L::en, 2, false, false, true, false, F::two}, FormCase{L::en, 3, false, false, true, false, F::other},
        // An entry without the category's form falls back to other.
        FormCase{L::en, 1, false, false, true, false, F::other},
        FormCase{L::ro, 5, false, true, false, false, F::other},
        // many has no form: the multiples of a million take other.
        FormCase{L::es, 1000000, false, true, false, false, F::other}));

}  // namespace
}  // namespace lumarex
