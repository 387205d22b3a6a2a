/*
 * Prepares the text a WebDAV request is built from: the base address, the encoded path below it
 * and the Basic authorization value. A key is split at "/" first and each piece is encoded
 * afterwards, so the separators stay literal while other reserved characters are escaped.
 */
#include "services/device_storage/webdav/webdav_address.hpp"

#include <openssl/evp.h>

namespace lumarex {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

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

}  // namespace

std::string webDavBaseUrl(std::string_view configured) {
  while (!configured.empty() && isBlank(configured.front())) configured.remove_prefix(1);
  while (!configured.empty() && isBlank(configured.back())) configured.remove_suffix(1);
  std::string base(configured);
  if (!base.ends_with('/')) base += '/';
  return base;
}

std::string webDavEncodeSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(segment.size());
  for (const char c : segment) {
    // Unsigned, because a negative char would index `kHex` out of range. A space (0x20) becomes
    // "%20", and the two bytes C3 A9 become "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if (keptAsIs(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0f];
    }
  }
  return encoded;
}

std::vector<std::string> webDavEncodedSegments(std::string_view key) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= key.size()) {
    const auto slash = key.find('/', start);
    const auto end = slash == std::string_view::npos ? key.size() : slash;
    // Empty pieces are skipped, so "/a//b/" gives only "a" and "b".
    if (end > start) segments.push_back(webDavEncodeSegment(key.substr(start, end - start)));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

std::string webDavEncodedPath(std::string_view key) {
  std::string path;
  for (const auto& segment : webDavEncodedSegments(key)) {
    if (!path.empty()) path += '/';
    path += segment;
  }
  return path;
}

std::string webDavBasicAuthorization(std::string_view user, std::string_view password) {
  std::string plain;
  plain.reserve(user.size() + 1 + password.size());
  plain.append(user).append(1, ':').append(password);
  // Base64 writes 4 characters for each 3 bytes begun, and EVP_EncodeBlock adds a NUL: 5 plain
  // bytes need 8 + 1. The returned length leaves out the NUL, so the resize drops it.
  std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
  encoded.resize(static_cast<std::size_t>(length));
  // The plain text holds the password: wipe it before it goes.
  OPENSSL_cleanse(plain.data(), plain.size());
  return "Basic " + encoded;
}

}  // namespace lumarex
