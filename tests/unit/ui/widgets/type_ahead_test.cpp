/*
 * Exercises type-ahead in a menu: each key press goes in with its time in microseconds, the
 * focused index and the labels, and the index to focus comes back, or nothing. Typed letters
 * gather in a buffer until a pause ends the search. The caller has to feed the returned index back
 * as the focus, since a repeated letter moves on from there.
 */
#include "ui/widgets/type_ahead.hpp"

#include <gtest/gtest.h>

namespace lumarex::ui {
namespace {

const std::vector<std::string> kColours = {"Blue", "Black", "Brown", "Red"};

TEST(TypeAheadTest, RepeatedLetterCyclesThroughItsEntries) {
  TypeAhead typeAhead;
  int focused = 0;  // the menu opens with Blue focused
  const std::int64_t t0 = 10'000'000;
  // From Blue the letter goes to Black, Brown, then past Red back to Blue and on to Black.
  for (int expected : {1, 2, 0, 1}) {
    auto next = typeAhead.next("b", t0 + 100'000 * expected, focused, kColours);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, expected);
    focused = *next;
  }
}

TEST(TypeAheadTest, DifferentLettersSearchForThePrefix) {
  TypeAhead typeAhead;
  const std::int64_t t0 = 10'000'000;
  auto first = typeAhead.next("B", t0, 0, kColours);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 1);  // Black: one letter searches after the focused entry
  auto second = typeAhead.next("r", t0 + 200'000, *first, kColours);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, 2);  // "br": Brown
}

TEST(TypeAheadTest, PauseLongerThanASecondStartsANewSearch) {
  TypeAhead typeAhead;
  const std::int64_t t0 = 10'000'000;
  // A focus of -1 means no entry has it, so the search may return the first one.
  EXPECT_EQ(typeAhead.next("b", t0, -1, kColours), 0);
  EXPECT_EQ(typeAhead.next("r", t0 + 1'000'000, 0, kColours), 2);  // exactly 1 s: still "br"
  EXPECT_EQ(typeAhead.buffer(), "br");
  // 1'000'001 µs after the previous key, one more than the limit; "brr" would match nothing.
  EXPECT_EQ(typeAhead.next("r", t0 + 2'000'001, 2, kColours), 3);  // new search: "r"
  EXPECT_EQ(typeAhead.buffer(), "r");
}

TEST(TypeAheadTest, NoMatchLeavesFocusAndNoItems) {
  TypeAhead typeAhead;
  EXPECT_FALSE(typeAhead.next("z", 5'000'000, 1, kColours));
  EXPECT_FALSE(typeAhead.next("b", 9'000'000, -1, {}));
  // Non-ASCII labels compare case-insensitively too.
  TypeAhead other;
  EXPECT_EQ(other.next("é", 1'000'000, -1, {"Alpha", "Été"}), 1);
}

TEST(TypeAheadTest, OnlyPrintableUnmodifiedCharactersCount) {
  struct Case {
    std::string text;
    bool control, meta, alt;
    bool accepted;
  } cases[] = {
      {"b", false, false, false, true},   {"", false, false, false, false},     {" ", false, false, false, false},
      {"\t", false, false, false, false}, {"\x7f", false, false, false, false}, {"\x1b", false, false, false, false},
      {"b", true, false, false, false},   {"b", false, true, false, false},     {"b", false, false, true, false},
      {"ß", false, false, false, true},
  };
  // Space is refused like the control characters. "ß" takes two bytes in UTF-8 and is accepted, so
  // the length in bytes is not what counts.
  for (const auto& c : cases)
    EXPECT_EQ(typeAheadCharacter(c.text, c.control, c.meta, c.alt).has_value(), c.accepted) << "'" << c.text << "'";
}

}  // namespace
}  // namespace lumarex::ui
