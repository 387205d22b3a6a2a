#include "core/shortened_text.hpp"

#include <glib.h>

#include <optional>

namespace lumarex {
namespace {

bool isContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The byte after the character that starts at `at`.
std::size_t nextCharacter(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && isContinuation(text[at])) ++at;
  return at;
}

// The code point of the well-formed character at `at`, or none.
std::optional<gunichar> characterAt(std::string_view text, std::size_t at) {
  const gunichar c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(text.size() - at));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return std::nullopt;
  return c;
}

}  // namespace

std::string shortenedText(std::string_view text, std::size_t maxCharacters) {
  // `cut` ends the first characters; `lastBase` starts the last of them that
  // is not a combining mark.
  std::size_t cut = 0;
  std::size_t count = 0;
  std::size_t lastBase = 0;
  while (cut < text.size() && count < maxCharacters) {
    const auto c = characterAt(text, cut);
    if (!c || !g_unichar_ismark(*c)) lastBase = cut;
    cut = nextCharacter(text, cut);
    ++count;
  }
  if (cut >= text.size()) return std::string(text);
  // A mark right after the cut belongs to the character before it: that
  // character goes with its marks.
  if (const auto c = characterAt(text, cut); c && g_unichar_ismark(*c)) cut = lastBase;
  std::string shortened(text.substr(0, cut));
  shortened += "…";
  return shortened;
}

}  // namespace lumarex
