// Transport failures and concurrency of the HTTP client over loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "peer/support/service_client_fixture.hpp"
#include "service/fault_table.hpp"
#include "service/replies.hpp"
#include "service/test_service_fixture.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;
using test_service::FaultKind;
using test_service::InjectedFault;
using test_service::Reply;
using Json = ApiClient::Json;

// A loopback port that nothing listens on: bound, then closed.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks a free one at bind; getsockname then reads back which
  // one it was. The socket never listens.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The local ports of the sockets of this process connected to `port` on
// loopback, in any state (so also those closed since and waiting); with
// `closedByPeer`, only those the peer has closed.
std::set<std::string> clientSocketsTo(int port, bool closedByPeer = false) {
  // The table shows addresses in hexadecimal, so port 8080 is looked for as ":1F90" at the end of
  // the remote column.
  char remote[16];
  std::snprintf(remote, sizeof remote, ":%04X", port);
  std::set<std::string> locals;
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  // Skips the line with the column titles.
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot;
    std::string local;
    std::string peer;
    std::string state;
    fields >> slot >> local >> peer >> state;
    // Matching the remote column leaves out the service's own ends of the same connections, which
    // have the port in the local column. State "08" is CLOSE_WAIT: the other end has closed and
    // this one has not yet.
    if (peer.ends_with(remote) && (!closedByPeer || state == "08")) locals.insert(local);
  }
  return locals;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class HttpClientTest : public ServiceClientTest {};

TEST_F(HttpClientTest, AParkedRequestTimesOut) {
  // A parked request reaches the service but gets no answer until release(), so the client's limit
  // of one second has to end it.
  service().faults().add(InjectedFault::of(FaultKind::park, "GET", "/scripted"));
  const ApiException error = failureOf(api().get(scriptedUrl(), {}, 1s));
  EXPECT_EQ(error.message(), "The request timed out.");
  EXPECT_FALSE(error.statusCode());
  EXPECT_FALSE(error.payload());
  // Lets the held request go, so the service is not left with it when the fixture is torn down.
  service().faults().release();
}

TEST_F(HttpClientTest, DroppedConnectionIsUnreachable) {
  // The service takes the request and drops the connection without an answer. No status was
  // received, so the error must carry none.
  service().faults().add(InjectedFault::of(FaultKind::drop, "GET", "/scripted"));
  const ApiException error = failureOf(api().get(scriptedUrl()));
  EXPECT_EQ(error.message(), "Unable to reach the backend service.");
  EXPECT_FALSE(error.statusCode());
}

TEST_F(HttpClientTest, ClosedPortIsUnreachable) {
  const ApiException error = failureOf(api().get("https://127.0.0.1:" + std::to_string(closedPort()) + "/api/auth/me"));
  EXPECT_EQ(error.message(), "Unable to reach the backend service.");
}

TEST_F(HttpClientTest, CertificateOfAnotherCaIsUnreachable) {
  // A second service with a folder of its own, whose certificate comes from a different CA than
  // the fixture's.
  const auto otherDir = test_service::makeTemporaryFolder("lumarex-other-ca");
  test_service::TestService other(test_service::TestServiceOptions{otherDir});
  other.start();
  // The other service's origin, trusted against this service's CA.
  HttpClient client(endpointOf(other, service().caFile()));
  ApiClient otherApi(client);
  const ApiException error = failureOf(otherApi.get(otherApi.uri("/auth/register/challenge")));
  EXPECT_EQ(error.message(), "Unable to reach the backend service.");
  // The handshake failed, so no request may have reached the other service.
  EXPECT_EQ(other.log().entries().size(), 0u);
  // The client is closed before its service stops, and the folder is removed last, when the
  // service no longer needs it.
  client.close();
  other.stop();
  std::filesystem::remove_all(otherDir);
}

TEST_F(HttpClientTest, SystemStoreDoesNotTrustTheTestCa) {
  // This client is given no CA, so the system store decides. The host named here is not the one
  // contacted: the request below goes to the running service by its full URL.
  HttpClient client(ServiceEndpoint("https://api.lumarex.invalid"));
  ApiClient otherApi(client);
  EXPECT_EQ(failureOf(otherApi.get(service().url() + "/auth/register/challenge")).message(),
            "Unable to reach the backend service.");
}

