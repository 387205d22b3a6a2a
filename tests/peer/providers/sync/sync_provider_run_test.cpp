// One run against the loopback service: its outcome for each failure, a
// run abandoned by a sign-out, a state that does not read, the sweep at
// load, and the follow-up rule.
#include <gtest/gtest.h>

#include <fstream>

#include "core/cancelled.hpp"
#include "core/started_task.hpp"
#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "repositories/box_json.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;
using test_service::FaultKind;
using test_service::InjectedFault;

// What the status call meets.
enum class StatusFault { answer, drop, ownStorageHere };

// One row of the outcome table: `fault` picks how the status call goes wrong and `outcome` is the
// error kind the run must end with. `status` is read in the `answer` branch alone, so the other
// rows carry 0 there.
struct OutcomeCase {
  const char* name;
  StatusFault fault;
  int status;  // with `answer`: the status the call gets
  SyncUiErrorKind outcome;
};

class SyncProviderOutcome : public SyncProviderTest, public ::testing::WithParamInterface<OutcomeCase> {
 protected:
  // Sets up the failure after the startup run, so that run still ends clean and the next status
  // call is the one that meets the fault.
  void arrange(const OutcomeCase& c) {
    switch (c.fault) {
      case StatusFault::answer:
        service().faults().add(InjectedFault::failWith("GET", "/sync/status", c.status));
        break;
      case StatusFault::drop:
        service().faults().add(InjectedFault::of(FaultKind::drop, "GET", "/sync/status"));
        break;
      case StatusFault::ownStorageHere:
        // Nothing is injected here: the account's stored library is changed, and the run has to
        // reach its outcome from what an ordinary status answer says.
        service().state().with([&](test_service::ServiceData& data) {
          auto& storage = serviceLibrary(data).storage;
          storage.ownStorage = true;
          storage.kind = "webdav";
          storage.locationId = "loc-1";
        });
        break;
    }
  }
};

// A clean startup run gives the baseline: no error and a kept status. The fault is then arranged
// and one manual run is driven to its end, so what is checked afterwards comes from that run.
TEST_P(SyncProviderOutcome, IsClassifiedAndWritten) {
  const OutcomeCase& c = GetParam();
  signInSyncing();
  buildAndLoad();
  ASSERT_EQ(engine->lastErrorKind(), std::nullopt);
  const std::optional<SyncStatus> before = engine->status();
  arrange(c);
  // The clock is manual, so without this step the startup run and the manual run would share one
  // time, and the `lastPersistAt` check would pass even if the failed run wrote nothing.
  time.advance(60s);
  const SyncTime runAt = localtime::fromClock(time.now());

  drive(engine->syncNow("manual"));
  EXPECT_EQ(engine->lastErrorKind(), c.outcome);
  EXPECT_EQ(engine->state().lastPersistAt, runAt) << "the outcome is written";
  // The own-storage row is left out because its status call does get an answer, so the kept status
  // may rightly differ from the earlier one.
  if (c.fault != StatusFault::ownStorageHere) EXPECT_EQ(engine->status(), before) << "a failed status is not kept";
  EXPECT_FALSE(engine->syncInProgress());
}

// Both 401 and 403 end as `auth`, while 429 is grouped with a dropped connection and not with the
// 500. The 200 row shows that a success code is not enough when the body is no usable status. The
// lambda passes `name` on as the test's suffix, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, SyncProviderOutcome,
    ::testing::Values(OutcomeCase{"Unauthorized", StatusFault::answer, 401, SyncUiErrorKind::auth},
                      OutcomeCase{"Forbidden", StatusFault::answer, 403, SyncUiErrorKind::auth},
                      OutcomeCase{"StorageFull", StatusFault::answer, 507, SyncUiErrorKind::quota},
                      OutcomeCase{"TooManyRequests", StatusFault::answer, 429, SyncUiErrorKind::connection},
                      OutcomeCase{"NoAnswer", StatusFault::drop, 0, SyncUiErrorKind::connection},
                      OutcomeCase{"ServerError", StatusFault::answer, 500, SyncUiErrorKind::generic},
                      OutcomeCase{"StatusThatDoesNotRead", StatusFault::answer, 200, SyncUiErrorKind::generic},
                      OutcomeCase{"OwnStorageOnThisDeviceUnsupported", StatusFault::ownStorageHere, 0,
                                  SyncUiErrorKind::ownStorageUnsupported}),
    [](const auto& info) { return std::string(info.param.name); });

