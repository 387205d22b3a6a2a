#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts are UTF-8 everywhere; these helpers count, compare and cut them by
// UTF-16 code units where the stored formats and orderings require it.
// Malformed UTF-8 reads as U+FFFD, one per bad byte.
namespace lumarex::utf16 {

std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view units);

std::size_t length(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool isValidUtf8(std::string_view text);

// Negative, zero or positive as `a` sorts before, equal to or after `b` when
// both are compared code unit by code unit (so U+10000 and above sort before
// U+E000..U+FFFF, unlike code point order).
int compare(std::string_view a, std::string_view b);

inline bool less(std::string_view a, std::string_view b) {
  return compare(a, b) < 0;
}

// Units [start, end) of the text, clamped to its length; a surrogate pair cut
// in half becomes U+FFFD.
std::string substring(std::string_view text, std::size_t start, std::size_t end = std::string_view::npos);

// Full Unicode lower and upper case (not locale-dependent).
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

}  // namespace lumarex::utf16
