#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The algorithms the test service shares with the app: checked against
// published vectors so that a test failing on a code is never the peer's fault.
namespace lumarex::test_service {

std::string base32Encode(std::string_view bytes);
// Upper or lower case, padding and spaces ignored; none on a foreign letter.
std::optional<std::string> base32Decode(std::string_view text);

// HOTP of RFC 4226 over HMAC-SHA1, `digits` decimal digits with leading zeros.
std::string hotp(std::string_view key, std::uint64_t counter, int digits = 6);
// TOTP of RFC 6238: 30 s steps from the Unix epoch.
std::string totpAt(std::string_view key, std::int64_t unixSeconds, int digits = 6);
// True when `code` is the TOTP of the step of `unixSeconds` or of one step
// either side (a clock that drifts by less than 30 s).
bool totpMatches(std::string_view key, std::int64_t unixSeconds, std::string_view code);

std::string sha256(std::string_view bytes);
int leadingZeroBits(std::string_view digest);
// SHA-256 of challenge, ":" and the counter in decimal reaches `difficulty`.
bool proofOfWorkHolds(std::string_view challenge, std::uint64_t counter, int difficulty);
std::uint64_t solveProofOfWork(std::string_view challenge, int difficulty);

std::string randomBytes(std::size_t count);
// Letters and digits from a cryptographic source.
std::string randomAlphanumeric(std::size_t count, bool lowerCaseOnly = false);
std::string randomDigits(std::size_t count);

struct PasswordHash {
  std::string salt;
  std::string digest;
  bool operator==(const PasswordHash&) const = default;
};
PasswordHash hashPassword(std::string_view password);
bool passwordMatches(const PasswordHash& hash, std::string_view password);

// Equal-time comparison of two secrets.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace lumarex::test_service
