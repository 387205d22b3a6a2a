#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runner_harness.hpp"
#include "service/request_log.hpp"

namespace lumarex::testing {

// The loopback test service as its own program, started as
// `make run-test-service` starts it, and the control routes through which a
// test reads its outbox, its TOTP codes and its request log, and moves its
// clock. Stopped by its id when the object goes.
class ServiceProcess {
 public:
  // Starts the program with its state in `dir`; `started()` says whether it
  // printed its address.
  ServiceProcess(const std::string& program, const std::filesystem::path& dir);

  bool started() const { return !url_.empty(); }
  // The API's address as the app is given it ("https://127.0.0.1:N/api").
  const std::string& url() const { return url_; }
  const std::filesystem::path& caFile() const { return caFile_; }
  // What the program printed, for failure messages.
  std::string output() const;

  // The "data" of a control route's answer, or null when it failed.
  nlohmann::json control(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr);

  // The code of the newest mail of `kind` to `to`, empty when none came.
  std::string mailedCode(const std::string& to, const std::string& kind);
  // The code an authenticator shows now for the account of `email`.
  std::string currentTotp(const std::string& email);
  void advanceClock(std::chrono::seconds by);
  // Every request the service received, in order.
  std::vector<test_service::LoggedRequest> requests();

 private:
  std::filesystem::path outputPath_;
  std::unique_ptr<Child> child_;
  std::string url_;
  std::filesystem::path caFile_;
};

}  // namespace lumarex::testing
