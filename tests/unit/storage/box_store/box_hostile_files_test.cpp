// Box files that are not what the store made: links, pipes, folders, huge or
// damaged files. Whatever is found, the open ends in bounded time and memory,
// touches no file outside the box's folder, and either fails with a typed
// error or repairs the box keeping what it cut.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "core/files.hpp"
#include "storage/box_store/box_codec.hpp"
#include "storage/box_store/box_errors.hpp"
#include "storage/box_store/box_file.hpp"
#include "storage/box_store/box_store.hpp"
#include "support/file_mode.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Gives the bytes of a single frame. A healthy box file is such frames end to end, so the tests
// build files by plain concatenation.
std::string frameOf(const std::string& key, const BoxValue& value) {
  std::string out;
  boxcodec::appendFrame(out, key, value);
  return out;
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Every entry below a folder, links included, with what it holds or points at.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Keyed by path relative to the folder, so two snapshots compare equal only when names, contents
  // and link targets all agree.
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const auto name = entry.path().lexically_relative(dir).string();
    // Tested before is_regular_file, which follows links: a link to a file would otherwise be
    // recorded as that file's contents.
    if (entry.is_symlink()) {
      out[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      out[name] = files::readAll(entry.path());
    } else {
      out[name] = "other";
    }
  }
  return out;
}

std::size_t peakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // VmHWM is the peak resident size of the process in kilobytes. stoul skips the blanks after
    // the colon and stops at the unit. Without such a line the result is 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
  }
  return 0;
}

std::vector<fs::path> damagedCopies(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Matches on the start of the name only, because what follows the infix differs from copy to
    // copy.
    if (entry.path().filename().string().rfind(std::string("albums.box") + BoxStore::kDamagedInfix, 0) == 0)
      out.push_back(entry.path());
  }
  return out;
}

// Runs the blocking open on a thread of its own, so that a hang shows as a
// failed wait instead of a stuck test run.
struct Attempt {
  // Guards all the fields below; `done` is set last, under the same lock as the results.
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::optional<LoadedBox> loaded;
  std::exception_ptr error;
};

std::shared_ptr<Attempt> startOpen(const fs::path& dir) {
  auto attempt = std::make_shared<Attempt>();
  // The lambda copies the pointer and the path. The thread is detached and may outlive the caller
  // after a timeout, so it must not refer to the caller's stack.
  std::thread([attempt, dir] {
    // The open works on locals and takes the mutex only to publish. If it held the mutex while
    // loading, a waiter whose time ran out could not get the lock back and would hang too.
    std::optional<LoadedBox> loaded;
    std::exception_ptr error;
    try {
      loaded = loadBox(dir, "albums");
    } catch (...) {
      // An exception leaving a thread function ends the whole process, so it is carried over to
      // the waiting test instead.
      error = std::current_exception();
    }
    std::lock_guard lock(attempt->mutex);
    attempt->loaded = std::move(loaded);
    attempt->error = error;
    attempt->done = true;
    attempt->changed.notify_all();
  }).detach();
  return attempt;
}

class BoxHostileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/lumarex-hostile-boxes-XXXXXX";
    root_ = mkdtemp(pattern);
    dir_ = root_ / "support";
    outside_ = root_ / "outside";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Gives each case an empty box folder and a single known file outside it. SetUp only works out
  // the paths; nothing exists there until this runs.
  void freshFolders() {
    fs::remove_all(dir_);
    fs::remove_all(outside_);
    files::ensurePrivateDirectory(dir_);
    fs::create_directories(outside_);
    writeFile(outside_ / "precious.txt", "the user's own words, not a box\n");
  }

  fs::path root_;
  fs::path dir_;
  fs::path outside_;
};

