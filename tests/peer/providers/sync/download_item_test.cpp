/*
 * Runs single downloads against the test service and checks what each one leaves behind: the file
 * in the album, the record, the run's failure count and row-fault flag, and the staging folder. A
 * test puts a row on the service with remoteRow, then download fetches its link and hands both to
 * the item code, returning whether it succeeded. Failures come from corrupted blobs, faults
 * injected into blob requests, and full disks. The full-disk case takes two tests: one starts the
 * other in a child process and tells it through an environment variable which folder is to be
 * full.
 */
#include "providers/sync/download_item.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "models/sync/sync_tuning.hpp"
#include "peer/providers/sync/download_fixture.hpp"
#include "providers/sync/library_changes.hpp"
#include "service/fault_table.hpp"
#include "services/api/api_exception.hpp"
#include "services/sync/sync_download_links.hpp"
#include "services/sync/sync_repository.hpp"
#include "unit/repositories/albums/child_test_run.hpp"

namespace lumarex::testing {
namespace {

class DownloadItemTest : public DownloadTest {
 protected:
  // A row another client added to the album, with these bytes.
  SyncMediaManifestItem remoteRow(const std::string& id, const std::string& name, const std::string& bytes) {
    test_service::SyncMediaRow row;
    row.clientMediaId = id;
    row.clientAlbumId = album.id;
    row.originalFilename = name;
    row.mimeType = "image/jpeg";
    const auto stored = test_service::addMediaAsAnotherClient(service(), accountId(), row, bytes);
    SyncMediaManifestItem item = DownloadTest::row(name, bytes, id);
    // The fixture builds the item on its own, so the checksum is replaced by the one the service
    // stored; otherwise the two could disagree about the same bytes.
    item.checksumSha256 = stored.checksumSha256;
    return item;
  }
  bool download(const SyncMediaManifestItem& item) {
    const SyncDownloadLinks links = drive(syncRepository->fetchDownloadLinks({item.clientMediaId}, *auth->token()));
    EXPECT_TRUE(links.targets.contains(item.clientMediaId));
    // The identity is read through a callback, at the time it is asked for, so a session that
    // changes during the download is seen. With no user signed in, the account id is empty rather
    // than stale.
    const RunContext context(generation, life.token(), [this] {
      return SyncSessionIdentity{auth->token(), auth->user() ? std::optional(auth->user()->id) : std::nullopt};
    });
    return drive(items->downloadManifestItem(context, item, links.targets.at(item.clientMediaId), changes, tuning));
  }
  // Nothing is left in the private folder downloads are written to.
  void expectNoStagingFile() {
    const fs::path cache = library->home + "/cache";
    // The directory iterator throws on a folder that does not exist, and a cache that was never
    // created holds no leftovers. Empty folders may remain; only regular files fail the check.
    if (!fs::exists(cache)) return;
    for (const auto& entry : fs::recursive_directory_iterator(cache))
      EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }

