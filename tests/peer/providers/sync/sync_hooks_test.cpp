// The albums state tied to the engine as the composition root ties them,
// against the loopback service and a real library: each change reaches the
// engine with its reason, a renamed folder carries the engine's records, a
// hook before the load only marks the library, and the sign-out purge
// leaves nothing of the old user behind a load or a write in flight.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/sync/engine_sync_status.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"
#include "services/sync/sync_media_transfer_client.hpp"
#include "startup/sync_area.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SyncHooksTest : public SyncProviderTest {
 protected:
  void SetUp() override {
    SyncProviderTest::SetUp();
    transfers = std::make_unique<IoSyncMediaTransferClient>(endpointOf(service(), service().caFile()), time, time);
    syncRepository = std::make_unique<SyncRepository>(api(), deviceStorage, *transfers, time);
  }
  void TearDown() override {
    engine.reset();
    syncRepository.reset();
    transfers.reset();
    SyncProviderTest::TearDown();
  }

  // The engine over the real walk of the album folders, tied to the albums
  // state.
  void buildTied() {
    engine = std::make_unique<SyncProvider>(*library->albums, *library->albumsState, *auth, nullptr, **settings,
                                            *syncRepository,
                                            SyncPlatform{library->boxes, fileAccess, walker, network, time, time});
    tieLibraryToSync(*library->albumsState, *engine);
  }
  // The library and the engine loaded, the start-up run over.
  void loadAll() {
    drive(library->albumsState->load());
    drive(engine->load());
    idle();
  }
  // A run's pacing waits on the manual clock: it moves on while one runs.
  void idle() {
    ASSERT_TRUE(waitFor([&] {
      if (engine->syncInProgress()) time.advance(200ms);
      return !engine->syncInProgress();
    }));
  }
  // The debounce passes; the run it starts ends.
  // A change noted a moment late on a loaded machine starts its debounce
  // after the first advance: the clock then moves on while nothing runs, up
  // to one more debounce.
  void runAfterDebounce(const std::string& reason) {
    time.advance(SyncProvider::kLocalChangeDebounce);
    std::chrono::milliseconds idleAdvance{0};
    ASSERT_TRUE(waitFor([&] {
      if (engine->syncInProgress()) {
        time.advance(200ms);
      } else if (engine->lastRunReason() != reason && idleAdvance < SyncProvider::kLocalChangeDebounce) {
        time.advance(200ms);
        idleAdvance += 200ms;
      }
      return engine->lastRunReason() == reason && !engine->syncInProgress();
    })) << engine->lastRunReason();
  }
  fs::path writePhoto(const std::string& album, const std::string& name) {
    const fs::path folder = fs::path(library->albumsFolder()) / album;
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << "photo " << name;
    return folder / name;
  }
  std::vector<std::string> storedMediaKeys() {
    auto box = drive(library->boxes.open("sync_state"));
    std::vector<std::string> keys;
    for (const auto& key : box->keys()) {
      const auto* text = std::get_if<std::string>(&key);
      if (text != nullptr && text->rfind("m:", 0) == 0) keys.push_back(*text);
    }
    return keys;
  }
  std::string albumIdTitled(const std::string& title) {
    for (const Album& album : library->albumsState->albums())
      if (album.title == title) return album.id;
    return {};
  }

  IoLocalSyncMediaScanner walker;
  std::unique_ptr<IoSyncMediaTransferClient> transfers;
};

TEST_F(SyncHooksTest, EachAlbumChangeReachesTheEngineWithItsReason) {
  signInSyncing();
  buildTied();
  loadAll();

  const AlbumOperationResult made = drive(library->albumsState->createEmptyAlbum("Hooks"));
  runAfterDebounce("local-album-added");

  const Album renamed = drive(library->albumsState->renameAlbum(made.album.id, "Renamed"));
  runAfterDebounce("local-album-renamed");

  drive(library->albumsState->deleteAlbum(renamed.id));
  // Noted at once, not waited for by the deletion.
  ASSERT_TRUE(waitFor([&] { return engine->state().pendingAlbumDeletions.contains(renamed.id); }));
  runAfterDebounce("local-album-deleted");
}

