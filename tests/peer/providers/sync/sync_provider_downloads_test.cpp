// Whole runs that bring files down: a first run fetches the account's
// library into its albums, and what waits for a download shows in the
// engine's counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/clock.hpp"
#include "core/timers.hpp"
#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "repositories/box_json.hpp"
#include "services/sync/sync_media_transfer_client.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class SyncProviderDownloads : public SyncProviderTest {
 protected:
  void SetUp() override {
    SyncProviderTest::SetUp();
    signInSyncing();
    // Bytes come over a real transfer client on the wall clock.
    transfers = std::make_unique<IoSyncMediaTransferClient>(endpointOf(service(), service().caFile()), wallClock,
                                                            wallTimers, std::chrono::milliseconds(100));
    syncRepository = std::make_unique<SyncRepository>(api(), deviceStorage, *transfers, time);
  }
  void TearDown() override {
    engine.reset();
    syncRepository.reset();
    transfers.reset();
    SyncProviderTest::TearDown();
  }

  SystemClock wallClock;
  GLibTimers wallTimers;
  std::unique_ptr<IoSyncMediaTransferClient> transfers;
};

TEST_F(SyncProviderDownloads, AFirstRunBringsTheAccountsFilesIntoTheirAlbum) {
  const std::int64_t account = accountId();
  service().state().with([&](test_service::ServiceData& data) {
    test_service::SyncAlbumRow trip;
    trip.clientAlbumId = "album-trip";
    trip.title = "Trip";
    data.area<test_service::SyncState>().putAlbum(account, trip, data.now());
  });
  for (const char* id : {"m1", "m2", "m3"}) {
    test_service::SyncMediaRow row;
    row.clientMediaId = id;
    row.clientAlbumId = "album-trip";
    row.originalFilename = std::string("IMG_") + id + ".jpg";
    test_service::addMediaAsAnotherClient(service(), account, row, std::string("bytes of ") + id);
  }
  setLevel(5);  // no pause between files: the manual clock holds still
  buildAndLoad();
  EXPECT_EQ(engine->lastErrorKind(), std::nullopt);
  EXPECT_EQ(engine->syncedMediaCount(), 3U);
  EXPECT_EQ(engine->pendingDownloadCount(), 0U);
  EXPECT_TRUE(engine->accountLibraryDownloaded());
  for (const char* id : {"m1", "m2", "m3"}) {
    SCOPED_TRACE(id);
    const SyncMediaRecord* record = engine->state().record(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::filesystem::path(record->localPath).filename(), std::string("IMG_") + id + ".jpg");
    EXPECT_EQ(readFile(record->localPath), std::string("bytes of ") + id);
  }
  EXPECT_EQ(service().log().calls("POST /sync/media/download-urls").size(), 1U);
}

// An owed download counts as waiting until it is parked, and keeps the
// library from counting as downloaded only for its first three attempts.
TEST_F(SyncProviderDownloads, OwedDownloadsCountAsPendingUntilParked) {
  const Album trip = drive(library->albumsState->createEmptyAlbum("Trip")).album;
  for (int attempts = 0; attempts <= 6; ++attempts) {
    SCOPED_TRACE(attempts);
    engine.reset();
    {
      auto box = drive(library->boxes.open("sync_state"));
      drive(box->clear());
      drive(box->put(std::string("stateUserId"), BoxValue(static_cast<std::int64_t>(auth->user()->id))));
      SyncMediaManifestItem item;
      item.clientMediaId = "m1";
      item.clientAlbumId = trip.id;
      item.originalFilename = "IMG_1.jpg";
      item.sizeBytes = 10;
      item.updatedAt = localtime::fromClock(time.now());
      // Not due in this run: the counts see it as it is.
      const OwedDownload owed{.item = item, .attempts = attempts, .notBefore = localtime::fromClock(time.now()) + 5h};
      drive(box->put(std::string("owed:m1"), boxValueFromJson(owed.toJson())));
    }
    service().log().clear();
    buildAndLoad();
    ASSERT_TRUE(engine->state().owedDownloads().contains("m1"));
    EXPECT_EQ(engine->accountLibraryDownloaded(), attempts >= 3);
    EXPECT_EQ(engine->pendingDownloadCount(), attempts < 5 ? 1U : 0U);
    EXPECT_EQ(service().log().calls("POST /sync/media/download-urls").size(), 0U);
  }
}

}  // namespace
}  // namespace lumarex::testing
