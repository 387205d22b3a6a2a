// The owed and direct downloads of a run over the loopback service and a
// real album: waits, parking, the order of the direct downloads, and runs
// that stop while a file is on its way.
#include "providers/sync/downloads_phase.hpp"

#include <gtest/gtest.h>

#include <string>

#include "models/sync/run_budget.hpp"
#include "models/sync/sync_tuning.hpp"
#include "peer/providers/sync/download_fixture.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "service/fault_table.hpp"
#include "support/wait.hpp"
#include "unit/providers/sync/memory_sync_state_store.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

// Drives a real phase over the base fixture's album and service, with its state written to an
// in-memory store whose entries and writes the tests can inspect. Link requests in the service log
// show whether a row was asked for at all.
class DownloadsPhaseTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    persistence = std::make_unique<SyncStatePersistence>(state, time);
    store = std::make_shared<MemorySyncStateStore>();
    // The store is attached before the phase is built on the persistence, so what the drains write
    // can be seen in it.
    persistence->attach(store);
    phase = std::make_unique<DownloadsPhase>(state, *with, *persistence);
    // The service speaks whole seconds; its clock stands still meanwhile.
    const auto serviceNow = service().state().with([](test_service::ServiceData& data) {
      data.clock.freezeAt(test_service::wholeSeconds(data.now()));
      return data.now();
    });
    // Service time minus device time: a service five seconds ahead gives an offset of plus five
    // seconds. It is taken while the service clock is frozen, so it stays exact.
    state.serverClockOffset = localtime::fromClock(serviceNow) - with->now();
    tuning = SyncTuning::forLevel(5);
    // Drains of several rows would otherwise pause between them.
    tuning.pauseBetweenItems = 0ms;
  }
  void TearDown() override {
    // The phase was built on the persistence, so it goes first; both go before the base fixture
    // takes down what they use.
    phase.reset();
    persistence.reset();
    DownloadTest::TearDown();
  }

  // A row another client added to the album, with these bytes.
  SyncMediaManifestItem remoteRow(const std::string& id, const std::string& bytes) {
    test_service::SyncMediaRow row;
    row.clientMediaId = id;
    row.clientAlbumId = album.id;
    row.originalFilename = "IMG_" + id + ".jpg";
    const auto stored = test_service::addMediaAsAnotherClient(service(), accountId(), row, bytes);
    SyncMediaManifestItem item = DownloadTest::row(row.originalFilename, bytes, id);
    item.checksumSha256 = stored.checksumSha256;
    return item;
  }
  // Puts the row straight into the owed downloads, as if an earlier run had left it there. Without
  // a notBefore it is due at once.
  void owe(const SyncMediaManifestItem& item, int attempts = 0, std::optional<SyncTime> notBefore = std::nullopt,
           OwedKind kind = OwedKind::missing) {
    state.putOwedDownload(item.clientMediaId,
                          OwedDownload{.item = item, .kind = kind, .attempts = attempts, .notBefore = notBefore});
  }
  RunContext context() const {
    return RunContext(generation, life.token(), [this] {
      return SyncSessionIdentity{auth->token(), auth->user() ? std::optional(auth->user()->id) : std::nullopt};
    });
  }
  void drainOwed() {
    // A new budget for each call makes every drain stand for a run of its own, with nothing spent
    // yet.
    RunBudget budget(tuning);
    drive(phase->drainOwedDownloads(context(), budget, changes, tuning));
  }
  void drainConflicts(RunBudget& budget) { drive(phase->drainConflictDownloads(context(), budget, changes, tuning)); }
  void drainConflicts() {
    RunBudget budget(tuning);
    drainConflicts(budget);
  }
  std::size_t linkRequests() { return service().log().calls("POST /sync/media/download-urls").size(); }
  void serviceSync(const std::function<void(test_service::SyncState&)>& change) {
    service().state().with([&](test_service::ServiceData& data) { change(data.area<test_service::SyncState>()); });
  }
  // The record of a local file that waits for its upload under this id.
  void placeholder(const std::string& id) {
    SyncMediaRecord record;
    record.clientMediaId = id;
    record.albumId = album.id;
    record.localPath = inAlbum("local-" + id + ".jpg");
    // Marks the record as a local file still waiting for its upload. Such a record does not settle
    // a direct download under the same id, whereas one of a synced copy does.
    record.fingerprint = kPendingUploadFingerprint;
    state.storeRecord(record);
  }

  std::unique_ptr<SyncStatePersistence> persistence;
  std::shared_ptr<MemorySyncStateStore> store;
  std::unique_ptr<DownloadsPhase> phase;
  LibraryChanges changes;
  SyncTuning tuning{};
};

