/*
 * Builds and takes down a local test service together with two client stacks, one on the service's
 * own origin and one on that origin with "/script" appended. The scripted routes under both share
 * one reply, copied under a mutex for each request, so a test can replace it between calls. Routes
 * are added before the service starts, and teardown drops each client before the HTTP object it
 * was built on.
 */
#include "service_client_fixture.hpp"

#include "service/test_service_fixture.hpp"

namespace lumarex::testing {

using namespace test_service;

ServiceEndpoint endpointOf(const TestService& service, const std::filesystem::path& caFile) {
  auto origin = originOf(service.origin());
  return ServiceEndpoint(service.origin(), TrustedTestOrigin{*origin, caFile});
}

void ServiceClientTest::SetUp() {
  dir_ = makeTemporaryFolder("lumarex-service-client");
  service_ = std::make_unique<TestService>(TestServiceOptions{dir_});
  // The handler captures the shared_ptr by value, so the reply lives as long as a route holds it,
  // whatever happens to the fixture.
  auto scripted = [script = script_](RouteRequest&) {
    std::lock_guard lock(script->mutex);
    return script->reply;
  };
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    service_->api().add(method, "/scripted", Access::open, scripted);
    for (const char* pattern :
         {"/script/api/{a}", "/script/api/{a}/{b}", "/script/api/{a}/{b}/{c}", "/script/api/{a}/{b}/{c}/{d}"}) {
      service_->site().add(method, pattern, Access::open, scripted);
    }
  }
  service_->start();
  scan_ = std::make_unique<SecretScan>(*service_);
  http_ = std::make_unique<HttpClient>(endpointOf(*service_, service_->caFile()));
  api_ = std::make_unique<ApiClient>(*http_);
  const auto origin = originOf(service_->origin());
  scriptedHttp_ = std::make_unique<HttpClient>(
      ServiceEndpoint(service_->origin() + "/script", TrustedTestOrigin{*origin, service_->caFile()}));
  scriptedApi_ = std::make_unique<ApiClient>(*scriptedHttp_);
}

void ServiceClientTest::TearDown() {
  // The scan was built on a reference to the service, so it runs before the service stops. The
  // null checks matter because GoogleTest calls TearDown even when SetUp failed halfway.
  if (scan_) scan_->expectClean();
  scriptedApi_.reset();
  scriptedHttp_.reset();
  api_.reset();
  http_.reset();
  if (service_) service_->stop();
  scan_.reset();
  service_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void ServiceClientTest::script(Reply reply) {
  std::lock_guard lock(script_->mutex);
  script_->reply = std::move(reply);
}

ApiException ServiceClientTest::failureOf(Task<ApiClient::Json> call) {
  try {
    const auto answer = runUntilComplete(std::move(call));
    ADD_FAILURE() << "the call succeeded: " << answer.dump();
  } catch (const ApiException& error) {
    return error;
  }
  // Reached only after a success, which has already failed the test; other exception types pass
  // through to the caller.
  return ApiException("no failure");
}

}  // namespace lumarex::testing
