/*
 * Reduces text to a plain form in which spelling variants compare equal, and splits that form into
 * words. foldForSearch deals with ASCII itself and passes anything else to foldUnicode, which
 * lower-cases through ICU, drops combining marks and respells Latin letters from a table built at
 * compile time. FoldCache and foldToWords both build on foldForSearch, so cached texts and split
 * words follow the same rules. The remaining helpers format small numbers and classify or step
 * through code points without folding.
 */
#include "models/intelligence/text_fold.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "core/utf16.hpp"

namespace lumarex {
namespace {

// What the code units U+00C0..U+017F are spelt as; null where they stay.
constexpr char16_t kLatinFirst = 0x00C0;
constexpr char16_t kLatinLast = 0x017F;
using LatinTable = std::array<const char*, kLatinLast - kLatinFirst + 1>;

// Both ends are inclusive, and every unit between them gets the same spelling.
struct Span {
  char16_t first;
  char16_t last;
  const char* spelling;
};

// Each span must lie within kLatinFirst to kLatinLast, because makeLatinTable indexes by the
// distance from the first. Units in no span keep a null entry and are left as they are. Capitals
// are listed too, which matters when lowerCase hands its input back unchanged.
constexpr Span kSpans[] = {
    {0x00C0, 0x00C5, "a"},  {0x00E0, 0x00E5, "a"},  {0x0100, 0x0105, "a"},  {0x00C6, 0x00C6, "ae"},
    {0x00E6, 0x00E6, "ae"}, {0x00C7, 0x00C7, "c"},  {0x00E7, 0x00E7, "c"},  {0x0106, 0x010D, "c"},
    {0x00D0, 0x00D0, "d"},  {0x00F0, 0x00F0, "d"},  {0x010E, 0x0111, "d"},  {0x00C8, 0x00CB, "e"},
    {0x00E8, 0x00EB, "e"},  {0x0112, 0x011B, "e"},  {0x011C, 0x0123, "g"},  {0x0124, 0x0127, "h"},
    {0x00CC, 0x00CF, "i"},  {0x00EC, 0x00EF, "i"},  {0x0128, 0x0131, "i"},  {0x0132, 0x0133, "ij"},
    {0x0134, 0x0135, "j"},  {0x0136, 0x0138, "k"},  {0x0139, 0x0142, "l"},  {0x00D1, 0x00D1, "n"},
    {0x00F1, 0x00F1, "n"},  {0x0143, 0x0149, "n"},  {0x014A, 0x014B, "ng"}, {0x00D2, 0x00D6, "o"},
    {0x00D8, 0x00D8, "o"},  {0x00F2, 0x00F6, "o"},  {0x00F8, 0x00F8, "o"},  {0x014C, 0x0151, "o"},
    {0x0152, 0x0153, "oe"}, {0x0154, 0x0159, "r"},  {0x015A, 0x0161, "s"},  {0x00DF, 0x00DF, "ss"},
    {0x0162, 0x0167, "t"},  {0x00DE, 0x00DE, "th"}, {0x00FE, 0x00FE, "th"}, {0x00D9, 0x00DC, "u"},
    {0x00F9, 0x00FC, "u"},  {0x0168, 0x0173, "u"},  {0x0174, 0x0175, "w"},  {0x00DD, 0x00DD, "y"},
    {0x00FD, 0x00FD, "y"},  {0x00FF, 0x00FF, "y"},  {0x0176, 0x0178, "y"},  {0x0179, 0x017E, "z"},
};

constexpr LatinTable makeLatinTable() {
  // Value initialisation makes each entry null, which spellingOf's caller reads as "no
  // replacement".
  LatinTable table{};
  for (const Span& span : kSpans) {
    for (char16_t unit = span.first; unit <= span.last; ++unit) table[unit - kLatinFirst] = span.spelling;
  }
  return table;
}

constexpr LatinTable kLatin = makeLatinTable();

// The Romanian S and T with a comma below, U+0218..U+021B.
const char* spellingOf(char16_t unit) {
  // For é, U+00E9, the index is 0xE9 − 0xC0 = 41, whose entry is "e".
  if (unit >= kLatinFirst && unit <= kLatinLast) return kLatin[unit - kLatinFirst];
  if (unit == 0x0218 || unit == 0x0219) return "s";
  if (unit == 0x021A || unit == 0x021B) return "t";
  return nullptr;
}

// Lower case by the root locale's full mapping (İ becomes i and U+0307).
std::u16string lowerCase(const std::u16string& units) {
  // Lower-casing can lengthen a text, as İ shows, so the buffer starts with half as much again
  // plus 8: ten units get room for 23.
  std::u16string lower(units.size() + units.size() / 2 + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), units.data(),
                                        static_cast<int32_t>(units.size()), "", &status);
    // On overflow ICU still returns the length it needs, so the second attempt gets a buffer of
    // exactly that size. A missing terminator is then only a warning, which U_FAILURE does not
    // count.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lower.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return units;
    lower.resize(static_cast<std::size_t>(length));
    return lower;
  }
  return units;
}

