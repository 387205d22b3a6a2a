#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumarex {

// The signed-in account, replaced as a whole when the service sends a newer
// one. Its JSON form is also the cached copy of the session.
struct AuthUser {
  std::int64_t id = 0;
  std::string name;
  std::string email;
  std::optional<std::string> avatarUrl;
  // None while the e-mail address is not verified.
  std::optional<std::string> emailVerifiedAt;
  std::optional<std::string> createdAt;
  bool syncEnabled = false;
  std::int64_t storageQuotaGb = 0;

  // Every field under its key, absent ones as null.
  nlohmann::ordered_json toJson() const;
  // RecordTypeError for a missing required key or a value of the wrong kind.
  static AuthUser fromJson(const nlohmann::ordered_json& map);

  bool operator==(const AuthUser&) const = default;
};

// An opaque bearer token and its account. The answer must also carry a text
// "tokenType", which is not kept.
struct AuthSession {
  std::string token;
  AuthUser user;

  static AuthSession fromJson(const nlohmann::ordered_json& map);

  bool operator==(const AuthSession&) const = default;
};

// What one sign-in step yields: exactly one of a request for the e-mailed
// code, a 2-step challenge token, or a session.
struct AuthLoginResult {
  bool requiresEmailCode = false;
  std::optional<std::string> challengeToken;
  std::optional<AuthSession> session;

  bool requiresSecondStep() const { return challengeToken.has_value(); }
  static AuthLoginResult fromJson(const nlohmann::ordered_json& map);

  bool operator==(const AuthLoginResult&) const = default;
};

// The proof-of-work challenge a registration must answer.
struct RegistrationChallenge {
  std::string challenge;
  // Leading zero bits the counter's digest must reach.
  std::int64_t difficulty = 0;

  static RegistrationChallenge fromJson(const nlohmann::ordered_json& map);

  bool operator==(const RegistrationChallenge&) const = default;
};

// The service e-mailed a code.
struct RegistrationCodeSent {
  static RegistrationCodeSent fromJson(const nlohmann::ordered_json& map);
  bool operator==(const RegistrationCodeSent&) const = default;
};

// The user refused that a new account takes over the local library.
class SignInCancelledException : public std::exception {
 public:
  const char* what() const noexcept override { return "sign-in cancelled"; }
};

}  // namespace lumarex
