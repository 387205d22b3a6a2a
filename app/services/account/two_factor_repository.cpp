/*
 * Manages two-step verification: enrolment, recovery codes, the sign-in challenge, removal and
 * reminders. Enrolment runs from beginEnrolment to confirmEnrolment, whose answer carries the
 * recovery codes. Calls of a signed-in user send the bearer token; completing a challenge or
 * asking for removal sends a challenge token in the body instead. Codes pass through
 * normalizeTwoStepCode before they leave.
 */
#include "services/account/two_factor_repository.hpp"

#include "models/account/answer_fields.hpp"
#include "services/account/two_step_code.hpp"

namespace lumarex {

namespace {

using Json = ApiClient::Json;

// Shared by the calls whose body is just a code, so that none of them skips the normalizing.
Json codeBody(const std::string& code) {
  Json body = Json::object();
  body["code"] = normalizeTwoStepCode(code);
  return body;
}

}  // namespace

// Lenient on purpose of shape: without a proper list the result is empty, not an error, so an
// empty result does not mean that the service refused the call.
std::vector<std::string> TwoFactorRepository::recoveryCodesOf(const Json& answer) {
  std::vector<std::string> codes;
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return codes;
  auto list = data->find("recoveryCodes");
  if (list == data->end() || !list->is_array()) return codes;
  // An element that is not a string is kept as its JSON text: the number 12345 becomes "12345".
  for (const auto& element : *list) codes.push_back(element.is_string() ? element.get<std::string>() : element.dump());
  return codes;
}

Task<TwoFactorStatus> TwoFactorRepository::status(std::string token) {
  const Json answer = co_await client_.get(client_.uri("/auth/two-factor"), std::move(token));
  co_return TwoFactorStatus::fromJson(answer_fields::object(answer, "TwoFactorStatus", "data"));
}

Task<TwoFactorEnrolment> TwoFactorRepository::beginEnrolment(std::optional<std::string> password, std::string token) {
  Json body = Json::object();
  // Without a password the body is still sent, as an empty object.
  if (password) body["password"] = std::move(*password);
  const Json answer = co_await client_.post(client_.uri("/auth/two-factor"), std::move(body), std::move(token));
  co_return TwoFactorEnrolment::fromJson(answer_fields::object(answer, "TwoFactorEnrolment", "data"));
}

Task<std::vector<std::string>> TwoFactorRepository::confirmEnrolment(std::string code, std::string token) {
  const Json answer = co_await client_.post(client_.uri("/auth/two-factor/confirm"), codeBody(code), std::move(token));
  co_return recoveryCodesOf(answer);
}

Task<void> TwoFactorRepository::disable(std::string code, std::string token) {
  // This DELETE carries a body, and del takes it after the token, the reverse of post.
  co_await client_.del(client_.uri("/auth/two-factor"), std::move(token), codeBody(code));
}

Task<std::vector<std::string>> TwoFactorRepository::regenerateRecoveryCodes(std::string code, std::string token) {
  const Json answer =
      co_await client_.post(client_.uri("/auth/two-factor/recovery-codes"), codeBody(code), std::move(token));
  co_return recoveryCodesOf(answer);
}

// No bearer token is sent, because the session only comes into being with this answer.
Task<AuthSession> TwoFactorRepository::completeChallenge(std::string challengeToken, std::string code) {
  Json body = Json::object();
  body["challengeToken"] = std::move(challengeToken);
  body["code"] = normalizeTwoStepCode(code);
  const Json answer = co_await client_.post(client_.uri("/auth/two-factor/challenge"), std::move(body));
  co_return AuthSession::fromJson(answer_fields::object(answer, "AuthSession", "data"));
}

Task<void> TwoFactorRepository::requestRemoval(std::string challengeToken) {
  Json body = Json::object();
  body["challengeToken"] = std::move(challengeToken);
  co_await client_.post(client_.uri("/auth/two-factor/removal"), std::move(body));
}

// Uses the path of requestRemoval but needs a session token, not a challenge token.
Task<void> TwoFactorRepository::cancelRemoval(std::string token) {
  co_await client_.del(client_.uri("/auth/two-factor/removal"), std::move(token));
}

Task<void> TwoFactorRepository::remindLater(std::string token) {
  co_await client_.post(client_.uri("/auth/two-factor/remind-later"), std::nullopt, std::move(token));
}

Task<void> TwoFactorRepository::stopReminders(std::string token) {
  co_await client_.post(client_.uri("/auth/two-factor/stop-reminders"), std::nullopt, std::move(token));
}

}  // namespace lumarex
