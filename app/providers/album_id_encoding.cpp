/*
 * Turns album ids into plain ASCII text for preference keys and back again. Encoding works byte by
 * byte and cannot fail, while decoding checks its input and throws on anything malformed.
 */
#include "providers/album_id_encoding.hpp"

#include <glib.h>

namespace lumarex {

namespace {

// "%" is not in the set, so a literal one becomes "%25" and cannot be mistaken for the start of an
// escape.
bool keptAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string encodeAlbumIdForKey(std::string_view albumId) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(albumId.size());
  for (char ch : albumId) {
    // A plain char may be signed; without the cast, bytes above 127 could give a negative index
    // into kHex. The byte 0xC3 becomes "%C3".
    auto c = static_cast<unsigned char>(ch);
    if (keptAsIs(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string decodeAlbumIdFromKey(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    auto c = static_cast<unsigned char>(encoded[i]);
    if (c > 127) throw InvalidKeyEncoding("Illegal character in encoded album id \"" + std::string(encoded) + "\"");
    if (c != '%') {
      out += encoded[i];
      continue;
    }
    // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, "A", while a trailing
    // "%4" leaves -1 and throws.
    int high = i + 2 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
    int low = i + 2 < encoded.size() ? hexValue(encoded[i + 2]) : -1;
    if (high < 0 || low < 0) {
      throw InvalidKeyEncoding("Invalid percent-encoding in album id \"" + std::string(encoded) + "\"");
    }
    out += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own step passes the "%".
    i += 2;
  }
  // Checked on the whole result, since one character may span several escapes. Given a length,
  // GLib also refuses NUL bytes, so "%00" throws.
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) {
    throw InvalidKeyEncoding("Encoded album id \"" + std::string(encoded) + "\" is not UTF-8");
  }
  return out;
}

}  // namespace lumarex
