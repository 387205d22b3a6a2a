/*
 * Carries account deletion to the service as four calls: ask, look up, confirm and call off. Three
 * of them share one path and differ only in the HTTP method. The whole answer, not its "data"
 * part, goes to AccountDeletionStatus::fromAnswer, so reading it and its failures belong there.
 */
#include "services/account/account_repository.hpp"

namespace lumarex {

namespace {
constexpr const char* kDeletion = "/account/deletion";
}  // namespace

// Posts an empty JSON object because the bearer token alone says whose account is meant.
Task<AccountDeletionStatus> AccountRepository::requestDeletion(std::string token) {
  const ApiClient::Json answer =
      co_await client_.post(client_.uri(kDeletion), ApiClient::Json::object(), std::move(token));
  co_return AccountDeletionStatus::fromAnswer(answer);
}

Task<AccountDeletionStatus> AccountRepository::fetchDeletionStatus(std::string token) {
  const ApiClient::Json answer = co_await client_.get(client_.uri(kDeletion), std::move(token));
  co_return AccountDeletionStatus::fromAnswer(answer);
}

// The code goes out untouched, so any trimming has to happen before this call.
Task<AccountDeletionStatus> AccountRepository::confirmDeletion(std::string code, std::string token) {
  ApiClient::Json body = ApiClient::Json::object();
  body["code"] = std::move(code);
  const ApiClient::Json answer =
      co_await client_.post(client_.uri("/account/deletion/confirm"), std::move(body), std::move(token));
  co_return AccountDeletionStatus::fromAnswer(answer);
}

Task<AccountDeletionStatus> AccountRepository::cancelDeletion(std::string token) {
  const ApiClient::Json answer = co_await client_.del(client_.uri(kDeletion), std::move(token));
  co_return AccountDeletionStatus::fromAnswer(answer);
}

}  // namespace lumarex
