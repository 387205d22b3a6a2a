// The account and 2-step repositories: their records over scripted answers,
// their bodies against the request log, and whole stories against the
// loopback service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.hpp"
#include "models/record_type_error.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "screen_logic/account/proof_of_work.hpp"
#include "service/replies.hpp"
#include "services/account/auth_repository.hpp"
#include "services/account/social_sign_in_service.hpp"
#include "services/account/two_factor_repository.hpp"

namespace lumarex::testing {
namespace {

using test_service::Reply;
using test_service::SeededAccount;

Reply ok(const std::string& body) {
  return Reply{200, "application/json", body, {}};
}

// Leaves out syncEnabled and storageQuotaGb, so a record read from it shows their defaults.
constexpr const char* kUser =
    R"({"id":7,"name":"Ana","email":"ana@example.org","avatarUrl":null,"emailVerifiedAt":"2024-01-02T03:04:05Z",)"
    R"("createdAt":"2024-01-01T00:00:00Z"})";

// The keys of a logged JSON body, in the order sent.
std::vector<std::string> keysOf(const std::string& body) {
  std::vector<std::string> keys;
  // ordered_json keeps the keys as they stand in the text; the plain json type would sort them and
  // hide a changed order.
  const auto parsed = nlohmann::ordered_json::parse(body);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  return keys;
}

// Gives the tests repositories that talk to scripted answers, while the "AgainstTheService" tests
// build theirs on api(). A scripted answer serves every following call until the next script().
// lastBody() reads the newest log entry, so a request must have completed before it is called.
class AccountRepositoriesTest : public ServiceClientTest {
 protected:
  AuthRepository scriptedAuth() { return AuthRepository(scriptedApi()); }
  TwoFactorRepository scriptedTwoFactor() { return TwoFactorRepository(scriptedApi()); }
  std::string lastBody() { return service().log().entries().back().body; }
};

TEST_F(AccountRepositoriesTest, LoginResultShapes) {
  auto auth = scriptedAuth();
  script(ok(
      R"({"data":{"requiresEmailCode":true,"requiresSecondStep":true,"challengeToken":"c","expiresInMinutes":10}})"));
  // The answer asks for both steps and carries a challenge token, yet the result equals one with
  // requiresEmailCode alone: the e-mail code comes first and the rest is dropped.
  EXPECT_EQ(runUntilComplete(auth.login("linux", "a@b.c", "pw")), AuthLoginResult{.requiresEmailCode = true});

  script(ok(R"({"data":{"requiresSecondStep":true,"challengeToken":"chal","challengeExpiresInMinutes":10}})"));
  EXPECT_EQ(runUntilComplete(auth.login("linux", "a@b.c", "pw")).challengeToken, "chal");

  // A second step without its challenge token could not be completed, so the record is refused
  // instead of returned half filled.
  script(ok(R"({"data":{"requiresSecondStep":true}})"));
  EXPECT_THROW(runUntilComplete(auth.login("linux", "a@b.c", "pw")), RecordTypeError);

  // Only tokenType is missing here; the next answer adds it and is accepted.
  script(ok(std::string(R"({"data":{"token":"t","user":)") + kUser + "}}"));
  EXPECT_THROW(runUntilComplete(auth.login("linux", "a@b.c", "pw")), RecordTypeError);

  script(ok(std::string(R"({"data":{"token":"t","tokenType":"Bearer","user":)") + kUser + "}}"));
  const auto result = runUntilComplete(auth.login("linux", "a@b.c", "pw"));
  ASSERT_TRUE(result.session);
  EXPECT_EQ(result.session->token, "t");
  EXPECT_EQ(result.session->user.email, "ana@example.org");
  // kUser has neither field, so these are the defaults for a service that leaves them out.
  EXPECT_FALSE(result.session->user.syncEnabled);
  EXPECT_EQ(result.session->user.storageQuotaGb, 0);

  script(ok(R"({"message":"no data"})"));
  EXPECT_THROW(runUntilComplete(auth.login("linux", "a@b.c", "pw")), RecordTypeError);
}

TEST_F(AccountRepositoriesTest, UserRecordReadsAndWritesEveryField) {
  auto auth = scriptedAuth();
  // The id is sent as the text "7"; it is refused, not converted to a number.
  script(ok(R"({"data":{"id":"7","name":"Ana","email":"a@b.c"}})"));
  EXPECT_THROW(runUntilComplete(auth.fetchCurrentUser("tok-user-123456")), RecordTypeError);

  script(ok(R"({"data":{"id":7,"name":"Ana","email":"a@b.c","syncEnabled":true,"storageQuotaGb":50}})"));
  const AuthUser user = runUntilComplete(auth.fetchCurrentUser("tok-user-123456"));
  EXPECT_TRUE(user.syncEnabled);
  EXPECT_EQ(user.storageQuotaGb, 50);
  EXPECT_FALSE(user.emailVerifiedAt);
  const auto json = user.toJson();
  // Comparing the dumped text also fixes the key order, and shows that absent values are written
  // as null and not left out. Reading the same JSON back must give an equal user.
  EXPECT_EQ(json.dump(),
            R"({"id":7,"name":"Ana","email":"a@b.c","avatarUrl":null,"emailVerifiedAt":null,"createdAt":null,)"
            R"("syncEnabled":true,"storageQuotaGb":50})");
  EXPECT_EQ(AuthUser::fromJson(json), user);
}

TEST_F(AccountRepositoriesTest, BodiesInTheirKeyOrder) {
  auto auth = scriptedAuth();
  // This shape passes without a token or a user, so one answer serves all four sign-in calls
  // below; only their request bodies matter.
  script(ok(R"({"data":{"requiresEmailCode":true}})"));
  runUntilComplete(auth.login("linux", "a@b.c", "secret-password-1"));
  EXPECT_EQ(keysOf(lastBody()), (std::vector<std::string>{"email", "password", "deviceName"}));
  runUntilComplete(auth.loginWithCode("123456", "linux", "a@b.c"));
  EXPECT_EQ(keysOf(lastBody()), (std::vector<std::string>{"email", "code", "deviceName"}));
  // The two nullopt arguments are the authorization code and the name. Their keys are left out of
  // the body, not sent as null; the next call shows their place between nonce and deviceName.
  runUntilComplete(
      auth.signInWithProvider(std::nullopt, "linux", "id-token-123", std::nullopt, "nonce-123456", "apple"));
  EXPECT_EQ(keysOf(lastBody()), (std::vector<std::string>{"provider", "idToken", "nonce", "deviceName"}));
  runUntilComplete(auth.signInWithProvider("auth-code-1", "linux", "id-token-123", "Ana", "nonce-123456", "apple"));
  EXPECT_EQ(keysOf(lastBody()),
            (std::vector<std::string>{"provider", "idToken", "nonce", "authorizationCode", "name", "deviceName"}));

  script(ok(R"({"data":{"expiresInMinutes":10}})"));
  // The challenge and counter come first among the arguments but last in the body.
  runUntilComplete(auth.registerAccount("chal", 42, "linux", "a@b.c", "Ana", "secret-password-1", "secret-password-1"));
  EXPECT_EQ(keysOf(lastBody()), (std::vector<std::string>{"name", "email", "password", "password_confirmation",
                                                          "deviceName", "challenge", "counter"}));
  // Looks for the raw text because keysOf() drops the values: the counter has to travel as a
  // number, not as "42" in quotes.
  EXPECT_NE(lastBody().find(R"("counter":42)"), std::string::npos);

  script(ok(R"({})"));
  // The first argument is the optional second-step code, left out of the body when absent and last
  // when given. The reset token goes in the body, so the request carries no Authorization header.
  runUntilComplete(auth.resetPassword(std::nullopt, "a@b.c", "secret-password-1", "secret-password-1", "reset-tok-1"));
  EXPECT_EQ(keysOf(lastBody()), (std::vector<std::string>{"email", "token", "password", "password_confirmation"}));
  EXPECT_FALSE(service().log().entries().back().hasHeader("Authorization"));
  runUntilComplete(auth.resetPassword("ab12-cd34", "a@b.c", "secret-password-1", "secret-password-1", "reset-tok-1"));
  EXPECT_EQ(keysOf(lastBody()),
            (std::vector<std::string>{"email", "token", "password", "password_confirmation", "code"}));

  // A missing "data" counts as an empty object for the verification request.
  EXPECT_EQ(runUntilComplete(auth.requestEmailVerification("tok-verify-123456")), RegistrationCodeSent{});
  // A call with nothing to send still posts an empty JSON object.
  EXPECT_EQ(lastBody(), "{}");
  runUntilComplete(auth.logout("tok-logout-123456"));
  EXPECT_EQ(lastBody(), "{}");
  EXPECT_EQ(service().log().entries().back().header("Authorization"), "Bearer tok-logout-123456");
}

TEST_F(AccountRepositoriesTest, TwoFactorRecords) {
  auto twoFactor = scriptedTwoFactor();
  script(ok(R"({"data":{"enabled":true,"recoveryCodesRemaining":8,"removalScheduledFor":"2030-01-02T03:04:05Z",)"
            R"("suggestEnabling":true,"suggestionIsReminder":true}})"));
  const auto status = runUntilComplete(twoFactor.status("tok-2fa-123456"));
  EXPECT_TRUE(status.enabled);
  EXPECT_EQ(status.recoveryCodesRemaining, 8);
  ASSERT_TRUE(status.removalScheduledFor);
  // The text ended in "Z", but the parsed value is not marked as UTC.
  EXPECT_FALSE(status.removalScheduledFor->utc);
  // withoutSuggestion() clears both suggestion flags and keeps the removal date;
  // withoutSuggestionOrRemoval() clears the date as well. No status in gives no status out.
  const auto plain = withoutSuggestion(status);
  EXPECT_FALSE(plain->suggestEnabling || plain->suggestionIsReminder);
  EXPECT_TRUE(plain->removalScheduledFor);
  EXPECT_FALSE(withoutSuggestionOrRemoval(status)->removalScheduledFor);
  EXPECT_FALSE(withoutSuggestion(std::nullopt));

  // A date that cannot be parsed counts as absent and does not fail the whole status. A missing
  // "enabled" reads as false, whereas one of the wrong kind, as in the next answer, is refused.
  script(ok(R"({"data":{"removalScheduledFor":"next week"}})"));
  const auto unreadable = runUntilComplete(twoFactor.status("tok-2fa-123456"));
  EXPECT_FALSE(unreadable.removalScheduledFor);
  EXPECT_FALSE(unreadable.enabled);

  script(ok(R"({"data":{"enabled":"yes"}})"));
  EXPECT_THROW(runUntilComplete(twoFactor.status("tok-2fa-123456")), RecordTypeError);
  script(ok(R"({})"));
  EXPECT_THROW(runUntilComplete(twoFactor.status("tok-2fa-123456")), RecordTypeError);
  // The secret alone is not a complete enrolment record. The request was sent all the same, and
  // without a password its body is the empty object.
  script(ok(R"({"data":{"secret":"S"}})"));
  EXPECT_THROW(runUntilComplete(twoFactor.beginEnrolment(std::nullopt, "tok-2fa-123456")), RecordTypeError);
  EXPECT_EQ(lastBody(), "{}");

  // Unlike status(), which refuses an answer without "data", the recovery codes read as an empty
  // list when any level is missing or null.
  for (const char* body : {R"({})", R"({"data":{}})", R"({"data":{"recoveryCodes":null}})"}) {
    script(ok(body));
    EXPECT_TRUE(runUntilComplete(twoFactor.regenerateRecoveryCodes("123456", "tok-2fa-123456")).empty()) << body;
  }
  script(ok(R"({"data":{"recoveryCodes":["ab-cd",12]}})"));
  // Spaces are taken out of the typed code, so " 123 456 " is sent as "123456". The number 12 in
  // the answer's list becomes the text "12".
  EXPECT_EQ(runUntilComplete(twoFactor.confirmEnrolment(" 123 456 ", "tok-2fa-123456")),
            (std::vector<std::string>{"ab-cd", "12"}));
  EXPECT_EQ(lastBody(), R"({"code":"123456"})");

  script(ok(R"({})"));
  // This happens before sign-in is complete: the challenge token in the body identifies the
  // account, and no bearer token is sent.
  runUntilComplete(twoFactor.requestRemoval("challenge-token-1"));
  EXPECT_FALSE(service().log().entries().back().hasHeader("Authorization"));
  EXPECT_EQ(lastBody(), R"({"challengeToken":"challenge-token-1"})");
  script(ok(std::string(R"({"data":{"token":"t","tokenType":"Bearer","user":)") + kUser + "}}"));
  // The code is lowercased and keeps its hyphen: "AB12-CD34" goes out as "ab12-cd34".
  runUntilComplete(twoFactor.completeChallenge("challenge-token-1", "AB12-CD34"));
  EXPECT_FALSE(service().log().entries().back().hasHeader("Authorization"));
  EXPECT_EQ(lastBody(), R"({"challengeToken":"challenge-token-1","code":"ab12-cd34"})");
}

TEST_F(AccountRepositoriesTest, RegistrationWithProofOfWorkAgainstTheService) {
  // The difficulty has to be set before the challenge is fetched, since the client solves with the
  // value it reads from that answer.
  service().state().with([](test_service::ServiceData& data) { data.knobs.workDifficulty = 12; });
  AuthRepository auth(api());
  const auto challenge = runUntilComplete(auth.fetchRegistrationChallenge());
  EXPECT_EQ(challenge.difficulty, 12);
  // The counter belongs to this one challenge, so both are passed on together to
  // registerAccount().
  const std::uint64_t counter =
      runUntilComplete(solveRegistrationChallenge(challenge.challenge, static_cast<int>(challenge.difficulty)));
  runUntilComplete(auth.registerAccount(challenge.challenge, counter, "linux", "new@example.org", "New",
                                        "a long password", "a long password"));
  // The confirmation code is taken from the mail the service recorded, which exists only after the
  // registration above.
  const auto mail = service().state().lastMail("new@example.org", "registration");
  ASSERT_TRUE(mail);
  const auto result = runUntilComplete(auth.confirmRegistration(mail->code, "linux", "new@example.org"));
  ASSERT_TRUE(result.session);
  EXPECT_EQ(result.session->user.email, "new@example.org");
  // Shows that the new token works and that the user in the sign-in answer matches the one fetched
  // separately.
  const AuthUser me = runUntilComplete(auth.fetchCurrentUser(result.session->token));
  EXPECT_EQ(me, result.session->user);
}

TEST_F(AccountRepositoriesTest, SignInProfileAndSignOutAgainstTheService) {
  service().state().createAccount(SeededAccount{.email = "ana@example.org"});
  AuthRepository auth(api());
  // failureOf() takes a task that yields Json, so the login is wrapped in a coroutine that returns
  // an empty object. The coroutine uses the lambda's captures, and the lambda is a temporary: the
  // task has to finish within this full expression, as it does when failureOf() returns the
  // exception.
  const auto wrong = failureOf([&]() -> Task<ApiClient::Json> {
    co_await auth.login("linux", "ana@example.org", "wrong password!");
    co_return ApiClient::Json::object();
  }());
  EXPECT_FALSE(wrong.primaryMessage().empty());
  EXPECT_EQ(wrong.statusCode(), 422);

  // The seeded account was given no password above, so this has to match the default of
  // SeededAccount.
  const auto result = runUntilComplete(auth.login("linux", "ana@example.org", "correct horse battery"));
  ASSERT_TRUE(result.session);
  const std::string token = result.session->token;
  EXPECT_EQ(runUntilComplete(auth.updateProfile("Ana B", token)).name, "Ana B");
  const AuthUser withPhoto = runUntilComplete(auth.uploadAvatar(std::string("\x89PNG\r\n", 6), "me.png", token));
  ASSERT_TRUE(withPhoto.avatarUrl);
  EXPECT_FALSE(runUntilComplete(auth.removeAvatar(token)).avatarUrl);
  runUntilComplete(auth.logout(token));
  // After logout the same token must be refused. The 401 sets this apart from the 422 of a wrong
  // password.
  EXPECT_EQ(failureOf([&]() -> Task<ApiClient::Json> {
              co_await auth.fetchCurrentUser(token);
              co_return ApiClient::Json::object();
            }())
                .statusCode(),
            401);
}

TEST_F(AccountRepositoriesTest, SecondStepAndEnrolmentAgainstTheService) {
  service().state().createAccount(SeededAccount{.email = "two@example.org", .twoStep = true});
  AuthRepository auth(api());
  TwoFactorRepository twoFactor(api());
  const auto first = runUntilComplete(auth.login("linux", "two@example.org", "correct horse battery"));
  ASSERT_TRUE(first.challengeToken);
  // The code is typed with a space in front and one after the third digit, so "123456" becomes "
  // 123 456"; completeChallenge() has to strip both for the service to accept it.
  std::string code = service().state().currentTotp("two@example.org");
  code.insert(3, " ");
  const AuthSession session = runUntilComplete(twoFactor.completeChallenge(*first.challengeToken, " " + code));
  EXPECT_TRUE(runUntilComplete(twoFactor.status(session.token)).enabled);

  // A second account, without the second step, is signed in directly through the service's state.
  // Enrolment has to begin before the current code is asked for and confirmed.
  const std::string other = service().state().createSignedInAccount(SeededAccount{.email = "one@example.org"});
  runUntilComplete(twoFactor.beginEnrolment("correct horse battery", other));
  const auto codes =
      runUntilComplete(twoFactor.confirmEnrolment(service().state().currentTotp("one@example.org"), other));
  EXPECT_FALSE(codes.empty());
}

TEST_F(AccountRepositoriesTest, SecretScanFindsAnIssuedTokenInTheLog) {
  const std::string token = service().state().createSignedInAccount(SeededAccount{.email = "leak@example.org"});
  // Its own capture takes the line, so the fixture's scan stays clean.
  SecretScan inner(service());
  // The scan has to exist before this line to capture it. The token was issued earlier, and the
  // scan must still recognise it.
  log::warning("signed in with " + token);
  EXPECT_EQ(inner.leaks(), std::vector<std::string>{token});
}

TEST(SocialSignIn, IsNotOfferedAndFails) {
  SocialSignInService social;
  EXPECT_FALSE(social.isAvailable(SocialProvider::google));
  EXPECT_FALSE(social.isAvailable(SocialProvider::apple));
  // EXPECT_THROW would not give access to the provider in the failure. ADD_FAILURE covers the case
  // that nothing is thrown.
  try {
    runUntilComplete(social.signIn(SocialProvider::apple));
    ADD_FAILURE() << "signed in";
  } catch (const SocialSignInFailure& failure) {
    EXPECT_EQ(failure.provider(), SocialProvider::apple);
  }
}

}  // namespace
}  // namespace lumarex::testing
