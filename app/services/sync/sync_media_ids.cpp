/*
 * Derives media ids by hashing names, so equal input gives the same id with nothing stored or
 * exchanged. Both id functions join their parts with colons and hand the text to one UUID routine,
 * which hashes the namespace's 16 raw bytes followed by the name. Text that is not a UUID and a
 * failed hash both end in an exception, never in a made-up id.
 */
#include "services/sync/sync_media_ids.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace lumarex {

namespace {

// The URL namespace of RFC 4122.
constexpr std::string_view kUrlNamespace = "6ba7b811-9dad-11d1-80b4-00c04fd430c8";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument("not a UUID");
}

// Hyphens are skipped and either letter case is read, so only the 32 digits count. The first digit
// of a pair fills the high half of a byte: "a7" gives 0xa0, then 0xa7.
std::array<unsigned char, 16> uuidBytes(std::string_view text) {
  std::array<unsigned char, 16> bytes{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-') continue;
    // A 33rd digit would write past the 16 bytes.
    if (at == 32 || i + 1 > text.size()) throw std::invalid_argument("not a UUID");
    const int value = hexValue(text[i]);
    bytes[at / 2] = static_cast<unsigned char>(at % 2 == 0 ? value << 4 : bytes[at / 2] | value);
    ++at;
  }
  if (at != 32) throw std::invalid_argument("not a UUID");
  return bytes;
}

}  // namespace

std::string nameBasedUuid(std::string_view namespaceId, std::string_view name) {
  const auto space = uuidBytes(namespaceId);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool hashed = context != nullptr && EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1 &&
                      EVP_DigestUpdate(context, space.data(), space.size()) == 1 &&
                      EVP_DigestUpdate(context, name.data(), name.size()) == 1 &&
                      EVP_DigestFinal_ex(context, digest, &length) == 1;
  // Reached on success and failure alike; freeing a null context does nothing.
  EVP_MD_CTX_free(context);
  if (!hashed || length < 16) throw std::runtime_error("SHA-1 is not available");
  // The high half of byte 6 becomes the version, 5: 0xab turns into 0x5b. The next line sets the
  // top two bits of byte 8 to the variant, binary 10: 0xff turns into 0xbf.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x50);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  // Only the first 16 of SHA-1's 20 bytes are used; 32 digits and four hyphens make the 36
  // characters reserved.
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0f]);
  }
  return text;
}

std::string derivedSyncMediaId(std::string_view albumId, std::string_view relativePath) {
  std::string name(albumId);
  name += ':';
  name += relativePath;
  return nameBasedUuid(kUrlNamespace, name);
}

std::optional<std::string> fallbackSyncMediaId(std::string_view albumId, std::string_view relativePath,
                                               std::string_view contentSha256) {
  if (contentSha256.empty()) return std::nullopt;
  std::string name(albumId);
  name += ':';
  name += relativePath;
  name += ':';
  name += contentSha256;
  return nameBasedUuid(kUrlNamespace, name);
}

}  // namespace lumarex