TEST_F(BoxHostileFilesTest, EachOpenEndsTypedOrRepairedAndTouchesNothingOutside) {
  const std::string f1 = frameOf("one", BoxValue("first"));
  const std::string f2 = frameOf("two", BoxValue(2));
  const std::string f3 = frameOf("three", BoxValue(BoxTextList{{"third"}}));
  const std::string f4 = frameOf("four", BoxValue(4.5));
  const std::string f5 = frameOf("five", BoxValue(true));
  std::string flipped = f1 + f2 + f3 + f4 + f5;
  // Offset 9 of the third frame lies in its key, past the four length bytes. The length still
  // fits, so it is the checksum that gives the damage away.
  flipped[f1.size() + f2.size() + 9] ^= 0x10;
  // The explicit length 4 keeps the NUL bytes. They read as a frame length of zero, so the cut
  // falls at offset 0 and the whole file is the damaged tail.
  const std::string garbage = std::string("\0\0\0\0", 4) + "garbage after zeros \xFF\xFE";

  enum class Outcome { refused, opened, repaired };
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& outside)> make;
    Outcome outcome;
    // For an open that succeeds, the number of entries left; `keptTail` is the exact content
    // expected in the damaged copy.
    std::size_t entries = 0;
    std::string keptTail;
  };
  const std::vector<Case> cases = {
      {"a pipe", [](auto& dir, auto&) { ASSERT_EQ(::mkfifo((dir / "albums.box").c_str(), 0600), 0); },
       Outcome::refused},
      {"a folder", [](auto& dir, auto&) { fs::create_directory(dir / "albums.box"); }, Outcome::refused},
      {"a link to a file elsewhere",
       [](auto& dir, auto& outside) { fs::create_symlink(outside / "precious.txt", dir / "albums.box"); },
       Outcome::refused},
      {"a dangling link",
       [](auto& dir, auto& outside) { fs::create_symlink(outside / "missing.box", dir / "albums.box"); },
       Outcome::refused},
      {"a lock file linking elsewhere",
       [&](auto& dir, auto& outside) {
         // The data file itself is good here, so the refusal can only come from the lock file.
         writeFile(dir / "albums.box", f1);
         fs::create_symlink(outside / "precious.txt", dir / "albums.lock");
       },
       Outcome::refused},
      {"only a compaction file, linking elsewhere",
       [](auto& dir, auto& outside) { fs::create_symlink(outside / "precious.txt", dir / "albums.compact"); },
       Outcome::refused},
      {"larger than a box may hold",
       [](auto& dir, auto&) {
         // resize_file needs an existing file, so an empty one is made first.
         writeFile(dir / "albums.box", "");
         fs::resize_file(dir / "albums.box", BoxStore::kMaxFileBytes + 1);  // sparse: no disk used
       },
       Outcome::refused},
      {"empty", [](auto& dir, auto&) { writeFile(dir / "albums.box", ""); }, Outcome::opened, 0},
      {"zeros then garbage", [&](auto& dir, auto&) { writeFile(dir / "albums.box", garbage); }, Outcome::repaired, 0,
       garbage},
      {"a byte flipped mid-file", [&](auto& dir, auto&) { writeFile(dir / "albums.box", flipped); }, Outcome::repaired,
       2, flipped.substr(f1.size() + f2.size())},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolders();
    c.make(dir_, outside_);
    // Taken after the case is set up and before the open, so any difference is the open's doing.
    const auto outsideBefore = snapshot(outside_);
    const auto peakBefore = peakResidentKilobytes();
    testing::LogCapture log;

    auto attempt = startOpen(dir_);
    // The wait gives the mutex up while it sleeps and holds it again on return, so the results
    // below are read under the lock.
    std::unique_lock lock(attempt->mutex);
    if (!attempt->changed.wait_for(lock, std::chrono::seconds(30), [&] { return attempt->done; })) {
      ADD_FAILURE() << "the open did not end";
      continue;
    }
    // The kernel counts resident pages per thread in batches, so the peak it
    // reports can read a few pages lower later on: growth below zero is none.
    const auto peakAfter = peakResidentKilobytes();
    // The limit is 64 MiB, in kilobytes. The condition matters because the subtraction is unsigned
    // and would wrap to a huge number.
    EXPECT_LT(peakAfter > peakBefore ? peakAfter - peakBefore : 0, 64u * 1024u) << "memory";
    EXPECT_EQ(snapshot(outside_), outsideBefore);

    if (c.outcome == Outcome::refused) {
      EXPECT_FALSE(attempt->loaded.has_value());
      try {
        std::rethrow_exception(attempt->error);
      } catch (const BoxFileError& e) {
        EXPECT_NE(std::string(e.what()).find("box \"albums\""), std::string::npos) << e.what();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not a typed refusal: " << e.what();
      }
      // A refusal sets nothing aside: copies belong to repairs alone.
      EXPECT_TRUE(damagedCopies(dir_).empty());
      continue;
    }
    if (attempt->error) {
      try {
        std::rethrow_exception(attempt->error);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "failed: " << e.what();
      }
      continue;
    }
    ASSERT_TRUE(attempt->loaded.has_value());
    // For the flipped byte this is 2, although frames four and five are intact: reading stops at
    // the first bad frame.
    EXPECT_EQ(attempt->loaded->index.size(), c.entries);
    const auto copies = damagedCopies(dir_);
    if (c.outcome == Outcome::opened) {
      EXPECT_FALSE(attempt->loaded->repairedAt.has_value());
      EXPECT_TRUE(copies.empty());
      continue;
    }
    // A repair cuts the file at the first bad frame, so its size now is the offset that
    // `repairedAt` must name.
    const auto cutAt = fs::file_size(dir_ / "albums.box");
    EXPECT_EQ(attempt->loaded->repairedAt, cutAt);
    ASSERT_EQ(copies.size(), 1u);
    // The copy starts at the bad frame and runs to the old end, so the good frames behind it are
    // kept as well.
    EXPECT_EQ(files::readAll(copies.front()), c.keptTail);
    EXPECT_EQ(testing::fileMode(copies.front()), 0600u);
    EXPECT_TRUE(log.contains("kept in " + copies.front().string()));
  }
}

