/*
 * Drives an albums provider over real folders and a real store, and checks what it announces and
 * when. Most tests put files on disk, run a load, rescan or purge to its end, then compare the
 * album list, the flags and the number of notifications. Periodic rescans are set off by advancing
 * time_ or by a resume event and have no task to await. Tests that must outlast such a rescan
 * therefore run an empty action under the store lock, which gets its turn once earlier holders are
 * done.
 */
#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "core/task_scope.hpp"
#include "core/timers.hpp"
#include "support/log_capture.hpp"
#include "unit/providers/albums/albums_provider_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumsProviderTest;
using testing::waitFor;
using testing::writeFile;

// The folder is written straight to disk, so the store has no record of it. An empty stored list
// is not announced, which leaves the single notification at the end of the rescan.
TEST_F(AlbumsProviderTest, FirstLoadOfAnEmptyStoreNotifiesOnceWhenTheRescanEnds) {
  writeFile(album("Trip") + "/a.jpg");
  EXPECT_TRUE(provider_->loading());
  const int seen = notificationsDuring(provider_->load());
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(provider_->loading());
  EXPECT_FALSE(provider_->loadFailed());
  ASSERT_EQ(provider_->albums().size(), 1u);
  EXPECT_EQ(provider_->albums()[0].title, "Trip");
  EXPECT_TRUE(provider_->monitoring());
}

TEST_F(AlbumsProviderTest, StoredAlbumsShowAtOnceAndTheFirstRescanNotifiesAgain) {
  makeAlbum("Trip");
  // A new provider is needed here so that the load starts from a store that already holds the
  // album.
  makeProvider();
  bool sawStoredListWhileLoading = false;
  sigc::connection shown = provider_->signal_changed().connect([&] {
    // The test relies on notifications_ starting at zero and being raised before this slot runs,
    // so that 1 means the first signal. The second signal, from the rescan, must not overwrite the
    // answer.
    if (notifications_ == 1) sawStoredListWhileLoading = provider_->albums().size() == 1 && !provider_->loading();
  });
  EXPECT_EQ(notificationsDuring(provider_->load()), 2);
  EXPECT_TRUE(sawStoredListWhileLoading);
  // The slot refers to a local of this test while the provider lives on until tear-down, so it
  // must be cut off here.
  shown.disconnect();
}

TEST_F(AlbumsProviderTest, LoadLogsTheLibraryLine) {
  writeFile(album("Trip") + "/a.jpg");
  writeFile(album("Trip") + "/b.jpg");
  testing::LogCapture log;
  run(provider_->load());
  EXPECT_TRUE(log.contains("Library loaded: 1 albums, 2 media files (albums folder: " + albumsFolder() + ")"));
}

// First-run setup stores the chosen folder and closes before the library
// loaded: the load still follows the store once the store ends.
TEST_F(AlbumsProviderTest, ASetupScreenThatStopsWaitingLeavesTheLoadToFollowTheStore) {
  writeFile(album("Trip") + "/a.jpg");
  bool stored = false;
  bool heard = false;
  {
    TaskScope screen;
    // The provider, the store task and the flag are parameters rather than captures: a coroutine
    // keeps its parameters in its own frame, while the lambda object is gone after this statement.
    screen.start(
        [](AlbumsProvider& albums, Task<void> store, bool& heard) -> Task<void> {
          EXPECT_TRUE(co_await albums.loadOnceStored(std::move(store)));
          heard = true;
        }(
                                                                      *provider_,
                                                                      [](Timers& timers, bool& stored) -> Task<void> {
                                                                        // The store ends one second later on time_, which
                                                                        // does not move inside the block, so the scope is
                                                                        // certain to close first.
                                                                        co_await delay(timers, std::chrono::seconds(1));
                                                                        stored = true;
                                                                      }(time_, stored),
                                                                      heard));
  }
  // Closing the scope dropped the waiting coroutine but did not push the store to its end; that
  // still needs the clock.
  EXPECT_FALSE(stored);
  time_.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitFor([&] { return !provider_->loading(); }));
  EXPECT_TRUE(stored);
  // The line that sets heard comes after the wait that was dropped, so it must stay false although
  // the load itself succeeds.
  EXPECT_FALSE(heard);
  EXPECT_FALSE(provider_->loadFailed());
  ASSERT_EQ(provider_->albums().size(), 1u);
  EXPECT_EQ(provider_->albums()[0].title, "Trip");
}

