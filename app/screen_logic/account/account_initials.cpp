/*
 * Turns a UTF-8 name into avatar initials with ICU: the text becomes UTF-16, is split into words,
 * cut at grapheme boundaries, upper-cased and converted back. The words can share the characters
 * of the string they were cut from, so that string must stay alive and unchanged while they are in
 * use.
 */
#include "screen_logic/account/account_initials.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace lumarex {
namespace {

// The words of `text`: the runs between white space, none empty.
std::vector<icu::UnicodeString> words(const icu::UnicodeString& text) {
  std::vector<icu::UnicodeString> found;
  // Index where the current word began, or -1 between words. For " Ann Lee" it becomes 1, the
  // space at 4 closes "Ann", and "Lee" is closed after the loop.
  int32_t start = -1;
  // Steps by code point, so a surrogate pair is tested as one character.
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const bool space = u_isUWhiteSpace(text.char32At(i));
    if (space && start >= 0) {
      found.push_back(text.tempSubStringBetween(start, i));
      start = -1;
    } else if (!space && start < 0) {
      start = i;
    }
  }
  if (start >= 0) found.push_back(text.tempSubStringBetween(start));
  return found;
}

// The first `count` grapheme clusters of `word` (fewer when it has fewer).
icu::UnicodeString leadingClusters(const icu::UnicodeString& word, int count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> clusters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator the cut falls back to code points, which still keeps surrogate pairs
  // whole.
  if (U_FAILURE(status) || !clusters) return word.tempSubString(0, word.moveIndex32(0, count));
  clusters->setText(word);
  int32_t end = clusters->first();
  for (int i = 0; i < count; ++i) {
    const int32_t next = clusters->next();
    // For "A" and a count of 2 the boundaries are 0 and 1, then DONE; end stays at 1.
    if (next == icu::BreakIterator::DONE) break;
    end = next;
  }
  return word.tempSubString(0, end);
}

}  // namespace

std::string accountInitials(std::string_view name) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), name.size()));
  const std::vector<icu::UnicodeString> parts = words(text);
  if (parts.empty()) return {};
  icu::UnicodeString initials = parts.size() == 1
                                    ? leadingClusters(parts.front(), 2)
                                    : leadingClusters(parts.front(), 1) + leadingClusters(parts.back(), 1);
  // Upper-casing follows the cut and may lengthen the text: "ß" becomes "SS".
  initials.toUpper(icu::Locale::getRoot());
  std::string out;
  initials.toUTF8String(out);
  return out;
}

}  // namespace lumarex
