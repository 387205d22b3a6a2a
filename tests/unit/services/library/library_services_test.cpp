/*
 * Checks several library services one at a time: stored scan marks, the probe for existing photo
 * folders, folder access, shared media deletion and telling storage failures from other errors.
 * The scan mark tests write through the service and look into the same box directly, or the
 * reverse, so the stored form is pinned as well as the round trip. The probe tests run on real
 * temporary folders and pass in a clock, which lets them use up the time budget without waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "repositories/existing_photo_folders.hpp"
#include "repositories/library_scan_marks.hpp"
#include "services/library/device_storage_error.hpp"
#include "services/library/folder_access.hpp"
#include "services/library/platform_error.hpp"
#include "services/library/shared_media_deletion_service.hpp"
#include "storage/box_store/box.hpp"
#include "storage/box_store/box_errors.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "unit/repositories/albums/storage_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

class LibraryScanMarksTest : public ::testing::Test {
 protected:
  void SetUp() override { opener_.rootAt(dir_.path()); }
  std::shared_ptr<Box> box() { return runUntilComplete(opener_.open(LibraryScanMarks::kBoxName)); }

  TempFolder dir_;
  // The order of these members matters: the opener is built from the lock and the marks from the
  // opener, and they are destroyed in reverse.
  AppInstanceLock lock_;
  AppBoxOpener opener_{lock_};
  LibraryScanMarks marks_{opener_};
};

TEST_F(LibraryScanMarksTest, AMarkIsStoredAsMillisecondsAndReadBack) {
  // 2024-03-01 12:00:00.123 UTC, with microseconds that are dropped.
  const localtime::Moment at(std::chrono::microseconds(1'709'294'400'123'456));
  runUntilComplete(marks_.write("map", LibraryScanMark{at}));
  EXPECT_EQ(box()->get(BoxKey(std::string("map"))), BoxValue(std::string(R"({"at":1709294400123})")));
  auto read = runUntilComplete(marks_.read("map"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->at, localtime::Moment(std::chrono::milliseconds(1'709'294'400'123)));
}

TEST_F(LibraryScanMarksTest, WhatIsNotAMarkReadsAsNone) {
  // Text that is not JSON, a mark whose time is a string, an array, and a bare number in place of
  // text all read as no mark.
  for (BoxValue stored : {BoxValue(std::string("not json")), BoxValue(std::string(R"({"at":"yesterday"})")),
                          BoxValue(std::string("[1]")), BoxValue(std::int64_t{1709294400123})}) {
    runUntilComplete(box()->put(BoxKey(std::string("occasions")), stored));
    EXPECT_FALSE(runUntilComplete(marks_.read("occasions")));
  }
  // A fractional time still counts and is cut, not rounded: 12.9 becomes 12 ms.
  runUntilComplete(box()->put(BoxKey(std::string("occasions")), BoxValue(std::string(R"({"at":12.9})"))));
  EXPECT_EQ(runUntilComplete(marks_.read("occasions"))->at, localtime::Moment(std::chrono::milliseconds(12)));
}

TEST_F(LibraryScanMarksTest, ClearAllRemovesBothKinds) {
  runUntilComplete(marks_.write("map", LibraryScanMark{}));
  runUntilComplete(marks_.write("occasions", LibraryScanMark{}));
  runUntilComplete(marks_.clearAll());
  EXPECT_EQ(box()->size(), 0u);
}

// A monotonic clock that moves on by a step each time it is read.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(std::chrono::milliseconds step) : step_(step) {}
  WallTime now() const override { return WallTime{}; }
  // The count goes up before it is used, so with a step of 1000 ms the readings are 1000, 2000,
  // 3000; with a step of 0 the clock stands still.
  MonotonicTime monotonicNow() const override { return MonotonicTime(step_ * ++reads_); }

 private:
  std::chrono::milliseconds step_;
  mutable std::atomic<int> reads_{0};
};

class ExistingPhotoFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(pictures_ / "2019/january/a.jpg");
    writeFile(pictures_ / "Screenshots/s.png");
    writeFile(pictures_ / ".cache/c.jpg");
    writeFile(pictures_ / "Lib.photoslibrary/d.jpg");
    writeFile(pictures_ / "Raw/e.nef");
    writeFile(pictures_ / "Deep/one/two/three/four.jpg");
  }
  std::optional<ExistingPhotoFolders> probe(const std::string& proposed, const Clock& clock) {
    return probePlatformExistingPhotoFolders(proposed, clock);
  }

  TempFolder pictures_;
  SystemClock clock_;
};

TEST_F(ExistingPhotoFoldersTest, CountsSiblingFoldersWithMediaTwoLevelsDeep) {
  // The 2 are 2019, through its january subfolder, and Screenshots. The hidden folder, the
  // .photoslibrary folder, the folder with only a .nef file and the one whose photo lies three
  // folders further down do not count.
  EXPECT_EQ(probe(pictures_ / "Lumarex", clock_), (ExistingPhotoFolders{pictures_.path(), 2}));
  // A photo inside the proposed folder itself turns the answer to none, though its siblings are
  // unchanged.
  writeFile(pictures_ / "Lumarex/x/y/photo.jpg");
  EXPECT_EQ(probe(pictures_ / "Lumarex", clock_), std::nullopt);
  // The root has no siblings, and a relative or blank path gives no folder to look in.
  EXPECT_EQ(probe("/", clock_), std::nullopt);
  EXPECT_EQ(probe("Lumarex", clock_), std::nullopt);
  EXPECT_EQ(probe("  ", clock_), std::nullopt);
}

TEST_F(ExistingPhotoFoldersTest, OnlyRawOrTooDeepFindsNothing) {
  TempFolder parent;
  writeFile(parent / "Raw/e.nef");
  writeFile(parent / "Deep/one/two/three/four.jpg");
  EXPECT_EQ(probe(parent / "Lumarex", clock_), std::nullopt);
}

TEST_F(ExistingPhotoFoldersTest, TheBudgetEndsTheProbe) {
  // Each reading of the clock moves it by 1 s: the budget of 3 s is spent
  // after a few entries, and what was found by then is the answer.
  SteppingClock slow(std::chrono::milliseconds(1000));
  EXPECT_EQ(probe(pictures_ / "Lumarex", slow), std::nullopt);
  // With a step of 0 no time passes, so the budget cannot run out and the full count is found.
  SteppingClock fast(std::chrono::milliseconds(0));
  EXPECT_EQ(probe(pictures_ / "Lumarex", fast), (ExistingPhotoFolders{pictures_.path(), 2}));
}

TEST_F(ExistingPhotoFoldersTest, TheAsyncProbeAnswers) {
  ManualTime time;
  auto found =
      runUntilComplete(probeExistingPhotoFolders(pictures_ / "Lumarex", std::make_shared<SystemClock>(), time));
  EXPECT_EQ(found, (ExistingPhotoFolders{pictures_.path(), 2}));
}

TEST(FolderAccessTest, DisabledItTouchesNeitherPreferencesNorTheChannel) {
  int opened = 0;
  // Each opening of the preferences is counted, so 0 at the end shows that none of the three calls
  // asked for them.
  FolderAccess access([&]() -> Task<std::shared_ptr<PreferencesStore>> {
    ++opened;
    co_return nullptr;
  });
  EXPECT_FALSE(access.enabled());
  runUntilComplete(access.remember("/home/u/Pictures"));
  runUntilComplete(access.forget("/home/u/Pictures"));
  runUntilComplete(access.restore());
  EXPECT_EQ(opened, 0);
}

TEST(SharedMediaDeletionTest, DeletesNothingHere) {
  SharedMediaDeletionService service;
  EXPECT_TRUE(service.hasFullAccess());
  EXPECT_TRUE(runUntilComplete(service.deleteWithUserConsent({"/a.jpg"})).empty());
}

TEST(DeviceStorageErrorTest, TellsStorageFailuresFromOthers) {
  auto error = [](auto e) { return std::make_exception_ptr(e); };
  EXPECT_TRUE(isDeviceStorageError(error(std::system_error(ENOSPC, std::generic_category()))));
  EXPECT_TRUE(isDeviceStorageError(error(std::system_error(EDQUOT, std::system_category()))));
  EXPECT_TRUE(isDeviceStorageError(error(fs::filesystem_error("x", std::error_code(ENOSPC, std::generic_category())))));
  EXPECT_TRUE(isDeviceStorageError(error(BoxFileError("box"))));
  // A platform error counts when its details carry the environmental flag; the next check has the
  // same code without details and does not.
  EXPECT_TRUE(isDeviceStorageError(
      error(PlatformError("io", "full", engine::Value::map({{engine::Value("environmental"), engine::Value(true)}})))));
  EXPECT_FALSE(isDeviceStorageError(error(PlatformError("io", "bad", engine::Value()))));
  EXPECT_FALSE(isDeviceStorageError(error(std::system_error(ENOENT, std::generic_category()))));
  // The words of a message do not make an error a storage failure.
  EXPECT_FALSE(isDeviceStorageError(error(std::runtime_error("no space"))));
  EXPECT_FALSE(isDeviceStorageError(nullptr));
}

}  // namespace
}  // namespace lumarex