TEST_F(AlbumsProviderTest, AFailedStoreLoadsNothing) {
  writeFile(album("Trip") + "/a.jpg");
  testing::LogCapture log;
  EXPECT_FALSE(run(provider_->loadOnceStored([]() -> Task<void> {
    throw std::runtime_error("disk full");
    // Never reached, but its presence makes the lambda a coroutine. The exception then travels
    // inside the task instead of leaving the call that creates it.
    co_return;
  }())));
  EXPECT_TRUE(log.contains("Storing the library folder failed"));
  // No load has run, so the provider is still in its initial loading state and the folder on disk
  // stays unlisted.
  EXPECT_TRUE(provider_->loading());
  EXPECT_TRUE(provider_->albums().empty());
}

TEST_F(AlbumsProviderTest, IdleRescanNotifiesNobodyAndWritesNothing) {
  makeAlbum("Trip");
  run(provider_->load());
  // The length of the stored box stands for "something was written": an idle rescan must leave it
  // as it was.
  const auto length = boxLength();
  const int before = notifications_;
  const auto listBefore = provider_->albums();
  time_.advance(AlbumsProvider::kRescanPeriod);
  // The rescan ends when the listing has been walked again; a resume starts
  // one more and the two must both stay silent.
  provider_->didChangeAppLifecycleState(AppLifecycleState::resumed);
  // Waits for its turn at the store lock, so the checks below see the state after the rescans and
  // not before them.
  run(repository_->withStoreLock([](AlbumStore::Locked&) -> Task<void> { co_return; }));
  EXPECT_EQ(notifications_, before);
  EXPECT_EQ(boxLength(), length);
  // Comparing the encoded lists covers each encoded field of the albums, where a size check would
  // miss a changed title or count.
  EXPECT_EQ(encodeAlbumList(provider_->albums()), encodeAlbumList(listBefore));
}

TEST_F(AlbumsProviderTest, RescanThatFindsANewFolderNotifiesOnce) {
  makeAlbum("Trip");
  run(provider_->load());
  writeFile(album("Party") + "/a.jpg");
  const int before = notifications_;
  time_.advance(AlbumsProvider::kRescanPeriod);
  ASSERT_TRUE(waitFor([&] { return provider_->albums().size() == 2; }));
  // The list can reach two albums before the rescan has finished. Passing through the lock gives a
  // surplus notification the chance to show up before the count is compared.
  run(repository_->withStoreLock([](AlbumStore::Locked&) -> Task<void> { co_return; }));
  EXPECT_EQ(notifications_ - before, 1);
}

// Traces the count from start: first failure 1, second failure still 1, first success 2. Only a
// change of the flag is announced, since the album list stays the same throughout.
TEST_F(AlbumsProviderTest, LoadFailedFlipsOnlyOnTheFirstFailureAndTheFirstSuccess) {
  makeAlbum("Trip");
  run(provider_->load());
  defaultFolderFails_ = true;
  const int start = notifications_;
  run(provider_->retryLoad());
  EXPECT_TRUE(provider_->loadFailed());
  EXPECT_EQ(notifications_ - start, 1);
  run(provider_->retryLoad());
  EXPECT_EQ(notifications_ - start, 1) << "a second failure notifies nobody";
  defaultFolderFails_ = false;
  run(provider_->retryLoad());
  EXPECT_FALSE(provider_->loadFailed());
  EXPECT_EQ(notifications_ - start, 2) << "the first success notifies though the list is the same";
  // A failing reload() reaches its caller and leaves loadFailed alone.
  defaultFolderFails_ = true;
  EXPECT_ANY_THROW(run(provider_->reload()));
  EXPECT_FALSE(provider_->loadFailed());
}

TEST_F(AlbumsProviderTest, FailedFirstLoadKeepsTheStoredListAndStillMonitors) {
  makeAlbum("Trip");
  makeProvider();
  defaultFolderFails_ = true;
  // One notification is for the stored list, the other for the failed rescan, which flips
  // loadFailed.
  EXPECT_EQ(notificationsDuring(provider_->load()), 2);
  EXPECT_TRUE(provider_->loadFailed());
  EXPECT_FALSE(provider_->loading());
  EXPECT_EQ(provider_->albums().size(), 1u);
  EXPECT_TRUE(provider_->monitoring());
}

