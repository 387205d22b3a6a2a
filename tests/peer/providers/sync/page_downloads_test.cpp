/*
 * Runs the download of one manifest page against the loopback service and a real album folder.
 * Rows are stored on the service as another client's, queued on the shared sync state, and then
 * drained; the tests read the outcome from the state, the request log and the folder. In these
 * tests a drain returns true once the page is empty and false when it was stopped or left a row
 * for another pass. Counters and queues stay in the state between drains, so tests that loop over
 * cases clear what they compare.
 */
#include "providers/sync/page_downloads.hpp"

#include <gtest/gtest.h>

#include <string>

#include "models/sync/run_budget.hpp"
#include "models/sync/sync_tuning.hpp"
#include "peer/providers/sync/download_fixture.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "service/fault_table.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

class PageDownloadsTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    // The page downloads are built on the persistence object, so it has to exist first; TearDown
    // releases the two in the opposite order.
    persistence = std::make_unique<SyncStatePersistence>(state, time);
    page = std::make_unique<PageDownloads>(state, *with, *persistence, *items);
    // The service speaks whole seconds; its clock stands still meanwhile.
    const auto serviceNow = service().state().with([](test_service::ServiceData& data) {
      data.clock.freezeAt(test_service::wholeSeconds(data.now()));
      return data.now();
    });
    // Service time minus device time: with the service at 1000 s and the device at 940 s the
    // offset is 60 s. Freezing the service at a whole second first keeps a fraction out of it.
    state.serverClockOffset = localtime::fromClock(serviceNow) - with->now();
    tuning = SyncTuning::forLevel(5);
    // Without limits on items, bytes or rate the budget cannot end a drain early, so a page left
    // unfinished has the cause the test set up.
    tuning.itemsPerRun.reset();
    tuning.bytesPerRun.reset();
    tuning.transferRate.reset();
    tuning.pauseBetweenItems = std::chrono::milliseconds(0);
  }
  void TearDown() override {
    page.reset();
    persistence.reset();
    DownloadTest::TearDown();
  }

  // Rows other clients added to the album, queued as one manifest page.
  void queueRemoteRows(int count, const std::string& prefix = "m") {
    // Numbering starts at 1: a count of 2 with prefix "m" gives m1 and m2, with files IMG_m1.jpg
    // and IMG_m2.jpg holding "bytes of m1" and "bytes of m2".
    for (int i = 1; i <= count; ++i) {
      const std::string id = prefix + std::to_string(i);
      test_service::SyncMediaRow row;
      row.clientMediaId = id;
      row.clientAlbumId = album.id;
      row.originalFilename = "IMG_" + id + ".jpg";
      const auto stored = test_service::addMediaAsAnotherClient(service(), accountId(), row, "bytes of " + id);
      SyncMediaManifestItem item = DownloadTest::row(row.originalFilename, "bytes of " + id, id);
      // The queued item carries the checksum the service stored, so that manifest and blob agree
      // unless a test damages one of them.
      item.checksumSha256 = stored.checksumSha256;
      state.pullQueue.push_back(item);
    }
  }
  // The session is read through the callback whenever it is asked for, so a sign-out during a run
  // shows up. A context made before generation.next() belongs to the superseded run.
  RunContext context() const {
    return RunContext(generation, life.token(), [this] {
      return SyncSessionIdentity{auth->token(), auth->user() ? std::optional(auth->user()->id) : std::nullopt};
    });
  }
  // Each call gets a new context and budget, as a new run would, while the state carries over from
  // the call before.
  bool drainPage() {
    RunBudget budget(tuning);
    return drive(page->drainCurrentPage(context(), budget, changes, tuning));
  }
  // Counts from the last clearing of the log, so tests clear it after queueing their rows.
  std::size_t linkRequests() { return service().log().calls("POST /sync/media/download-urls").size(); }
  void serviceSync(const std::function<void(test_service::SyncState&)>& change) {
    service().state().with([&](test_service::ServiceData& data) { change(data.area<test_service::SyncState>()); });
  }

  std::unique_ptr<SyncStatePersistence> persistence;
  std::unique_ptr<PageDownloads> page;
  LibraryChanges changes;
  SyncTuning tuning{};
};

// One link request covers at most 100 rows: 101 rows make a request for 100 and another for the
// last one, m101.
TEST_F(PageDownloadsTest, AHundredAndOneRowsTakeTwoLinkRequests) {
  queueRemoteRows(101);
  service().log().clear();
  EXPECT_TRUE(drainPage());
  EXPECT_EQ(linkRequests(), 2U);
  EXPECT_TRUE(state.pullQueue.empty());
  EXPECT_EQ(state.mediaRecords().size(), 101U);
  EXPECT_EQ(state.transfersDone, 101);
  EXPECT_EQ(read(inAlbum("IMG_m101.jpg")), "bytes of m101");
}

TEST_F(PageDownloadsTest, ALinkAboutToRunOutIsAskedForAgainBeforeTheNextRow) {
  // Both rows fit in one request, so a second request can only come from the second link being
  // judged too close to its end with a lifetime of 60 seconds.
  serviceSync([](test_service::SyncState& sync) { sync.downloadUrlLifetime = std::chrono::seconds(60); });
  queueRemoteRows(2);
  service().log().clear();
  EXPECT_TRUE(drainPage());
  EXPECT_EQ(linkRequests(), 2U) << "the first row uses its link, the second gets a fresh one";
  EXPECT_EQ(state.mediaRecords().size(), 2U);
}