void failStatusWith(test_service::TestService& service, int status) {
  service.faults().add(InjectedFault::failWith("GET", "/sync/status", status));
}

TEST_F(SyncProviderTest, AnAuthOutcomeChecksTheToken) {
  signInSyncing();
  buildAndLoad();
  // A zero here means the single call found below can only come from the run that got the 401.
  EXPECT_EQ(count("GET /auth/me"), 0u);
  failStatusWith(service(), 401);
  drive(engine->syncNow("manual"));
  EXPECT_EQ(engine->lastErrorKind(), SyncUiErrorKind::auth);
  // The check is waited for, not expected at once, because the run may end before the session
  // request has reached the service.
  EXPECT_TRUE(waitFor([&] { return count("GET /auth/me") == 1; }))
      << "the session is checked after the service refused the token";
}

// The run is held in the middle of its status call, the user signs out, and only then does the
// answer arrive. Everything the run could have touched is captured beforehand and compared
// afterwards: the persist time, the box's keys, the albums and the service's log.
TEST_F(SyncProviderTest, ASignOutDuringTheStatusCallWritesNothingAndCallsNothingMore) {
  signInSyncing();
  buildAndLoad();
  const SyncTime persistedAt = engine->state().lastPersistAt;
  const auto box = drive(library->boxes.open("sync_state"));
  const auto keysBefore = box->keys();
  // Joins id and title, so a renamed album shows up as well as an added or removed one.
  const auto albumIds = [&] {
    std::vector<std::string> ids;
    for (const Album& album : drive(library->albums->loadAlbums())) ids.push_back(album.id + "|" + album.title);
    return ids;
  };
  const auto albumsBefore = albumIds();
  // Moves the clock off the startup run's time, so a write by the abandoned run would show as a
  // changed `lastPersistAt`.
  time.advance(60s);
  parkStatus();
  auto running = engine->syncNow("manual");
  waitParked();

  drive(auth->logout(true));
  // Counted after the sign-out has finished, so requests the sign-out itself makes are part of the
  // baseline.
  const std::size_t callsAtSignOut = service().log().entries().size();
  service().faults().release();
  drive(std::move(running));

  EXPECT_FALSE(engine->syncInProgress());
  EXPECT_EQ(engine->state().lastPersistAt, persistedAt);
  EXPECT_EQ(box->keys(), keysBefore);
  EXPECT_EQ(engine->lastErrorKind(), std::nullopt);
  EXPECT_FALSE(engine->status()) << "the answer for the old session is dropped";
  EXPECT_EQ(albumIds(), albumsBefore);
  // Gives polls and follow-ups ten minutes in which to fire; the log must not grow by one entry.
  time.advance(10min);
  ASSERT_TRUE(waitFor([&] { return !engine->syncInProgress(); }));
  EXPECT_EQ(service().log().entries().size(), callsAtSignOut);
}

// Destroys the engine while its run waits on a parked status call, then sets off what could still
// reach it: the late answer, a network change and its timers.
TEST_F(SyncProviderTest, AnEngineGoneDuringARunIsNotReachedAgain) {
  signInSyncing();
  buildAndLoad();
  // Leaves a debounce pending, so the engine goes away with a timer outstanding as well as a run.
  engine->scheduleLocalLibrarySync("local-album-added");
  parkStatus();
  // The started task is held apart from the engine, so its result can still be taken once the
  // engine is gone.
  StartedTask<void> running(engine->syncNow("manual"));
  waitParked();
  engine.reset();
  EXPECT_TRUE(waitFor([&] { return running.finished(); }));
  EXPECT_THROW(running.take(), Cancelled) << "its waiter hears that the engine went";
  // Released only after the waiter has finished, so the answer comes back when there is no engine
  // to receive it.
  service().faults().release();
  EXPECT_TRUE(waitFor([&] { return service().faults().parkedCount() == 0; }));
  network.change(NetworkTransport::ethernet);
  time.advance(10min);  // the debounce, follow-ups and polls it had
  EXPECT_EQ(statusCalls(), 2u) << "the startup run's and the parked one's only";
}

