#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/account/email_change_status.hpp"
#include "services/api/api_client.hpp"

namespace lumarex {

// The service calls of an e-mail address change. Every call sends the
// session token as the bearer token; failures arrive as ApiException.
class EmailChangeRepository {
 public:
  explicit EmailChangeRepository(ApiClient& client) : client_(client) {}

  Task<EmailChangeStatus> status(std::string token);
  // Sends {"email", "password"}, and "code" only when one is given. The
  // password goes out exactly as given.
  Task<void> request(std::optional<std::string> code, std::string email, std::string password, std::string token);
  // Sends {"code"}, and "oldCode" only when one is given. An answer without
  // "data" reads as an empty status.
  Task<EmailChangeStatus> confirm(std::string code, std::optional<std::string> oldCode, std::string token);
  Task<void> cancel(std::string token);

 private:
  ApiClient& client_;
};

}  // namespace lumarex
