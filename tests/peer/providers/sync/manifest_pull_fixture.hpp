/*
 * Sets up a signed-in test against the loopback service in which the manifest pull runs over an
 * engine state the test owns. A test puts rows into the service and records into `state`, runs a
 * whole pull or a single fill, then reads both the state and the service's request log. The phases
 * are built over that one state, so what one of them leaves there is what the next one meets.
 * Setup builds them from the transfer client upwards and teardown takes them down in the opposite
 * order, before the base fixture goes.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/clock.hpp"
#include "core/timers.hpp"
#include "models/sync/run_budget.hpp"
#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/downloads_phase.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/manifest_pull_phase.hpp"
#include "providers/sync/reconcile_phase.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "service/replies.hpp"
#include "services/sync/io_local_sync_media_scanner.hpp"
#include "services/sync/sync_media_transfer_client.hpp"

namespace lumarex::testing {

using test_service::ServiceData;
using test_service::SyncMediaRow;
using test_service::SyncState;
using test_service::TimePoint;

// The real folder scan, or a scan that fails as an unreadable folder does.
class FolderScanner final : public LocalSyncMediaScanner {
 public:
  // This is a coroutine, so the exception goes to the task's promise and reaches the engine as a
  // failed scan, not as a throw from an ordinary function.
  Task<LocalSyncScanResult> scanAlbums(std::vector<Album> albums, std::stop_token stop) override {
    if (fail) throw std::runtime_error("Permission denied");
    co_return co_await real.scanAlbums(std::move(albums), stop);
  }
  bool fail = false;
  IoLocalSyncMediaScanner real;
};

// The pull's phase over its own engine state, so that a test sets up what
// the device knows and reads what the pull made of it.
class ManifestPullTest : public SyncProviderTest {
 protected:
  void SetUp() override {
    SyncProviderTest::SetUp();
    signInSyncing();
    // Two rows a page let a handful of rows span several pages, so that five rows need three
    // requests.
    service().state().with([](ServiceData& data) { data.area<SyncState>().manifestPageSize = 2; });
    // The service speaks whole seconds; its clock stands still meanwhile.
    serviceNow = service().state().with([](ServiceData& data) {
      data.clock.freezeAt(test_service::wholeSeconds(data.now()));
      return data.now();
    });
    // The rows' bytes come over a real transfer client on the wall clock.
    transfers = std::make_unique<IoSyncMediaTransferClient>(endpointOf(service(), service().caFile()), wallClock,
                                                            wallTimers, std::chrono::milliseconds(100));
    syncRepository = std::make_unique<SyncRepository>(api(), deviceStorage, *transfers, time);
    with = std::make_unique<SyncCollaborators>(SyncCollaborators{*library->albums, *library->albumsState, *auth,
                                                                 **settings, *syncRepository, fileAccess, folderScanner,
                                                                 network, time, time});
    persistence = std::make_unique<SyncStatePersistence>(state, time);
    downloads = std::make_unique<DownloadsPhase>(state, *with, *persistence);
    reconcile = std::make_unique<ReconcilePhase>(state, *with, *persistence);
    pull = std::make_unique<ManifestPullPhase>(state, *with, *persistence, *downloads, *reconcile);
    // The offset is the service's time minus the device's: a service at 1000 s and a device at 400
    // s give 600 s. It needs `with` for the device's clock, and comes after the freeze so that it
    // stays exact.
    state.serverClockOffset = at(serviceNow) - with->now();
    state.albumsById["a1"] = album("a1", "Trip");
    // The callback holds the fixture's `this` and reaches into `library`, so `with` has to be gone
    // before the base fixture tears the library down.
    with->trashFileForSync = [this](std::string path, std::string albumId) {
      return library->albumsState->trashFileForSync(std::move(path), std::move(albumId));
    };
  }
  // Reverse order of building: the pull was made from the downloads and reconcile phases, those
  // from `with` and the persistence, and the repository from the transfer client.
  void TearDown() override {
    pull.reset();
    reconcile.reset();
    downloads.reset();
    persistence.reset();
    with.reset();
    syncRepository.reset();
    transfers.reset();
    SyncProviderTest::TearDown();
  }

  // Sets no directory path, so an album made here serves decisions about rows alone. Anything that
  // touches files needs `realAlbum`.
  static Album album(std::string id, std::string title) {
    Album made;
    made.id = std::move(id);
    made.title = std::move(title);
    return made;
  }
  // A real album of the library holding these files (name, content).
  Album realAlbum(const std::string& title, const std::vector<std::pair<std::string, std::string>>& files) {
    // The library creates the folder, so it must be loaded and the album made before the files are
    // written into it. The album is then known to the engine under the library's own id, not under
    // "a1".
    drive(library->albumsState->load());
    const Album made = drive(library->albumsState->createEmptyAlbum(title)).album;
    for (const auto& [name, content] : files) std::ofstream(*made.directoryPath + "/" + name) << content;
    state.albumsById[made.id] = made;
    return made;
  }
  // Dereferences the directory path, so the album must have one, as those from `realAlbum` do.
  static bool exists(const Album& album, const std::string& name) {
    return std::filesystem::exists(*album.directoryPath + "/" + name);
  }

  static SyncTime at(TimePoint point) { return localtime::fromClock(point); }

  RunContext run() const {
    // The identity is a callback that reads `auth` when it is called, so a run sees the session of
    // that moment and not the one it started with.
    return RunContext(generation, life.token(), [this] {
      return SyncSessionIdentity{auth->token(), auth->user() ? std::optional(auth->user()->id) : std::nullopt};
    });
  }
  void serviceRows(const std::function<void(test_service::SyncLibrary&)>& change) {
    service().state().with([&](ServiceData& data) { change(serviceLibrary(data)); });
  }
  // A live row of album a1 changed `ago` before the service's present.
  SyncMediaRow mediaRow(std::string id, std::chrono::seconds ago, std::optional<std::string> name = {}) const {
    // The id decides the defaults: "m1" gives the name "IMG_m1.jpg" and the checksum "sum-m1". A
    // larger `ago` makes an older row, which comes earlier in the walk.
    SyncMediaRow row;
    row.clientMediaId = id;
    row.clientAlbumId = "a1";
    row.originalFilename = name.value_or("IMG_" + id + ".jpg");
    row.sizeBytes = 10;
    row.checksumSha256 = "sum-" + id;
    row.updatedAt = serviceNow - ago;
    return row;
  }
  void addMedia(const SyncMediaRow& row) {
    serviceRows([&](test_service::SyncLibrary& rows) { rows.media[row.clientMediaId] = row; });
  }
  // The device's record of a row it holds in step.
  void recordInStep(const SyncMediaRow& row) {
    // The time and checksum are the row's own, which is what makes the pull leave it alone. No
    // file is written at the path, so tests that look at the disk need more than this.
    SyncMediaRecord record;
    record.clientMediaId = row.clientMediaId;
    record.albumId = row.clientAlbumId.value_or("");
    record.localPath = "/library/" + row.originalFilename;
    record.fingerprint = row.originalFilename + "|10|1000";
    record.remoteUpdatedAt = at(row.updatedAt);
    record.checksumSha256 = row.checksumSha256;
    state.storeRecord(record);
  }

  void pullOnce() {
    const RunContext context = run();
    // A copy, so that the changed pause stays within this pull. It must be changed before the
    // budget is built from it.
    SyncTuning tuning = settings->settings->syncTuning();
    // The manual clock holds still: no wait between downloaded files.
    tuning.pauseBetweenItems = std::chrono::milliseconds(0);
    RunBudget budget(tuning);
    drive(pull->pullRemoteManifest(context, budget, changes, tuning));
  }
  // Fetches one page and leaves the position after it in the `next...` fields. The pending
  // position does not move, so a test that wants the following page copies those fields over
  // itself.
  bool fillOnce() {
    const RunContext context = run();
    return drive(pull->fillPullQueue(context, changes));
  }
  // The log keeps growing until a test clears it, so counts cover all pulls since then.
  std::vector<test_service::LoggedRequest> manifestCalls() { return service().log().calls("GET /sync/manifest"); }

  FolderScanner folderScanner;
  SystemClock wallClock;
  GLibTimers wallTimers;
  std::unique_ptr<IoSyncMediaTransferClient> transfers;
  TimePoint serviceNow;
  SyncEngineState state;
  Generation generation;
  LifeGuard life;
  LibraryChanges changes;
  std::unique_ptr<SyncCollaborators> with;
  std::unique_ptr<SyncStatePersistence> persistence;
  std::unique_ptr<DownloadsPhase> downloads;
  std::unique_ptr<ReconcilePhase> reconcile;
  std::unique_ptr<ManifestPullPhase> pull;
};

}  // namespace lumarex::testing
