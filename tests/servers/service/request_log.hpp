#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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
  // Streamed (blob) routes log no body; they log how the call ended instead.
  int status = 0;  // 0 until a streamed call has answered
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
  std::string device;
  long serial = 0;  // set by the log

  // "POST /auth/login": the method and the path under "/api" (or the whole path).
  std::string call() const;
  std::optional<std::string> header(std::string_view name) const;
  bool hasHeader(std::string_view name) const { return header(name).has_value(); }
};

// What the service received, in order, for tests to assert on.
class RequestLog {
 public:
  // Answers the entry's serial, for `settle`.
  long add(LoggedRequest request);
  // Records how a streamed call ended; nothing when the log was cleared since.
  void settle(long serial, int status, std::uint64_t bytesIn, std::uint64_t bytesOut, const std::string& device);
  void clear();
  std::vector<LoggedRequest> entries();
  // The requests of one call ("POST /auth/login"), in order.
  std::vector<LoggedRequest> calls(std::string_view call);
  std::size_t count(std::string_view call) { return calls(call).size(); }
  // True once `count` requests whose call ("PUT /blob/...") matches the
  // pattern ("*" runs) were logged; false when `limit` passed first.
  bool waitFor(const std::string& pattern, std::size_t count, std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<LoggedRequest> entries_;
  long nextSerial_ = 1;
};

}  // namespace lumarex::test_service
