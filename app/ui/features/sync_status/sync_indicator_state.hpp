#pragma once

namespace lumarex {
class SyncStatusSource;
}

namespace lumarex::ui {

// What the sync indicator shows, first match wins: nothing without a sync
// engine; the turning icon while a run is active; the sign-out warning when
// the service ended the session; nothing (or an empty box of the reserved
// width) after a clean run; else the problem warning.
enum class SyncIndicatorState { nothing, reservedSpace, syncing, serverSignedOut, problem };

SyncIndicatorState syncIndicatorState(const SyncStatusSource& sync, bool serverEndedSession, bool reserveSpace);

}  // namespace lumarex::ui
