// What starts a run besides the user, against the loopback service: the
// local-change debounce, polling, the window, the user's stop, sign-in
// changes.
#include <gtest/gtest.h>

#include "fakes/folder_device_storage.hpp"
#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "repositories/box_json.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

// Each request restarts the two-second wait. The requests come at 0, 100, ... 900 ms, so the run
// is due at 2900 ms and carries the reason of the last one. The first status call counted here is
// the one made while loading.
TEST_F(SyncProviderTest, TenLocalChangesGiveOneRunTwoSecondsAfterTheLastWithItsReason) {
  signInSyncing();
  buildAndLoad();
  for (int i = 0; i < 10; ++i) {
    engine->scheduleLocalLibrarySync(i == 9 ? "local-media-moved" : "local-album-added");
    advance(100ms);
  }
  // The loop has already spent 100 ms after the last request, so 1800 ms more makes 1900 ms. A
  // wait counted from the first request would have ended at 2000 ms, and this check at 2800 ms
  // would see a second call.
  advance(1900ms - 100ms);
  EXPECT_EQ(statusCalls(), 1u);
  advance(100ms);
  waitForRuns(2);
  EXPECT_EQ(engine->lastRunReason(), "local-media-moved");
  // Ten seconds stay well below the 120 s poll interval, so a third call could only come from a
  // wait that an earlier request left behind.
  advance(10s);
  EXPECT_EQ(statusCalls(), 2u);
}

// The first run is held at its status call, so that the other requests surely meet a run in
// progress. A poll then leaves no trace, while the other two reasons share a single queued run.
TEST_F(SyncProviderTest, APollDuringARunIsDroppedAndManualAsksGiveOneQueuedRun) {
  signInSyncing();
  buildAndLoad();
  const int parked = parkStatus();
  auto running = engine->syncNow("pull-to-refresh");
  waitParked();
  // Only the rule goes: the call already parked stays held until release(), but the status calls
  // of the later runs must not be parked too.
  service().faults().remove(parked);

  // The answer is read from the state straight after each call, while the first run is still held.
  // The returned tasks are kept but not driven.
  auto poll = engine->syncNow("poll");
  EXPECT_FALSE(engine->state().syncQueued) << "a poll during a run is dropped";
  auto first = engine->syncNow("pull-to-refresh");
  auto second = engine->syncNow("local-album-added");
  EXPECT_TRUE(engine->state().syncQueued);

  service().faults().release();
  drive(std::move(running));
  waitForRuns(2);
  // The queued run starts three seconds after the running one has ended: at 2999 ms there are
  // still two status calls, at 3000 ms comes the third. Its reason is "queued", not that of either
  // request.
  advance(2999ms);
  EXPECT_EQ(statusCalls(), 2u);
  advance(1ms);
  waitForRuns(3);
  EXPECT_EQ(engine->lastRunReason(), "queued");
  // Sixty seconds are half a poll interval, so a second queued run would show up here and could
  // not be taken for a poll.
  advance(60s);
  EXPECT_EQ(statusCalls(), 3u) << "one queued run however many asked";
}

struct PausedCase {
  const char* reason;
  // True when the reason starts a run in spite of the user's stop. Such a run also ends the pause,
  // so both checks follow from this one value.
  bool runs;
};

class SyncProviderPaused : public SyncProviderTest, public ::testing::WithParamInterface<PausedCase> {};

// Loading makes one status call. A reason that runs brings the count to 2 and clears pausedByUser;
// with the others the count stays at 1 and the pause stays set.
TEST_P(SyncProviderPaused, OnlyTheManualReasonsRunAndLiftThePause) {
  signInSyncing();
  buildAndLoad();
  engine->stopSync();
  ASSERT_TRUE(engine->state().pausedByUser);
  drive(engine->syncNow(GetParam().reason));
  EXPECT_EQ(statusCalls(), GetParam().runs ? 2u : 1u);
  EXPECT_EQ(engine->state().pausedByUser, !GetParam().runs);
}

// The reasons that run stand for something the user has just done. The ones that come from timers,
// the system, the queue or a local change must not undo the user's stop. A new reason belongs in
// one of the two groups.
INSTANTIATE_TEST_SUITE_P(Reasons, SyncProviderPaused,
                         ::testing::Values(PausedCase{"manual", true}, PausedCase{"manual-retry", true},
                                           PausedCase{"pull-to-refresh", true}, PausedCase{"share-accept", true},
                                           PausedCase{"storage-credentials", true}, PausedCase{"camera-album", true},
                                           PausedCase{"poll", false}, PausedCase{"startup", false},
                                           PausedCase{"resume", false}, PausedCase{"network-changed", false},
                                           PausedCase{"settings-changed", false}, PausedCase{"auth-change", false},
                                           PausedCase{"queued", false}, PausedCase{"local-album-added", false}),
                         [](const auto& info) {
                           std::string name = info.param.reason;
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "manual-retry" becomes "manualretry". Two reasons that differ only
                           // in their dashes would clash.
                           std::erase(name, '-');
                           return name;
                         });

