#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumarex::test_service {

enum class FaultKind {
  status,     // a status with a JSON, HTML or empty body
  noContent,  // 204 without a body
  delay,      // wait, then answer normally
  park,       // hold until a test releases it, then answer normally
  hang,       // never answer; the connection drops when the service stops
  drop,       // close the connection without an answer
  truncate,   // a Content-Length larger than the bytes sent, then close
  rateLimit,  // 429 with Retry-After
  // Streamed (blob) routes only; elsewhere they change nothing.
  parkAfterBytes,  // GET sends `afterBytes` bytes, a PUT reads that many; then both hold until released
  truncateBody,    // GET sends `afterBytes` bytes of the full Content-Length, then closes
  corruptBody,     // GET sends the byte at offset `atByte` changed
};

enum class FaultBody { json, html, empty };

// One entry of the fault table: which calls it hits and what it does to them.
struct InjectedFault {
  std::string method = "*";     // "*" or a method
  std::string path = "*";       // a pattern where "*" matches any run of characters,
                                // against the path under "/api" or the whole path
  int nth = 0;                  // only the n-th matching call (counting from 1)
  int times = 0;                // the next `times` matching calls; neither: always
  bool tokenCallsOnly = false;  // count and hit only calls with a bearer token
  FaultKind kind = FaultKind::status;
  int status = 500;
  FaultBody body = FaultBody::json;
  std::string message = "Injected failure.";
  std::chrono::milliseconds delay{0};
  int retryAfterSeconds = 1;
  std::uint64_t afterBytes = 0;
  std::uint64_t atByte = 0;

  static InjectedFault failWith(std::string method, std::string path, int status, FaultBody body = FaultBody::json);
  static InjectedFault unauthorizedOnNthTokenCall(int n);
  static InjectedFault of(FaultKind kind, std::string method, std::string path);
  InjectedFault& onNthCall(int n);
  InjectedFault& forCalls(int n);

  // A short label for the request log ("status 500 html", "park" …).
  std::string label() const;
};

// Matches calls against the faults in the order they were added and holds
// parked or hanging requests until they are released or the service stops.
// Thread-safe; every wait ends when `stop()` is called.
class FaultTable {
 public:
  struct Hit {
    int id = 0;
    InjectedFault spec;
  };

  int add(InjectedFault spec);
  void remove(int id);
  void clear();
  std::optional<Hit> match(const std::string& method, const std::string& path, const std::string& apiPath,
                           bool hasToken);

  // Each answers true when the request may go on, false when the service is
  // stopping and the connection should be dropped.
  bool park(int faultId, const std::string& path = {});
  bool sleepFor(std::chrono::milliseconds delay);
  void hangUntilStop();

  int parkedCount();
  // True once `count` requests are parked (on paths matching `pattern`,
  // "*" for any); false when `limit` passed first.
  bool waitForParked(int count, std::chrono::milliseconds limit, const std::string& pattern = "*");
  // Releases the requests parked by one fault, or all of them for 0.
  void release(int faultId = 0);

  void stop();
  bool stopping();

 private:
  struct Entry {
    int id = 0;
    InjectedFault spec;
    int seen = 0;
    int fired = 0;
  };
  struct Ticket {
    long id = 0;
    int faultId = 0;
    bool released = false;
    std::string path;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  std::vector<Ticket> parked_;
  int nextId_ = 1;
  long nextTicket_ = 1;
  bool stopping_ = false;
};

bool globMatches(const std::string& pattern, const std::string& text);

}  // namespace lumarex::test_service
