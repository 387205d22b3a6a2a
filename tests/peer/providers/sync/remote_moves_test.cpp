// Moves made on the service, followed by the pull in a real library: the
// file goes to the other album's folder only when it is plainly the moved
// item and the folder is there.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "peer/providers/sync/manifest_pull_fixture.hpp"
#include "providers/sync/sync_state_store.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

// A record and a service row for the same item, and whether the file should follow. The local file
// has 10 bytes in every case.
struct MoveCase {
  const char* name;
  std::optional<std::string> recordSum;
  std::optional<std::string> rowSum;
  // Set against the 10 bytes of the local file, but it decides only when the two checksums cannot
  // be compared.
  std::int64_t rowSize;
  bool removeTargetFolder;
  bool moved;
};

class RemoteMove : public ManifestPullTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(RemoteMove, FollowsOnlyThePlainlyMovedFile) {
  const MoveCase& c = GetParam();
  const Album home = realAlbum("Home", {{"IMG_1.jpg", "0123456789"}});
  const Album trip = realAlbum("Trip", {});
  // Removed after the album was set up, so the album still names a folder that is no longer there.
  if (c.removeTargetFolder) std::filesystem::remove_all(*trip.directoryPath);
  const std::string oldPath = *home.directoryPath + "/IMG_1.jpg";

  SyncMediaRecord record;
  record.clientMediaId = "m1";
  record.albumId = home.id;
  record.localPath = oldPath;
  record.fingerprint = "IMG_1.jpg|10|1000";
  record.remoteUpdatedAt = at(serviceNow - 2h);
  record.origin = SyncMediaOrigin::remote;
  record.checksumSha256 = c.recordSum;
  // Planted so that the test can see a move clear it.
  record.localChecksum = "local";
  state.storeRecord(record);

  SyncMediaRow row = mediaRow("m1", 60s, "IMG_1.jpg");
  row.clientAlbumId = trip.id;
  row.checksumSha256 = c.rowSum;
  row.sizeBytes = c.rowSize;
  addMedia(row);
  state.lastManifestAt = at(serviceNow - 1h);

  pullOnce();
  const SyncMediaRecord* after = state.record("m1");
  ASSERT_NE(after, nullptr);
  // The old path must be empty after a move and still hold the file otherwise, so neither a copy
  // nor a lost file passes.
  EXPECT_EQ(std::filesystem::exists(oldPath), !c.moved);
  if (c.moved) {
    EXPECT_TRUE(exists(trip, "IMG_1.jpg"));
    EXPECT_EQ(after->albumId, trip.id);
    EXPECT_EQ(after->localPath, *trip.directoryPath + "/IMG_1.jpg");
    EXPECT_EQ(after->remoteUpdatedAt, at(row.updatedAt));
    EXPECT_EQ(after->origin, SyncMediaOrigin::remote);
    // The row's checksum wins when it has one. RowWithoutChecksum has none, so the record keeps
    // "sumA".
    EXPECT_EQ(after->checksumSha256, c.rowSum ? c.rowSum : c.recordSum);
    EXPECT_FALSE(after->localChecksum);
    // Only the name and the size are compared; the last part of the fingerprint is not fixed by
    // the test.
    EXPECT_TRUE(after->fingerprint.starts_with("IMG_1.jpg|10|")) << after->fingerprint;
    // Both albums have to be reported as changed, since one lost a file and the other gained it.
    EXPECT_TRUE(changes.albumIds().contains(home.id));
    EXPECT_TRUE(changes.albumIds().contains(trip.id));
    EXPECT_TRUE(state.pullQueue.empty());
  } else {
    // Comparing the whole record covers its album, path and both checksums at once. The row still
    // waits in the queue, to be downloaded for Trip.
    EXPECT_EQ(*after, record) << "the record stays with the file";
    EXPECT_EQ(state.pullQueue.size(), 1u) << "the row is one of the target album's";
  }
}

