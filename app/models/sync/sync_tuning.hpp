#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace lumarex {

// How eager sync is at one of five levels: the constants that pace the
// engine. There are exactly five instances, one per level.
struct SyncTuning {
  int level;                                    // 1..5
  std::chrono::milliseconds pollFloor;          // shortest poll interval
  std::optional<std::int64_t> itemsPerRun;      // none: unlimited
  std::optional<std::int64_t> bytesPerRun;      // none: unlimited
  std::chrono::milliseconds pauseBetweenItems;  // zero: only a yield
  std::optional<std::int64_t> transferRate;     // bytes per second; none: unpaced
  std::chrono::milliseconds continuationDelay;
  std::chrono::milliseconds fullScanInterval;  // zero: every run scans fully

  // The tuning of a level, clamped to 1..5 first.
  static const SyncTuning& forLevel(int level);

  bool operator==(const SyncTuning&) const = default;
};

}  // namespace lumarex