// Each media action of the albums state reaches the engine: its run comes
// with the action's reason, and what the engine keeps for it (the pending
// move, the restored path) is noted before that run.
TEST_F(SyncHooksTest, EachMediaChangeReachesTheEngineWithItsReason) {
  signInSyncing();
  writePhoto("Trip", "a.jpg");
  buildTied();
  loadAll();
  AlbumsProvider& albums = *library->albumsState;
  const std::string trip = albumIdTitled("Trip");
  const std::string home = drive(albums.createEmptyAlbum("Home")).album.id;
  runAfterDebounce("local-album-added");
  const auto itemOf = [&](const std::string& albumId, const std::string& name) {
    for (AlbumMediaItem& item : drive(albums.loadAllMediaFresh()))
      if (item.albumId == albumId && item.fileName == name) return item;
    ADD_FAILURE() << "no " << name;
    return AlbumMediaItem{};
  };
  const fs::path outside = fs::path(library->albumsFolder()).parent_path() / "outside-b.jpg";
  std::ofstream(outside, std::ios::binary) << "photo b";

  struct Action {
    std::string reason;
    std::function<void()> act;
    // What the engine noted before the run; none: nothing to look at.
    std::function<bool()> noted;
  };
  std::string movedId;
  std::string restoredPath;
  const std::vector<Action> actions = {
      {"local-media-imported",
       [&] {
         drive(albums.importFiles({ImportedAsset{"b.jpg", outside.string(), std::nullopt}}, trip));
       },
       nullptr},
      {"local-media-copied", [&] { drive(albums.copyMediaItemToAlbum(itemOf(trip, "a.jpg"), home)); }, nullptr},
      {"local-media-moved",
       [&] {
         const AlbumMediaItem item = itemOf(trip, "b.jpg");
         const SyncMediaRecord* record = engine->state().recordForPath(item.path);
         ASSERT_NE(record, nullptr);
         movedId = record->clientMediaId;
         drive(albums.moveMediaItemToAlbum(item, home));
       },
       [&] { return engine->state().pendingMediaMoves.contains(movedId); }},
      {"local-media-deleted", [&] { drive(albums.deleteMediaItem(itemOf(trip, "a.jpg"))); }, nullptr},
      {"local-media-restored",
       [&] {
         const std::vector<TrashedItem> trashed = drive(albums.loadTrash());
         ASSERT_EQ(trashed.size(), 1u);
         restoredPath = trashed.front().originalPath;
         ASSERT_TRUE(drive(albums.restoreFromTrash(trashed.front())));
       },
       [&] { return engine->state().restoredPaths.contains(restoredPath); }},
  };
  for (const Action& action : actions) {
    SCOPED_TRACE(action.reason);
    action.act();
    if (action.noted) EXPECT_TRUE(waitFor(action.noted));
    runAfterDebounce(action.reason);
  }
}

TEST_F(SyncHooksTest, ARenamedAlbumFolderCarriesTheEnginesRecords) {
  signInSyncing();
  const fs::path photo = writePhoto("Trip", "a.jpg");
  buildTied();
  loadAll();
  const std::string id = albumIdTitled("Trip");
  ASSERT_FALSE(id.empty());
  const SyncMediaRecord* before = engine->state().recordForPath(photo.string());
  ASSERT_NE(before, nullptr) << "the start-up run uploaded the photo";
  const std::string mediaId = before->clientMediaId;

  drive(library->albumsState->renameAlbum(id, "Holiday"));
  // The hook was waited for: the record moved with the folder.
  const fs::path moved = fs::path(library->albumsFolder()) / "Holiday" / "a.jpg";
  ASSERT_TRUE(fs::exists(moved));
  const SyncMediaRecord* after = engine->state().recordForPath(moved.string());
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->clientMediaId, mediaId);
  EXPECT_EQ(engine->state().recordForPath(photo.string()), nullptr);

  // The next run sees the same item, not a deletion and a new upload.
  service().log().clear();
  runAfterDebounce("local-album-renamed");
  EXPECT_EQ(count("POST /sync/uploads/initiate"), 0u);
  const auto live = service().state().with([&](test_service::ServiceData& data) {
    std::size_t n = 0;
    for (const auto& [key, media] : serviceLibrary(data).media) n += !media.deletedAt;
    return n;
  });
  EXPECT_EQ(live, 1u);
}

