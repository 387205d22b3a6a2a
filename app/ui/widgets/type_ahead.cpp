/*
 * Finds a list entry from typed characters. typeAheadCharacter() filters out keys that are not
 * text, and next() adds the character to a buffer that expires after a pause, then searches the
 * labels for that prefix, wrapping at the end.
 */
#include "ui/widgets/type_ahead.hpp"

#include <glib.h>

#include <algorithm>

#include "core/trim_white_space.hpp"
#include "core/utf16.hpp"

namespace lumarex::ui {

namespace {

// The text as a list of its characters.
std::vector<std::string> characters(const std::string& text) {
  // Steps by UTF-8 sequence, so the text must be valid UTF-8.
  std::vector<std::string> out;
  for (const char* p = text.c_str(); *p != '\0';) {
    const char* next = g_utf8_next_char(p);
    out.emplace_back(p, next);
    p = next;
  }
  return out;
}

}  // namespace

std::optional<std::string> typeAheadCharacter(const std::string& keyText, bool control, bool meta, bool alt) {
  if (keyText.empty() || control || meta || alt) return std::nullopt;
  if (!g_utf8_validate(keyText.c_str(), static_cast<gssize>(keyText.size()), nullptr)) return std::nullopt;
  // Blank text is refused, so a space never joins the search.
  if (trimWhiteSpace(keyText, WhiteSpace::unicode).empty()) return std::nullopt;
  const std::u16string units = utf16::fromUtf8(keyText);
  if (units.empty() || units[0] <= 31 || units[0] == 127) return std::nullopt;
  return keyText;
}

std::optional<int> TypeAhead::next(const std::string& character, std::int64_t nowUs, int focused,
                                   const std::vector<std::string>& labels) {
  if (nowUs - lastUs_ > kWindowUs) buffer_.clear();
  lastUs_ = nowUs;
  buffer_ += utf16::toLower(character);

  std::string search = buffer_;
  const auto chars = characters(buffer_);
  // Repeating one character cycles through its matches: "aaa" searches for "a".
  if (chars.size() >= 2 && std::all_of(chars.begin(), chars.end(), [&](const std::string& c) { return c == chars[0]; }))
    search = chars[0];

  const int n = static_cast<int>(labels.size());
  if (n == 0) return std::nullopt;
  // One character starts after the focused entry, a longer prefix on it. With Apple, Avocado,
  // Berry and focus 0, "a" gives 1; with focus then on 1, adding "v" stays there.
  int start = characters(search).size() == 1 ? focused + 1 : focused;
  // A focus of -1 starts at 0; a start of n wraps to 0 through the modulo below.
  start = std::clamp(start, 0, n);
  for (int k = 0; k < n; ++k) {
    const int j = (start + k) % n;
    if (utf16::toLower(labels[static_cast<std::size_t>(j)]).starts_with(search)) return j;
  }
  return std::nullopt;
}

}  // namespace lumarex::ui
