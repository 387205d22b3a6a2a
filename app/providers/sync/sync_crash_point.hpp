#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumarex {

// A named place where the fault-injection tests end the process as a crash
// or a power cut would: when the environment variable LUMAREX_TEST_CRASH
// names the point ("name", or "name:N" for its N-th pass, counted from 1 in
// this process), the process sends itself SIGKILL there. Anywhere else, and
// in every build without test hooks, it does nothing.
void syncCrashPoint(std::string_view name);

// What LUMAREX_TEST_CRASH asks for: a point and the pass at which it fires.
struct SyncCrashRequest {
  std::string name;
  long pass = 1;

  bool operator==(const SyncCrashRequest&) const = default;
};

// "name" gives pass 1; "name:N" with N a whole number from 1 gives pass N;
// an empty text, an empty name or a pass below 1 gives none. A name may hold
// ":" itself when no number follows the last one.
std::optional<SyncCrashRequest> parseSyncCrashRequest(std::string_view text);

}  // namespace lumarex