TEST_F(SyncProviderTest, ALibraryThatDiffersAfterAPullIsWalkedWholeAndTheWalkIsClosed) {
  signInSyncing();
  const std::int64_t account = accountId();
  service().state().with([&](test_service::ServiceData& data) {
    // A day between polls keeps the six-hour step below from starting a poll run of its own, which
    // would upset the count of runs and the reason for the walk.
    serviceLibrary(data).pollIntervalSeconds = 24 * 3600;
    // An item of an album no device has: the service counts it, this
    // device leaves it out, so the libraries never compare equal.
    data.area<test_service::SyncState>().putMedia(
        account,
        test_service::SyncMediaRow{
            .clientMediaId = "m-lone", .clientAlbumId = "nowhere", .originalFilename = "IMG_1.jpg"},
        data.now());
  });
  buildAndLoad();
  EXPECT_EQ(engine->state().libraryComparison, SyncLibraryComparison::differs)
      << "the clean run after the first pull compared the libraries";
  // The reason is already set while the walk is inactive, so `active` is what tells whether a walk
  // is under way.
  EXPECT_EQ(engine->state().reconcile.reason, "first-sync");
  EXPECT_FALSE(engine->state().reconcile.active) << "too soon after the first pull";

  // Passes the wait that held the walk back after the first pull. The manual run then finds the
  // libraries still different and opens a walk with the reason "digest".
  advance(6h + 1min);
  drive(engine->syncNow("manual"));
  ASSERT_TRUE(engine->state().reconcile.active);
  EXPECT_EQ(engine->state().reconcile.reason, "digest");

  // The follow-up run walks the whole manifest and closes the walk.
  service().log().clear();
  // Three seconds is the delay the follow-up table below expects for a started reconcile.
  advance(3s);
  ASSERT_TRUE(waitFor([&] { return statusCalls() >= 1 && !engine->syncInProgress(); }));
  const auto manifest = service().log().calls("GET /sync/manifest");
  ASSERT_EQ(manifest.size(), 1u);
  // A query without `updatedSince` asks for everything, not just for changes since the last pull.
  EXPECT_EQ(manifest[0].query.find("updatedSince"), std::string::npos) << "a whole window";
  EXPECT_FALSE(engine->state().reconcile.active);
  EXPECT_TRUE(engine->state().reconcile.clean);
  EXPECT_EQ(engine->state().reconcile.pages, 0);
  // The lone item can never match, so even a complete walk leaves a difference. It is recorded as
  // its own state and shown to the user as `libraryDiffers`.
  EXPECT_EQ(engine->state().libraryComparison, SyncLibraryComparison::differsAfterReconcile);
  EXPECT_EQ(engine->lastErrorKind(), SyncUiErrorKind::libraryDiffers);
}

// An album made here reaches the service in the engine's first run (after
// the first pull told it the account's albums), its new title in a later
// one, and an unchanged album is not sent again.
TEST_F(SyncProviderTest, ALocalAlbumReachesTheServiceThroughTheEngine) {
  signInSyncing();
  // No poll comes between the runs the test asks for.
  service().state().with(
      [&](test_service::ServiceData& data) { serviceLibrary(data).pollIntervalSeconds = 24 * 3600; });
  const Album made = drive(library->albums->createManagedAlbum("Summer"));
  // Returns a copy of the row, or nothing when the service has no such album, so no reference into
  // the service's state outlives the `with` call.
  const auto serviceAlbum = [&]() -> std::optional<test_service::SyncAlbumRow> {
    return service().state().with([&](test_service::ServiceData& data) -> std::optional<test_service::SyncAlbumRow> {
      const auto& albums = serviceLibrary(data).albums;
      const auto found = albums.find(made.id);
      if (found == albums.end()) return std::nullopt;
      return found->second;
    });
  };
  buildAndLoad();
  ASSERT_TRUE(serviceAlbum()) << "the startup run sent the album";
  EXPECT_EQ(serviceAlbum()->title, "Summer");
  EXPECT_FALSE(serviceAlbum()->deletedAt);
  EXPECT_TRUE(engine->state().albumRecords.contains(made.id));
  EXPECT_EQ(engine->lastErrorKind(), std::nullopt);
  const auto box = drive(library->boxes.open("sync_state"));
  EXPECT_TRUE(box->contains("albumRecords")) << "the album's record is written";

  // The log is cleared once for both runs that follow, so their counts add up: one status call and
  // no PUT after the first, two status calls and one PUT after the rename.
  service().log().clear();
  drive(engine->syncNow("manual"));
  EXPECT_EQ(statusCalls(), 1u);
  EXPECT_EQ(count("PUT /sync/albums"), 0u) << "an unchanged album is not sent again";

  drive(library->albums->renameAlbum(made.id, "Winter"));
  drive(engine->syncNow("manual"));
  EXPECT_EQ(statusCalls(), 2u);
  EXPECT_EQ(count("PUT /sync/albums"), 1u);
  EXPECT_EQ(serviceAlbum()->title, "Winter");
  EXPECT_EQ(engine->lastErrorKind(), std::nullopt);
}

