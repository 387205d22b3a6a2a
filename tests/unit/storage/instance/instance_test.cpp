/*
 * Tests the lock that lets one process own the data folder, and what its outcome means for opening
 * boxes. Real contention comes from a helper program that takes the lock in the same folder,
 * prints what it got and waits for its stdin to close. Lock errors that are hard to provoke come
 * from a replacement lock function, which is global to the process and is cleared after each test.
 * The remaining tests look at how AppBoxOpener treats repeated opens, both good and failed.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/async.hpp"
#include "storage/box_store/box_codec.hpp"
#include "storage/box_store/file_lock.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "support/file_mode.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// The helper process: reports on its first two lines, holds the lock until
// its stdin is closed.
class ChildProcess {
 public:
  explicit ChildProcess(const fs::path& dir) {
    // The helper is looked up beside the running test binary, so the working directory does not
    // matter.
    const auto helper = fs::read_symlink("/proc/self/exe").parent_path() / "instance_lock_child";
    std::string program = helper.string();
    std::string folder = dir.string();
    char* argv[] = {program.data(), folder.data(), nullptr};
    GError* error = nullptr;
    int in = -1, out = -1;
    // Without the do-not-reap flag GLib would not leave the child for waitpid in finish(). If the
    // spawn fails, in_ and out_ keep their initial values and line() returns an empty string.
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, &in, &out,
                                  nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    in_ = in;
    out_ = fdopen(out, "r");
  }
  ~ChildProcess() { finish(); }

  // Blocks until the child has written. The helper flushes once, after both of its lines, so when
  // the first line arrives it has already tried the lock and the box. An empty string means end of
  // output or no child.
  std::string line() {
    char buffer[512];
    if (!out_ || !std::fgets(buffer, sizeof buffer, out_)) return "";
    std::string s(buffer);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Closing stdin is what makes the child leave its read loop, so it has to come before waitpid,
  // or both processes would wait for each other. The fields are reset, which makes a second call,
  // such as the one from the destructor, do nothing.
  void finish() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    if (out_) std::fclose(out_);
    out_ = nullptr;
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      g_spawn_close_pid(pid_);
    }
    pid_ = 0;
  }

 private:
  GPid pid_ = 0;
  int in_ = -1;
  FILE* out_ = nullptr;
};

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-instance-XXXXXX";
    root_ = mkdtemp(pattern);
    // Not created here, so the first test can check the mode of the folder that acquire() makes.
    dir_ = root_ / "data" / "app.lumarex.linux";
  }
  void TearDown() override {
    setFileLockForTesting(nullptr);
    fs::remove_all(root_);
  }
  fs::path root_;
  fs::path dir_;
};

TEST_F(InstanceTest, TheSecondProcessIsRefusedAndOpensNoBox) {
  AppInstanceLock lock;
  ASSERT_TRUE(runUntilComplete(lock.acquire(dir_)));
  EXPECT_TRUE(lock.acquired());
  EXPECT_EQ(testing::fileMode(dir_), 0700u);
  EXPECT_EQ(testing::fileMode(dir_ / "instance.lock"), 0600u);
  EXPECT_TRUE(runUntilComplete(lock.tryLock(dir_)));  // already held here

  ChildProcess child(dir_);
  EXPECT_EQ(child.line(), "refused");
  EXPECT_EQ(child.line(), "albums: Lumarex is already running; this process may not open \"albums\".");
  child.finish();
  // The refusal comes before the box is touched: neither its data file nor its lock file has
  // appeared.
  EXPECT_FALSE(fs::exists(dir_ / "albums.box"));
  EXPECT_FALSE(fs::exists(dir_ / "albums.lock"));
}

TEST_F(InstanceTest, TheLockIsHeldUntilTheOwnerEnds) {
  ChildProcess child(dir_);
  // Reading this line first makes sure the child holds the lock before this process tries for it.
  ASSERT_EQ(child.line(), "held");
  EXPECT_EQ(child.line(), "albums: opened");

  AppInstanceLock second;
  EXPECT_FALSE(runUntilComplete(second.acquire(dir_)));
  EXPECT_TRUE(second.refused());
  AppBoxOpener opener(second);
  opener.rootAt(dir_);
  try {
    runUntilComplete(opener.open("albums"));
    ADD_FAILURE() << "opened";
  } catch (const InstanceStateError& e) {
    EXPECT_STREQ(e.what(), "Lumarex is already running; this process may not open \"albums\".");
  }

  // Returns after the child has exited, so its lock is gone by the time the third attempt is made.
  child.finish();
  AppInstanceLock third;
  EXPECT_TRUE(runUntilComplete(third.acquire(dir_)));
}

int noLockSupport(int) {
  return ENOLCK;
}
int heldElsewhere(int) {
  return EWOULDBLOCK;
}

// Only "would block" means another process owns the library; a lock file that
// cannot be made or locked lets the process run as the owner, with one line.
TEST_F(InstanceTest, LockErrorsOtherThanHeldFailOpen) {
  {
    setFileLockForTesting(noLockSupport);
    testing::LogCapture log;
    AppInstanceLock lock;
    EXPECT_TRUE(runUntilComplete(lock.acquire(dir_)));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("Instance lock not taken"));
  }
  {
    setFileLockForTesting(heldElsewhere);
    AppInstanceLock lock;
    EXPECT_FALSE(runUntilComplete(lock.acquire(dir_)));
    // The two blocks that follow need the real lock function, since their errors come from the
    // file system.
    setFileLockForTesting(nullptr);
  }
  {
    // The folder cannot be made: a file is in the way.
    std::ofstream(root_ / "blocker") << "x";
    testing::LogCapture log;
    AppInstanceLock lock;
    EXPECT_TRUE(runUntilComplete(lock.acquire(root_ / "blocker" / "app")));
    EXPECT_EQ(log.lines().size(), 1u);
  }
  {
    // The lock file cannot be opened.
    fs::create_directories(root_ / "other" / "instance.lock");
    testing::LogCapture log;
    AppInstanceLock lock;
    EXPECT_TRUE(runUntilComplete(lock.acquire(root_ / "other")));
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

// Here the replacement function acts on the lock of a single box; no instance lock takes part.
TEST_F(InstanceTest, BoxesOpenWithoutLockSupportButNotWhenHeld) {
  setFileLockForTesting(noLockSupport);
  BoxStore store(dir_);
  testing::LogCapture log;
  EXPECT_NO_THROW(runUntilComplete(store.open("albums")));
  EXPECT_TRUE(log.contains("Cannot lock box \"albums\", opening it unlocked"));
  setFileLockForTesting(heldElsewhere);
  EXPECT_THROW(runUntilComplete(store.open("tags")), BoxLockedError);
}

// A lock that was never tried is neither acquired nor refused, and the opener turns callers away
// only after a refusal. The second open gives back the same box object.
TEST_F(InstanceTest, OpeningBeforeAnyLockAttemptIsAllowed) {
  AppInstanceLock lock;
  AppBoxOpener opener(lock);
  opener.rootAt(dir_);
  auto box = runUntilComplete(opener.open("albums"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(runUntilComplete(opener.open("albums")), box);
}

TEST_F(InstanceTest, ABoxThatFailedToOpenFailsAgainWithoutTouchingTheDisk) {
  // A frame with a good checksum and an undefined value kind.
  std::string frame = std::string("\x00\x00\x00\x00\x01\x01k\x0E", 8);
  // The length counts the whole frame, itself and the 4-byte checksum included: 8 + 4 = 12. It
  // must be set before the checksum is computed, because the checksum covers it; the checksum is
  // then added low byte first.
  frame[0] = static_cast<char>(frame.size() + 4);
  const auto crc = boxcodec::crc32(frame);
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  fs::create_directories(dir_);
  std::ofstream(dir_ / "media_hashes.box", std::ios::binary) << frame;

  AppInstanceLock lock;
  AppBoxOpener opener(lock);
  opener.rootAt(dir_);
  // Holds the address of the caught error for comparison and is never dereferenced, as the object
  // may be gone once its handler ends.
  const void* first = nullptr;
  try {
    runUntilComplete(opener.open("media_hashes"));
  } catch (const BoxFormatError& e) {
    first = &e;
  }
  ASSERT_NE(first, nullptr);

  // With the damaged file gone, a second try at the disk would no longer meet the bad frame, and
  // could create the folder again.
  fs::remove_all(dir_);
  try {
    runUntilComplete(opener.open("media_hashes"));
    ADD_FAILURE() << "opened";
  } catch (const BoxFormatError& e) {
    EXPECT_EQ(&e, first);  // the same error object
  }
  EXPECT_FALSE(fs::exists(dir_));
  // Other boxes are not affected.
  EXPECT_NO_THROW(runUntilComplete(opener.open("albums")));
}

}  // namespace
}  // namespace lumarex
