#include "services/account/two_factor_code.hpp"

#include <glib.h>

#include "engine/glib_handles.hpp"

namespace lumarex {

std::string normalizeTwoFactorCode(std::string_view code) {
  std::string kept;
  kept.reserve(code.size());
  const char* at = code.data();
  const char* end = code.data() + code.size();
  // Walk code points so that Unicode white space (as "\s" knows it) goes too.
  while (at < end) {
    const char* next = g_utf8_find_next_char(at, end);
    if (next == nullptr) next = end;
    const gunichar c = g_utf8_get_char_validated(at, next - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c)) {
      kept.append(at, next);
    }
    at = next;
  }
  if (!g_utf8_validate(kept.data(), static_cast<gssize>(kept.size()), nullptr)) {
    // Not text: lower the ASCII letters and leave every other byte alone.
    for (char& c : kept) c = static_cast<char>(g_ascii_tolower(c));
    return kept;
  }
  const glib::Chars lowered(g_utf8_strdown(kept.data(), static_cast<gssize>(kept.size())));
  return std::string(lowered.get());
}

}  // namespace lumarex
