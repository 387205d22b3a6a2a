// The status answer as the repository reads it, and the stand-in access to
// the storage held on this device.

#include "services/sync/sync_repository.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/async.hpp"
#include "services/device_storage/device_storage_access.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// 2026-03-15T18:00:00Z in microseconds since 1970, the same moment as the serverTime texts below.
const SyncTime kNow{1'773'597'600'000'000us};

// Each text parses as JSON, so the failure comes from its shape. syncEnabled must be a real
// boolean: the number 1 is not taken for true.
TEST(SyncRepositoryStatus, AnAnswerThatDoesNotReadIsAnApiException) {
  for (const char* text : {R"({})", R"({"data": null})", R"({"data": [1]})", R"({"data": {"syncEnabled": 1}})", "[]"}) {
    try {
      SyncRepository::statusOfAnswer(ApiClient::Json::parse(text), kNow);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining texts are
      // still tried.
      ADD_FAILURE() << "read: " << text;
    } catch (const ApiException& error) {
      EXPECT_EQ(error.statusCode(), 200) << "a readable failure, not an unreachable service: " << text;
    }
  }
  const auto status = SyncRepository::statusOfAnswer(
      ApiClient::Json::parse(R"({"data": {"syncEnabled": true, "pollIntervalSeconds": 60}})"), kNow);
  EXPECT_TRUE(status.syncEnabled);
  EXPECT_EQ(status.pollIntervalSeconds, 60);
}

// One unreadable part rejects the page whole: the last three texts have a good serverTime and a
// media list, yet a single row of the wrong kind is enough.
TEST(SyncRepositoryManifest, APageThatDoesNotReadWholeIsIncomplete) {
  const char* broken[] = {
      R"({})",
      R"({"data": []})",
      R"({"data": {"media": []}})",
      R"({"data": {"serverTime": "yesterday", "media": []}})",
      R"({"data": {"serverTime": 5, "media": []}})",
      R"({"data": {"serverTime": "2026-03-15T18:00:00Z"}})",
      R"({"data": {"serverTime": "2026-03-15T18:00:00Z", "media": {}}})",
      R"({"data": {"serverTime": "2026-03-15T18:00:00Z", "media": [1]}})",
      R"({"data": {"serverTime": "2026-03-15T18:00:00Z", "media": [], "albums": ["a1"]}})",
      R"({"data": {"serverTime": "2026-03-15T18:00:00Z", "media": [{"clientMediaId": 7}]}})",
  };
  for (const char* text : broken) {
    try {
      SyncRepository::manifestOfAnswer(ApiClient::Json::parse(text), kNow);
      ADD_FAILURE() << "read: " << text;
    } catch (const ApiException& error) {
      EXPECT_STREQ(error.what(), "The manifest answer was incomplete.") << text;
      // Unlike the status answer, whose failure reports 200, this one carries no status code.
      EXPECT_EQ(error.statusCode(), std::nullopt) << text;
    }
  }
}

// A missing albums list is allowed and reads as empty, while a list with a bad row is rejected
// above.
TEST(SyncRepositoryManifest, APageWithoutAlbumsHasNoAlbumRowsAndKeepsItsCursor) {
  const SyncManifest page = SyncRepository::manifestOfAnswer(
      ApiClient::Json::parse(R"({"data": {"serverTime": "2026-03-15T18:00:00Z", "hasMore": true,
        "nextAfterUpdatedAt": "2026-03-15T17:00:00Z", "nextAfterId": "media:m1",
        "media": [{"clientMediaId": "m1", "clientAlbumId": "a1", "originalFilename": "IMG_1.jpg",
                   "updatedAt": "2026-03-15T17:00:00Z"}]}})"),
      kNow);
  EXPECT_EQ(page.serverTime, kNow);
  EXPECT_TRUE(page.albums.empty());
  ASSERT_EQ(page.media.size(), 1u);
  EXPECT_EQ(page.media[0].clientMediaId, "m1");
  EXPECT_TRUE(page.hasMore);
  // The cursor stays the text the server sent, unlike serverTime, which is turned into a time.
  EXPECT_EQ(page.nextAfterUpdatedAt, "2026-03-15T17:00:00Z");
  EXPECT_EQ(page.nextAfterId, "media:m1");
}

// The answer is the same for the three kinds, even with a location id given, and the exception
// from transportFor names the kind that was asked for.
TEST(UnsupportedDeviceStorageAccessTest, SupportsNothingAndFailsAsUnsupported) {
  UnsupportedDeviceStorageAccess access;
  for (const auto kind : {StorageKind::s3, StorageKind::webdav, StorageKind::sftp}) {
    EXPECT_FALSE(access.supports(kind));
    EXPECT_EQ(runUntilComplete(access.unavailableReason(kind, "loc-1")), DeviceStorageUnavailableReason::unsupported);
    try {
      runUntilComplete(access.transportFor(kind, std::nullopt));
      ADD_FAILURE() << "a transport";
    } catch (const DeviceStorageUnavailableException& error) {
      EXPECT_EQ(error.reason(), DeviceStorageUnavailableReason::unsupported);
      EXPECT_EQ(error.kind(), kind);
    }
    EXPECT_THROW(runUntilComplete(access.ensureLocationId(kind)), DeviceStorageUnavailableException);
  }
  // Clearing and dropping must return without throwing, although there is no storage behind them.
  runUntilComplete(access.clearCredentials());
  access.dropTransport();
}

// what() belongs to a temporary, which lives until the end of the full expression and so through
// the comparison. A missing kind prints as null.
TEST(DeviceStorageUnavailableExceptionTest, PrintedForm) {
  EXPECT_STREQ(
      DeviceStorageUnavailableException(DeviceStorageUnavailableReason::unreachable, StorageKind::webdav).what(),
      "DeviceStorageUnavailableException(unreachable, webdav)");
  EXPECT_STREQ(
      DeviceStorageUnavailableException(DeviceStorageUnavailableReason::missingCredentials, std::nullopt).what(),
      "DeviceStorageUnavailableException(missingCredentials, null)");
}

}  // namespace
}  // namespace lumarex
