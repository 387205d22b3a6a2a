#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace lumarex {

// How long the engine's calls and transfers may take. The app keeps the
// defaults; a test driver shortens them to meet a held request within
// seconds.
struct SyncTimeLimits {
  // A page of the manifest, which the service may take long to gather.
  std::chrono::milliseconds manifest{std::chrono::seconds(120)};
  // The whole of one transfer; none: by the file's size
  // (SyncRepository::transferTimeoutForSize).
  std::optional<std::chrono::milliseconds> transfer;
  // How long a transfer may move no byte before it is given up.
  std::chrono::milliseconds stall{std::chrono::seconds(120)};

  // How often a transfer is looked at for a stall: every 10 s, and four
  // times within a shorter stall limit, so that a stall is seen near its
  // limit rather than up to 10 s later.
  std::chrono::milliseconds stallCheckEvery() const {
    const std::chrono::milliseconds quarter = std::max(stall / 4, std::chrono::milliseconds(50));
    return std::min<std::chrono::milliseconds>(quarter, std::chrono::seconds(10));
  }

  bool operator==(const SyncTimeLimits&) const = default;
};

}  // namespace lumarex
