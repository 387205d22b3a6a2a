#include "core/trim_white_space.hpp"

#include <array>
#include <cstddef>

namespace lumarex {
namespace {

bool isAsciiSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The white space of Unicode beyond ASCII, and the byte order mark, in UTF-8.
constexpr std::array<std::string_view, 20> kWideSpaces{
    "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff"};

// The length in bytes of the white space character `text` starts with, or 0.
std::size_t leadingSpace(std::string_view text, WhiteSpace whiteSpace) {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.front())) return 1;
  if (whiteSpace == WhiteSpace::unicode) {
    for (std::string_view space : kWideSpaces)
      if (text.starts_with(space)) return space.size();
  }
  return 0;
}

// The length in bytes of the white space character `text` ends with, or 0.
std::size_t trailingSpace(std::string_view text, WhiteSpace whiteSpace) {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.back())) return 1;
  if (whiteSpace == WhiteSpace::unicode) {
    for (std::string_view space : kWideSpaces)
      if (text.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view text, WhiteSpace whiteSpace) {
  while (const std::size_t n = leadingSpace(text, whiteSpace)) text.remove_prefix(n);
  while (const std::size_t n = trailingSpace(text, whiteSpace)) text.remove_suffix(n);
  return text;
}

}  // namespace lumarex
