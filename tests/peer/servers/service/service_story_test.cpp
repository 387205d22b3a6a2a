// One user's story told in raw HTTPS with curl, against the service in this
// process and against the stand-alone program: what a client test will lean on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>

#include "raw_https.hpp"
#include "service/service_crypto.hpp"
#include "service/test_service.hpp"
#include "service/test_service_fixture.hpp"
#include "service_program.hpp"

namespace lumarex::test_service {
namespace {

using Json = nlohmann::json;

// The service as a client sees it, plus a way to read its mail.
class ServiceUnderTest {
 public:
  virtual ~ServiceUnderTest() = default;
  // The base that paths such as "/auth/login" are appended to, so it already includes the "/api"
  // part.
  virtual std::string url() = 0;
  virtual std::filesystem::path caFile() = 0;
  // Gives the code from the latest matching mail, or an empty string if there is none. The story
  // checks the length, so a missing mail stops it there.
  virtual std::string lastCode(const std::string& to, const std::string& kind) = 0;
};

// Runs the service inside the test process and reads its mail straight from its state. It owns the
// folder the service works in.
class InProcessService : public ServiceUnderTest {
 public:
  // The members are initialised in the order they are declared, so the folder exists before the
  // service is given its path. Swapping the two declarations would hand over an unset path.
  InProcessService() : dir_(makeTemporaryFolder("lumarex-story")), service_(TestServiceOptions{dir_}) {
    service_.start();
  }
  ~InProcessService() override {
    // The service is stopped before its folder is deleted, so it is not running while its files go
    // away.
    service_.stop();
    std::filesystem::remove_all(dir_);
  }
  std::string url() override { return service_.url(); }
  std::filesystem::path caFile() override { return service_.caFile(); }
  std::string lastCode(const std::string& to, const std::string& kind) override {
    const auto mail = service_.state().lastMail(to, kind);
    return mail ? mail->code : std::string();
  }

 private:
  std::filesystem::path dir_;
  TestService service_;
};

// The stand-alone program, started as a test in another language would.
class ServiceProgram : public ServiceUnderTest {
 public:
  const Json& line() const { return process_.line(); }
  std::string url() override { return process_.url(); }
  std::filesystem::path caFile() override { return process_.caFile(); }
  std::string lastCode(const std::string& to, const std::string& kind) override {
    // Control routes hang off the origin and not off url(), because they lie outside "/api".
    const CurlAnswer answer = curl(caFile(), "GET", process_.origin() + "/__test/outbox?to=" + to + "&kind=" + kind);
    // With exceptions turned off, text that is not JSON gives a discarded value. That value
    // contains no "data", so the next line returns an empty string.
    const Json mails = Json::parse(answer.body, nullptr, false);
    if (!mails.contains("data") || mails["data"].empty()) return {};
    return mails["data"].back().value("code", "");
  }

 private:
  ServiceProgramProcess process_;
};

// One answer. If the text was not JSON the body is a discarded value, so the status is the thing
// to check first.
struct Step {
  int status;
  Json body;
};

class Story {
 public:
  // Keeps a reference, so the service must outlive the story.
  explicit Story(ServiceUnderTest& service) : service_(service) {}

  // A null body, the default, is sent as no text at all instead of the word "null".
  Step call(const std::string& method, const std::string& path, const Json& body = nullptr,
            const std::string& token = {}) {
    const CurlAnswer answer =
        curl(service_.caFile(), method, service_.url() + path, body.is_null() ? std::string() : body.dump(), token);
    return Step{answer.status, Json::parse(answer.body, nullptr, false)};
  }