TEST_F(SyncProviderTest, AnIconifyAndRestoreKeepTheUsersPause) {
  signInSyncing();
  buildAndLoad();
  engine->stopSync();
  engine->didChangeAppLifecycleState(AppLifecycleState::hidden);
  engine->didChangeAppLifecycleState(AppLifecycleState::paused);
  // A minute is more than the 30 s after which a resume runs, so without the pause the return
  // below would start a run.
  advance(60s);
  engine->didChangeAppLifecycleState(AppLifecycleState::resumed);
  advance(0ms);
  EXPECT_TRUE(engine->state().pausedByUser);
  EXPECT_FALSE(engine->state().wentToBackground);
  advance(120s);  // a poll tick
  // The last of three triggers tried under the pause, after the resume and the poll. Three seconds
  // are enough for the two-second debounce to end, yet the count must still be the one call from
  // loading.
  engine->scheduleLocalLibrarySync("local-album-added");
  advance(3s);
  EXPECT_EQ(statusCalls(), 1u);

  // The same engine still syncs once the user asks, which shows that the calls above were held
  // back by the pause and not by a broken set-up.
  drive(engine->syncNow("manual-retry"));
  EXPECT_EQ(statusCalls(), 2u);
  EXPECT_FALSE(engine->state().pausedByUser);
}

TEST_F(SyncProviderTest, TheUsersStopEndsTransfersAndDropsTheOwnStorageTransport) {
  FolderStorageAccess ownStorage(
      std::make_shared<FolderStorageTransport>(std::filesystem::path(library->home) / "storage", StorageKind::webdav));
  // The repository is replaced before buildAndLoad(), so that the engine built there works over
  // the storage whose drops are counted.
  syncRepository = std::make_unique<SyncRepository>(api(), ownStorage, time);
  signInSyncing();
  buildAndLoad();
  // The run made while loading keeps the transport; only the stop below drops it, and just once.
  EXPECT_EQ(ownStorage.drops, 0);
  engine->stopSync();
  EXPECT_EQ(ownStorage.drops, 1);
  // The storage is a local of this test while the engine belongs to the fixture, so the engine has
  // to go first.
  engine.reset();
}

struct ResumeCase {
  std::chrono::seconds after;
  bool runs;
};

class SyncProviderResume : public SyncProviderTest, public ::testing::WithParamInterface<ResumeCase> {};

// The last attempt is the run made while loading, and the clock moves only by the parameter, so
// that value is the exact age at the resume.
TEST_P(SyncProviderResume, RunsOnlyWhenTheLastAttemptIsMoreThan30sOld) {
  signInSyncing();
  buildAndLoad();
  engine->didChangeAppLifecycleState(AppLifecycleState::paused);
  EXPECT_TRUE(engine->state().wentToBackground);
  advance(GetParam().after);
  engine->didChangeAppLifecycleState(AppLifecycleState::resumed);
  advance(0ms);
  if (GetParam().runs) {
    waitForRuns(2);
    EXPECT_EQ(engine->lastRunReason(), "resume");
  } else {
    EXPECT_EQ(statusCalls(), 1u);
  }
}

// The limit is exclusive: at exactly 30 s there is no run, at 31 s there is.
INSTANTIATE_TEST_SUITE_P(Ages, SyncProviderResume,
                         ::testing::Values(ResumeCase{20s, false}, ResumeCase{30s, false}, ResumeCase{31s, true}),
                         [](const auto& info) { return std::to_string(info.param.after.count()) + "s"; });

// The new interval counts from the level change. That comes 30 s after loading, so the poll is due
// at 90 s: not at 60 s, as if counted from loading, nor at 120 s, as the old timer would have it.
TEST_F(SyncProviderTest, ALevelChangeRestartsPollingWithItsFloor) {
  signInSyncing();
  buildAndLoad();
  EXPECT_EQ(engine->state().pollIntervalInForce, 120);
  advance(30s);
  setLevel(4);
  EXPECT_EQ(engine->state().pollIntervalInForce, 60);
  advance(59s);
  EXPECT_EQ(statusCalls(), 1u);
  advance(1s);
  waitForRuns(2);
  EXPECT_EQ(engine->lastRunReason(), "poll");
}

struct PollCase {
  const char* name;
  int level;
  int asked;  // the service's "pollIntervalSeconds"
  // The interval expected in force, in seconds: the asked value, or 45 when that is zero or
  // negative, raised to the level's floor when it is smaller.
  std::int64_t interval;
};

