/*
 * Turns each account action into one request through the shared ApiClient and its answer into a
 * typed record. Registration and code sign-in take two steps: one call has a code sent, a later
 * one hands it in and yields the AuthLoginResult. No token or progress is kept between calls, so
 * the caller passes the session token each time. Parameters are taken by value so that they live
 * in the coroutine while the request is under way.
 */
#include "services/account/auth_repository.hpp"

#include "models/account/answer_fields.hpp"

namespace lumarex {

namespace {

using Json = ApiClient::Json;

// Returns a reference into the answer, not a copy, so the answer must outlive its use. The callers
// keep it in a local until fromJson has built the record. The record name only labels the error.
const Json& data(const Json& answer, const char* record) {
  return answer_fields::object(answer, record, "data");
}

}  // namespace

// The parameters are neighbouring strings in alphabetical order, unlike the body, so a swapped
// pair still compiles and sends the wrong values.
Task<AuthLoginResult> AuthRepository::login(std::string deviceName, std::string email, std::string password) {
  Json body = Json::object();
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  body["deviceName"] = std::move(deviceName);
  const Json answer = co_await client_.post(client_.uri("/auth/login"), std::move(body));
  co_return AuthLoginResult::fromJson(data(answer, "AuthLoginResult"));
}

// Completes without a value once the service accepts the request; the code itself is handed in
// through loginWithCode.
Task<void> AuthRepository::requestLoginCode(std::string email) {
  Json body = Json::object();
  body["email"] = std::move(email);
  co_await client_.post(client_.uri("/auth/login/code/request"), std::move(body));
}

Task<AuthLoginResult> AuthRepository::loginWithCode(std::string code, std::string deviceName, std::string email) {
  Json body = Json::object();
  body["email"] = std::move(email);
  body["code"] = std::move(code);
  body["deviceName"] = std::move(deviceName);
  const Json answer = co_await client_.post(client_.uri("/auth/login/code/validate"), std::move(body));
  co_return AuthLoginResult::fromJson(data(answer, "AuthLoginResult"));
}

// Needs no token, as it runs before an account exists. Its challenge goes back to the service
// through registerAccount together with a counter.
Task<RegistrationChallenge> AuthRepository::fetchRegistrationChallenge() {
  const Json answer = co_await client_.get(client_.uri("/auth/register/challenge"));
  co_return RegistrationChallenge::fromJson(data(answer, "RegistrationChallenge"));
}

// Success means a code was sent, not that the user is signed in; confirmRegistration returns the
// login result.
Task<RegistrationCodeSent> AuthRepository::registerAccount(std::string challenge, std::uint64_t counter,
                                                           std::string deviceName, std::string email, std::string name,
                                                           std::string password, std::string passwordConfirmation) {
  Json body = Json::object();
  body["name"] = std::move(name);
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  // This key is spelled with an underscore while deviceName is not; both are wire names and must
  // stay as they are. The two passwords are not compared here.
  body["password_confirmation"] = std::move(passwordConfirmation);
  body["deviceName"] = std::move(deviceName);
  body["challenge"] = std::move(challenge);
  // Stored as an unsigned JSON number, not as text, so the full 64-bit range is written without a
  // sign.
  body["counter"] = counter;
  const Json answer = co_await client_.post(client_.uri("/auth/register"), std::move(body));
  co_return RegistrationCodeSent::fromJson(data(answer, "RegistrationCodeSent"));
}

Task<void> AuthRepository::resendRegistrationCode(std::string email) {
  Json body = Json::object();
  body["email"] = std::move(email);
  co_await client_.post(client_.uri("/auth/register/resend"), std::move(body));
}

Task<AuthLoginResult> AuthRepository::confirmRegistration(std::string code, std::string deviceName, std::string email) {
  Json body = Json::object();
  body["email"] = std::move(email);
  body["code"] = std::move(code);
  body["deviceName"] = std::move(deviceName);
  const Json answer = co_await client_.post(client_.uri("/auth/register/confirm"), std::move(body));
  co_return AuthLoginResult::fromJson(data(answer, "AuthLoginResult"));
}

// The two optional values are left out of the body when absent rather than sent as null. With
// neither given the keys are provider, idToken, nonce and deviceName. A value that is present but
// empty is still sent.
Task<AuthLoginResult> AuthRepository::signInWithProvider(std::optional<std::string> authorizationCode,
                                                         std::string deviceName, std::string idToken,
                                                         std::optional<std::string> name, std::string nonce,
                                                         std::string provider) {
  Json body = Json::object();
  body["provider"] = std::move(provider);
  body["idToken"] = std::move(idToken);
  body["nonce"] = std::move(nonce);
  if (authorizationCode) body["authorizationCode"] = std::move(*authorizationCode);
  if (name) body["name"] = std::move(*name);
  body["deviceName"] = std::move(deviceName);
  const Json answer = co_await client_.post(client_.uri("/auth/social"), std::move(body));
  co_return AuthLoginResult::fromJson(data(answer, "AuthLoginResult"));
}

Task<AuthUser> AuthRepository::fetchCurrentUser(std::string token) {
  const Json answer = co_await client_.get(client_.uri("/auth/me"), std::move(token));
  co_return AuthUser::fromJson(data(answer, "AuthUser"));
}

// Patches only the name; the returned user is the service's view after the change and can replace
// the one the caller holds.
Task<AuthUser> AuthRepository::updateProfile(std::string name, std::string token) {
  Json body = Json::object();
  body["name"] = std::move(name);
  const Json answer = co_await client_.patch(client_.uri("/auth/me"), std::move(body), std::move(token));
  co_return AuthUser::fromJson(data(answer, "AuthUser"));
}

// The picture travels as a multipart upload instead of JSON. The bytes are a std::string used as a
// plain buffer, which may contain zero bytes.
Task<AuthUser> AuthRepository::uploadAvatar(std::string bytes, std::string fileName, std::string token) {
  const Json answer = co_await client_.postMultipart(client_.uri("/auth/me/avatar"), std::move(bytes),
                                                     std::move(fileName), std::move(token));
  co_return AuthUser::fromJson(data(answer, "AuthUser"));
}

Task<AuthUser> AuthRepository::removeAvatar(std::string token) {
  const Json answer = co_await client_.del(client_.uri("/auth/me/avatar"), std::move(token));
  co_return AuthUser::fromJson(data(answer, "AuthUser"));
}

// Posts without a body; the nullopt fills the body's place so that the token lands in the third
// argument.
Task<RegistrationCodeSent> AuthRepository::requestEmailVerification(std::string token) {
  const Json answer =
      co_await client_.post(client_.uri("/auth/email/verification/request"), std::nullopt, std::move(token));
  // A missing "data" counts as an empty object here.
  auto found = answer.find("data");
  // Absent or null "data" gives a default record instead of an error, since the request itself
  // succeeded. "data" of another wrong kind still goes through the strict reader below.
  if (found == answer.end() || found->is_null()) co_return RegistrationCodeSent{};
  co_return RegistrationCodeSent::fromJson(data(answer, "RegistrationCodeSent"));
}

// Here the token comes before the code, the reverse of the order in
// AccountRepository::confirmDeletion. Both are strings, so the compiler does not catch a mix-up.
Task<AuthUser> AuthRepository::confirmEmailVerification(std::string token, std::string code) {
  Json body = Json::object();
  body["code"] = std::move(code);
  const Json answer =
      co_await client_.post(client_.uri("/auth/email/verification/confirm"), std::move(body), std::move(token));
  co_return AuthUser::fromJson(data(answer, "AuthUser"));
}

Task<void> AuthRepository::requestPasswordReset(std::string email) {
  Json body = Json::object();
  body["email"] = std::move(email);
  co_await client_.post(client_.uri("/auth/password/forgot"), std::move(body));
}

Task<void> AuthRepository::resetPassword(std::optional<std::string> code, std::string email, std::string password,
                                         std::string passwordConfirmation, std::string token) {
  // `token` is the reset token from the e-mailed link, sent in the body; no
  // bearer token goes with this call.
  Json body = Json::object();
  body["email"] = std::move(email);
  body["token"] = std::move(token);
  body["password"] = std::move(password);
  body["password_confirmation"] = std::move(passwordConfirmation);
  if (code) body["code"] = std::move(*code);
  co_await client_.post(client_.uri("/auth/password/reset"), std::move(body));
}

// Ends the session at the service only. This class stores no token, so forgetting it is up to the
// caller, also when the call fails.
Task<void> AuthRepository::logout(std::string token) {
  co_await client_.post(client_.uri("/auth/logout"), std::nullopt, std::move(token));
}

}  // namespace lumarex
