/*
 * Ranks file names without regard to case and paths with it. A listing is sorted by the keys of
 * foldedNameKey but merged with compareFoldedNames, so the two must rank names alike.
 */
#include "models/media_order.hpp"

#include "core/utf16.hpp"

namespace lumarex {

namespace {

bool isAscii(std::string_view text) {
  // Read as unsigned, since a signed char would make bytes from 0x80 up negative and let them pass
  // as ASCII.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int byteOrder(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int compareFoldedNames(std::string_view a, std::string_view b) {
  // Sorting a large album compares names many times; plain ASCII names, the
  // common case, fold without building new texts.
  if (isAscii(a) && isAscii(b)) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
      const char ca = asciiLower(a[i]);
      const char cb = asciiLower(b[i]);
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    // "img" against "IMG1": three letters fold alike, so the shorter name comes first and the
    // result is -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  return utf16::compare(utf16::toLower(a), utf16::toLower(b));
}

std::u16string foldedNameKey(std::string_view name) {
  if (isAscii(name)) {
    std::u16string key(name.size(), u'\0');
    for (std::size_t i = 0; i < name.size(); ++i) key[i] = static_cast<char16_t>(asciiLower(name[i]));
    return key;
  }
  // Must fold as compareFoldedNames does for names beyond ASCII.
  return utf16::fromUtf8(utf16::toLower(name));
}

int comparePathCodes(std::string_view a, std::string_view b) {
  if (int c = utf16::compare(a, b)) return c;
  return byteOrder(a, b);
}

}  // namespace lumarex
