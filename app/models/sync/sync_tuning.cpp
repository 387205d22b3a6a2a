/*
 * Holds the fixed pacing figures for sync and hands out the row for a requested level. Rows run
 * from the most sparing to the most eager, and a lookup returns a reference into this one table,
 * so nothing is copied.
 */
#include "models/sync/sync_tuning.hpp"

#include <algorithm>
#include <array>

namespace lumarex {

namespace {
using std::chrono::milliseconds;
using std::chrono::seconds;
constexpr std::int64_t kMiB = 1024 * 1024;

// Rows must stay in level order, because forLevel() uses level - 1 as the index. Level 5 sets no
// item, byte or rate limit.
const std::array<SyncTuning, 5> kTunings{{
    {1, seconds(900), 40, 256 * kMiB, milliseconds(1500), 1 * kMiB, seconds(60), seconds(3600)},
    {2, seconds(300), 100, 512 * kMiB, milliseconds(750), 5 * kMiB / 2, seconds(30), seconds(1800)},
    {3, seconds(120), 250, 1024 * kMiB, milliseconds(300), 6 * kMiB, seconds(15), seconds(900)},
    {4, seconds(60), 600, 4096 * kMiB, milliseconds(100), 12 * kMiB, seconds(8), seconds(300)},
    {5, milliseconds(0), std::nullopt, std::nullopt, milliseconds(0), std::nullopt, seconds(3), milliseconds(0)},
}};
}  // namespace

const SyncTuning& SyncTuning::forLevel(int level) {
  // Clamping keeps the index within 0..4: level 0 reads row 0 and level 9 reads row 4. The bounds
  // must change together with the table's size.
  return kTunings[static_cast<std::size_t>(std::clamp(level, 1, 5) - 1)];
}

}  // namespace lumarex