// Two repairs, even within one second, keep a copy each.
TEST_F(BoxHostileFilesTest, RepairsNeverOverwriteAnEarlierCopy) {
  freshFolders();
  const std::string good = frameOf("one", BoxValue(1));
  for (const std::string tail : {"first damage", "second damage"}) {
    // Each tail's first four letters read as a length far past the end of the file, so the cut
    // comes right after the good frame.
    writeFile(dir_ / "albums.box", good + tail);
    loadBox(dir_, "albums");
  }
  std::vector<std::string> kept;
  for (const auto& copy : damagedCopies(dir_)) kept.push_back(files::readAll(copy));
  // Directory order is unspecified, so the contents are sorted before they are compared.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first damage", "second damage"}));
}

// A link put where the compaction file goes is removed, never written through.
TEST_F(BoxHostileFilesTest, ACompactionNeverWritesThroughALink) {
  freshFolders();
  BoxStore store(dir_);
  auto box = runUntilComplete(store.open("albums"));
  runUntilComplete(box->put(std::string("kept"), BoxValue("yes")));
  // Placed after the open, which would itself clear away a stray compaction file.
  fs::create_symlink(outside_ / "precious.txt", dir_ / "albums.compact");
  const auto outsideBefore = snapshot(outside_);
  // The first "churn" put replaces nothing and each later one supersedes a frame, so the 62nd
  // brings the count to 61, just over the threshold.
  for (int i = 0; box->supersededCount() <= 60; ++i) runUntilComplete(box->put(std::string("churn"), BoxValue(i)));
  runUntilComplete(box->whenIdle());
  EXPECT_EQ(box->supersededCount(), 0u);
  EXPECT_EQ(snapshot(outside_), outsideBefore);
  // symlink_status does not follow links, so a link moved into the data file's place would be
  // caught here.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "albums.box")));
  EXPECT_EQ(box->get(std::string("kept")), BoxValue("yes"));
}

}  // namespace
}  // namespace lumarex