 private:
  ServiceUnderTest& service_;
};

// Computes the code for this moment from the system clock. Such codes expire quickly, so callers
// compute one at each use and do not keep it.
std::string currentTotp(const std::string& base32Secret) {
  const auto key = base32Decode(base32Secret);
  // The function returns a value, so a fatal assertion is not possible; the empty fallback lets it
  // finish after the failure is recorded.
  EXPECT_TRUE(key.has_value());
  return totpAt(
      key.value_or(""),
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Takes the base type, so the same steps run against both services. It returns void because ASSERT
// needs that, and a failed ASSERT leaves this function alone, which is why the callers do nothing
// after it.
void tellTheStory(ServiceUnderTest& service) {
  Story story(service);
  const std::string email = "story@example.org";
  const std::string password = "a long enough password";

  // Register: earn the challenge, read the mailed code, confirm.
  const Step challenge = story.call("GET", "/auth/register/challenge");
  ASSERT_EQ(challenge.status, 200) << challenge.body;
  const std::string work = challenge.body["data"]["challenge"];
  // The counter answers this challenge at the difficulty the service asked for, so both go back
  // together in the registration.
  const auto counter = solveProofOfWork(work, challenge.body["data"]["difficulty"].get<int>());
  Step step = story.call("POST", "/auth/register",
                         {{"name", "Story Teller"},
                          {"email", email},
                          {"password", password},
                          {"password_confirmation", password},
                          {"deviceName", "linux"},
                          {"challenge", work},
                          {"counter", counter}});
  ASSERT_EQ(step.status, 200) << step.body;
  const std::string registrationCode = service.lastCode(email, "registration");
  ASSERT_EQ(registrationCode.size(), 6u);
  step = story.call("POST", "/auth/register/confirm",
                    {{"email", email}, {"code", registrationCode}, {"deviceName", "linux"}});
  ASSERT_EQ(step.status, 200) << step.body;
  const std::string firstToken = step.body["data"]["token"];
  EXPECT_EQ(step.body["data"]["tokenType"], "Bearer");
  EXPECT_FALSE(step.body["data"]["user"]["emailVerifiedAt"].is_null());

  // Turn on 2-step.
  step = story.call("POST", "/auth/two-factor", {{"password", password}}, firstToken);
  ASSERT_EQ(step.status, 200) << step.body;
  const std::string secret = step.body["data"]["secret"];
  EXPECT_EQ(step.body["data"]["provisioningUri"].get<std::string>().rfind("otpauth://totp/", 0), 0u);
  // The first call handed out the secret; this one proves the user can produce codes from it, and
  // its answer holds the recovery codes.
  step = story.call("POST", "/auth/two-factor/confirm", {{"code", currentTotp(secret)}}, firstToken);
  ASSERT_EQ(step.status, 200) << step.body;
  const std::vector<std::string> recoveryCodes = step.body["data"]["recoveryCodes"];
  ASSERT_FALSE(recoveryCodes.empty());

  // Sign in through the challenge with a computed TOTP.
  const Json credentials = {{"email", email}, {"password", password}, {"deviceName", "linux"}};
  step = story.call("POST", "/auth/login", credentials);
  ASSERT_EQ(step.status, 200) << step.body;
  // A correct password now gives a challenge token and not yet a session.
  ASSERT_EQ(step.body["data"]["requiresSecondStep"], true);
  // The arguments are evaluated before step is assigned, so this still reads the challenge token
  // from the login answer.
  step = story.call("POST", "/auth/two-factor/challenge",
                    {{"challengeToken", step.body["data"]["challengeToken"]}, {"code", currentTotp(secret)}});
  ASSERT_EQ(step.status, 200) << step.body;
  const std::string totpToken = step.body["data"]["token"];

  // A recovery code works once.
  for (const int expected : {200, 422}) {
    step = story.call("POST", "/auth/login", credentials);
    ASSERT_EQ(step.status, 200) << step.body;
    step = story.call("POST", "/auth/two-factor/challenge",
                      {{"challengeToken", step.body["data"]["challengeToken"]}, {"code", recoveryCodes.front()}});
    EXPECT_EQ(step.status, expected) << step.body;
  }

  // Three sessions now; signing out the calling device ends its token.
  step = story.call("GET", "/account/devices", nullptr, totpToken);
  ASSERT_EQ(step.status, 200) << step.body;
  // The three come from confirming the registration, the TOTP sign-in and the first recovery code.
  // Logins that stopped at the challenge do not count, and sharing the device name "linux" does
  // not merge sessions.
  ASSERT_EQ(step.body["data"].size(), 3u);
  // The iterator points into step.body, so it is good only until step is assigned again. The
  // DELETE below builds its path before that happens.
  const auto current = std::find_if(step.body["data"].begin(), step.body["data"].end(),
                                    [](const Json& device) { return device["current"] == true; });
  ASSERT_NE(current, step.body["data"].end());
  step = story.call("DELETE", "/account/devices/" + std::to_string((*current)["id"].get<long>()), nullptr, totpToken);
  ASSERT_EQ(step.status, 200) << step.body;
  EXPECT_EQ(step.body["data"]["signedOutCurrentDevice"], true);
  EXPECT_EQ(story.call("GET", "/auth/me", nullptr, totpToken).status, 401);
  EXPECT_EQ(story.call("GET", "/auth/me", nullptr, firstToken).status, 200) << "other devices stay signed in";
}

TEST(ServiceStory, PassesInProcess) {
  InProcessService service;
  tellTheStory(service);
}

TEST(ServiceStory, PassesAgainstTheProgram) {
  ServiceProgram service;
  // Checked first, because value() throws on anything but an object.
  ASSERT_TRUE(service.line().is_object()) << "the program printed no JSON line";
  EXPECT_GT(service.line().value("port", 0), 0);
  EXPECT_TRUE(std::filesystem::exists(service.caFile()));
  // The program reports its port in its line, and the address has to be built from that same port
  // on the loopback interface.
  EXPECT_EQ(service.url(), "https://127.0.0.1:" + std::to_string(service.line().value("port", 0)) + "/api");
  tellTheStory(service);
}

// Checks which routes an account can use before its address is confirmed.
class UnverifiedAccount : public TestServiceFixture {};

TEST_F(UnverifiedAccount, ReachesOnlyItsAllowList) {
  SeededAccount spec;
  spec.email = "late@example.org";
  // The account is put into the state directly, which gives a token without going through the
  // mailed code.
  spec.verified = false;
  const std::string token = state().createSignedInAccount(spec);
  const auto refused = rawHttps(service().port(), service().caFile(), "GET", "/api/account/devices", {}, token);
  // 403 and not 401: the token is recognised, but the account may not go here yet.
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(Json::parse(refused.body)["code"], "email_unverified");
  EXPECT_EQ(rawHttps(service().port(), service().caFile(), "GET", "/api/auth/me", {}, token).status, 200);
  EXPECT_EQ(rawHttps(service().port(), service().caFile(), "POST", "/api/auth/logout", "{}", token).status, 200);
  // Signing out was not only permitted but took effect, since a route that answered 200 before now
  // gives 401.
  EXPECT_EQ(rawHttps(service().port(), service().caFile(), "GET", "/api/auth/me", {}, token).status, 401);
}

}  // namespace
}  // namespace lumarex::test_service