TEST_F(AlbumsProviderTest, TimerAndResumeRescanNothingWhileBusy) {
  makeAlbum("Trip");
  run(provider_->load());
  writeFile(album("Party") + "/a.jpg");
  // A purge holds busy while it waits for the store lock held here.
  auto release = std::make_shared<bool>(false);
  // The task is spawned and goes on after this statement, so the release flag is shared by pointer
  // between it and the test.
  spawn(repository_->withStoreLock([release](AlbumStore::Locked&) -> Task<void> {
    co_await yieldToLoop();
    while (!*release) co_await yieldToLoop();
  }));
  // The purge cannot get past the lock yet, which holds the provider in its busy state while both
  // rescan triggers fire below.
  spawn(provider_->purgeLocalData(LibraryFilePurge::none, false));
  ASSERT_TRUE(provider_->busy());
  time_.advance(AlbumsProvider::kRescanPeriod);
  provider_->didChangeAppLifecycleState(AppLifecycleState::resumed);
  *release = true;
  ASSERT_TRUE(waitFor([&] { return !provider_->busy(); }));
  // A rescan queued behind the purge would have ended by now and would have listed Trip and Party
  // again from their folders.
  run(repository_->withStoreLock([](AlbumStore::Locked&) -> Task<void> { co_return; }));
  // No rescan ran after the purge: the new folder stays undiscovered.
  EXPECT_TRUE(provider_->albums().empty());
}

TEST_F(AlbumsProviderTest, RemoteChangesBumpTheRevisionOnlyWhenThereIsSomething) {
  const Album trip = makeAlbum("Trip");
  run(provider_->load());
  // No ids and a false flag mean nothing happened: no notification, and the revision stays at 0.
  EXPECT_EQ(notificationsDuring(provider_->applyRemoteLibraryChanges(false, {})), 0);
  EXPECT_EQ(provider_->libraryRevision(), 0);

  writeFile(album("Trip") + "/b.jpg");
  EXPECT_EQ(notificationsDuring(provider_->applyRemoteLibraryChanges(false, {trip.id})), 1);
  EXPECT_EQ(provider_->libraryRevision(), 1);
  EXPECT_EQ(provider_->lastRemoteChangedAlbumIds(), std::set<std::string>{trip.id});
  // The album came with seed.jpg and b.jpg was added above, so the refreshed count is 2.
  EXPECT_EQ(provider_->albumById(trip.id)->itemCount, 2);

  // A true flag counts as a change even without ids. The revision goes from 1 to 2 and the earlier
  // id set is replaced by an empty one, not kept.
  EXPECT_EQ(notificationsDuring(provider_->applyRemoteLibraryChanges(true, {})), 1);
  EXPECT_EQ(provider_->libraryRevision(), 2);
  EXPECT_TRUE(provider_->lastRemoteChangedAlbumIds().empty());
}

TEST_F(AlbumsProviderTest, PurgeNotifiesTwiceAndCarriesAlbumIdsToTheNextNonEmptyReload) {
  const Album trip = makeAlbum("Trip");
  run(provider_->load());
  // Item tags are keyed by album id, "::" and file name. The purge below must clear them along
  // with the albums.
  run(tags_.setItemTags(trip.id + "::seed.jpg", {"beach"}));
  EXPECT_EQ(notificationsDuring(provider_->purgeLocalData()), 2);
  EXPECT_FALSE(provider_->busy());
  EXPECT_TRUE(provider_->albums().empty());
  EXPECT_TRUE(run(tags_.allItemTags()).empty());

  // The folder is found again under a new id: the old id is reported once.
  run(provider_->reload());
  ASSERT_EQ(provider_->albums().size(), 1u);
  const std::string newId = provider_->albums()[0].id;
  ASSERT_NE(newId, trip.id);
  ASSERT_EQ(recorded_.replacedIds.size(), 1u);
  EXPECT_EQ(recorded_.replacedIds[0], std::make_pair(trip.id, newId));
  run(provider_->reload());
  EXPECT_EQ(recorded_.replacedIds.size(), 1u);
}

