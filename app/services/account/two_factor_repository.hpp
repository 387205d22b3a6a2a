#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/account/auth_records.hpp"
#include "models/account/two_factor_records.hpp"
#include "services/api/api_client.hpp"

namespace lumarex {

// The 2-step endpoints, and the two of the sign-in challenge. Every code
// goes out through normalizeTwoFactorCode.
class TwoFactorRepository {
 public:
  explicit TwoFactorRepository(ApiClient& client) : client_(client) {}

  Task<TwoFactorStatus> status(std::string token);
  // Sends {"password"} when a password is given, else "{}".
  Task<TwoFactorEnrolment> beginEnrolment(std::optional<std::string> password, std::string token);
  // The recovery codes.
  Task<std::vector<std::string>> confirmEnrolment(std::string code, std::string token);
  Task<void> disable(std::string code, std::string token);
  Task<std::vector<std::string>> regenerateRecoveryCodes(std::string code, std::string token);
  // No bearer token: the challenge token stands for the sign-in.
  Task<AuthSession> completeChallenge(std::string challengeToken, std::string code);
  Task<void> requestRemoval(std::string challengeToken);
  Task<void> cancelRemoval(std::string token);
  Task<void> remindLater(std::string token);
  Task<void> stopReminders(std::string token);

  // "data" → "recoveryCodes", each element's text form, in order; absent
  // ones count as empty.
  static std::vector<std::string> recoveryCodesOf(const ApiClient::Json& answer);

 private:
  ApiClient& client_;
};

}  // namespace lumarex