// Equal checksums outweigh a size of 99 against 10, and different ones forbid the move even at
// equal size. With a checksum missing on either side the size decides: 10 moves, 99 does not. A
// missing target folder stops the move even when the checksums match.
INSTANTIATE_TEST_SUITE_P(Rows, RemoteMove,
                         ::testing::Values(MoveCase{"EqualChecksumsOtherSize", "sumA", "sumA", 99, false, true},
                                           MoveCase{"OtherChecksums", "sumA", "sumB", 10, false, false},
                                           MoveCase{"NoChecksumsSameSize", std::nullopt, std::nullopt, 10, false, true},
                                           MoveCase{"RowWithoutChecksum", "sumA", std::nullopt, 10, false, true},
                                           MoveCase{"NoChecksumsOtherSize", std::nullopt, std::nullopt, 99, false,
                                                    false},
                                           MoveCase{"TargetFolderMissing", "sumA", "sumA", 10, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef LUMAREX_TEST_HOOKS

// The pull of a move, ended by a kill right after the file went to its new
// folder (in a child process: this test runs again there from its start).
// The stored state already names the new place, so the next start's push
// meets the file where its record says it is and deletes nothing.
class RemoteMoveCrashDeathTest : public ManifestPullTest {
 protected:
  // Runs in the child only. It leaves the paths of its library and service folders in dir, because
  // the parent's fixture has folders of its own.
  void pullUntilTheCrash(const std::filesystem::path& dir) {
    const Album home = realAlbum("Home", {{"IMG_1.jpg", "0123456789"}});
    const Album trip = realAlbum("Trip", {});
    // The temporary stream closes at the end of the statement, so the path is in the file before
    // the process is killed.
    std::ofstream(dir / "library") << *home.directoryPath;
    std::ofstream(dir / "service") << this->dir().string();
    SyncMediaRecord record;
    record.clientMediaId = "m1";
    record.albumId = home.id;
    record.localPath = *home.directoryPath + "/IMG_1.jpg";
    record.fingerprint = "IMG_1.jpg|10|1000";
    record.remoteUpdatedAt = at(serviceNow - 2h);
    record.checksumSha256 = "sumA";
    state.storeRecord(record);
    state.lastManifestAt = at(serviceNow - 1h);
    SyncMediaRow row = mediaRow("m1", 60s, "IMG_1.jpg");
    row.clientAlbumId = trip.id;
    row.checksumSha256 = "sumA";
    addMedia(row);

    AppInstanceLock lock;
    AppBoxOpener opener(lock);
    opener.rootAt(dir);
    persistence->attach(std::make_shared<BoxSyncStateStore>(drive(opener.open("sync_state"))));
    // The state is first written with the file in Home. If the parent later reads Trip, that place
    // was saved by the pull before the kill.
    drive(persistence->persistState());
    ::setenv("LUMAREX_TEST_CRASH", "after-remote-move", 1);
    pullOnce();
    // Reached only if the kill did not happen; the normal exit then fails the parent's expectation
    // of a SIGKILL.
    std::exit(0);
  }
};

TEST_F(RemoteMoveCrashDeathTest, AKillAfterTheMoveFindsTheRecordAtTheNewPlace) {
  // This style starts the test program anew for the child, which repeats the test from its first
  // line. The environment variable tells it which folder the parent chose.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* known = std::getenv("LUMAREX_REMOTE_MOVE_CRASH_DIR");
  std::filesystem::path dir;
  if (known != nullptr) {
    dir = known;
  } else {
    // An array and not a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/lumarex-remote-move-crash-XXXXXX";
    dir = ::mkdtemp(pattern);
    ::setenv("LUMAREX_REMOTE_MOVE_CRASH_DIR", dir.c_str(), 1);
  }
  EXPECT_EXIT(pullUntilTheCrash(dir), ::testing::KilledBySignal(SIGKILL), "");
  ::unsetenv("LUMAREX_REMOTE_MOVE_CRASH_DIR");

  // The child's library stays behind it; its paths come from the child.
  std::string homeFolder;
  std::string serviceFolder;
  // Reading with >> stops at white space, so this relies on temporary paths without spaces.
  std::ifstream(dir / "library") >> homeFolder;
  std::ifstream(dir / "service") >> serviceFolder;
  ASSERT_FALSE(homeFolder.empty());
  // The file names the Home folder: its parent holds the albums, and the parent of that is the
  // library folder to be removed.
  const std::filesystem::path albums = std::filesystem::path(homeFolder).parent_path();
  struct Cleanup {
    std::filesystem::path dir;
    std::filesystem::path libraryHome;
    std::filesystem::path serviceHome;
    // Runs on every way out from here, a failed assertion included. The name checks keep a wrong
    // path from being deleted, and the error code keeps the removal from throwing inside a
    // destructor.
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
      if (libraryHome.filename().string().starts_with("lumarex-library-")) {
        std::filesystem::remove_all(libraryHome, ignored);
      }
      if (serviceHome.filename().string().starts_with("lumarex-service-client-")) {
        std::filesystem::remove_all(serviceHome, ignored);
      }
    }
  } cleanup{dir, albums.parent_path(), serviceFolder};

  EXPECT_FALSE(std::filesystem::exists(albums / "Home" / "IMG_1.jpg"));
  EXPECT_TRUE(std::filesystem::exists(albums / "Trip" / "IMG_1.jpg"));
  AppInstanceLock lock;
  AppBoxOpener opener(lock);
  opener.rootAt(dir);
  // An empty state filled only from the child's store, so what it holds is what a next start would
  // find.
  SyncEngineState restored;
  SyncStatePersistence reader(restored, time);
  reader.attach(std::make_shared<BoxSyncStateStore>(drive(opener.open("sync_state"))));
  ASSERT_TRUE(reader.restoreAtLoad());
  const SyncMediaRecord* after = restored.record("m1");
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->localPath, (albums / "Trip" / "IMG_1.jpg").string());
  // The lookup by path must know the new place as well; otherwise the file in Trip would look like
  // one without a record.
  EXPECT_NE(restored.recordForPath((albums / "Trip" / "IMG_1.jpg").string()), nullptr);
}

#endif

}  // namespace
}  // namespace lumarex::testing
