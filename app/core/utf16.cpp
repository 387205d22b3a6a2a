#include "core/utf16.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/glib_handles.hpp"

namespace lumarex::utf16 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`, advancing it; strict (no overlongs,
// surrogates or values above U+10FFFF).
char32_t decode(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + extra >= s.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Maps a code point to a key whose order equals the order of its first UTF-16
// unit and, for pairs, the rest: supplementary code points (lead surrogates
// D800..DBFF) sort between U+D7FF and U+E000.
constexpr std::uint32_t unitOrderKey(char32_t cp) {
  if (cp >= 0xE000 && cp <= 0xFFFF) return cp + 0x200000;
  return cp;
}

}  // namespace

std::u16string fromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = decode(text, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

std::size_t length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      ++n;
      continue;
    }
    n += decode(text, pos) >= 0x10000 ? 2 : 1;
  }
  return n;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t at = pos;
    // The decoder gives U+FFFD for a bad byte, one byte at a time; a real
    // U+FFFD takes three.
    if (decode(text, pos) == kReplacement && pos - at != 3) return false;
  }
  return true;
}

int compare(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code point order, which agrees with code unit order
  // up to the first differing code point; skip the shared prefix bytewise.
  std::size_t i = 0;
  const std::size_t common = std::min(a.size(), b.size());
  while (i < common && a[i] == b[i]) ++i;
  // Back up to a byte that is not a continuation byte: every such byte is a
  // code point boundary for the decoder, in both texts alike.
  auto continuation = [](std::string_view s, std::size_t at) {
    return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
  };
  while (i > 0 && (continuation(a, i) || continuation(b, i))) --i;
  std::size_t pa = i, pb = i;
  while (pa < a.size() && pb < b.size()) {
    const char32_t ca = decode(a, pa);
    const char32_t cb = decode(b, pb);
    if (ca != cb) {
      const auto ka = unitOrderKey(ca), kb = unitOrderKey(cb);
      return ka < kb ? -1 : 1;
    }
  }
  if (pa < a.size()) return 1;
  if (pb < b.size()) return -1;
  return 0;
}

std::string substring(std::string_view text, std::size_t start, std::size_t end) {
  const std::u16string units = fromUtf8(text);
  if (end > units.size()) end = units.size();
  if (start >= end) return {};
  return toUtf8(std::u16string_view(units).substr(start, end - start));
}

namespace {
std::string convertCase(std::string_view text, gchar* (*fn)(const gchar*, gssize)) {
  glib::Chars valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  glib::Chars converted(fn(valid.get(), -1));
  return glib::text(converted);
}
}  // namespace

std::string toLower(std::string_view text) {
  return convertCase(text, g_utf8_strdown);
}
std::string toUpper(std::string_view text) {
  return convertCase(text, g_utf8_strup);
}

}  // namespace lumarex::utf16