// The unreadable record is in the box before the engine is built, so its load meets it. The run
// must then stop with `localStorage` before making any request.
TEST_F(SyncProviderTest, AStateThatDoesNotReadMakesTheFirstRunReportLocalStorageWithoutARequest) {
  auto box = drive(library->boxes.open("sync_state"));
  drive(box->put(std::string("m:m-1"),
                 boxValueFromJson(nlohmann::json{{"clientMediaId", "m-1"}, {"albumId", "album-a"}})));
  signInSyncing();
  // `buildAndLoad` is not used because it may wait for a status call, and this run makes none.
  build();
  drive(engine->load());
  ASSERT_TRUE(waitFor([&] { return engine->lastErrorKind().has_value() && !engine->syncInProgress(); }));
  EXPECT_EQ(engine->lastErrorKind(), SyncUiErrorKind::localStorage);
  EXPECT_FALSE(engine->state().persistenceAvailable);
  EXPECT_EQ(engine->lastRunReason(), "startup");
  EXPECT_TRUE(service().log().entries().empty());
}

// A file that cannot be opened reads as an empty string, so a missing file fails a content
// comparison instead of throwing.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two album folders each hold a temporary sibling. The one in Idle has no writer and must go; the
// one in Busy belongs to an edit that holds the folder's lock and must stay until it is committed.
TEST_F(SyncProviderTest, TheLoadSweepSparesAStagingFileWrittenUnderItsFoldersLock) {
  namespace fs = std::filesystem;
  const fs::path busy = fs::path(library->albumsFolder()) / "Busy";
  const fs::path idle = fs::path(library->albumsFolder()) / "Idle";
  fs::create_directories(busy);
  fs::create_directories(idle);
  std::ofstream(busy / "a.jpg") << "old";
  std::ofstream(idle / "b.jpg") << "b";
  const fs::path stale = idle / ".b.jpg.lumarex-copy-tmp";
  std::ofstream(stale) << "left by a crash";
  // Both folders have to be known as albums before the engine loads, since the stale file is
  // expected to be found in one of them.
  drive(library->albumsState->load());
  ASSERT_EQ(library->albumsState->albums().size(), 2u);

  // An edit of a.jpg in place: it writes its sibling and commits it while
  // holding the folder's lock.
  const fs::path live = busy / ".a.jpg.lumarex-edit-tmp";
  // The edit sets `written` once its sibling exists, and the test sets `commit` to let it finish;
  // between the two the lock stays held.
  bool written = false;
  bool commit = false;
  StartedTask<void> edit(library->albums->withDirectoryLock(busy.string(), [&]() -> Task<void> {
    std::ofstream(live) << "new";
    written = true;
    while (!commit) co_await delay(library->timers, 5ms);
    // If the sweep had removed the sibling, this rename would throw and `edit.take()` would bring
    // the error into the test.
    fs::rename(live, busy / "a.jpg");
  }));
  // The engine must not load earlier, or the sweep could pass before the live sibling exists and
  // the test would prove nothing.
  ASSERT_TRUE(waitFor([&] { return written; }));

  buildAndLoad();
  // The stale file's disappearance shows that the sweep has been at work, which gives the next
  // check its meaning.
  ASSERT_TRUE(waitFor([&] { return !fs::exists(stale); })) << "a stale sibling in another folder goes";
  EXPECT_TRUE(fs::exists(live)) << "the live sibling stays while its writer holds the lock";
  commit = true;
  ASSERT_TRUE(waitFor([&] { return edit.finished(); }));
  edit.take();
  EXPECT_EQ(readAll(busy / "a.jpg"), "new");
}

