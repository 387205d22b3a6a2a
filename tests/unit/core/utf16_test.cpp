/*
 * Checks helpers that treat UTF-8 text as if it were stored in UTF-16: length, order, cutting and
 * case mapping all work in code units. Conversion to UTF-16 and back serves as the yardstick for
 * comparison, and bytes that are not valid UTF-8 run through several tests because they must still
 * give a defined result.
 */
#include "core/utf16.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumarex {
namespace {

TEST(Utf16, LengthCountsCodeUnits) {
  struct Case {
    std::string text;
    std::size_t units;
  };
  // A character above U+FFFF counts as two units, so "a😀b" has 1 + 2 + 1 = 4. The two bytes of the
  // cut-off sequence in the last case count as one unit each.
  const Case cases[] = {
      {"", 0}, {"abc", 3}, {"Zürich", 6}, {"日本", 2}, {"😀", 2}, {"a😀b", 4}, {"\xFF", 1}, {"\xE6\x97", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16::length(c.text), c.units) << c.text;
}

TEST(Utf16, ComparesByCodeUnitsNotCodePoints) {
  const std::string supplementary = "\xF0\x90\x80\x80";  // U+10000
  const std::string privateUse = "\xEE\x80\x80";         // U+E000
  const std::string lastBmp = "\xEF\xBF\xBD";            // U+FFFD
  const std::string hangul = "\xED\x9F\xBF";             // U+D7FF
  // U+10000 becomes the pair D800 DC00, which sorts below E000 and FFFD but above D7FF. Comparing
  // the UTF-8 bytes would put it last, since F0 is greater than EE and EF.
  EXPECT_LT(utf16::compare(supplementary, privateUse), 0);
  EXPECT_LT(utf16::compare(supplementary, lastBmp), 0);
  EXPECT_GT(utf16::compare(supplementary, hangul), 0);
  EXPECT_LT(utf16::compare("x" + supplementary + "a", "x" + privateUse), 0);
  EXPECT_EQ(utf16::compare("same", "same"), 0);
  EXPECT_LT(utf16::compare("abc", "abcd"), 0);
  EXPECT_GT(utf16::compare("b", "abcd"), 0);
  EXPECT_LT(utf16::compare("B", "a"), 0);

  std::vector<std::string> keys = {privateUse, "z", supplementary, "A", hangul};
  std::sort(keys.begin(), keys.end(), utf16::less);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "z", hangul, supplementary, privateUse}));
}

TEST(Utf16, AgreesWithTheUnitsOfARoundTrip) {
  const std::vector<std::string> texts = {"", "a", "é", "日本", "😀", "\xEE\x80\x80", "a😀", "aé", "\xFF", "\xC3"};
  for (const auto& a : texts)
    for (const auto& b : texts) {
      auto ua = utf16::fromUtf8(a), ub = utf16::fromUtf8(b);
      int expected = ua < ub ? -1 : (ua == ub ? 0 : 1);
      int got = utf16::compare(a, b);
      // Only the sign of the result is compared, so any negative or positive number will do.
      EXPECT_EQ((got > 0) - (got < 0), expected) << a << " vs " << b;
    }
}

TEST(Utf16, ValidatesUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"Zürich 日本 😀", true},
      {"\xEF\xBF\xBD", true},       // U+FFFD itself
      {"\xFF", false},              // never a UTF-8 byte
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"a\x80"
       "b",
       false},  // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(utf16::isValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(Utf16, SubstringCutsByUnits) {
  EXPECT_EQ(utf16::substring("a😀b", 0, 3), "a😀");
  // The units are a, D83D, DE00, b, and the range from 1 up to but not including 2 holds D83D
  // alone. Half a pair has no UTF-8 form, so U+FFFD takes its place.
  EXPECT_EQ(utf16::substring("a😀b", 1, 2), "\xEF\xBF\xBD");  // half a pair
  EXPECT_EQ(utf16::substring("Zürich", 1, 3), "ür");
  EXPECT_EQ(utf16::substring("abc", 5), "");
  EXPECT_EQ(utf16::toUtf8(utf16::fromUtf8("a😀ü")), "a😀ü");
}

TEST(Utf16, CaseMappingIsUnicodeWide) {
  EXPECT_EQ(utf16::toLower("ÄÖÜ Straße ÇA"), "äöü straße ça");
  // Case mapping can change the length: ß becomes SS, so five letters turn into six.
  EXPECT_EQ(utf16::toUpper("größe"), "GRÖSSE");
  EXPECT_EQ(utf16::toLower("a\xFF"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace lumarex
