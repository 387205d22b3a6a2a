// A persist ended by a crash at its N-th batch write ("box-write:N", in a
// child process): the box opens again, holds exactly the writes before it,
// and a restore reads it.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef LUMAREX_TEST_HOOKS

SyncMediaRecord mediaRecord(const std::string& id) {
  SyncMediaRecord record;
  record.clientMediaId = id;
  record.albumId = "album-a";
  record.localPath = "/lib/" + id + ".jpg";
  record.fingerprint = id + ".jpg|10|1000";
  record.remoteUpdatedAt = SyncTime(1'700'000'000'000'000us);
  return record;
}

std::shared_ptr<BoxSyncStateStore> openStore(AppBoxOpener& opener, const fs::path& dir) {
  opener.rootAt(dir);
  return std::make_shared<BoxSyncStateStore>(runUntilComplete(opener.open("sync_state")));
}

// Writes two media records, removes a third, and asks for the crash.
void persistUntilTheCrash(const fs::path& dir, const char* crash) {
  AppInstanceLock lock;
  AppBoxOpener opener(lock);
  auto store = openStore(opener, dir);
  ManualTime time;
  SyncEngineState state;
  state.stateUserId = 4;
  state.storeRecord(mediaRecord("m-1"));
  state.storeRecord(mediaRecord("m-2"));
  SyncStatePersistence persistence(state, time);
  persistence.attach(store);
  ::setenv("LUMAREX_TEST_CRASH", crash, 1);
  runUntilComplete(persistence.persistState());
  std::exit(0);
}

TEST(SyncStateCrashDeathTest, ACrashAtABatchWriteLeavesTheWritesBeforeIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from the start: it finds the folder here.
  const char* known = std::getenv("LUMAREX_SYNC_CRASH_TEST_DIR");
  fs::path dir;
  if (known != nullptr) {
    dir = known;
  } else {
    char pattern[] = "/tmp/lumarex-sync-crash-XXXXXX";
    dir = mkdtemp(pattern);
    ::setenv("LUMAREX_SYNC_CRASH_TEST_DIR", dir.c_str(), 1);
  }
  // Write 1 puts "m:" records, 2 "albumRecords", 3 "suppressedMedia".
  EXPECT_EXIT(persistUntilTheCrash(dir, "box-write:3"), ::testing::KilledBySignal(SIGKILL), "");

  AppInstanceLock lock;
  AppBoxOpener opener(lock);
  auto store = openStore(opener, dir);
  EXPECT_TRUE(store->contains("m:m-1"));
  EXPECT_TRUE(store->contains("m:m-2"));
  EXPECT_TRUE(store->contains("albumRecords"));
  EXPECT_FALSE(store->contains("suppressedMedia")) << "the write the crash came before";
  EXPECT_FALSE(store->contains("stateUserId"));
  ManualTime time;
  SyncEngineState state;
  SyncStatePersistence persistence(state, time);
  persistence.attach(store);
  EXPECT_TRUE(persistence.restoreAtLoad());
  EXPECT_EQ(state.mediaRecords().size(), 2u);
  ::unsetenv("LUMAREX_SYNC_CRASH_TEST_DIR");
  fs::remove_all(dir);
}

#else

TEST(SyncStateCrashDeathTest, ABuildWithoutTestHooksHasNoCrashPoints) {
  GTEST_SKIP() << "crash points act only in builds with test hooks";
}

#endif

}  // namespace
}  // namespace lumarex