std::string foldUnicode(std::string_view text) {
  // Lower-casing comes first, so the U+0307 that İ leaves behind is dropped below with the other
  // marks. A decomposed e followed by U+0301 ends up as "e", just like the single letter é.
  const std::u16string lower = lowerCase(utf16::fromUtf8(text));
  std::u16string out;
  out.reserve(lower.size());
  for (char16_t unit : lower) {
    if (unit < 0x00C0) {
      out += unit;
    } else if (unit >= 0x0300 && unit <= 0x036F) {
      continue;
    } else if (const char* spelling = spellingOf(unit)) {
      for (const char* c = spelling; *c != '\0'; ++c) out += static_cast<char16_t>(*c);
    } else {
      // Surrogates also come through here one unit at a time and in order, so characters beyond
      // U+FFFF survive intact.
      out += unit;
    }
  }
  return utf16::toUtf8(out);
}

}  // namespace

std::string foldForSearch(std::string text) {
  bool upper = false;
  for (char c : text) {
    // The first byte outside ASCII sends the whole text through ICU; nothing has been changed up
    // to that point.
    if (static_cast<unsigned char>(c) >= 0x80) return foldUnicode(text);
    upper = upper || (c >= 'A' && c <= 'Z');
  }
  if (upper) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

// The reference stays valid while the cache lives, since entries are never erased and an
// unordered_map does not move its elements when it rehashes.
const std::string& FoldCache::operator()(const std::string& text) {
  auto found = folded_.find(text);
  if (found == folded_.end()) found = folded_.emplace(text, foldForSearch(text)).first;
  return found->second;
}

std::vector<std::string> foldToWords(std::string_view text) {
  const std::string folded = foldForSearch(std::string(text));
  std::vector<std::string> words;
  std::size_t start = std::string::npos;
  // The loop runs one step past the end and reads a blank there, which closes a word that reaches
  // the end of the text. "São-Tomé 7" gives "sao", "tome" and "7".
  for (std::size_t i = 0; i <= folded.size(); ++i) {
    const char c = i < folded.size() ? folded[i] : ' ';
    // Bytes of letters that folding leaves outside ASCII fail this test, so such letters separate
    // words rather than form them.
    const bool wordCharacter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (wordCharacter && start == std::string::npos) start = i;
    if (!wordCharacter && start != std::string::npos) {
      words.emplace_back(folded, start, i - start);
      start = std::string::npos;
    }
  }
  return words;
}

std::string twoDigits(std::int64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return digits;
}

bool isLetterOrNumber(char32_t c) {
  // The macro yields a mask with the one bit of the character's category, so a single AND tests
  // all letter and number categories.
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// `pos` must be below the text's size on entry, as the lead byte is read without a check.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  // The number of bytes that follow the lead, or −1 for a continuation byte, which cannot start a
  // character.
  const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra == 0) {
    ++pos;
    return lead;
  }
  // A sequence cut off by the end of the text also advances by one byte only, so a caller's loop
  // always makes progress.
  if (extra < 0 || pos + extra >= text.size()) {
    ++pos;
    return 0xFFFD;
  }
  // The mask keeps the lead's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. For C3 A9
  // that is 3, and 3 · 64 + 0x29 = 0xE9, é.
  char32_t c = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

}  // namespace lumarex
