/*
 * Runs trimming over a table that gives each text one expected result for the ASCII set and one
 * for the Unicode set, with the default held to the ASCII result. A second test checks that the
 * answer is a view into the caller's text, so that text has to outlive it.
 */
#include "core/trim_white_space.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumarex {
namespace {

TEST(TrimWhiteSpace, CutsTheWhiteSpaceOfEachSetAtBothEnds) {
  struct Case {
    const char* label;
    std::string text;
    std::string ascii;
    std::string unicode;
  };
  // A cut ends at the first character outside the chosen set: in "mixed runs" the ASCII set takes
  // the leading space but stops at the no-break space, although a tab follows. Characters have to
  // be matched whole, because U+00E0 ends in the byte A0 just as the no-break space does.
  const Case cases[] = {
      {"empty", "", "", ""},
      {"nothing to cut", "Sommer 2024", "Sommer 2024", "Sommer 2024"},
      {"only white space", " \t\r\n\v\f", "", ""},
      {"every ASCII space at both ends", " \t\r\n\v\fa b\f\v\n\r\t ", "a b", "a b"},
      {"inner white space stays", "a \t\u00a0 b", "a \t\u00a0 b", "a \t\u00a0 b"},
      {"no-break spaces", "\u00a0Ana\u00a0", "\u00a0Ana\u00a0", "Ana"},
      {"next line", "\u0085a\u0085", "\u0085a\u0085", "a"},
      {"ogham, en and hair spaces", "\u1680\u2000\u200aa\u2002", "\u1680\u2000\u200aa\u2002", "a"},
      {"line and paragraph separators", "\u2028a\u2029", "\u2028a\u2029", "a"},
      {"narrow, medium and ideographic spaces", "\u202f\u205fa\u3000", "\u202f\u205fa\u3000", "a"},
      {"byte order mark", "\ufeffcode\ufeff", "\ufeffcode\ufeff", "code"},
      {"mixed runs", " \u00a0\t\u3000a\u2003 \n", "\u00a0\t\u3000a\u2003", "a"},
      {"only Unicode white space", "\u00a0\u2003\u3000", "\u00a0\u2003\u3000", ""},
      {"zero-width space is no white space", "\u200ba\u200b", "\u200ba\u200b", "\u200ba\u200b"},
      {"Mongolian vowel separator is no white space", "\u180ea", "\u180ea", "\u180ea"},
      {"letters that end in the bytes of a space", "\u00e0a\u2080", "\u00e0a\u2080", "\u00e0a\u2080"},
      {"invalid UTF-8 inside", " \xff\xfe \u00a0", "\xff\xfe \u00a0", "\xff\xfe"},
      {"a cut-off sequence at the end stays", "a\xc2", "a\xc2", "a\xc2"},
      {"a stray continuation byte stays",
       "\xa0"
       "a",
       "\xa0"
       "a",
       "\xa0"
       "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimWhiteSpace(c.text), c.ascii) << c.label << " (ASCII is the default)";
    EXPECT_EQ(trimWhiteSpace(c.text, WhiteSpace::ascii), c.ascii) << c.label << " (ASCII)";
    EXPECT_EQ(trimWhiteSpace(c.text, WhiteSpace::unicode), c.unicode) << c.label << " (Unicode)";
  }
}

TEST(TrimWhiteSpace, AnswersAPartOfTheGivenText) {
  const std::string text = "\u3000 name \u00a0";
  const std::string_view trimmed = trimWhiteSpace(text, WhiteSpace::unicode);
  ASSERT_EQ(trimmed, "name");
  // U+3000 takes three bytes in UTF-8 and the space after it one, so the name starts at byte 4.
  EXPECT_EQ(trimmed.data(), text.data() + 4);
}

}  // namespace
}  // namespace lumarex