TEST_F(HttpClientTest, ManyRequestsWaitAtOnceAndFinishWhenReleased) {
  constexpr int kParked = 6;
  script(Reply{200, "application/json", R"({"data":{"ok":true}})", {}});
  service().faults().add(InjectedFault::of(FaultKind::park, "GET", "/scripted"));
  int finished = 0;
  // The coroutines use the captures through this lambda object, so it has to stay a named variable
  // that outlives them; a temporary would leave them with dangling references.
  auto one = [&]() -> Task<void> {
    const Json answer = co_await api().get(scriptedUrl());
    if (answer["data"]["ok"] == true) ++finished;
  };
  // start() takes each call as far as its first wait. The loop below then turns this thread's
  // context between short waits for the service, because the client's transfers make progress only
  // while that context runs.
  std::vector<Task<void>> calls;
  for (int i = 0; i < kParked; ++i) {
    calls.push_back(one());
    calls.back().start();
  }
  while (!service().faults().waitForParked(kParked, 10ms)) iterateCurrentContext(false);
  // Six requests are open at the same moment, so none waited for another to finish.
  EXPECT_EQ(http().runningCount(), static_cast<std::size_t>(kParked));
  service().faults().release();
  while (finished < kParked) iterateCurrentContext(true);
  EXPECT_EQ(finished, kParked);
}

TEST_F(HttpClientTest, CloseEndsRunningRequests) {
  service().faults().add(InjectedFault::of(FaultKind::park, "GET", "/scripted"));
  auto call = api().get(scriptedUrl());
  std::optional<std::string> message;
  // Turns the failure of the call into a message that the loop below can wait for. Without the
  // catch the exception would stay inside the task.
  auto watch = [&]() -> Task<void> {
    try {
      co_await std::move(call);
    } catch (const ApiException& error) {
      message = error.message();
    }
  };
  auto watching = watch();
  watching.start();
  while (!service().faults().waitForParked(1, 10ms)) iterateCurrentContext(false);
  // Closes the client only after the service holds the request, so that a running request is what
  // gets ended.
  http().close();
  while (!message) iterateCurrentContext(true);
  EXPECT_EQ(*message, "Unable to reach the backend service.");
  // Later requests fail at once.
  EXPECT_EQ(failureOf(api().get(scriptedUrl())).message(), "Unable to reach the backend service.");
  service().faults().release();
}

TEST_F(HttpClientTest, RedirectToHttpIsNotFollowed) {
  // Nothing listens at the target. A client that followed the redirect would fail as unreachable
  // instead of returning the 302.
  const std::string target = "http://127.0.0.1:" + std::to_string(closedPort()) + "/elsewhere";
  script(Reply{302, "text/plain", "", {{"Location", target}}});
  const HttpResponse response = runUntilComplete(http().send(HttpRequest{.url = scriptedUrl()}));
  EXPECT_EQ(response.status, 302);
  // One entry: the redirect led to no second request to the service.
  EXPECT_EQ(service().log().entries().size(), 1u);
  // And through the API client it is a failure like any other status.
  EXPECT_EQ(failureOf(api().get(scriptedUrl())).statusCode(), 302);
}

TEST_F(HttpClientTest, PlainHttpIsNeverSent) {
  // The port is the real one of the service, so the missing "https" is what stops the request; the
  // empty log confirms that nothing arrived.
  HttpRequest request{.url = "http://127.0.0.1:" + std::to_string(service().port()) + "/api/scripted"};
  try {
    runUntilComplete(http().send(request));
    ADD_FAILURE() << "sent";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpFailure::unreachable);
  }
  EXPECT_EQ(service().log().entries().size(), 0u);
}

