/*
 * Counts failed downloads: a direct download is retried up to a limit and then becomes owed work,
 * whose waits follow its attempt count.
 */
#include "providers/sync/owed_download_attempts.hpp"

#include <algorithm>

#include "providers/sync/owed_work.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

namespace {

// One below the parking count, so failures that are not the row's fault cannot park it by
// themselves.
constexpr int kMostAttemptsWithoutRowFault = kParkedAfterAttempts - 1;

}  // namespace

OwedDownload owedDownloadFailedAt(const OwedDownload& owed, SyncTime now, bool rowFault) {
  const int next = rowFault ? owed.attempts + 1 : std::min(owed.attempts + 1, kMostAttemptsWithoutRowFault);
  return OwedDownload{
      .item = owed.item, .kind = owed.kind, .attempts = next, .notBefore = now + owedWaitAfter(next, true)};
}

void noteDirectDownloadFailure(SyncEngineState& state, const std::string& id) {
  const auto entry = state.conflictDownloads.find(id);
  if (entry == state.conflictDownloads.end()) return;
  // Works on a copy, which is still needed after the entry is erased.
  DirectDownload counted = entry->second;
  ++counted.attempts;
  if (counted.attempts < kDirectDownloadTries) {
    entry->second = std::move(counted);
    return;
  }
  state.conflictDownloads.erase(entry);
  oweDownload(state, counted.item, counted.refetch ? OwedKind::missing : OwedKind::conflict);
}

}  // namespace lumarex
