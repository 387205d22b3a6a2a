/*
 * Provides the encodings, one-time codes, proof of work, random text and password hashes that the
 * service state builds on. Binary values such as keys, digests and salts travel as raw bytes in
 * std::string, and base32 is their text form. TOTP is HOTP with the time step as counter, and the
 * proof of work counts the zero bits at the front of a SHA-256 digest. Random text is drawn from
 * OpenSSL's generator, and comparisons of codes and password digests end in sameSecret.
 */
#include "service/service_crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cctype>
#include <stdexcept>

namespace lumarex::test_service {

namespace {

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// Enough to make a stolen test database useless, small enough that a test
// signing in a hundred times does not notice it.
constexpr int kPasswordIterations = 2000;

std::string hmacSha1(std::string_view key, std::string_view message) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), out.data(), &length);
  // The buffer has room for the largest digest, so the result is cut to the 20 bytes SHA-1 wrote.
  return {reinterpret_cast<const char*>(out.data()), length};
}

}  // namespace

std::string base32Encode(std::string_view bytes) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    // Emits a letter for every five bits gathered. Bits already written stay in the buffer, but
    // the mask with 31 hides them and later shifts push them out.
    while (bits >= 5) {
      out += kBase32Alphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // Left-over bits are filled with zeros on the right and no "=" is added: the single byte 0x66
  // gives 01100 and 11000, which is "MY".
  if (bits > 0) out += kBase32Alphabet[(buffer << (5 - bits)) & 31];
  return out;
}

std::optional<std::string> base32Decode(std::string_view text) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=' || c == ' ' || c == '-') continue;
    const auto index = kBase32Alphabet.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (index == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(index);
    bits += 5;
    if (bits >= 8) {
      out += static_cast<char>((buffer >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  // Fewer than eight remaining bits are dropped, as they are the encoder's filling: "MY" carries
  // ten bits and yields one byte.
  return out;
}

std::string hotp(std::string_view key, std::uint64_t counter, int digits) {
  std::string message(8, '\0');
  // Writes the counter big-endian, lowest byte last, as HOTP requires.
  for (int i = 7; i >= 0; --i) {
    message[static_cast<std::size_t>(i)] = static_cast<char>(counter & 0xff);
    counter >>= 8;
  }
  const std::string mac = hmacSha1(key, message);
  // The low four bits of the last byte pick where to read, at most 15, so the four bytes taken end
  // at index 18 at the latest, inside the 20-byte MAC. The top bit is masked off to keep the
  // number non-negative in any reading.
  const auto offset = static_cast<std::size_t>(mac.back() & 0x0f);
  const std::uint32_t binary = (static_cast<std::uint32_t>(mac[offset] & 0x7f) << 24) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(mac[offset + 1])) << 16) |
                               (static_cast<std::uint32_t>(static_cast<unsigned char>(mac[offset + 2])) << 8) |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(mac[offset + 3]));
  // Ten to the power of `digits` has to fit in 32 bits, so `digits` may be at most 9.
  std::uint32_t modulus = 1;
  for (int i = 0; i < digits; ++i) modulus *= 10;
  std::string code = std::to_string(binary % modulus);
  return std::string(static_cast<std::size_t>(digits) - code.size(), '0') + code;
}

std::string totpAt(std::string_view key, std::int64_t unixSeconds, int digits) {
  return hotp(key, static_cast<std::uint64_t>(unixSeconds / 30), digits);
}

bool totpMatches(std::string_view key, std::int64_t unixSeconds, std::string_view code) {
  if (code.size() != 6) return false;
  // At second 59 this tries the steps of 29, 59 and 89, which are counters 0, 1 and 2.
  for (int drift = -1; drift <= 1; ++drift) {
    if (sameSecret(totpAt(key, unixSeconds + drift * 30), code)) return true;
  }
  return false;
}

std::string sha256(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> out{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  return {reinterpret_cast<const char*>(out.data()), out.size()};
}

int leadingZeroBits(std::string_view digest) {
  int bits = 0;
  for (unsigned char byte : digest) {
    if (byte == 0) {
      bits += 8;
      continue;
    }
    int length = 0;
    while (byte != 0) {
      ++length;
      byte >>= 1;
    }
    // The first non-zero byte ends the count: 0x00 0x1f gives 8 + 8 - 5 = 11, as 0x1f is five bits
    // long.
    return bits + 8 - length;
  }
  return bits;
}

bool proofOfWorkHolds(std::string_view challenge, std::uint64_t counter, int difficulty) {
  std::string message(challenge);
  message += ':';
  message += std::to_string(counter);
  return leadingZeroBits(sha256(message)) >= difficulty;
}

std::uint64_t solveProofOfWork(std::string_view challenge, int difficulty) {
  // A SHA-256 digest has 256 bits, so a higher difficulty would keep the loop below running
  // forever. Each extra bit doubles the expected number of tries; difficulty 8 takes about 256.
  if (difficulty > 256) throw std::invalid_argument("no digest reaches a difficulty above 256");
  std::uint64_t counter = 0;
  while (!proofOfWorkHolds(challenge, counter, difficulty)) ++counter;
  return counter;
}

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random source failed");
  }
  return out;
}

std::string randomAlphanumeric(std::size_t count, bool lowerCaseOnly) {
  const std::string_view alphabet = lowerCaseOnly ? std::string_view("abcdefghijklmnopqrstuvwxyz0123456789")
                                                  : std::string_view(
                                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                        "0123456789");
  std::string out;
  out.reserve(count);
  // Rejection sampling keeps every letter equally likely.
  const unsigned limit = 256 - (256 % alphabet.size());
  // With 62 letters the bytes 248 to 255 are rejected, with 36 the bytes 252 to 255. One batch may
  // therefore fall short, and the loop draws another until the text is full.
  while (out.size() < count) {
    for (unsigned char byte : randomBytes(count)) {
      if (byte < limit && out.size() < count) out += alphabet[byte % alphabet.size()];
    }
  }
  return out;
}

std::string randomDigits(std::size_t count) {
  std::string out;
  while (out.size() < count) {
    for (unsigned char byte : randomBytes(count)) {
      // 250 is a multiple of ten; keeping 250 to 255 would make the digits 0 to 5 come up more
      // often.
      if (byte < 250 && out.size() < count) out += static_cast<char>('0' + byte % 10);
    }
  }
  return out;
}

PasswordHash hashPassword(std::string_view password) {
  PasswordHash hash{randomBytes(16), std::string(32, '\0')};
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(hash.salt.data()), static_cast<int>(hash.salt.size()),
                    kPasswordIterations, EVP_sha256(), static_cast<int>(hash.digest.size()),
                    reinterpret_cast<unsigned char*>(hash.digest.data()));
  return hash;
}

bool passwordMatches(const PasswordHash& hash, std::string_view password) {
  // Salt and digest length come from the stored hash, but the iteration count is the shared
  // constant, so hashes made under another count no longer match.
  std::string digest(hash.digest.size(), '\0');
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(hash.salt.data()), static_cast<int>(hash.salt.size()),
                    kPasswordIterations, EVP_sha256(), static_cast<int>(digest.size()),
                    reinterpret_cast<unsigned char*>(digest.data()));
  return sameSecret(digest, hash.digest);
}

bool sameSecret(std::string_view a, std::string_view b) {
  // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
  // sides.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace lumarex::test_service