// A row the service reports gone is dropped quietly; one it says nothing
// about is owed and counted.
TEST_F(PageDownloadsTest, RowsWithoutALinkAreDroppedOrOwedAsTheAnswerSays) {
  struct Case {
    const char* what;
    bool reportsUnavailable;
    bool owed;
    int failures;
  };
  // In the first case the service lists the id as unavailable, so the row is dropped without a
  // failure. In the second that list is left out, so the row becomes an owed download and counts
  // as one failure.
  for (const Case c : {Case{"not_found", true, false, 0}, Case{"in neither list", false, true, 1}}) {
    SCOPED_TRACE(c.what);
    serviceSync([&](test_service::SyncState& sync) { sync.downloadUrlsWithoutUnavailable = !c.reportsUnavailable; });
    state.itemFailuresInRun = 0;
    state.pullQueue.clear();
    // Each case uses its own ids, so a record left by the first case cannot satisfy the second.
    queueRemoteRows(1, std::string(c.reportsUnavailable ? "a" : "b"));
    SyncMediaManifestItem gone = DownloadTest::row("gone.jpg", "x", std::string(c.reportsUnavailable ? "ga" : "gb"));
    // The row without a link goes in front, which shows that it does not keep the row behind it
    // from being downloaded.
    state.pullQueue.insert(state.pullQueue.begin(), gone);
    EXPECT_TRUE(drainPage());
    EXPECT_TRUE(state.pullQueue.empty());
    EXPECT_EQ(state.owedDownloads().contains(gone.clientMediaId), c.owed);
    EXPECT_EQ(state.itemFailuresInRun, c.failures);
    EXPECT_EQ(state.record(gone.clientMediaId), nullptr);
    EXPECT_NE(state.record(c.reportsUnavailable ? "a1" : "b1"), nullptr);
  }
}

// The damaged blob fails on every pass. The streak goes 1, 2, and on the third pass the row moves
// to the owed downloads, the page empties and the streak returns to 0, so one bad row cannot hold
// up the pull for good.
TEST_F(PageDownloadsTest, ThreePassesWithoutProgressHandThePageToTheOwedDownloads) {
  queueRemoteRows(1);
  ASSERT_TRUE(test_service::corruptBlob(service(), accountId(), "m1", 2));
  EXPECT_FALSE(drainPage());
  EXPECT_EQ(state.stalledDrainStreak, 1);
  EXPECT_FALSE(drainPage());
  EXPECT_EQ(state.stalledDrainStreak, 2);
  EXPECT_EQ(state.pullQueue.size(), 1U);
  EXPECT_TRUE(drainPage());
  EXPECT_EQ(state.stalledDrainStreak, 0);
  EXPECT_TRUE(state.pullQueue.empty());
  EXPECT_TRUE(state.owedDownloads().contains("m1"));
  EXPECT_EQ(state.itemFailuresInRun, 3 + 1) << "three failed downloads, then the handed-over row";
  EXPECT_TRUE(namesIn(*album.directoryPath).empty());
}

TEST_F(PageDownloadsTest, ARowWhoseNameTheScanWouldNotListIsExcludedNotRetried) {
  queueRemoteRows(1);
  // Only the queued item gets the dotted name. A file the scan does not list would look missing on
  // this device, so the row is excluded and counts neither as a failure nor as a stalled pass.
  state.pullQueue.front().originalFilename = ".x.jpg";
  EXPECT_TRUE(drainPage());
  EXPECT_TRUE(state.pullQueue.empty());
  EXPECT_TRUE(state.excludedRows().contains("m1"));
  EXPECT_EQ(state.itemFailuresInRun, 0);
  EXPECT_EQ(state.stalledDrainStreak, 0);
  EXPECT_TRUE(namesIn(*album.directoryPath).empty());
}

// A run stopped while a row is on its way: the row goes back to the front of
// the page unless the session changed; nothing is placed or recorded.
TEST_F(PageDownloadsTest, ARunStoppedMidRowPlacesNothingAndKeepsTheRowWhenTheSessionStays) {
  struct Case {
    const char* what;
    bool signOut;
  };
  for (const Case c : {Case{"stopped", false}, Case{"signed out", true}}) {
    SCOPED_TRACE(c.what);
    // Signs in again only if an earlier case ended the session.
    if (!auth->token()) signInSyncing();
    state.pullQueue.clear();
    queueRemoteRows(2, c.signOut ? "s" : "p");
    const auto queued = state.pullQueue;
    // The blob request is held after two bytes, so the first row has left the queue but is not
    // complete when the run is stopped.
    test_service::InjectedFault hold =
        test_service::InjectedFault::of(test_service::FaultKind::parkAfterBytes, "GET", "/blob/*");
    hold.afterBytes = 2;
    service().faults().add(hold);
    // Made before the session or generation changes, so the drain holds the context of the run
    // that is about to end.
    const RunContext run = context();
    RunBudget budget(tuning);
    Task<bool> draining = page->drainCurrentPage(run, budget, changes, tuning);
    draining.start();
    // Waiting for the held request matters: a change made earlier would stop the run before any
    // row was on its way.
    ASSERT_TRUE(waitFor([&] { return service().faults().parkedCount() == 1; }));
    if (c.signOut) {
      drive(auth->logout(true));
    } else {
      generation.next();
    }
    // The held request is let go so that the drain can finish, and the fault is then removed so
    // that it does not catch the next case's downloads.
    service().faults().release();
    service().faults().clear();
    EXPECT_FALSE(drive(std::move(draining)));
    // After a sign-out the row in progress is not put back, leaving only the second one. With the
    // same session both remain, in their first order.
    const std::vector<SyncMediaManifestItem> expected =
        c.signOut ? std::vector<SyncMediaManifestItem>{queued[1]} : queued;
    EXPECT_EQ(state.pullQueue, expected);
    EXPECT_TRUE(state.mediaRecords().empty());
    EXPECT_TRUE(namesIn(*album.directoryPath).empty());
  }
}

}  // namespace
}  // namespace lumarex::testing