TEST_F(SyncHooksTest, AHookBeforeTheLoadOnlyMarksTheLibraryForAFullScan) {
  signInSyncing();
  buildTied();
  AlbumsProviderHooks& hooks = library->albumsState->hooks();
  hooks.onAlbumDeleted("album-gone");
  hooks.onLocalFileRestored(library->albumsFolder() + "/Trip/a.jpg");
  hooks.onLocalMediaMoved({{"/old/a.jpg", "/new/a.jpg"}}, "album-new");
  drive(hooks.onAlbumDirectoryMoved("album-trip", "/old", "/new"));
  hooks.onLocalLibraryChanged("local-album-added");
  advance(5s);
  EXPECT_TRUE(engine->state().pendingAlbumDeletions.empty());
  EXPECT_TRUE(engine->state().restoredPaths.empty());
  EXPECT_TRUE(engine->state().pendingMediaMoves.empty());
  EXPECT_TRUE(engine->state().localLibraryDirty);
  EXPECT_EQ(statusCalls(), 0u);
}

// The sign-out purge while the engine still reads the stored state: the
// purge waits for the read and empties what it read, so no record of the
// old user comes back into memory (and from there into the store).
TEST_F(SyncHooksTest, APurgeDuringTheLoadLeavesNothingOfTheOldUser) {
  signInSyncing();
  writePhoto("Trip", "a.jpg");
  buildTied();
  loadAll();
  ASSERT_FALSE(engine->state().mediaRecords().empty());
  ASSERT_FALSE(storedMediaKeys().empty());
  engine.reset();

  buildTied();
  // No start-up run: only the stored state is read.
  engine->stopSync();
  Task<void> load = engine->load();
  // The load gets as far as reading the box on a worker.
  for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  Task<void> purge = engine->purgeLocalState(false);
  drive(std::move(load));
  drive(std::move(purge));
  EXPECT_TRUE(engine->state().mediaRecords().empty());
  EXPECT_EQ(engine->state().stateUserId, std::nullopt);
  EXPECT_TRUE(storedMediaKeys().empty());
  // A later write stores the purged state, not the old user's.
  drive(engine->noteAlbumDeleted("album-x"));
  EXPECT_TRUE(storedMediaKeys().empty());
}

// A hook's write still under way when the purge comes: the purge empties the
// store after it, in the order of the writes.
TEST_F(SyncHooksTest, APurgeAfterAWriteInFlightLeavesAnEmptyStore) {
  signInSyncing();
  writePhoto("Trip", "a.jpg");
  buildTied();
  loadAll();
  Task<void> write = engine->noteRestoredLocalFile(library->albumsFolder() + "/Trip/a.jpg");
  Task<void> purge = engine->purgeLocalState(false);
  drive(std::move(write));
  drive(std::move(purge));
  auto box = drive(library->boxes.open("sync_state"));
  EXPECT_TRUE(box->keys().empty());
  EXPECT_TRUE(engine->state().restoredPaths.empty());
}

// The status the screens read: one notification as a run starts and one as
// it ends, however often the engine notifies in between; the retry of the
// problem dialog runs with its reason.
TEST_F(SyncHooksTest, TheScreensStatusNotifiesOncePerRunEdge) {
  signInSyncing();
  writePhoto("Trip", "a.jpg");
  buildTied();
  loadAll();
  EngineSyncStatus status(*engine);
  EXPECT_TRUE(status.offered());
  std::vector<bool> seen;
  status.signal_changed().connect([&] { seen.push_back(status.syncInProgress()); });

  status.syncNow("manual-retry");
  EXPECT_TRUE(status.syncInProgress());
  idle();
  EXPECT_EQ(engine->lastRunReason(), "manual-retry");
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_EQ(status.lastErrorKind(), std::nullopt);
  ASSERT_TRUE(status.storageStatus().has_value());
  EXPECT_GT(status.storageStatus()->usedStorageBytes, 0);

  // A failed status call: the run ends with an outcome the indicator shows.
  service().faults().add(test_service::InjectedFault::failWith("GET", "/sync/status", 500));
  seen.clear();
  status.syncNow("pull-to-refresh");
  idle();
  EXPECT_EQ(engine->lastRunReason(), "pull-to-refresh");
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(status.lastErrorKind().has_value());
}

}  // namespace
}  // namespace lumarex::testing
