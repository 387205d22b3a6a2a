// The library reconcile against the loopback service. The comparison at the
// end of a clean run marks the libraries verified or starts a walk. At the
// end of a walk, what it did not see is asked about, records the service does not know go up again, owed
// downloads it no longer has are dropped, and only an answer that lists the
// unavailable ids is trusted.
#include "providers/sync/reconcile_phase.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/task_scope.hpp"
#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "unit/providers/sync/memory_sync_state_store.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;
using test_service::ServiceData;
using test_service::SyncMediaRow;

// The log key of the request by which the reconcile asks which ids the service still has; the
// tests count it to see how often it asked.
constexpr const char* kLinks = "POST /sync/media/download-urls";

class ReconcilePhaseTest : public SyncProviderTest {
 protected:
  void SetUp() override {
    SyncProviderTest::SetUp();
    signInSyncing();
    with = std::make_unique<SyncCollaborators>(SyncCollaborators{*library->albums, *library->albumsState, *auth,
                                                                 **settings, *syncRepository, fileAccess, scanner,
                                                                 network, time, time});
    persistence = std::make_unique<SyncStatePersistence>(state, time);
    store = std::make_shared<MemorySyncStateStore>();
    // The store is attached before the phase is used, since the stored pages of seen ids are read
    // from and removed from it.
    persistence->attach(store);
    phase = std::make_unique<ReconcilePhase>(state, *with, *persistence);
    // No comparison is made without a last manifest time, and synced() dates its records from it.
    state.lastManifestAt = with->now();
    Album album;
    album.id = "a1";
    album.title = "Holidays";
    state.albumsById.insert_or_assign(album.id, album);
    // Starts out false so that a test can tell whether the reconcile asked for a new look at the
    // local library.
    state.localLibraryDirty = false;
  }
  void TearDown() override {
    // A task may still be inside the phase, so tasks are stopped before the objects they use are
    // released.
    scope.stopAll();
    phase.reset();
    persistence.reset();
    with.reset();
    SyncProviderTest::TearDown();
  }

  // Media rows the service holds: live ones, and ones deleted there.
  void onService(std::initializer_list<const char*> live, std::initializer_list<const char*> deleted = {}) {
    const std::int64_t account = accountId();
    service().state().with([&](ServiceData& data) {
      auto& sync = data.area<test_service::SyncState>();
      for (const char* id : live)
        sync.putMedia(account, SyncMediaRow{.clientMediaId = id, .clientAlbumId = "a1"}, data.now());
      for (const char* id : deleted) {
        SyncMediaRow row{.clientMediaId = id, .clientAlbumId = "a1"};
        row.deletedAt = data.now();
        sync.putMedia(account, row, data.now());
      }
    });
  }
  void synced(const std::string& id, std::string checksum = "c") {
    SyncMediaRecord record;
    record.clientMediaId = id;
    record.albumId = "a1";
    record.localPath = library->albumsFolder() + "/Holidays/" + id + ".jpg";
    record.fingerprint = id + ".jpg|10|1000";
    // One hour before the last manifest, so the walk should have met the record; not having seen
    // it then means something.
    record.remoteUpdatedAt = *state.lastManifestAt - 1h;
    record.checksumSha256 = std::move(checksum);
    state.storeRecord(std::move(record));
  }
  void owe(const std::string& id) {
    OwedDownload owed;
    owed.item.clientMediaId = id;
    owed.item.clientAlbumId = "a1";
    state.putOwedDownload(id, owed);
  }
  // An active reconcile with the given stored pages of seen ids.
  void walking(std::vector<std::vector<std::string>> pages, bool clean = true) {
    state.reconcile.active = true;
    state.reconcile.clean = clean;
    state.reconcile.pages = static_cast<int>(pages.size());
    for (std::size_t page = 0; page < pages.size(); ++page) {
      // Written straight into the store, as if earlier runs had saved the pages.
      store->entries.emplace_back("reconcileSeen:" + std::to_string(page), BoxTextList{pages[page]});
    }
  }
  RunContext run() {
    // Tied to the state's own run generation, so advancing that generation supersedes a context
    // made earlier.
    return RunContext(state.runGeneration, life.token(), [this] {
      return SyncSessionIdentity{auth->token(), std::nullopt};
    });
  }
  void finish() {
    LibraryChanges changes;
    drive(phase->finishReconcile(run(), changes));
  }
  // Looks at every key with the prefix and not just those within the page count, so leftover pages
  // are found as well.
  bool storeHasPages() const {
    for (const auto& [key, value] : store->entries) {
      if (key.starts_with("reconcileSeen:")) return true;
    }
    return false;
  }

