#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/async.hpp"
#include "service/test_service.hpp"
#include "services/api/api_client.hpp"
#include "services/http/http_client.hpp"
#include "support/secret_scan.hpp"

namespace lumarex::testing {

// The endpoint of a started test service, trusting its CA for its origin.
ServiceEndpoint endpointOf(const test_service::TestService& service, const std::filesystem::path& caFile);

// A test service on loopback with one scripted route, "/scripted" under
// "/api" for every method, and the client under test over it. Every test
// ends with the secret scan.
class ServiceClientTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  test_service::TestService& service() { return *service_; }
  HttpClient& http() { return *http_; }
  ApiClient& api() { return *api_; }
  SecretScan& scan() { return *scan_; }
  const std::filesystem::path& dir() const { return dir_; }

  // The answer of the next calls to "/scripted".
  void script(test_service::Reply reply);
  std::string scriptedUrl() const { return api_->uri("/scripted"); }

  // A client whose every call, to any path, gets the scripted answer: its
  // base address is the service's origin with "/script", whose routes all
  // answer the script.
  ApiClient& scriptedApi() { return *scriptedApi_; }

  // The ApiException a call ends with; a failure of the test when it succeeds.
  ApiException failureOf(Task<ApiClient::Json> call);

 private:
  struct Script {
    std::mutex mutex;
    test_service::Reply reply;
  };
  std::filesystem::path dir_;
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  std::unique_ptr<test_service::TestService> service_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<ApiClient> api_;
  std::unique_ptr<SecretScan> scan_;
  std::unique_ptr<HttpClient> scriptedHttp_;
  std::unique_ptr<ApiClient> scriptedApi_;
};

}  // namespace lumarex::testing
