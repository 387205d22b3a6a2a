// Each fault as a raw client sees it, parked requests and stop(), and two
// services side by side.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "raw_https.hpp"
#include "service/test_service_fixture.hpp"

namespace lumarex::test_service {
namespace {

using namespace std::chrono_literals;

// Injects faults into running services and checks both what a client gets and what the log
// records. The table kFaults pairs a fault with a check of its answer, and one parameterised test
// runs each row against the same route. The Faults tests cover what one answer cannot show: which
// call is hit, when a fault runs out and when a parked request goes on. The last tests build
// TestService themselves, because they are about its construction, its stop() or two of them at
// once.
struct FaultCase {
  const char* name;
  InjectedFault spec;
  std::function<void(const RawAnswer&)> expect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FaultCase& fault, std::ostream* out) {
  *out << fault.name;
}

// A function, because the table below needs a finished value while the delay is set after of()
// returns.
InjectedFault delayed() {
  InjectedFault spec = InjectedFault::of(FaultKind::delay, "GET", "/auth/register/challenge");
  spec.delay = 50ms;
  return spec;
}

InjectedFault rateLimited() {
  // The wildcards cover any method and all paths under /auth, so the table's GET matches too.
  InjectedFault spec = InjectedFault::of(FaultKind::rateLimit, "*", "/auth/*");
  spec.retryAfterSeconds = 7;
  return spec;
}

// Each pattern must match GET /auth/register/challenge, the one request the test sends. The names
// become part of the test names, so they must be unique and hold no spaces.
const FaultCase kFaults[] = {
    {"JsonStatus", InjectedFault::failWith("GET", "/auth/register/challenge", 422),
     [](const RawAnswer& answer) {
       EXPECT_EQ(answer.status, 422);
       // The ordered variant keeps the keys as they were sent; plain json sorts them, and "code"
       // would then come before "message".
       const auto body = nlohmann::ordered_json::parse(answer.body);
       EXPECT_EQ(body.begin().key(), "message");
       EXPECT_TRUE(body["errors"].is_object());
       EXPECT_TRUE(body.contains("code"));
     }},
    {"HtmlStatus", InjectedFault::failWith("GET", "/auth/*", 500, FaultBody::html),
     [](const RawAnswer& answer) {
       EXPECT_EQ(answer.status, 500);
       EXPECT_EQ(answer.header("Content-Type").value_or(""), "text/html");
       // Searching backwards from position 0 can only match at the start, so this tests for a
       // prefix.
       EXPECT_EQ(answer.body.rfind("<!DOCTYPE html>", 0), 0u);
     }},
    {"EmptyStatus", InjectedFault::failWith("*", "*", 503, FaultBody::empty),
     [](const RawAnswer& answer) {
       EXPECT_EQ(answer.status, 503);
       EXPECT_EQ(answer.body, "");
     }},
    {"NoContent", InjectedFault::of(FaultKind::noContent, "GET", "*"),
     [](const RawAnswer& answer) {
       EXPECT_EQ(answer.status, 204);
       EXPECT_EQ(answer.body, "");
     }},
    {"Delay", delayed(),
     [](const RawAnswer& answer) {
       // After the delay comes the route's normal answer; the waiting time itself is not measured.
       EXPECT_EQ(answer.status, 200);
       EXPECT_TRUE(nlohmann::json::parse(answer.body)["data"].contains("challenge"));
     }},
    {"Drop", InjectedFault::of(FaultKind::drop, "GET", "/auth/register/challenge"),
     [](const RawAnswer& answer) {
       EXPECT_TRUE(answer.connected);
       EXPECT_EQ(answer.status, 0);
       // The connection was made and then ended without a status, so the client reports an error.
       EXPECT_FALSE(answer.error.empty());
     }},
    {"Truncate", InjectedFault::of(FaultKind::truncate, "GET", "*"),
     [](const RawAnswer& answer) {
       EXPECT_EQ(answer.status, 200);
       // The status is normal, but fewer bytes arrive than the declared length.
       EXPECT_TRUE(answer.truncated()) << answer.body.size() << " of " << answer.contentLength.value_or(0);
     }},
    {"RateLimit", rateLimited(),
     [](const RawAnswer& answer) {
       EXPECT_EQ(answer.status, 429);
       EXPECT_EQ(answer.header("Retry-After").value_or(""), "7");
     }},
};

// Waits until the service logged a call; requests are logged as they arrive.
bool testingWaitForLog(TestService& service, const std::string& call) {
  // Polls every millisecond for up to 5 seconds and returns false on timeout, so that the caller
  // can assert on it.
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (service.log().count(call) == 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class FaultTableSeen : public TestServiceFixture, public ::testing::WithParamInterface<FaultCase> {};

INSTANTIATE_TEST_SUITE_P(Faults, FaultTableSeen, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(FaultTableSeen, ByARawClient) {
  // Added before the request, as the fault has to be in place when the call comes in.
  service().faults().add(GetParam().spec);
  const RawAnswer answer = rawHttps(service().port(), service().caFile(), "GET", "/api/auth/register/challenge");
  GetParam().expect(answer);
  const auto logged = service().log().calls("GET /auth/register/challenge");
  // Exactly one entry: the faulted call is logged and the raw client does not try again.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged.front().fault, GetParam().spec.label());
  EXPECT_FALSE(logged.front().hasHeader("Authorization"));
}

class Faults : public TestServiceFixture {
 protected:
  RawAnswer get(const std::string& path, const std::string& token = {}) {
    return rawHttps(service().port(), service().caFile(), "GET", path, {}, token);
  }
};

TEST_F(Faults, UnauthorizedOnlyOnTheNthTokenCall) {
  SeededAccount spec;
  spec.email = "n@example.org";
  const std::string token = state().createSignedInAccount(spec);
  service().faults().add(InjectedFault::unauthorizedOnNthTokenCall(2));
  // The first call with a token passes, the challenge without one is not counted, and the second
  // with a token gets 401. The third passes again, so the fault has not revoked the token.
  EXPECT_EQ(get("/api/auth/me", token).status, 200);
  EXPECT_EQ(get("/api/auth/register/challenge").status, 200) << "calls without a token do not count";
  EXPECT_EQ(get("/api/auth/me", token).status, 401);
  EXPECT_EQ(get("/api/auth/me", token).status, 200);
}

TEST_F(Faults, CountedFaultsEndAfterTheirCalls) {
  // Hits the first two matching calls in a row, where onNthCall picks out a single one.
  service().faults().add(InjectedFault::failWith("GET", "*", 500).forCalls(2));
  EXPECT_EQ(get("/api/auth/register/challenge").status, 500);
  EXPECT_EQ(get("/api/auth/register/challenge").status, 500);
  EXPECT_EQ(get("/api/auth/register/challenge").status, 200);
}

TEST_F(Faults, AParkedRequestAnswersOnceReleased) {
  const int id = service().faults().add(InjectedFault::of(FaultKind::park, "GET", "/auth/register/challenge"));
  // Needs a thread of its own, since the request blocks until release() further down.
  auto answer = std::async(std::launch::async, [this] { return get("/api/auth/register/challenge"); });
  ASSERT_TRUE(service().faults().waitForParked(1, 5s));
  // Parked means that the client has no answer yet.
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  service().faults().release(id);
  EXPECT_EQ(answer.get().status, 200);
}

TEST_F(Faults, ControlRoutesExistOnlyInTheProgram) {
  EXPECT_EQ(get("/api/__test/outbox").status, 404);
  EXPECT_EQ(get("/__test/outbox").status, 404) << "only the program adds control routes";
}

TEST(TestServiceStop, EndsParkedAndHangingRequestsWithinASecond) {
  // Built by hand rather than through the fixture, because the test times stop() itself.
  const auto dir = makeTemporaryFolder("lumarex-stop");
  TestService service(TestServiceOptions{dir});
  service.start();
  service.faults().add(InjectedFault::of(FaultKind::park, "GET", "/auth/register/challenge"));
  // waitForParked is used for the parked request alone; the hanging one is recognised by its log
  // entry.
  service.faults().add(InjectedFault::of(FaultKind::hang, "GET", "/auth/me"));
  auto parked = std::async(std::launch::async, [&] {
    return rawHttps(service.port(), service.caFile(), "GET", "/api/auth/register/challenge");
  });
  auto hanging =
      std::async(std::launch::async, [&] { return rawHttps(service.port(), service.caFile(), "GET", "/api/auth/me"); });
  // Both requests must have reached the service before stop(). Otherwise nothing would be held and
  // the time limit would prove little.
  ASSERT_TRUE(service.faults().waitForParked(1, 5s));
  ASSERT_TRUE(testingWaitForLog(service, "GET /auth/me"));

  const auto start = std::chrono::steady_clock::now();
  service.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // get() also waits for the client thread, so both clients are done before the folder is removed.
  EXPECT_EQ(parked.get().status, 0) << "a parked request is dropped, not answered";
  EXPECT_EQ(hanging.get().status, 0);
  std::filesystem::remove_all(dir);
}

TEST(TestServiceBinding, RefusesAnyAddressButLoopback) {
  // The constructor itself throws, before any start(). Even the name "localhost" is refused,
  // although it normally stands for the loopback address.
  for (const char* host : {"0.0.0.0", "::", "192.168.1.1", "localhost"}) {
    EXPECT_THROW(TestService(TestServiceOptions{"/tmp", host}), std::invalid_argument) << host;
  }
}

TEST(TestServicesSideBySide, KeepTheirOwnPortsCertificatesAndState) {
  const auto dirA = makeTemporaryFolder("lumarex-a");
  const auto dirB = makeTemporaryFolder("lumarex-b");
  TestService a(TestServiceOptions{dirA});
  TestService b(TestServiceOptions{dirB});
  a.start();
  b.start();
  // Both run at the same moment, so they cannot share a port.
  EXPECT_NE(a.port(), b.port());
  SeededAccount spec;
  spec.email = "a@example.org";
  const std::string token = a.state().createSignedInAccount(spec);
  EXPECT_EQ(rawHttps(a.port(), a.caFile(), "GET", "/api/auth/me", {}, token).status, 200);
  // The account and its token exist in the first service alone, so the second one answers 401.
  EXPECT_EQ(rawHttps(b.port(), b.caFile(), "GET", "/api/auth/me", {}, token).status, 401);
  // Talks to the second service while trusting the first one's CA, so the connection must fail
  // before any HTTP is exchanged.
  const RawAnswer crossed = rawHttps(b.port(), a.caFile(), "GET", "/api/auth/me");
  EXPECT_FALSE(crossed.connected) << "one service's CA does not vouch for the other";
  a.stop();
  // Stopping one service must not disturb the other.
  EXPECT_EQ(rawHttps(b.port(), b.caFile(), "GET", "/api/auth/register/challenge").status, 200);
  b.stop();
  std::filesystem::remove_all(dirA);
  std::filesystem::remove_all(dirB);
}

}  // namespace
}  // namespace lumarex::test_service