// Bytes that keep failing their checksum: 5, 10, 20 and 40 minutes, then a
// week; a parked row's failures leave the run whole, and a failure that is
// not the row's own brings it back within 40 minutes.
TEST_F(DownloadsPhaseTest, AnOwedRowThatKeepsFailingItsChecksumIsParkedForAWeek) {
  const SyncMediaManifestItem item = remoteRow("m1", std::string(50'000, 'c'));
  ASSERT_TRUE(test_service::corruptBlob(service(), accountId(), "m1", 3));
  owe(item);
  // Indexed by attempt minus one: the first failure waits waits[0], 5 minutes, and the fifth waits
  // waits[4], a week.
  const std::chrono::seconds waits[] = {5min, 10min, 20min, 40min, std::chrono::days(7)};
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    state.itemFailuresInRun = 0;
    drainOwed();
    const OwedDownload& owed = state.owedDownloads().at("m1");
    EXPECT_EQ(owed.attempts, attempt);
    EXPECT_EQ(owed.notBefore, with->now() + waits[attempt - 1]);
    EXPECT_EQ(state.itemFailuresInRun, 1);
    // A second drain at the same moment must not even ask for a link, so the waiting row costs the
    // service nothing.
    const std::size_t asked = linkRequests();
    drainOwed();
    EXPECT_EQ(linkRequests(), asked) << "not due yet";
    // Moves the clock to exactly notBefore, and the next round expects a new attempt, so a row is
    // due at that very instant.
    time.advance(waits[attempt - 1]);
  }
  ASSERT_TRUE(state.owedDownloads().at("m1").parked());
  EXPECT_EQ(state.parkedDownloadCount(), 1U);

  state.itemFailuresInRun = 0;
  // The loop's last step already moved the clock on by a week, so the parked row is due for its
  // sixth try.
  drainOwed();
  EXPECT_EQ(state.owedDownloads().at("m1").attempts, 6);
  EXPECT_EQ(state.itemFailuresInRun, 0) << "a parked row's retry does not make the run partial";

  time.advance(std::chrono::days(7));
  // Limited to one call, so just this try meets an unavailable storage instead of the damaged
  // bytes.
  const int unavailable =
      service().faults().add(test_service::InjectedFault::failWith("GET", "/blob/*", 503).forCalls(1));
  drainOwed();
  service().faults().remove(unavailable);
  // Down from six to four, which is below the five that parked the row, with the fourth wait of 40
  // minutes. A single outage therefore brings the row back soon instead of costing it another
  // week.
  EXPECT_EQ(state.owedDownloads().at("m1").attempts, 4);
  EXPECT_EQ(state.owedDownloads().at("m1").notBefore, with->now() + 40min);
  EXPECT_EQ(state.itemFailuresInRun, 0);

  time.advance(40min);
  // The same call a second time undoes the damage, so the next transfer matches its checksum.
  ASSERT_TRUE(test_service::corruptBlob(service(), accountId(), "m1", 3));  // mended
  drainOwed();
  EXPECT_FALSE(state.owedDownloads().contains("m1"));
  EXPECT_EQ(read(inAlbum("IMG_m1.jpg")), std::string(50'000, 'c'));
  ASSERT_NE(state.record("m1"), nullptr);
  EXPECT_TRUE(store->get("owed:m1") == std::nullopt) << "the settled row leaves the box";
}

// Which owed rows the drain fetches, drops, or leaves waiting.
TEST_F(DownloadsPhaseTest, OwedRowsAreFetchedWhenDueAndDroppedWhenTheServiceHasNone) {
  struct Case {
    const char* what;
    int attempts;
    std::chrono::seconds ahead;
    bool onService;
    bool fetched;
    bool owedAfter;
  };
  // The third and fourth cases both have five attempts. Six days lies within the longest wait of a
  // week and is honoured, while 365 days is more than any wait sets, so the row is fetched at
  // once.
  const Case cases[] = {
      {"due", 0, 0s, true, true, false},
      {"waiting", 2, 1h, true, false, true},
      {"a year ahead: the clock went back", 5, std::chrono::days(365), true, true, false},
      {"parked", 5, std::chrono::days(6), true, false, true},
      {"not found on the service", 1, 0s, false, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Waiting and parked rows stay in the state through the later drains, so each case needs an id
    // of its own.
    const std::string id = "r" + std::to_string(++n);
    // A row that is not on the service exists only as a local item. The service reports it as
    // unavailable, and it leaves without counting as a failure.
    SyncMediaManifestItem item = c.onService ? remoteRow(id, "bytes of " + id) : DownloadTest::row("x.jpg", "x", id);
    owe(item, c.attempts, with->now() + c.ahead);
    state.itemFailuresInRun = 0;
    drainOwed();
    EXPECT_EQ(state.record(id) != nullptr, c.fetched);
    EXPECT_EQ(state.owedDownloads().contains(id), c.owedAfter);
    if (c.owedAfter) EXPECT_EQ(state.owedDownloads().at(id).attempts, c.attempts) << "untouched";
    EXPECT_EQ(state.itemFailuresInRun, 0);
  }
}

TEST_F(DownloadsPhaseTest, AnOwedRowWithoutATargetWaitsLongerAndCounts) {
  // Makes the service leave out the list of unavailable rows, so the answer says nothing about
  // this one. Silence is no proof that the row is gone: it stays owed, with one more attempt and a
  // failure counted.
  serviceSync([](test_service::SyncState& sync) { sync.downloadUrlsWithoutUnavailable = true; });
  owe(DownloadTest::row("x.jpg", "x", "gone"));
  drainOwed();
  EXPECT_EQ(state.owedDownloads().at("gone").attempts, 1);
  EXPECT_EQ(state.itemFailuresInRun, 1);
}

// Before anything is fetched: rows the device holds already leave, and rows
// whose album this device does not have are set aside.
TEST_F(DownloadsPhaseTest, SettledRowsLeaveAndRowsWithoutAnAlbumAreExcluded) {
  const SyncMediaManifestItem held = remoteRow("held", "held bytes");
  write(inAlbum("IMG_held.jpg"), "held bytes");
  SyncMediaRecord record = synced(inAlbum("IMG_held.jpg"), "held bytes", "held");
  // The record must carry the same update time as the manifest item, so that it stands for this
  // version of the row and the debt is settled.
  record.remoteUpdatedAt = held.updatedAt;
  state.storeRecord(record);
  owe(held);
  SyncMediaManifestItem elsewhere = remoteRow("elsewhere", "bytes");
  elsewhere.clientAlbumId = "album-not-here";
  owe(elsewhere);
  // Clears what the set-up logged, so the count below belongs to the drain alone.
  service().log().clear();
  drainOwed();
  EXPECT_FALSE(state.owedDownloads().contains("held"));
  EXPECT_FALSE(state.owedDownloads().contains("elsewhere"));
  ASSERT_TRUE(state.excludedRows().contains("elsewhere"));
  EXPECT_EQ(state.excludedRows().at("elsewhere").reason, ExcludedReason::albumMissing);
  EXPECT_EQ(linkRequests(), 0U);
}

// The direct downloads go oldest first, and the first that does not fit the
// run's bytes ends the drain even when a later one would fit.
TEST_F(DownloadsPhaseTest, DirectDownloadsGoInTheOrderTheyCameAndStopAtTheFirstThatDoesNotFit) {
  // The ids run against the order of arrival: sorted by id, "ma" would come first, but "mz" was
  // added first and has to be fetched first.
  const SyncMediaManifestItem first = remoteRow("mz", std::string(50'000, 'z'));
  const SyncMediaManifestItem large = remoteRow("ma", std::string(200'000, 'a'));
  const SyncMediaManifestItem small = remoteRow("mb", std::string(10'000, 'b'));
  for (const auto* item : {&first, &large, &small})
    state.conflictDownloads.insert_or_assign(item->clientMediaId, DirectDownload{.item = *item, .refetch = true});
  SyncTuning limited = tuning;
  // The first file takes 50'000 and leaves 50'000. The next needs 200'000 and ends the drain,
  // although the 10'000 of the last would still fit.
  limited.bytesPerRun = 100'000;
  RunBudget budget(limited);
  drainConflicts(budget);
  EXPECT_NE(state.record("mz"), nullptr);
  EXPECT_EQ(state.record("ma"), nullptr);
  EXPECT_EQ(state.record("mb"), nullptr) << "not fetched ahead of the older entry";
  std::vector<std::string> left;
  for (const auto& [id, direct] : state.conflictDownloads) left.push_back(id);
  EXPECT_EQ(left, (std::vector<std::string>{"ma", "mb"}));
  EXPECT_EQ(state.transfersDone, 1);
}

// Three failed tries hand a direct download to the owed downloads: a
// conflict copy as kind conflict, a refetch as kind missing.
TEST_F(DownloadsPhaseTest, ADirectDownloadThatFailsThreeTimesBecomesOwed) {
  for (const bool refetch : {false, true}) {
    SCOPED_TRACE(refetch ? "refetch" : "conflict");
    const std::string id = refetch ? "mr" : "mc";
    const SyncMediaManifestItem item = remoteRow(id, "bytes of " + id);
    ASSERT_TRUE(test_service::corruptBlob(service(), accountId(), id, 2));
    // A conflict copy shares its id with a local file that waits for its upload, so that record
    // has to exist. A refetch starts without one.
    if (!refetch) placeholder(id);
    state.conflictDownloads.insert_or_assign(id, DirectDownload{.item = item, .refetch = refetch});
    // The first two failures keep the entry and only raise its count; the third, below the loop,
    // moves it to the owed downloads.
    for (int attempt = 1; attempt <= 2; ++attempt) {
      drainConflicts();
      ASSERT_TRUE(state.conflictDownloads.contains(id));
      EXPECT_EQ(state.conflictDownloads.at(id).attempts, attempt);
    }
    drainConflicts();
    EXPECT_FALSE(state.conflictDownloads.contains(id));
    ASSERT_TRUE(state.owedDownloads().contains(id));
    EXPECT_EQ(state.owedDownloads().at(id).kind, refetch ? OwedKind::missing : OwedKind::conflict);
  }
}

TEST_F(DownloadsPhaseTest, ADirectDownloadNoLongerNeededOrGoneFromTheServiceIsDropped) {
  const SyncMediaManifestItem recorded = remoteRow("mr", "bytes");
  write(inAlbum("IMG_mr.jpg"), "bytes");
  // Records the row as a synced copy, which makes its refetch pointless. The other entry was never
  // added to the service, so it is dropped only after asking.
  synced(inAlbum("IMG_mr.jpg"), "bytes", "mr");
  state.conflictDownloads.insert_or_assign("mr", DirectDownload{.item = recorded, .refetch = true});
  state.conflictDownloads.insert_or_assign(
      "gone", DirectDownload{.item = DownloadTest::row("x.jpg", "x", "gone"), .refetch = true});
  service().log().clear();
  drainConflicts();
  EXPECT_TRUE(state.conflictDownloads.empty());
  EXPECT_TRUE(state.owedDownloads().empty());
  EXPECT_EQ(linkRequests(), 1U) << "only the row without a record is asked for";
  EXPECT_EQ(state.itemFailuresInRun, 0);
}

// Signed out while an owed file is on its way: when the bytes come, nothing
// is placed, recorded or written.
TEST_F(DownloadsPhaseTest, ASignOutWhileADownloadIsHeldPlacesRecordsAndWritesNothing) {
  const SyncMediaManifestItem item = remoteRow("m1", std::string(100'000, 'h'));
  owe(item);
  test_service::InjectedFault hold =
      test_service::InjectedFault::of(test_service::FaultKind::parkAfterBytes, "GET", "/blob/*");
  hold.afterBytes = 1000;
  service().faults().add(hold);
  const std::size_t writesBefore = store->writes.size();
  // Taken while still signed in, so the run keeps the generation and token it started with.
  const RunContext run = context();
  RunBudget budget(tuning);
  Task<void> draining = phase->drainOwedDownloads(run, budget, changes, tuning);
  // Started by hand, because drive would wait for the end and leave no chance to sign out in
  // between.
  draining.start();
  // Signing out before the request is parked would test a run that never began its transfer.
  ASSERT_TRUE(waitFor([&] { return service().faults().parkedCount() == 1; }));
  drive(auth->logout(true));
  service().faults().release();
  // The sign-out came before the release, so the remaining bytes reach a run whose session has
  // ended.
  drive(std::move(draining));
  EXPECT_TRUE(namesIn(*album.directoryPath).empty());
  EXPECT_EQ(state.record("m1"), nullptr);
  EXPECT_EQ(store->writes.size(), writesBefore);
  // Ending with the session is no failure of the row: it stays owed with its attempts untouched.
  EXPECT_EQ(state.owedDownloads().at("m1").attempts, 0);
}

}  // namespace
}  // namespace lumarex::testing