  SyncEngineState state;
  std::unique_ptr<SyncCollaborators> with;
  std::unique_ptr<SyncStatePersistence> persistence;
  std::shared_ptr<MemorySyncStateStore> store;
  std::unique_ptr<ReconcilePhase> phase;
  LifeGuard life;
  TaskScope scope;
};

// Seen, touched and newer records are left out, and one request settles the rest. Of those,
// m-known stays as it is, m-missing goes up again and m-deleted is left alone, while o-live stays
// owed and the other two are dropped.
TEST_F(ReconcilePhaseTest, NotFoundRecordsGoUpAgainAndGoneOwedDownloadsAreDropped) {
  onService({"m-known", "o-live"}, {"m-deleted", "o-deleted"});
  for (const char* id : {"m-known", "m-missing", "m-deleted", "m-seen", "m-touched"}) synced(id);
  synced("m-newer");
  SyncMediaRecord newer = *state.record("m-newer");
  // One second after the last manifest, so the walk could not have seen it. The service does not
  // know this id, so without the time rule it would wrongly go up again.
  newer.remoteUpdatedAt = *state.lastManifestAt + 1s;
  state.storeRecord(newer);
  for (const char* id : {"o-live", "o-gone", "o-deleted"}) owe(id);
  // A page past the count is left over from an earlier walk and not read.
  walking({{"m-seen"}});
  // With a count of 1 only page 0 is read. If this page were read too, m-missing would count as
  // seen and would not go up again.
  store->entries.emplace_back("reconcileSeen:1", BoxTextList{{"m-missing"}});
  state.noteReconcileTouched("m-touched");

  finish();

  EXPECT_EQ(count(kLinks), 1u);
  // Only the unseen, untouched record the service does not know goes up
  // again, under its own id; one it deleted is left to the manifest.
  EXPECT_EQ(state.uploadAsNew(), (SyncMap<std::optional<std::string>>{{"m-missing", "c"}}));
  ASSERT_NE(state.record("m-missing"), nullptr);
  EXPECT_EQ(state.record("m-missing")->fingerprint, kPendingUploadFingerprint);
  EXPECT_FALSE(state.record("m-missing")->checksumSha256);
  // An unchanged fingerprint shows that the deleted record was not marked for upload.
  EXPECT_EQ(state.record("m-deleted")->fingerprint, "m-deleted.jpg|10|1000");
  EXPECT_TRUE(state.owedDownloads().contains("o-live"));
  EXPECT_FALSE(state.owedDownloads().contains("o-gone"));
  EXPECT_FALSE(state.owedDownloads().contains("o-deleted"));
  EXPECT_TRUE(state.localLibraryDirty);
  // Closed clean; every stored page is gone and the state was written.
  EXPECT_FALSE(state.reconcile.active);
  EXPECT_EQ(state.reconcile.pages, 0);
  EXPECT_EQ(state.reconcile.uncleanStreak, 0);
  EXPECT_EQ(state.reconcileGeneration, 1);
  EXPECT_TRUE(state.reconcileTouched().empty());
  EXPECT_FALSE(storeHasPages());
  EXPECT_TRUE(state.marks().empty());
}

// 250 ids make requests of 100, 100 and 50. The service knows none of them, so an empty map at the
// end shows that all three answers were applied.
TEST_F(ReconcilePhaseTest, AsksInChunksOfAHundredIds) {
  for (int i = 0; i < 250; ++i) owe("o-" + std::to_string(i));
  walking({});
  finish();
  EXPECT_EQ(count(kLinks), 3u);
  EXPECT_TRUE(state.owedDownloads().empty());
}

