/*
 * Turns the sync source's answers into one indicator state through early returns, so an active run
 * hides both an ended session and an error left from an earlier run.
 */
#include "ui/features/sync_status/sync_indicator_state.hpp"

#include "providers/neighbours/sync_status_source.hpp"

namespace lumarex::ui {

SyncIndicatorState syncIndicatorState(const SyncStatusSource& sync, bool serverEndedSession, bool reserveSpace) {
  if (!sync.offered()) return SyncIndicatorState::nothing;
  if (sync.syncInProgress()) return SyncIndicatorState::syncing;
  if (serverEndedSession) return SyncIndicatorState::serverSignedOut;
  if (!sync.lastErrorKind()) return reserveSpace ? SyncIndicatorState::reservedSpace : SyncIndicatorState::nothing;
  return SyncIndicatorState::problem;
}

}  // namespace lumarex::ui