// The ids a sign-out purge remembers outlive the process: a second purge
// (the sign-in) keeps them, and the next process's first load hands them on
// once.
TEST_F(AlbumsProviderTest, IdsCarriedAcrossPurgeReachTheNextProcessOnce) {
  const Album trip = makeAlbum("Trip");
  const Album garden = makeAlbum("Garden");
  run(provider_->load());
  run(provider_->purgeLocalData());
  run(provider_->purgeLocalData());
  const auto nextProcess = [this] {
    // The old provider must have no work under way when it is destroyed, or that work could
    // overlap with the repository built next.
    ASSERT_TRUE(waitFor([&] { return provider_->idle(); }));
    provider_.reset();
    // The repository is rebuilt before the provider that uses it, so the new pair knows just what
    // was stored.
    makeRepository();
    makeProvider();
  };
  nextProcess();
  run(provider_->reload());
  ASSERT_EQ(provider_->albums().size(), 2u);
  std::map<std::string, std::string> expected;
  // Both folders get new ids, so the title is what ties each new album to the id it had before the
  // purges.
  for (const Album& album : provider_->albums()) expected[album.title == "Trip" ? trip.id : garden.id] = album.id;
  const std::map<std::string, std::string> replaced(recorded_.replacedIds.begin(), recorded_.replacedIds.end());
  EXPECT_EQ(replaced, expected);
  // The map above would merge repeated pairs. The raw size shows that each id was reported once,
  // although there were two purges.
  EXPECT_EQ(recorded_.replacedIds.size(), 2u);

  nextProcess();
  run(provider_->reload());
  // recorded_ belongs to the fixture and keeps adding up across providers, so an unchanged 2 means
  // the third process reported nothing.
  EXPECT_EQ(recorded_.replacedIds.size(), 2u);
}

// Forgetting the library at sign-in drops its records only: the next load
// finds the albums folder's albums again, their files untouched.
TEST_F(AlbumsProviderTest, ForgottenLibraryIsFoundAgainByTheNextLoad) {
  makeAlbum("Trip");
  makeAlbum("Garden");
  run(provider_->load());
  ASSERT_EQ(provider_->albums().size(), 2u);

  run(provider_->purgeLocalData(LibraryFilePurge::none, false));
  ASSERT_TRUE(provider_->albums().empty());
  // Asks the repository too, since an empty list in the provider alone would not prove that the
  // stored records are gone.
  ASSERT_TRUE(run(repository_->loadPersistedAlbums()).empty());

  run(provider_->load());
  std::set<std::string> titles;
  for (const Album& album : provider_->albums()) titles.insert(album.title);
  EXPECT_EQ(titles, (std::set<std::string>{"Trip", "Garden"}));
  EXPECT_EQ(testing::readFile(album("Trip") + "/seed.jpg"), "seed");
  EXPECT_EQ(testing::readFile(album("Garden") + "/seed.jpg"), "seed");
}

TEST_F(AlbumsProviderTest, ReadOnlyAlbumsAreSharedOnesWithoutMediaEditing) {
  const Album mine = makeAlbum("Mine");
  const Album theirs = makeAlbum("Theirs");
  // The flags are changed in the store before the load, so the provider learns of them by reading
  // the album back.
  run(repository_->updateAlbumById(theirs.id, [](const Album& album) {
    Album changed = album;
    changed.shared = true;
    changed.canEditMedia = false;
    return changed;
  }));
  run(provider_->load());
  EXPECT_FALSE(provider_->isReadOnlyAlbum(mine.id));
  EXPECT_TRUE(provider_->isReadOnlyAlbum(theirs.id));
  // An unknown id is answered with false and does not throw.
  EXPECT_FALSE(provider_->isReadOnlyAlbum("no-such-album"));
}

TEST_F(AlbumsProviderTest, FolderKeysFoldSpacesAndDotSegments) {
  // The outer spaces go first, then the "." and the empty segment between the slashes; ".." takes
  // c away with it, and the trailing slash is dropped, leaving /a/b/d.
  EXPECT_EQ(AlbumsProvider::folderKey("  /a/./b//c/../d/ "), "/a/b/d");
}

}  // namespace
}  // namespace lumarex
