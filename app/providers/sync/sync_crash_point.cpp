/*
 * Lets a test kill the process at a named point of a sync, on a chosen pass. The request comes
 * from an environment variable, and without LUMAREX_TEST_HOOKS the point is an empty function.
 */
#include "providers/sync/sync_crash_point.hpp"

#include <charconv>

#ifdef LUMAREX_TEST_HOOKS
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#endif

namespace lumarex {

// "after-complete:3" gives that name and pass 3, and without a number the pass is 1. A suffix that
// is not wholly a number, or overflows, stays part of the name; ":2" and "x:0" give none.
std::optional<SyncCrashRequest> parseSyncCrashRequest(std::string_view text) {
  SyncCrashRequest request{std::string(text), 1};
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && colon + 1 < text.size()) {
    const std::string_view digits = text.substr(colon + 1);
    long pass = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pass);
    if (error == std::errc() && end == digits.data() + digits.size()) {
      if (pass < 1) return std::nullopt;
      request = {std::string(text.substr(0, colon)), pass};
    }
  }
  if (request.name.empty()) return std::nullopt;
  return request;
}

#ifdef LUMAREX_TEST_HOOKS

void syncCrashPoint(std::string_view name) {
  const char* wanted = std::getenv("LUMAREX_TEST_CRASH");
  if (wanted == nullptr) return;
  const auto request = parseSyncCrashRequest(wanted);
  if (!request || request->name != name) return;
  // Points may be passed on worker threads too.
  static std::mutex lock;
  static std::map<std::string, long, std::less<>> passes;
  long pass = 0;
  {
    // Each caller takes its own pass number under the lock, so exactly one thread can match the
    // requested pass.
    const std::lock_guard guard(lock);
    pass = ++passes[request->name];
  }
  if (pass != request->pass) return;
  ::kill(::getpid(), SIGKILL);
  // Nothing after the point may run while the signal lands.
  for (;;) ::pause();
}

#else

void syncCrashPoint(std::string_view) {}

#endif

}  // namespace lumarex
