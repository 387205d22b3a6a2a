#pragma once

#include "providers/neighbours/app_lock_access.hpp"
#include "providers/neighbours/media_view_count_sink.hpp"
#include "providers/neighbours/sharing_openers.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "providers/neighbours/sync_status_source.hpp"

namespace lumarex {

// What the library and viewer screens read of the account, app lock, sync,
// intelligence and sharing areas. An area with nothing to offer on this start
// is a stand-in that says so (`offered()` false): no sync engine, no sharing.
struct ScreenNeighbours {
  SignedInFacts& signedIn;
  AppLockAccess& appLock;
  SyncStatusSource& sync;
  MediaViewCountSink& viewCounts;
  SharingOpeners& sharing;
};

// Until those areas are built the screens see a signed-out app without an
// app lock, a sync engine or sharing, whose views are not counted.
struct NeighbourStandIns {
  NeighbourStandIns() = default;
  // `services` refers to the members of this very object.
  NeighbourStandIns(const NeighbourStandIns&) = delete;
  NeighbourStandIns& operator=(const NeighbourStandIns&) = delete;

  SignedOutFacts signedOut;
  NoAppLock noAppLock;
  NoSyncEngine noSyncEngine;
  UncountedViews uncountedViews;
  NoSharing noSharing;
  ScreenNeighbours services{signedOut, noAppLock, noSyncEngine, uncountedViews, noSharing};
};

}  // namespace lumarex
