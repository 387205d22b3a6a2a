#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace lumarex {

// The limits of the byte transfers of one run: a rate in bytes per second
// (none, or below 1: unpaced) and how long a transfer may move no byte
// before it is given up. The default sets no rate.
struct SyncTransferLimits {
  std::optional<std::int64_t> bytesPerSecond;
  std::chrono::milliseconds stallLimit{120'000};

  bool paced() const { return bytesPerSecond && *bytesPerSecond >= 1; }
  bool operator==(const SyncTransferLimits&) const = default;
};

}  // namespace lumarex
