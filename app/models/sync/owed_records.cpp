/*
 * Works out how long owed sync work waits before the next try, with a doubling wait up to a cap,
 * and applies it to a deletion that failed.
 */
#include <algorithm>

#include "models/sync/sync_records.hpp"

namespace lumarex {

std::chrono::seconds owedWaitAfter(int attempts, bool parks) {
  if (parks && attempts >= kParkedAfterAttempts) return kParkedBackoffCap;
  // Attempts 0 and 1 wait 300 seconds, 2 waits 600 and 3 waits 1200, before the cap; the upper
  // clamp bounds the shift.
  const int doublings = std::clamp(attempts - 1, 0, 16);
  const std::chrono::seconds wait = std::chrono::seconds(300) * (std::int64_t{1} << doublings);
  return std::min<std::chrono::seconds>(wait, kOwedBackoffCap);
}

OwedDownload OwedDownload::withItem(SyncMediaManifestItem row) const {
  return OwedDownload{.item = std::move(row), .kind = kind, .attempts = 0, .notBefore = std::nullopt};
}

OwedDeletion OwedDeletion::failedAt(SyncTime now) const {
  const int next = attempts + 1;
  return OwedDeletion{.item = item, .attempts = next, .notBefore = now + owedWaitAfter(next, false)};
}

}  // namespace lumarex
