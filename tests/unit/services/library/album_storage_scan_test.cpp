/*
 * Runs IoAlbumStorageBackend against real files in temporary folders and checks its ways of
 * reading an album: a complete list, a stream of batches, and a scan that yields counts, dates and
 * cover candidates. Capture dates that need the image file itself come from a separate worker
 * process, and the fixture records each request to it, so a test can tell which files were sent
 * there. The tests also cover what must hold when things go wrong: missing folders, unreadable
 * names, a cancelled stream and a worker stopped at its deadline.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/local_time.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "services/library/platform_album_storage_backend.hpp"
#include "services/worker/killable_job_kinds.hpp"
#include "services/worker/killable_worker.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"
#include "unit/repositories/albums/storage_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempFolder;
using testing::writeFile;

const std::string kFixtures = LUMAREX_MEDIA_FIXTURES;

// Sorted, so that comparisons do not depend on the order in which the file system returns entries.
std::vector<std::string> idsOf(const std::vector<AlbumMediaItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id);
  std::ranges::sort(ids);
  return ids;
}

localtime::Moment localMoment(int year, int month, int day, int hour, int minute, int second) {
  return localtime::fromLocal({year, month, day, hour, minute, second, 0});
}

// Linux lists one entry per open descriptor here. The iterator's own descriptor is counted too,
// but equally in every call, so two results can be compared.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// The order of the members matters. The backend's callback uses jobs_ and realJob_, and the job is
// made from worker_; members are destroyed in reverse, so the backend goes before anything it
// calls.
class AlbumStorageScanTest : public ::testing::Test {
 protected:
  // The paths each worker job was asked for, in order.
  std::vector<std::vector<std::string>> jobs_;
  KillableWorker worker_{fs::path(LUMAREX_WORKER_PATH)};
  ImageTakenAtJob realJob_ = killableImageTakenAtJob(worker_);
  IoAlbumStorageBackend backend_{{.imageTakenAt = [this](std::vector<std::string> paths) {
    // Recorded as a copy before the paths are moved on into the real job.
    jobs_.push_back(paths);
    return realJob_(std::move(paths));
  }}};
  TempFolder album_;

  std::vector<AlbumMediaItem> list(const std::string& folder) {
    return runUntilComplete(backend_.listMediaItems("A", folder));
  }
  AlbumDirectoryStats scan(const std::string& folder) { return runUntilComplete(backend_.scanDirectory(folder)); }

  struct Streamed {
    std::vector<std::size_t> batchSizes;
    std::vector<AlbumMediaItem> items;
    std::exception_ptr error;
    bool ended = false;
  };
  // Collects a whole stream. Both the error and the done handler set ended, so the wait finishes
  // either way and the caller looks at error to tell them apart. The handlers refer to the local
  // result, which is why the function waits before returning.
  Streamed stream(const std::string& folder) {
    Streamed out;
    auto subscription = backend_.streamMediaItemBatches("A", folder)
                            .listen(
                                [&](std::vector<AlbumMediaItem> batch) {
                                  out.batchSizes.push_back(batch.size());
                                  std::ranges::move(batch, std::back_inserter(out.items));
                                },
                                [&](std::exception_ptr error) {
                                  out.error = error;
                                  out.ended = true;
                                },
                                [&] { out.ended = true; });
    EXPECT_TRUE(testing::waitFor([&] { return out.ended; }, 60s));
    return out;
  }
};

TEST_F(AlbumStorageScanTest, ListsVisibleAlbumMediaOnly) {
  writeFile(album_ / "a.jpg");
  writeFile(album_ / ".hidden.jpg");
  writeFile(album_ / "sub/b.mp4");
  writeFile(album_ / ".thumbs/c.jpg");
  writeFile(album_ / "raw.nef");
  writeFile(album_ / "notes.txt");
  writeFile(album_ / "elsewhere/d.jpg");
  // The target is a picture that is listed itself, so if links were followed the same file would
  // appear twice.
  fs::create_symlink(album_ / "a.jpg", album_ / "link.jpg");
  fs::create_directories(album_ / "linked");
  fs::create_symlink(album_ / "elsewhere", album_ / "linked/folder");
  fs::remove_all(album_ / "elsewhere");
  writeFile(album_ / "outside/e.jpg");
  fs::create_symlink(album_ / "outside", album_ / "folder-link");
  fs::rename(album_ / "outside", album_.path() + "-outside");

  const std::vector<std::string> expected{"A::a.jpg", "A::sub/b.mp4"};
  auto items = list(album_.path());
  EXPECT_EQ(idsOf(items), expected);
  auto streamed = stream(album_.path());
  EXPECT_EQ(idsOf(streamed.items), expected);
  auto a = std::ranges::find(items, "A::a.jpg", &AlbumMediaItem::id);
  ASSERT_NE(a, items.end());
  EXPECT_EQ(a->albumId, "A");
  EXPECT_EQ(a->path, album_ / "a.jpg");
  EXPECT_EQ(a->relativePath, "a.jpg");
  EXPECT_EQ(a->fileName, "a.jpg");
  EXPECT_EQ(a->type, AlbumMediaType::image);
  // The helper writes one byte when given no content, which also explains the total of 2 bytes for
  // the two files in the scan below.
  EXPECT_EQ(a->sizeBytes, 1);
  EXPECT_EQ(a->aspectRatio, AlbumStorageBackend::aspectRatioForSeed("a.jpg"));

  auto stats = scan(album_.path());
  EXPECT_EQ(stats.itemCount, 2);
  EXPECT_EQ(stats.imageCount, 1);
  EXPECT_EQ(stats.videoCount, 1);
  EXPECT_EQ(stats.storageBytes, 2);
  EXPECT_FALSE(stats.markedEmptyAlbum);
  ASSERT_TRUE(stats.coverCandidates);
  EXPECT_EQ(stats.coverCandidates->size(), 2u);
  // The renamed folder lies beside the album folder, not in it, so it is removed separately.
  fs::remove_all(album_.path() + "-outside");
}

TEST_F(AlbumStorageScanTest, NamesThatAreNotUtf8AreSkippedWithOneLinePerFolder) {
  writeFile(album_ / "good.jpg");
  // The bytes 0xff and 0xfe never occur in valid UTF-8. In the literals the dot or slash that
  // follows ends the hex escape; a hex digit there would be read as part of it.
  writeFile(album_ / "bad\xff.jpg");
  writeFile(album_ / "bad\xfe.png");
  writeFile(album_ / "folder\xff/inside.jpg");
  testing::LogCapture log;
  auto items = list(album_.path());
  EXPECT_EQ(idsOf(items), std::vector<std::string>{"A::good.jpg"});
  // Three entries of the folder have such names, two files and a subfolder, yet one line is
  // logged. The count is taken before the scan below, which reads the same folder again.
  auto lines = std::ranges::count_if(log.lines(), [](const std::string& l) { return l.find("not UTF-8") != l.npos; });
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(scan(album_.path()).itemCount, 1);
}

TEST_F(AlbumStorageScanTest, TheEmptyAlbumMarker) {
  struct Case {
    std::vector<std::string> files;
    bool marked;
  };
  // The marker counts only in the album folder itself and only when nothing visible lies beside
  // it: a text file is enough to cancel it, another hidden file is not.
  const std::vector<Case> cases{
      {{".nomedia"}, true},      {{".nomedia", "notes.txt"}, false}, {{".nomedia", ".hidden"}, true},
      {{"sub/.nomedia"}, false}, {{".nomedia", "a.jpg"}, false},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    for (const auto& f : c.files) writeFile(folder / f, "");
    auto stats = scan(folder.path());
    EXPECT_EQ(stats.markedEmptyAlbum, c.marked) << c.files.back();
    if (c.marked) EXPECT_EQ(stats.itemCount, 0);
  }
}

TEST_F(AlbumStorageScanTest, StreamsTheFirstBatchAtFortyThenSixtyFour) {
  struct Case {
    int files;
    std::vector<std::size_t> batches;
  };
  // The 150 files split into 40, 64 and the remaining 46. Exactly 40 files give one batch and no
  // empty one after it, and 41 show that a remainder of one is still delivered.
  for (const auto& c : std::vector<Case>{{100, {40, 60}}, {40, {40}}, {41, {40, 1}}, {150, {40, 64, 46}}}) {
    TempFolder folder;
    // Dated names keep the worker out of this case.
    for (int i = 0; i < c.files; ++i) writeFile(folder / ("IMG_20230105_" + std::to_string(100000 + i) + ".jpg"));
    auto streamed = stream(folder.path());
    EXPECT_EQ(streamed.batchSizes, c.batches) << c.files;
    EXPECT_FALSE(streamed.error);
  }
}

TEST_F(AlbumStorageScanTest, AnAbsentFolderIsEmpty) {
  const std::string missing = album_ / "missing";
  EXPECT_TRUE(list(missing).empty());
  // A missing folder ends the stream normally, without a batch and without an error.
  auto streamed = stream(missing);
  EXPECT_TRUE(streamed.batchSizes.empty());
  EXPECT_FALSE(streamed.error);
  auto stats = scan(missing);
  EXPECT_EQ(stats.itemCount, 0);
  // The optional fields stay unset instead of holding an empty list or path.
  EXPECT_FALSE(stats.coverCandidates.has_value());
  EXPECT_FALSE(stats.previewPath.has_value());
}

TEST_F(AlbumStorageScanTest, CancellingAStreamClosesItsListing) {
  for (int i = 0; i < 300; ++i)
    writeFile(album_ / ("d" + std::to_string(i % 7) + "/IMG_20230105_10" + std::to_string(1000 + i) + ".jpg"));
  // The loop's and the lanes' own descriptors come with their first use.
  stream(album_ / "missing");
  list(album_ / "d0");
  // Taken after the two warm-up calls, so that descriptors opened once and kept do not look like a
  // leak.
  const auto before = openDescriptors();
  std::size_t batches = 0;
  bool ended = false;
  auto subscription = backend_.streamMediaItemBatches("A", album_.path())
                          .listen([&](std::vector<AlbumMediaItem>) { ++batches; },
                                  [&](std::exception_ptr) { ended = true; }, [&] { ended = true; });
  ASSERT_TRUE(testing::waitFor([&] { return batches >= 1; }));
  // Cancelled after the first batch, while most files are still to come. The descriptors are then
  // polled rather than checked once, as the listing may need a moment to close.
  subscription.cancel();
  EXPECT_TRUE(testing::waitFor([&] { return openDescriptors() <= before; }));
  // Cancelling calls neither the done nor the error handler.
  EXPECT_FALSE(ended);
  // Run to the end, 300 files would give six batches: 40, four times 64, and 4. Fewer than five
  // shows that the listing stopped early.
  EXPECT_LT(batches, 5u);
}

TEST_F(AlbumStorageScanTest, AFolderOlderThanItsFilesIsNotNewerThanThem) {
  writeFile(album_ / "a.jpg");
  writeFile(album_ / "b.mp4");
  testing::setModifiedAt(album_ / "a.jpg", 1'600'000'000);
  testing::setModifiedAt(album_ / "b.mp4", 1'600'000'100);
  // Set after the files are written, because creating a file changes the folder's own modification
  // time. Changing a file's time later leaves the folder's alone.
  testing::setModifiedAt(album_.path(), 1'700'000'000);
  auto stats = scan(album_.path());
  EXPECT_EQ(stats.updatedAt, localtime::Moment(std::chrono::seconds(1'700'000'000)));
  testing::setModifiedAt(album_ / "b.mp4", 1'800'000'000);
  // The result is the latest time among the folder and its files: first the folder's
  // 1'700'000'000, now that of b.mp4.
  EXPECT_EQ(scan(album_.path()).updatedAt, localtime::Moment(std::chrono::seconds(1'800'000'000)));
}

TEST_F(AlbumStorageScanTest, ThePreviewIsTheNewestByNameDateThenModification) {
  writeFile(album_ / "IMG_20200101_120000.jpg");
  writeFile(album_ / "IMG_20210101_120000.jpg");
  writeFile(album_ / "undated.jpg");
  // Later than both dates in the names, so the undated file would win if modification times were
  // weighed equally with name dates.
  testing::setModifiedAt(album_ / "undated.jpg", 1'900'000'000);
  auto stats = scan(album_.path());
  EXPECT_EQ(stats.previewPath, album_ / "IMG_20210101_120000.jpg");
  // The two files with a date in their name are settled by the scan; the undated one still needs
  // its content read.
  auto settled = std::ranges::count_if(*stats.coverCandidates, &AlbumCoverCandidate::takenAtSettled);
  EXPECT_EQ(settled, 2);
}

TEST_F(AlbumStorageScanTest, FileNameDatesGoBeforeTheWorkerAndExifDatesComeFromIt) {
  fs::copy_file(kFixtures + "/dated_II.jpg", album_ / "holiday.jpg");
  fs::copy_file(kFixtures + "/no_app1.jpg", album_ / "IMG_20230105_101500.jpg");
  fs::copy_file(kFixtures + "/zero_original.jpg", album_ / "zero.jpg");
  auto items = list(album_.path());
  ASSERT_EQ(items.size(), 3u);
  for (const auto& item : items) {
    if (item.fileName == "zero.jpg") {
      EXPECT_EQ(item.takenAt, localMoment(2022, 6, 7, 8, 9, 10));
    } else {
      EXPECT_EQ(item.takenAt, localMoment(2023, 1, 5, 10, 15, 0)) << item.fileName;
    }
  }
  // One request covers both files without a date in their name, and the dated name is not among
  // them. This is checked before the scan and the date reading below, which may add requests. The
  // order within the request is not fixed, hence the sort.
  ASSERT_EQ(jobs_.size(), 1u);
  auto asked = jobs_[0];
  std::ranges::sort(asked);
  EXPECT_EQ(asked, (std::vector<std::string>{album_ / "holiday.jpg", album_ / "zero.jpg"}));

  // The scan result is a temporary that lives until the end of the whole statement, and the
  // reading completes within it, so the candidates stay valid.
  auto dates = runUntilComplete(backend_.readCaptureDates(*scan(album_.path()).coverCandidates));
  ASSERT_TRUE(dates);
  EXPECT_EQ(dates->at(album_ / "holiday.jpg"), localMoment(2023, 1, 5, 10, 15, 0));
}

TEST_F(AlbumStorageScanTest, VideosTakeTheirContainerTime) {
  fs::copy_file(kFixtures + "/recorded.mov", album_ / "clip.mov");
  // The same bytes under another extension: the .mov gets its recording time and the .mkv none, so
  // the extension decides whether the container is read.
  fs::copy_file(kFixtures + "/recorded.mov", album_ / "clip.mkv");
  auto items = list(album_.path());
  ASSERT_EQ(items.size(), 2u);
  for (const auto& item : items) {
    if (item.fileName == "clip.mov") EXPECT_EQ(item.takenAt, localMoment(2021, 7, 4, 18, 30, 5));
    if (item.fileName == "clip.mkv") EXPECT_FALSE(item.takenAt);
  }
  // Video times are found without asking the image worker.
  EXPECT_TRUE(jobs_.empty());
}

TEST_F(AlbumStorageScanTest, AWorkerKilledAtItsDeadlineKeepsNameDatesAndEveryOtherField) {
  // Replaces the image job with one that sleeps for 60 seconds under a deadline of 200 ms, so the
  // request always runs out of time.
  IoAlbumStorageBackend slow{{.imageTakenAt = [this](std::vector<std::string>) {
    return worker_.run(std::string(killable_jobs::testSleep), {{"value", nlohmann::json::array()}, {"sleepMs", 60000}},
                       200ms);
  }}};
  fs::copy_file(kFixtures + "/dated_II.jpg", album_ / "holiday.jpg");
  fs::copy_file(kFixtures + "/dated_II.jpg", album_ / "IMG_20200304_050607.jpg");
  testing::setModifiedAt(album_ / "holiday.jpg", 1'600'000'000);
  auto items = runUntilComplete(slow.listMediaItems("A", album_.path()));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].fileName, "IMG_20200304_050607.jpg");
  // The copied picture carries a 2023 date, as the earlier test shows, but the date in the name is
  // used and needs no worker.
  EXPECT_EQ(items[0].takenAt, localMoment(2020, 3, 4, 5, 6, 7));
  EXPECT_EQ(items[1].fileName, "holiday.jpg");
  // Only the capture date is lost. The checks that follow make sure that the item is still listed
  // with its id, size, modification time and aspect ratio.
  EXPECT_FALSE(items[1].takenAt);
  EXPECT_EQ(items[1].id, "A::holiday.jpg");
  EXPECT_EQ(items[1].sizeBytes, static_cast<std::int64_t>(fs::file_size(album_ / "holiday.jpg")));
  EXPECT_EQ(items[1].modifiedAt, localtime::Moment(std::chrono::seconds(1'600'000'000)));
  EXPECT_EQ(items[1].aspectRatio, AlbumStorageBackend::aspectRatioForSeed("holiday.jpg"));

  auto candidates = *runUntilComplete(slow.scanDirectory(album_.path())).coverCandidates;
  // A failed reading gives no value at all, which a caller can tell apart from a map that holds no
  // dates.
  EXPECT_FALSE(runUntilComplete(slow.readCaptureDates(candidates)).has_value());
}

}  // namespace
}  // namespace lumarex
