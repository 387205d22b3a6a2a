#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/account/auth_records.hpp"
#include "services/api/api_client.hpp"

namespace lumarex {

// The account endpoints. Holds the shared ApiClient and nothing else.
// Service failures arrive as ApiException; a success answer without the
// expected "data" or with a malformed record fails with RecordTypeError.
// Request bodies list their keys in the order they are sent.
class AuthRepository {
 public:
  explicit AuthRepository(ApiClient& client) : client_(client) {}

  Task<AuthLoginResult> login(std::string deviceName, std::string email, std::string password);
  Task<void> requestLoginCode(std::string email);
  Task<AuthLoginResult> loginWithCode(std::string code, std::string deviceName, std::string email);
  Task<RegistrationChallenge> fetchRegistrationChallenge();
  Task<RegistrationCodeSent> registerAccount(std::string challenge, std::uint64_t counter, std::string deviceName,
                                             std::string email, std::string name, std::string password,
                                             std::string passwordConfirmation);
  Task<void> resendRegistrationCode(std::string email);
  Task<AuthLoginResult> confirmRegistration(std::string code, std::string deviceName, std::string email);
  Task<AuthLoginResult> signInWithProvider(std::optional<std::string> authorizationCode, std::string deviceName,
                                           std::string idToken, std::optional<std::string> name, std::string nonce,
                                           std::string provider);
  Task<AuthUser> fetchCurrentUser(std::string token);
  Task<AuthUser> updateProfile(std::string name, std::string token);
  Task<AuthUser> uploadAvatar(std::string bytes, std::string fileName, std::string token);
  Task<AuthUser> removeAvatar(std::string token);
  Task<RegistrationCodeSent> requestEmailVerification(std::string token);
  Task<AuthUser> confirmEmailVerification(std::string token, std::string code);
  Task<void> requestPasswordReset(std::string email);
  // `code`: a 2-step or recovery code, sent last and only when given.
  Task<void> resetPassword(std::optional<std::string> code, std::string email, std::string password,
                           std::string passwordConfirmation, std::string token);
  Task<void> logout(std::string token);

 private:
  ApiClient& client_;
};

}  // namespace lumarex