TEST_F(HttpClientTest, BearerTokenGoesOnlyToTheService) {
  HttpRequest request{.url = "https://storage.example.invalid/object",
                      .headers = {{"Authorization", "Bearer tok-storage-123456"}}};
  try {
    runUntilComplete(http().send(request));
    ADD_FAILURE() << "sent";
  } catch (const HttpError& error) {
    // The kind tells the two reasons apart. A client that had tried to send would report this
    // unresolvable host as unreachable, whereas `refused` means it declined because of the token.
    EXPECT_EQ(error.kind(), HttpFailure::refused);
  }
}

// The kind of failure `request` ends with; a failure of the test when it
// gets an answer.
HttpFailure failureKindOf(HttpClient& client, HttpRequest request) {
  try {
    runUntilComplete(client.send(std::move(request)));
  } catch (const HttpError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "answered";
  // Reached only after the test has been marked as failed; the value just satisfies the return
  // type.
  return HttpFailure::closed;
}

TEST_F(HttpClientTest, AskedForRedirectsFollowsAtMostTheirCount) {
  // The address redirects to itself, so the chain would never end without the limit.
  script(Reply{302, "text/plain", "", {{"Location", scriptedUrl()}}});
  EXPECT_EQ(failureKindOf(http(), HttpRequest{.url = scriptedUrl(), .redirects = {.maxRedirects = 3}}),
            HttpFailure::unreachable);
  // The request and three redirects.
  EXPECT_EQ(service().log().entries().size(), 4u);
}

TEST_F(HttpClientTest, ABearerTokenFollowsNoRedirect) {
  HttpRequest request{.url = scriptedUrl(),
                      .headers = {{"Authorization", "Bearer tok-service-123456"}},
                      .redirects = {.maxRedirects = 1}};
  // Refused before anything is sent, as the empty log shows, although the first address is the
  // service itself, where the token may go.
  EXPECT_EQ(failureKindOf(http(), request), HttpFailure::refused);
  EXPECT_EQ(service().log().entries().size(), 0u);
}

// A request that changes something is sent once, even when the connection
// it went out on was kept alive from an earlier request and then closed
// before any answer: the service may have acted on it.
TEST_F(HttpClientTest, AChangeOnADroppedReusedConnectionIsNotResent) {
  script(Reply{200, "application/json", R"({"data":{"ok":true}})", {}});
  for (const std::string method : {"POST", "PATCH", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    // Starts each round with an empty log, so the count below belongs to this method alone.
    service().log().clear();
    // Leaves a kept-alive connection for the next request to reuse.
    EXPECT_EQ(runUntilComplete(http().send(HttpRequest{.url = scriptedUrl()})).status, 200);
    // The fault names the method and holds for one call. The GET above is not touched, and a
    // resent change would be answered normally, so a success here would reveal the resend.
    const int fault = service().faults().add(InjectedFault::of(FaultKind::drop, method, "/scripted").forCalls(1));
    HttpRequest change{.method = method, .url = scriptedUrl(), .body = R"({"name":"Ada"})"};
    change.headers.emplace_back("Content-Type", "application/json");
    EXPECT_EQ(failureKindOf(http(), change), HttpFailure::unreachable);
    EXPECT_EQ(service().log().count(method + " /scripted"), 1u);
    // Takes the fault out before the next method's round begins.
    service().faults().remove(fault);
  }
}

// Requests of every method share one kept-alive connection.
TEST_F(HttpClientTest, RequestsOfEveryMethodShareAKeptAliveConnection) {
  script(Reply{200, "application/json", R"({"data":{"ok":true}})", {}});
  EXPECT_EQ(runUntilComplete(http().send(HttpRequest{.url = scriptedUrl()})).status, 200);
  // The local ports in use after the first request serve as the reference for the comparison at
  // the end.
  const std::set<std::string> before = clientSocketsTo(service().port());
  ASSERT_FALSE(before.empty());
  for (int round = 0; round < 3; ++round) {
    // Three rounds of five methods make 15 requests, so a change of method is tested in each
    // direction from and to GET.
    for (const std::string method : {"POST", "PATCH", "PUT", "DELETE", "GET"}) {
      HttpRequest request{.method = method, .url = scriptedUrl()};
      if (method != "GET") request.body = R"({"name":"Ada"})";
      EXPECT_EQ(runUntilComplete(http().send(request)).status, 200) << method;
    }
  }
  // A new connection would add a local port to the set, even if it had been closed again by now,
  // since sockets waiting after their close are still listed.
  EXPECT_EQ(clientSocketsTo(service().port()), before) << "no connection was opened for them";
}

// A change after the service closed the idle kept-alive connection goes out
// on a new one and is answered, once.
TEST_F(HttpClientTest, AChangeAfterTheServiceClosedTheIdleConnectionIsAnswered) {
  script(Reply{200, "application/json", R"({"data":{"ok":true}})", {}});
  EXPECT_EQ(runUntilComplete(http().send(HttpRequest{.url = scriptedUrl()})).status, 200);
  // Waits until the service has closed its end while the client still holds its own. The next
  // request then finds a connection that looks open but is already dead.
  ASSERT_TRUE(waitFor([&] { return !clientSocketsTo(service().port(), true).empty(); }))
      << "the service closes an idle connection after a second";
  service().log().clear();
  HttpRequest change{.method = "POST", .url = scriptedUrl(), .body = R"({"name":"Ada"})"};
  change.headers.emplace_back("Content-Type", "application/json");
  EXPECT_EQ(runUntilComplete(http().send(change)).status, 200);
  // The service saw the POST once: the dead connection did not deliver it, and the new one did not
  // double it.
  EXPECT_EQ(service().log().count("POST /scripted"), 1u);
}

TEST_F(HttpClientTest, AnswerLimitOfTheRequest) {
  const std::string body(100, 'x');
  script(Reply{200, "text/plain", body, {}});
  // The limit is inclusive: a body of 100 bytes passes with a limit of 100 and fails with 99.
  EXPECT_EQ(runUntilComplete(http().send(HttpRequest{.url = scriptedUrl(), .maxAnswerBytes = 100})).body, body);
  EXPECT_EQ(failureKindOf(http(), HttpRequest{.url = scriptedUrl(), .maxAnswerBytes = 99}), HttpFailure::tooLarge);
}

// A failure answer past the request's failure limit ends there with its
// status; a success answer of that size is read whole.
TEST_F(HttpClientTest, FailureAnswerLimitOfTheRequest) {
  const std::string body(100, 'x');
  // Each body has 100 bytes, so `cut` is expected exactly when the status is a failure and the
  // limit is below 100. The last case shows that a 200 ignores this limit.
  struct Case {
    const char* label;
    int status;
    std::size_t failureLimit;
    bool cut;
  } cases[] = {
      {"a failure within the limit", 422, 100, false},
      {"a failure past the limit", 422, 99, true},
      {"a server failure past the limit", 500, 10, true},
      {"a success past the failure limit", 200, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    script(Reply{c.status, "text/plain", body, {}});
    HttpRequest request{.url = scriptedUrl()};
    request.maxFailureAnswerBytes = c.failureLimit;
    const HttpResponse response = runUntilComplete(http().send(request));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.bodyCut, c.cut);
    if (c.cut) {
      // The cut body may be shorter than the limit but not longer, so no exact size is demanded.
      EXPECT_LE(response.body.size(), c.failureLimit);
    } else {
      EXPECT_EQ(response.body, body);
    }
  }
}

// A failure answer that announces more than the client ever holds still
// answers its status.
TEST_F(HttpClientTest, AFailureAnswerAboveEveryLimitKeepsItsStatus) {
  // One byte more than the client's own maximum. As a success this would be too large; as a
  // failure the smaller limit of 1024 cuts it first, and the status still arrives.
  script(Reply{503, "text/plain", std::string(HttpClient::kMaxAnswerBytes + 1, 'x'), {}});
  HttpRequest request{.url = scriptedUrl()};
  request.maxFailureAnswerBytes = 1024;
  const HttpResponse response = runUntilComplete(http().send(request));
  EXPECT_EQ(response.status, 503);
  EXPECT_TRUE(response.bodyCut);
  EXPECT_LE(response.body.size(), 1024u);
}

}  // namespace
}  // namespace lumarex::testing
