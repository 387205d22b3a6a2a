#include "providers/sync/download_item.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "models/sync/sync_tuning.hpp"
#include "peer/providers/sync/download_fixture.hpp"
#include "providers/sync/library_changes.hpp"
#include "services/api/api_exception.hpp"
#include "services/sync/sync_download_links.hpp"
#include "services/sync/sync_repository.hpp"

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
    item.checksumSha256 = stored.checksumSha256;
    return item;
  }
  bool download(const SyncMediaManifestItem& item) {
    const SyncDownloadLinks links = drive(syncRepository->fetchDownloadLinks({item.clientMediaId}, *auth->token()));
    EXPECT_TRUE(links.targets.contains(item.clientMediaId));
    const RunContext context(generation, life.token(), [this] {
      return SyncSessionIdentity{auth->token(), auth->user() ? std::optional(auth->user()->id) : std::nullopt};
    });
    return drive(items->downloadManifestItem(context, item, links.targets.at(item.clientMediaId), changes, tuning));
  }
  // Nothing is left in the private folder downloads are written to.
  void expectNoStagingFile() {
    const fs::path cache = library->home + "/cache";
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
  EXPECT_EQ(record->fingerprint, drive(fingerprintForPath(files, state.albumsById, inAlbum("IMG_1.jpg"), album.id)));
  EXPECT_TRUE(changes.albumIds().contains(album.id));
  expectNoStagingFile();
}

TEST_F(DownloadItemTest, BytesThatFailTheirChecksumArePlacedNowhereAndCountAsARowFault) {
  const SyncMediaManifestItem item = remoteRow("m1", "IMG_1.jpg", "some bytes of a photo");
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

}  // namespace
}  // namespace lumarex::testing