// Absence is trusted only when the service says so: an answer without the
// list, or a failed request, repairs nothing, and the reconcile still ends.
TEST_F(ReconcilePhaseTest, RepairsNothingWithoutAnExplicitAnswer) {
  struct Case {
    const char* name;
    bool withoutList;
    int failWith;
  };
  // The first case answers without the unavailable list, the second fails with status 500. In both
  // the ids really are unknown to the service, so a repair would show.
  for (const Case& c : {Case{"no unavailable list", true, 0}, Case{"a failing request", false, 500}}) {
    SCOPED_TRACE(c.name);
    service().state().with([&](ServiceData& data) {
      data.area<test_service::SyncState>().downloadUrlsWithoutUnavailable = c.withoutList;
    });
    if (c.failWith != 0) {
      service().faults().add(test_service::InjectedFault::failWith("POST", "/sync/media/download-urls", c.failWith));
    }
    synced("m-missing");
    owe("o-gone");
    walking({});
    finish();
    EXPECT_TRUE(state.uploadAsNew().empty());
    EXPECT_EQ(state.record("m-missing")->fingerprint, "m-missing.jpg|10|1000");
    EXPECT_TRUE(state.owedDownloads().contains("o-gone"));
    EXPECT_FALSE(state.localLibraryDirty);
    EXPECT_FALSE(state.reconcile.active);
    // Still 1 after the second case although the state carries over: a clean finish sets this
    // value and does not count up.
    EXPECT_EQ(state.reconcileGeneration, 1);
    // Removes the failing answer so that it does not outlast its case.
    service().faults().clear();
  }
}

// A walk that was not clean may have missed ids, so its gaps prove nothing: no request is sent,
// the streak goes from 2 to 3, and the generation stays 0. The pages are removed all the same.
TEST_F(ReconcilePhaseTest, AnUncleanWalkAsksNothingAndLengthensTheStreak) {
  owe("o-gone");
  state.reconcile.uncleanStreak = 2;
  walking({{"x"}}, /*clean=*/false);
  finish();
  EXPECT_EQ(count(kLinks), 0u);
  EXPECT_TRUE(state.owedDownloads().contains("o-gone"));
  EXPECT_FALSE(state.reconcile.active);
  EXPECT_FALSE(state.reconcile.clean);
  EXPECT_EQ(state.reconcile.uncleanStreak, 3);
  EXPECT_EQ(state.reconcileGeneration, 0);
  EXPECT_FALSE(storeHasPages());
}

TEST_F(ReconcilePhaseTest, ASupersededRunLeavesTheReconcileOpen) {
  owe("o-gone");
  walking({{"x"}});
  service().faults().add(
      test_service::InjectedFault::of(test_service::FaultKind::park, "POST", "/sync/media/download-urls"));
  bool done = false;
  LibraryChanges changes;
  // Taken before the generation advances, so that the call below runs for the superseded run.
  const RunContext current = run();
  // The lambda captures nothing and takes its needs as parameters, because captures would die with
  // the temporary lambda while the coroutine is still suspended.
  scope.start([](ReconcilePhase& phase, const RunContext& run, LibraryChanges& changes, bool& done) -> Task<void> {
    co_await phase.finishReconcile(run, changes);
    done = true;
  }(*phase, current, changes, done));
  // The generation may only advance once the request is held; before that, the run could stop
  // without having asked anything.
  ASSERT_TRUE(service().faults().waitForParked(1, std::chrono::seconds(10)));
  (void)state.runGeneration.next();
  service().faults().release();
  ASSERT_TRUE(waitFor([&] { return done; }));
  // Nothing is closed or repaired when the answer comes too late: the active flag, the page count
  // and the stored pages stay for a later run to finish.
  EXPECT_TRUE(state.reconcile.active);
  EXPECT_EQ(state.reconcile.pages, 1);
  EXPECT_TRUE(state.owedDownloads().contains("o-gone"));
  EXPECT_TRUE(storeHasPages());
}

SyncStatus statusWith(std::optional<SyncLibrarySummary> library) {
  SyncStatus status;
  status.syncEnabled = true;
  status.library = std::move(library);
  return status;
}

