#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The one folding of text that search and place matching compare through:
// case, the accents and the ligatures of Latin scripts do not count.
namespace lumarex {

// The text lower-cased by Unicode's language-independent mapping, with the
// combining diacritical marks (U+0300..U+036F) dropped and the Latin-1 and
// Latin Extended-A letters (and the Romanian comma-below letters) spelt in
// a to z: "ÆRØSKØBING" becomes "aeroskobing", "Straße" "strasse". Other
// scripts only lower-case; U+00D7, U+00F7 and the long s stay. Bytes that
// are not UTF-8 read as U+FFFD. A text in ASCII that needs no change comes
// back as it was given, without a copy.
std::string foldForSearch(std::string text);

// `foldForSearch` that folds each distinct text once: a library repeats a
// few album titles and place names over thousands of items.
class FoldCache {
 public:
  const std::string& operator()(const std::string& text);

 private:
  std::unordered_map<std::string, std::string> folded_;
};

// The words of the folded text: its runs of a to z and 0 to 9, in order.
std::vector<std::string> foldToWords(std::string_view text);

// The decimal form of a non-negative number, at least two digits ("07").
std::string twoDigits(std::int64_t n);

// Whether a code point is a letter or a number of any script (general
// category L or N). The categories are those of the ICU the program runs
// with (Unicode 15 with Debian 12's ICU 72).
bool isLetterOrNumber(char32_t c);

// The code point of valid UTF-8 at `pos`, which moves past it (U+FFFD and
// one byte for a malformed sequence).
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace lumarex