  LibraryChanges changes;
  SyncTuning tuning;
};

TEST_F(DownloadItemTest, ARowIsDownloadedPlacedAndRecorded) {
  const SyncMediaManifestItem item = remoteRow("m1", "IMG_1.jpg", std::string(70'000, 'x'));
  ASSERT_TRUE(download(item));
  EXPECT_EQ(read(inAlbum("IMG_1.jpg")), std::string(70'000, 'x'));
  const SyncMediaRecord* record = state.record("m1");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->localPath, inAlbum("IMG_1.jpg"));
  EXPECT_EQ(record->albumId, album.id);
  EXPECT_EQ(record->origin, SyncMediaOrigin::remote);
  EXPECT_EQ(record->checksumSha256, item.checksumSha256);
  EXPECT_EQ(record->remoteUpdatedAt, item.updatedAt);
  // Computed afresh from the file in the album, so the record has to describe the placed copy and
  // not the staging file.
  EXPECT_EQ(record->fingerprint, drive(fingerprintForPath(files, state.albumsById, inAlbum("IMG_1.jpg"), album.id)));
  EXPECT_TRUE(changes.albumIds().contains(album.id));
  expectNoStagingFile();
}

TEST_F(DownloadItemTest, BytesThatFailTheirChecksumArePlacedNowhereAndCountAsARowFault) {
  const SyncMediaManifestItem item = remoteRow("m1", "IMG_1.jpg", "some bytes of a photo");
  // Damages only the stored bytes. The item keeps the checksum of the intact ones, so the mismatch
  // shows up after a transfer that otherwise succeeds.
  ASSERT_TRUE(test_service::corruptBlob(service(), accountId(), "m1", 3));
  EXPECT_FALSE(download(item));
  EXPECT_TRUE(state.lastDownloadFailureWasRowFault);
  EXPECT_EQ(state.itemFailuresInRun, 1);
  EXPECT_EQ(state.record("m1"), nullptr);
  EXPECT_TRUE(namesIn(*album.directoryPath).empty());
  expectNoStagingFile();
}

TEST_F(DownloadItemTest, OnlyChecksumMismatchesAndStorageRefusalsAreFaultsOfTheRow) {
  using Json = nlohmann::ordered_json;
  struct Case {
    const char* what;
    std::exception_ptr error;
    bool rowFault;
  };
  // What counts is where a status comes from and its type. A storageStatus of 404 in the details
  // blames the row, while 404 as the service's own status does not. The text "499" would lie among
  // the 4xx codes if it were converted, so expecting false shows that only numbers are read.
  const Case cases[] = {
      {"checksum", std::make_exception_ptr(ApiException("x", std::nullopt, {}, Json{{"code", "checksum_mismatch"}})),
       true},
      {"storage 404", std::make_exception_ptr(ApiException("x", std::nullopt, {}, Json{{"storageStatus", 404}})), true},
      {"storage 400", std::make_exception_ptr(ApiException("x", std::nullopt, {}, Json{{"storageStatus", 400}})), true},
      {"storage 500", std::make_exception_ptr(ApiException("x", std::nullopt, {}, Json{{"storageStatus", 500}})),
       false},
      {"storage 499 as text",
       std::make_exception_ptr(ApiException("x", std::nullopt, {}, Json{{"storageStatus", "499"}})), false},
      {"service 404", std::make_exception_ptr(ApiException("x", 404)), false},
      {"timed out", std::make_exception_ptr(ApiException(ApiException::kTimedOut)), false},
      {"other", std::make_exception_ptr(std::runtime_error("disk full")), false},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadItem::isRowFault(c.error), c.rowFault) << c.what;
}

// Failures on the way down: what the row-fault flag says, and that nothing
// is left in the album or the staging folder.
TEST_F(DownloadItemTest, AFailedTransferPlacesNothingAndLeavesNoStagingFile) {
  using test_service::FaultKind;
  using test_service::InjectedFault;
  struct Case {
    const char* what;
    InjectedFault fault;
    bool rowFault;
  };
  // Both byte faults strike after 1000 of the 200'000 bytes, so the transfer has begun and there
  // is a partial file to clean up.
  InjectedFault cut = InjectedFault::of(FaultKind::truncateBody, "GET", "/blob/*");
  cut.afterBytes = 1000;
  InjectedFault stall = InjectedFault::of(FaultKind::parkAfterBytes, "GET", "/blob/*");
  stall.afterBytes = 1000;
  const Case cases[] = {
      {"the storage answers 404", InjectedFault::failWith("GET", "/blob/*", 404), true},
      {"the storage answers 503", InjectedFault::failWith("GET", "/blob/*", 503), false},
      {"the body is cut short", cut, false},
      {"no byte comes for 2 s", stall, false},
  };
  // Shortened so that the stalled case gives up after two seconds.
  items->stallLimit = std::chrono::seconds(2);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new id and file name for each case keep one case's row from answering for the next.
    const std::string id = "m" + std::to_string(++n);
    const SyncMediaManifestItem item = remoteRow(id, "IMG_" + id + ".jpg", std::string(200'000, 'p'));
    state.itemFailuresInRun = 0;
    // Starts as the opposite of what is expected, so a download that never sets the flag fails the
    // test. The 404 case starts at false and must end at true.
    state.lastDownloadFailureWasRowFault = !c.rowFault;
    const int fault = service().faults().add(c.fault);
    EXPECT_FALSE(download(item));
    // Lets go of a request the stall case left parked, then removes the fault so that it cannot
    // hit the next case's download.
    service().faults().release(fault);
    service().faults().remove(fault);
    EXPECT_EQ(state.lastDownloadFailureWasRowFault, c.rowFault);
    EXPECT_EQ(state.itemFailuresInRun, 1);
    EXPECT_EQ(state.record(id), nullptr);
    EXPECT_TRUE(namesIn(*album.directoryPath).empty());
    expectNoStagingFile();
  }
}

// A stalled download ends with the time-out message, whatever was written
// of it gone.
TEST_F(DownloadItemTest, AStalledDownloadTimesOutAndRemovesItsFile) {
  const SyncMediaManifestItem item = remoteRow("m1", "IMG_1.jpg", std::string(200'000, 's'));
  test_service::InjectedFault stall =
      test_service::InjectedFault::of(test_service::FaultKind::parkAfterBytes, "GET", "/blob/*");
  stall.afterBytes = 1000;
  service().faults().add(stall);
  const SyncDownloadLinks links = drive(syncRepository->fetchDownloadLinks({"m1"}, *auth->token()));
  // The repository is called directly here, so the stall limit travels with the call and
  // items->stallLimit plays no part.
  SyncTransferLimits limits;
  limits.stallLimit = std::chrono::seconds(2);
  const std::string path = library->home + "/stalled.part";
  try {
    drive(syncRepository->downloadToFile(200'000, limits, links.targets.at("m1"), path));
    ADD_FAILURE() << "the download did not fail";
  } catch (const ApiException& error) {
    EXPECT_STREQ(error.what(), "The download timed out.");
  }
  service().faults().release();
  EXPECT_FALSE(fs::exists(path));
}

// The album folder or the staging folder full: an item failure, nothing
// half-written in the album, no staging file. Runs in a child process of its
// own, whose limits and mounts end with it.
constexpr const char* kFullDiskChild = "LUMAREX_FULL_DISK_CHILD";

TEST_F(DownloadItemTest, FullDiskChild) {
  // The variable is set only for the child process. In an ordinary run of the suite this test
  // skips itself, because its mount or file size limit would disturb the tests after it.
  const char* where = std::getenv(kFullDiskChild);
  if (where == nullptr) GTEST_SKIP() << "runs inside AFullDiskIsAnItemFailureAndLeavesNothingHalfWritten";
  const SyncMediaManifestItem item = remoteRow("m1", "IMG_1.jpg", std::string(300'000, 'f'));
  if (std::string(where) == "album") {
    // A small file system over the album folder: the staging file fits, the
    // copy into the album does not.
    ASSERT_EQ(::mount("tmpfs", album.directoryPath->c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  } else {
    // No file may grow beyond 64 KiB: the staging file cannot be written.
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 64 KiB, well under the 300'000 bytes of the row. With SIGXFSZ
    // ignored, the write that crosses the limit returns an error instead of ending the process.
    const rlimit limit{65536, 65536};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  EXPECT_FALSE(download(item));
  // A full disk says nothing about the row, so it counts as an item failure without the row-fault
  // flag.
  EXPECT_FALSE(state.lastDownloadFailureWasRowFault);
  EXPECT_EQ(state.itemFailuresInRun, 1);
  EXPECT_EQ(state.record("m1"), nullptr);
  // In the album case this lists the file system mounted over the folder, which is where a
  // half-made copy would be.
  EXPECT_TRUE(namesIn(*album.directoryPath).empty());
  expectNoStagingFile();
}

TEST(DownloadItemFullDisk, AFullDiskIsAnItemFailureAndLeavesNothingHalfWritten) {
  EXPECT_TRUE(runTestInChild("DownloadItemTest.FullDiskChild", kFullDiskChild, "staging"));
  // Comes after the staging case on purpose: a file size limit needs no privileges, so that half
  // is tested for every user and only the mount is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "a full album folder needs a private mount namespace (root)";
  // unshare gives the child its own mount namespace, and private propagation keeps its tmpfs from
  // appearing in the parent's.
  EXPECT_TRUE(runTestInChild("DownloadItemTest.FullDiskChild", kFullDiskChild, "album",
                             {"unshare", "-m", "--propagation", "private"}));
}

}  // namespace
}  // namespace lumarex::testing
