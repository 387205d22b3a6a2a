#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "service/fault_table.hpp"
#include "service/request_log.hpp"
#include "service/router.hpp"
#include "service/service_state.hpp"

namespace httplib {
class SSLServer;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

namespace lumarex::test_service {

struct TestServiceOptions {
  std::filesystem::path dir;       // where the CA file goes; must exist
  std::string host = "127.0.0.1";  // anything else is refused
  int port = 0;                    // 0: a free port
  // The largest body a JSON route takes; larger ones get 413. Streamed
  // (blob) routes have no cap but the disk.
  std::size_t maxJsonBodyBytes = 20 * 1024 * 1024;
  // Worker threads. Each keep-alive connection and each parked request holds one.
  std::size_t threads = 32;
  // The certificates are valid this long before and after the start, so a
  // client clock moved on purpose fails at sync, not at the TLS handshake.
  std::chrono::seconds certificateSlack = std::chrono::hours(7 * 24);
};

// The loopback peer of the service client: HTTPS on 127.0.0.1 with a
// throw-away CA, the API under "/api", faults, a request log and state that
// tests read directly. Every area registers its routes in the constructor
// (service_areas.cpp), before the service starts.
class TestService {
 public:
  explicit TestService(TestServiceOptions options);
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  // Makes the CA, writes it to `<dir>/ca.pem`, binds and serves on a thread.
  void start();
  // Stops serving, wakes every parked or delayed request (their connections
  // drop) and joins every thread. Safe to call twice.
  void stop();

  std::string origin() const;  // "https://127.0.0.1:<port>"
  std::string url() const;     // origin() + "/api"
  int port() const { return port_; }
  std::filesystem::path caFile() const { return options_.dir / "ca.pem"; }
  // Where streamed routes keep their files; made by start().
  std::filesystem::path blobDir() const { return options_.dir / "blobs"; }
  const TestServiceOptions& options() const { return options_; }

  ServiceState& state() { return state_; }
  FaultTable& faults() { return *faults_; }
  RequestLog& log() { return log_; }

  // Routes under "/api".
  Router& api() { return api_; }
  // Routes outside "/api" on the same origin (profile photos).
  Router& site() { return site_; }
  // Control routes under "/__test"; only the stand-alone program adds any.
  Router& control() { return control_; }

  // Clears state, faults and log and releases parked requests.
  void reset();

 private:
  void dispatch(const httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader* reader = nullptr);
  void answer(const httplib::Request& request, httplib::Response& response, Router& router, const std::string& rest);
  bool isStreamed(const httplib::Request& request) const;
  void answerStreamed(const httplib::Request& request, httplib::Response& response, const Router::Match& match,
                      const httplib::ContentReader* reader, long logSerial, const std::optional<FaultTable::Hit>& hit);

  TestServiceOptions options_;
  ServiceState state_;
  std::unique_ptr<FaultTable> faults_;
  RequestLog log_;
  Router api_{"/api"};
  Router site_{""};
  Router control_{"/__test"};
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_ = false;
  int port_ = 0;
};

// Adds the routes of every area; each area keeps its own register function
// in its own file.
void registerServiceAreas(TestService& service);
void registerAccountRoutes(TestService& service);
// Unsigned PUT and GET of bytes by name, for the HTTP client's own tests.
void registerPlainByteRoutes(TestService& service);

}  // namespace lumarex::test_service
