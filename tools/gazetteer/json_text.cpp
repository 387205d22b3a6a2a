/*
 * Writes numbers through the shared number formatter in its script style, and quotes strings byte
 * by byte without checking that they are UTF-8.
 */
#include "gazetteer/json_text.hpp"

#include <array>
#include <cstdio>

#include "core/number_text.hpp"

namespace lumarex::places {

std::string numberText(double value) {
  return lumarex::numberText(value, NumberTextStyle::script);
}

std::string stringText(std::string_view text, bool bytesAsCharacters) {
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up do not count as controls where char is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20 || (bytesAsCharacters && byte >= 0x7F)) {
      std::array<char, 8> escape;
      std::snprintf(escape.data(), escape.size(), "\\u%04x", byte);
      out += escape.data();
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace lumarex::places
