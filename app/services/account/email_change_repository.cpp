/*
 * Starts, reads, confirms and cancels a change of e-mail address. Three calls share one path and
 * differ by HTTP method; confirming has its own. The status is read from the answer when asking
 * for it and when confirming, while request and cancel discard the answer, so a caller wanting the
 * new state calls status afterwards.
 */
#include "services/account/email_change_repository.hpp"

namespace lumarex {
namespace {

using Json = ApiClient::Json;
constexpr const char* kPath = "/account/email";

// Missing, null or non-object "data" is parsed as an empty object, so the defaults come from
// EmailChangeStatus::fromJson alone.
EmailChangeStatus statusOf(const Json& answer) {
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return EmailChangeStatus::fromJson(Json::object());
  return EmailChangeStatus::fromJson(*data);
}

}  // namespace

Task<EmailChangeStatus> EmailChangeRepository::status(std::string token) {
  const Json answer = co_await client_.get(client_.uri(kPath), std::move(token));
  co_return statusOf(answer);
}

Task<void> EmailChangeRepository::request(std::optional<std::string> code, std::string email, std::string password,
                                          std::string token) {
  Json body = Json::object();
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  if (code) body["code"] = std::move(*code);
  co_await client_.post(client_.uri(kPath), std::move(body), std::move(token));
}

Task<EmailChangeStatus> EmailChangeRepository::confirm(std::string code, std::optional<std::string> oldCode,
                                                       std::string token) {
  Json body = Json::object();
  body["code"] = std::move(code);
  // Without an old code the key is absent, not null.
  if (oldCode) body["oldCode"] = std::move(*oldCode);
  const Json answer =
      co_await client_.post(client_.uri(std::string(kPath) + "/confirm"), std::move(body), std::move(token));
  co_return statusOf(answer);
}

Task<void> EmailChangeRepository::cancel(std::string token) {
  co_await client_.del(client_.uri(kPath), std::move(token));
}

}  // namespace lumarex