// Describes how a run ended and at which aggressiveness level; an `expected` of nullopt means no
// follow-up may be scheduled.
struct FollowUpCase {
  const char* name;
  SyncRunEndFacts facts;
  int level;
  std::optional<SyncFollowUp> expected;
};

class SyncFollowUps : public ::testing::TestWithParam<FollowUpCase> {};

// The rule depends on the facts and the tuning alone, so it is called directly, with no engine,
// service or clock.
TEST_P(SyncFollowUps, FollowTheRuleInOrder) {
  EXPECT_EQ(SyncProvider::followUpAfter(GetParam().facts, SyncTuning::forLevel(GetParam().level)), GetParam().expected);
}

// Starts from a run that still has work pending and, unless told otherwise, made progress, which
// is the usual ground for a continuation.
SyncRunEndFacts ended(std::optional<SyncUiErrorKind> outcome, bool progress = true) {
  SyncRunEndFacts facts;
  facts.outcome = outcome;
  facts.pending = true;
  facts.progress = progress;
  return facts;
}

// Works on its own copy and returns it, so calls can be nested to set several flags, as the paused
// row does.
SyncRunEndFacts with(SyncRunEndFacts facts, bool SyncRunEndFacts::*flag) {
  facts.*flag = true;
  return facts;
}

// Rows differ in few facts so that each shows what decides. A partial run waits 60s at level 3 but
// 30s at level 5, and a clean one 15s at level 3. A queued run comes before a continuation, with
// 3s instead of 15s, yet a pause by the user overrides both. Quota stops uploads from being
// retried but not waiting page downloads, and held albums suppress even a reconcile that was just
// started.
INSTANTIATE_TEST_SUITE_P(
    Rule, SyncFollowUps,
    ::testing::Values(
        FollowUpCase{"PartialAtLevel3", ended(SyncUiErrorKind::partial), 3, SyncFollowUp{60s, "continuation"}},
        FollowUpCase{"PartialAtLevel5", ended(SyncUiErrorKind::partial), 5, SyncFollowUp{30s, "continuation"}},
        FollowUpCase{"CleanWithProgressAtLevel3", ended(std::nullopt), 3, SyncFollowUp{15s, "continuation"}},
        FollowUpCase{"FilesTooLargeAtLevel1", ended(SyncUiErrorKind::filesTooLarge), 1,
                     SyncFollowUp{60s, "continuation"}},
        FollowUpCase{"QuotaWithPageDownloadsWaiting",
                     with(ended(SyncUiErrorKind::quota), &SyncRunEndFacts::pullQueueWaiting), 3,
                     SyncFollowUp{60s, "continuation"}},
        FollowUpCase{"QuotaWithOnlyUploadsWaiting", ended(SyncUiErrorKind::quota), 3, std::nullopt},
        FollowUpCase{"Connection", ended(SyncUiErrorKind::connection), 3, std::nullopt},
        FollowUpCase{"NoProgress", ended(std::nullopt, false), 3, std::nullopt},
        FollowUpCase{"HeldByTheNetwork", with(ended(std::nullopt), &SyncRunEndFacts::heldByNetwork), 3, std::nullopt},
        FollowUpCase{"NothingPending", SyncRunEndFacts{}, 3, std::nullopt},
        FollowUpCase{"QueuedWinsOverContinuation", with(ended(std::nullopt), &SyncRunEndFacts::queued), 3,
                     SyncFollowUp{3s, "queued"}},
        FollowUpCase{"PausedSchedulesNothing",
                     with(with(ended(std::nullopt), &SyncRunEndFacts::queued), &SyncRunEndFacts::pausedByUser), 3,
                     std::nullopt},
        FollowUpCase{"ReconcileStartedInACleanRun", with(SyncRunEndFacts{}, &SyncRunEndFacts::reconcileStarted), 3,
                     SyncFollowUp{3s, "reconcile"}},
        FollowUpCase{"ReconcileStartedButAlbumsHeld",
                     with(ended(SyncUiErrorKind::albumsHeld, false), &SyncRunEndFacts::reconcileStarted), 3,
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumarex::testing