TEST_F(ReconcilePhaseTest, InStepLibrariesAreMarkedVerifiedAndWritten) {
  synced("m1");
  // The service's summary is built from the device's own count and digest, so the two sides agree
  // by construction.
  const DeviceLibrarySummary device = deviceLibrarySummary(state);
  state.reconcile.streak = 2;
  state.reconcile.serverDigest = "old";
  drive(phase->considerReconcile(run(), statusWith(SyncLibrarySummary{device.count, device.digest})));
  EXPECT_EQ(state.libraryComparison, SyncLibraryComparison::inStep);
  EXPECT_EQ(state.reconcileGeneration, 1);
  // Agreement clears the streak of 2 and the remembered digest, so an earlier difference does not
  // weigh on a later comparison.
  EXPECT_EQ(state.reconcile.streak, 0);
  EXPECT_FALSE(state.reconcile.serverDigest);
  EXPECT_EQ(state.reconcile.verifiedAt, with->now());
  EXPECT_FALSE(state.reconcile.active);
  EXPECT_FALSE(state.reconcileStartedInRun);
  EXPECT_TRUE(store->contains("reconcile"));
}

TEST_F(ReconcilePhaseTest, DifferingLibrariesStartAWalkFromAClearSlate) {
  synced("m1");
  const DeviceLibrarySummary device = deviceLibrarySummary(state);
  // Leftovers of an earlier walk sit in three places: the store, the ids gathered for the current
  // page, and the page count. If one survived, the new walk could take a stale id for a seen one.
  store->entries.emplace_back("reconcileSeen:0", BoxTextList{{"stale"}});
  state.reconcilePageIds = {"stale"};
  state.reconcile.pages = 1;
  state.reconcile.uncleanStreak = 1;
  state.reconcile.clean = false;
  // The device has one record and the service claims five with another digest, so the libraries
  // differ.
  drive(phase->considerReconcile(run(), statusWith(SyncLibrarySummary{5, std::string(64, 'a')})));
  EXPECT_EQ(state.libraryComparison, SyncLibraryComparison::differs);
  EXPECT_TRUE(state.reconcile.active);
  EXPECT_TRUE(state.reconcile.clean);
  EXPECT_EQ(state.reconcile.reason, "generation");
  EXPECT_EQ(state.reconcile.pages, 0);
  // The count of unclean walks survives the start of a new one; clearing it here would keep it
  // from ever growing over several walks.
  EXPECT_EQ(state.reconcile.uncleanStreak, 1);
  // Both digests are kept with the walk, recording which pair of library states led to it.
  EXPECT_EQ(state.reconcile.serverDigest, std::string(64, 'a'));
  EXPECT_EQ(state.reconcile.deviceDigest, device.digest);
  EXPECT_EQ(state.reconcile.startedAt, with->now());
  EXPECT_TRUE(state.reconcileStartedInRun);
  EXPECT_TRUE(state.reconcilePageIds.empty());
  EXPECT_FALSE(storeHasPages());
}

// Nothing is compared while anything waits that the comparison would race
// with, nor without a usable store.
TEST_F(ReconcilePhaseTest, NothingIsComparedUnlessIdleWithAStore) {
  struct Case {
    const char* name;
    std::function<void(SyncEngineState&)> arrange;
  };
  // Each entry breaks a single condition, so a failure points to the check that was lost.
  const Case cases[] = {
      {"no manifest pulled yet", [](SyncEngineState& s) { s.lastManifestAt.reset(); }},
      {"a manifest window open", [](SyncEngineState& s) { s.nextManifestAfterId = "m9"; }},
      {"an upload waiting", [](SyncEngineState& s) { s.pendingUploads.push_back(LocalSyncMediaFile{}); }},
      {"no usable store", [](SyncEngineState& s) { s.persistenceAvailable = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case keeps one condition from hiding the next.
    SyncEngineState fresh;
    fresh.lastManifestAt = with->now();
    c.arrange(fresh);
    ReconcilePhase other(fresh, *with, *persistence);
    drive(other.considerReconcile(RunContext(fresh.runGeneration, life.token(), nullptr),
                                  statusWith(SyncLibrarySummary{5, std::string(64, 'a')})));
    EXPECT_EQ(fresh.libraryComparison, SyncLibraryComparison::unknown);
    EXPECT_FALSE(fresh.reconcile.active);
    EXPECT_FALSE(fresh.reconcileStartedInRun);
  }
}

}  // namespace
}  // namespace lumarex::testing
