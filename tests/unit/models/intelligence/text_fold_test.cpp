/*
 * Checks how text is folded for search, with capitals, accents and ligatures reduced to plain
 * small letters, and how the folded text is cut into words. Each case of the table runs through
 * foldForSearch and foldToWords, so both are held to the same input. The remaining tests cover the
 * move of text that needs no change, the padding of numbers, and the wider test for letters and
 * digits of other scripts.
 */
#include "models/intelligence/text_fold.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lumarex {
namespace {

struct FoldCase {
  const char* name;
  std::string text;
  std::string folded;
  // Words are runs of a to z and 0 to 9 in the folded text; anything else separates them. Cyrillic
  // is therefore lower-cased in `folded` but gives no words.
  std::vector<std::string> words;
};

void PrintTo(const FoldCase& c, std::ostream* os) {
  *os << c.name;
}

class FoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldTest, FoldsAndSplitsIntoWords) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(foldForSearch(c.text), c.folded);
  EXPECT_EQ(foldToWords(c.text), c.words);
}

// "IMG_0042.JPG" becomes "img_0042.jpg", and the underscore and the dot cut it into three words.
// An accent written as a separate mark folds like the composed letter, so both spellings of "Café"
// find each other.
INSTANTIATE_TEST_SUITE_P(
    Texts, FoldTest,
    ::testing::Values(
        FoldCase{"Empty", "", "", {}}, FoldCase{"PlainAscii", "beach 2019", "beach 2019", {"beach", "2019"}},
        FoldCase{"UpperAscii", "IMG_0042.JPG", "img_0042.jpg", {"img", "0042", "jpg"}},
        FoldCase{"SharpS", "Straße", "strasse", {"strasse"}}, FoldCase{"Ligature", "Œuvre", "oeuvre", {"oeuvre"}},
        FoldCase{"DottedCapitalI", "İstanbul", "istanbul", {"istanbul"}},
        FoldCase{"CommaBelow", "ȘTEFAN Țară", "stefan tara", {"stefan", "tara"}},
        FoldCase{"Cyrillic", "Москва", "москва", {}},
        FoldCase{"AeAndSlashedO", "ÆRØSKØBING", "aeroskobing", {"aeroskobing"}},
        FoldCase{"Thorn", "Þórshöfn", "thorshofn", {"thorshofn"}}, FoldCase{"StrokedL", "Łódź", "lodz", {"lodz"}},
        FoldCase{"IjLigature", "ĳssel", "ijssel", {"ijssel"}}, FoldCase{"LongSStays", "ſ", "ſ", {}},
        FoldCase{"MultiplicationSignStays", "5×3", "5×3", {"5", "3"}},
        FoldCase{"DivisionSignStays", "6÷2", "6÷2", {"6", "2"}},
        FoldCase{"DecomposedAccent", "Cafe\xCC\x81", "cafe", {"cafe"}},
        FoldCase{"ComposedAccent", "Café", "cafe", {"cafe"}},
        FoldCase{"Hyphenated", "Saint-Étienne", "saint-etienne", {"saint", "etienne"}},
        FoldCase{"Tilde", "São Paulo", "sao paulo", {"sao", "paulo"}}, FoldCase{"Eng", "ŊA", "nga", {"nga"}},
        // U+10400 lower-cases to U+10428, four bytes, no word of a to z.
        FoldCase{"AboveBmp", "x\xF0\x90\x90\x80y", "x\xF0\x90\x90\xA8y", {"x", "y"}},
        // A byte that is not UTF-8 reads as U+FFFD and splits the words.
        FoldCase{"InvalidUtf8",
                 "Ab\xFF"
                 "Cd",
                 "ab\xEF\xBF\xBD"
                 "cd",
                 {"ab", "cd"}},
        FoldCase{"OnlyPunctuation", "!!!", "!!!", {}}));

TEST(FoldForSearch, ReturnsAsciiNeedingNoChangeWithoutACopy) {
  // Long enough to live on the heap, where a move hands over the same buffer. A short string is
  // kept inside the object, and its address would change even without a copy of the text.
  std::string text(200, 'a');
  // Taken before the move, as `text` gives up its buffer there.
  const char* bytes = text.data();
  const std::string folded = foldForSearch(std::move(text));
  EXPECT_EQ(folded.data(), bytes);
  EXPECT_EQ(folded, std::string(200, 'a'));
}

TEST(TwoDigits, PadsToTwoDigits) {
  EXPECT_EQ(twoDigits(0), "00");
  EXPECT_EQ(twoDigits(1), "01");
  EXPECT_EQ(twoDigits(12), "12");
  // Two is the least width, not the greatest: longer numbers are not cut.
  EXPECT_EQ(twoDigits(2024), "2024");
}

// Wider than the words of foldToWords: U'ж' counts here although "Москва" gives no words there.
TEST(IsLetterOrNumber, TakesEveryScriptAndNoPunctuation) {
  EXPECT_TRUE(isLetterOrNumber(U'a'));
  EXPECT_TRUE(isLetterOrNumber(U'ж'));
  EXPECT_TRUE(isLetterOrNumber(U'東'));
  EXPECT_TRUE(isLetterOrNumber(U'٣'));           // Arabic-Indic digit
  EXPECT_TRUE(isLetterOrNumber(U'Ⅻ'));           // letter number
  EXPECT_TRUE(isLetterOrNumber(U'\U00010428'));  // above the BMP
  EXPECT_FALSE(isLetterOrNumber(U'-'));
  EXPECT_FALSE(isLetterOrNumber(U'\u00D7'));
  EXPECT_FALSE(isLetterOrNumber(U'\U0001F600'));  // an emoji
  EXPECT_FALSE(isLetterOrNumber(U'\u0301'));      // a combining mark
}

}  // namespace
}  // namespace lumarex
