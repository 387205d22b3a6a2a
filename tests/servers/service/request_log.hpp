#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumarex::test_service {

// One request as the service received it.
struct LoggedRequest {
  std::string method;
  std::string path;     // the whole path ("/api/auth/login")
  std::string apiPath;  // the part under "/api" ("/auth/login"); empty outside it
  std::string query;    // as sent, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string fault;    // label of the fault applied; empty when none
  std::string rawPath;  // the path as sent, percent-encoding kept

  // "POST /auth/login": the method and the path under "/api" (or the whole path).
  std::string call() const;
  std::optional<std::string> header(std::string_view name) const;
  bool hasHeader(std::string_view name) const { return header(name).has_value(); }
};

// What the service received, in order, for tests to assert on.
class RequestLog {
 public:
  void add(LoggedRequest request);
  void clear();
  std::vector<LoggedRequest> entries();
  // The requests of one call ("POST /auth/login"), in order.
  std::vector<LoggedRequest> calls(std::string_view call);
  std::size_t count(std::string_view call) { return calls(call).size(); }

 private:
  std::mutex mutex_;
  std::vector<LoggedRequest> entries_;
};

}  // namespace lumarex::test_service
