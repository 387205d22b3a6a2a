/*
 * Checks that text is cut to a number of characters, not bytes, and that an ellipsis is added only
 * when something was dropped. The ellipsis does not count towards the limit.
 */
#include "core/shortened_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumarex {
namespace {

TEST(ShortenedText, CutsOnWholeCharactersAndEndsInAnEllipsis) {
  const std::string combiningAcute = "e\xCC\x81";  // "é" as e and a combining mark
  struct Case {
    const char* label;
    std::string text;
    std::size_t max;
    std::string expected;
  };
  // With limit 3, "ab" and a decomposed é would be cut between the e and its mark, so the e goes
  // too and "ab…" remains. With limit 4, a, e, mark and c fit exactly and only d is dropped.
  const Case cases[] = {
      {"empty", "", 3, ""},
      {"shorter", "ab", 3, "ab"},
      {"exactly the limit", "abc", 3, "abc"},
      {"one over", "abcd", 3, "abc…"},
      {"two-byte characters", "ÄÖÜäöü", 4, "ÄÖÜä…"},
      {"three-byte characters at the limit", "日本語", 3, "日本語"},
      {"three-byte characters", "日本語です", 2, "日本…"},
      {"four-byte characters", "😀😀😀", 1, "😀…"},
      {"a mark after the cut goes with its letter", "ab" + combiningAcute + "cd", 3, "ab…"},
      {"a letter with its marks before the cut stays", "a" + combiningAcute + "cd", 4, "a" + combiningAcute + "c…"},
      {"stray bytes count one each", std::string("a\xFF\xFE") + "bc", 3, "a\xFF\xFE…"},
      {"a cut-off sequence at the end", "ab\xE6\x97", 3, "ab\xE6\x97"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortenedText(c.text, c.max), c.expected) << c.label;
}

TEST(ShortenedText, AVeryLongWordKeepsItsFirstCharacters) {
  const std::string word(1 << 20, 'M');
  const std::string shortened = shortenedText(word, 500);
  EXPECT_EQ(shortened, std::string(500, 'M') + "…");
}

}  // namespace
}  // namespace lumarex