class SyncProviderPollInterval : public SyncProviderTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(SyncProviderPollInterval, IsTheLargerOfTheAskedAndTheFloor) {
  const PollCase& c = GetParam();
  signInSyncing();
  service().state().with([&](test_service::ServiceData& data) { serviceLibrary(data).pollIntervalSeconds = c.asked; });
  setLevel(c.level);
  // The engine is built but not loaded, so no status has arrived and the interval rests on the 45
  // s default and the floor alone.
  build();
  const auto floor = std::chrono::duration_cast<std::chrono::seconds>(SyncTuning::forLevel(c.level).pollFloor).count();
  EXPECT_EQ(engine->pollIntervalSeconds(), std::max<std::int64_t>(45, floor)) << "without a status";
  drive(engine->load());
  waitForRuns(1);
  EXPECT_EQ(engine->state().pollIntervalInForce, c.interval);
  EXPECT_EQ(engine->pollIntervalSeconds(), c.interval);
}

// At level 1 the floor of 900 beats the asked 60; at level 4 the asked 300 beats the floor of 60.
// Level 5 shows the other edge: 0 and -5 count as not asked and give 45, while 1 is taken as it
// is.
INSTANTIATE_TEST_SUITE_P(
    Levels, SyncProviderPollInterval,
    ::testing::Values(PollCase{"Level1AskedFor60", 1, 60, 900}, PollCase{"Level4AskedFor300", 4, 300, 300},
                      PollCase{"Level3AskedFor45", 3, 45, 120}, PollCase{"Level5AskedFor0", 5, 0, 45},
                      PollCase{"Level5AskedForLessThanNone", 5, -5, 45}, PollCase{"Level5AskedFor1", 5, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Two intervals in a row are checked, because the timer has to be set again after each poll.
TEST_F(SyncProviderTest, AStatusAskingForNoIntervalAtLevel5PollsEvery45s) {
  signInSyncing();
  service().state().with([&](test_service::ServiceData& data) { serviceLibrary(data).pollIntervalSeconds = 0; });
  setLevel(5);
  buildAndLoad();
  advance(44s);
  EXPECT_EQ(statusCalls(), 1u);
  advance(1s);
  waitForRuns(2);
  advance(45s);
  waitForRuns(3);
}

// The old user's pending deletion must not reach the new user's library. It is put into the box
// first, and the new user's first run is then held at its status call, so that the wipe can be
// seen to come before it.
TEST_F(SyncProviderTest, SigningInAsAnotherUserWipesTheBoxBeforeTheFirstRun) {
  signInSyncing();
  buildAndLoad();
  drive(engine->noteAlbumDeleted("album-a"));
  auto box = drive(library->boxes.open("sync_state"));
  ASSERT_TRUE(box->get(std::string("pendingAlbumDeletions")));
  const std::int64_t first = accountId();

  drive(auth->logout(true));
  // The library was kept at the sign-out, so another user has to confirm taking it over. The
  // answer is given here, as there is no dialog.
  auth->setConfirmLibraryTakeover([](AuthUser, std::int64_t, bool) -> Task<std::optional<bool>> { co_return true; });
  EXPECT_FALSE(engine->state().status);
  EXPECT_EQ(engine->state().pollIntervalInForce, std::nullopt) << "signed out: no polling";
  const int parked = parkStatus();
  signInSyncing("bo@example.org");
  waitParked();
  // The new user's first run waits for its status: the old user's state is
  // gone from memory and from the box already.
  ASSERT_TRUE(waitFor([&] { return !box->get(std::string("pendingAlbumDeletions")); }));
  EXPECT_TRUE(engine->state().pendingAlbumDeletions.empty());
  EXPECT_EQ(engine->state().stateUserId, accountId("bo@example.org"));
  EXPECT_NE(engine->state().stateUserId, first);
  EXPECT_EQ(engine->lastRunReason(), "auth-change");
  service().faults().remove(parked);
  service().faults().release();
  ASSERT_TRUE(waitFor([&] { return !engine->syncInProgress(); }));
  // The box is read again only after the run has ended, since the new owner's id has to be stored
  // as well as held in memory.
  const auto storedUser = box->get(std::string("stateUserId"));
  ASSERT_TRUE(storedUser);
  EXPECT_EQ(jsonFromBoxValue(*storedUser), accountId("bo@example.org"));
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(SyncProviderTest, MobileDataDefersTheRunUntilWifiOrTheSetting) {
  signInSyncing();
  buildAndLoad();
  // A failed run leaves an outcome that can be recognised, so the check below can tell a kept
  // outcome from one that was cleared. It also makes the second status call.
  service().faults().add(test_service::InjectedFault::failWith("GET", "/sync/status", 500));
  drive(engine->syncNow("manual"));
  ASSERT_EQ(engine->lastErrorKind(), SyncUiErrorKind::generic);
  service().faults().clear();

  network.transport = NetworkTransport::mobile;
  drive(engine->syncNow("manual"));
  EXPECT_TRUE(engine->networkDeferred());
  EXPECT_EQ(engine->lastErrorKind(), SyncUiErrorKind::generic) << "a deferred run keeps the last outcome";
  EXPECT_EQ(statusCalls(), 2u) << "no status call without a network that allows it";
  // Ten minutes hold five poll intervals of 120 s. Each poll sets the last reason but is deferred
  // before its status call.
  advance(10min);
  EXPECT_EQ(statusCalls(), 2u) << "polls go on and are deferred again; no continuation";
  EXPECT_EQ(engine->lastRunReason(), "poll");

  // Only a change to a network that allows syncing makes up for the deferred run. The next change,
  // to wifi, finds nothing owed and leaves the count at 3.
  network.change(NetworkTransport::ethernet);
  advance(0ms);
  ASSERT_TRUE(waitFor([&] { return statusCalls() == 3u && !engine->syncInProgress(); }));
  EXPECT_EQ(engine->lastRunReason(), "network-changed");
  EXPECT_FALSE(engine->networkDeferred());
  network.change(NetworkTransport::wifi);
  advance(0ms);
  EXPECT_EQ(statusCalls(), 3u) << "nothing deferred and nothing pending: no run";
}

TEST_F(SyncProviderTest, ASettingsChangeWhileDeferredRunsAtOnce) {
  signInSyncing();
  network.transport = NetworkTransport::offline;
  build();
  drive(engine->load());
  // The first run is deferred and makes no status call, so the wait is on the deferred flag and
  // not on a count of runs.
  ASSERT_TRUE(waitFor([&] { return engine->networkDeferred() && !engine->syncInProgress(); }));
  EXPECT_EQ(statusCalls(), 0u);
  // The network is usable again, but the run comes from the settings change, as its reason shows.
  network.transport = NetworkTransport::wifi;
  setLevel(2);
  ASSERT_TRUE(waitFor([&] { return statusCalls() == 1u && !engine->syncInProgress(); }));
  EXPECT_EQ(engine->lastRunReason(), "settings-changed");
  setLevel(3);
  advance(0ms);
  EXPECT_EQ(statusCalls(), 1u) << "not deferred any more: a settings change only restarts polling";
}

TEST_F(SyncProviderTest, GoingToTheBackgroundWritesTheState) {
  signInSyncing();
  buildAndLoad();
  for (AppLifecycleState going : {AppLifecycleState::paused, AppLifecycleState::detached}) {
    time.advance(10s);  // well within the poll interval
    // The time is taken before the event, and each round has moved the clock by 10 s, so an
    // earlier write cannot pass for this one.
    const SyncTime at = localtime::fromClock(time.now());
    engine->didChangeAppLifecycleState(going);
    EXPECT_TRUE(waitFor([&] { return engine->state().lastPersistAt == at; }));
  }
  time.advance(10s);  // well within the poll interval
  const SyncTime before = engine->state().lastPersistAt;
  // Neither of these two states writes. The clock has moved since the last write, so a new one
  // would show as a later lastPersistAt.
  engine->didChangeAppLifecycleState(AppLifecycleState::inactive);
  engine->didChangeAppLifecycleState(AppLifecycleState::hidden);
  advance(0ms);
  EXPECT_EQ(engine->state().lastPersistAt, before);
}

TEST_F(SyncProviderTest, PurgeForgetsEverythingAndNotifiesOnlyWhenAsked) {
  signInSyncing();
  buildAndLoad();
  drive(engine->noteAlbumDeleted("album-a"));
  drive(engine->noteRestoredLocalFile("/library/a.jpg"));
  auto box = drive(library->boxes.open("sync_state"));
  ASSERT_FALSE(box->keys().empty());
  int notified = 0;
  // Connected only after the notes above, so that what they signal is not counted.
  engine->signal_changed().connect([&] { ++notified; });

  drive(engine->purgeLocalState(false));
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(box->keys().empty());
  EXPECT_TRUE(engine->state().restoredPaths.empty());
  EXPECT_TRUE(engine->state().pendingAlbumDeletions.empty());
  EXPECT_EQ(engine->state().lastAttemptAt, std::nullopt);
  EXPECT_EQ(engine->state().stateUserId, std::nullopt);

  // Without an argument the purge notifies, even though nothing is left to forget.
  drive(engine->purgeLocalState());
  EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace lumarex::testing
