#pragma once

#include <string>

#include "core/task.hpp"
#include "models/account/account_deletion_status.hpp"
#include "services/api/api_client.hpp"

namespace lumarex {

// The service calls of deleting the account. Every call sends the session
// token as the bearer token and answers the deletion status the service
// reports; failures arrive as ApiException.
class AccountRepository {
 public:
  explicit AccountRepository(ApiClient& client) : client_(client) {}

  // Asks for deletion; the service mails a confirmation code.
  Task<AccountDeletionStatus> requestDeletion(std::string token);
  Task<AccountDeletionStatus> fetchDeletionStatus(std::string token);
  // Sends {"code"} with the code as given.
  Task<AccountDeletionStatus> confirmDeletion(std::string code, std::string token);
  // Calls the deletion off, pending or scheduled.
  Task<AccountDeletionStatus> cancelDeletion(std::string token);

 private:
  ApiClient& client_;
};

}  // namespace lumarex
