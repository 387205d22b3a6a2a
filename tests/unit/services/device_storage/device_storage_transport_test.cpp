// The rules every own-storage transport shares: the object key guard, the
// probe verdict, location ids and the supported kinds; and the folder-backed
// fake that the engine's tests use, held to the same contract.
#include "services/device_storage/device_storage_transport.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "core/async.hpp"
#include "fakes/folder_device_storage.hpp"
#include "services/sync/sync_transfer_errors.hpp"

namespace lumarex {
namespace {

// Gives the status of the refusal, or nullopt when the key is accepted. An exception of another
// type is not caught and fails the calling test.
std::optional<int> refusalOf(std::string_view key) {
  try {
    assertSafeObjectKey(key);
  } catch (const SyncMediaTransferException& error) {
    // message() is the bare sentence, while what() puts the class name before it. Probe details
    // show the second form.
    EXPECT_EQ(error.message(), "Refusing to touch an unsafe object key.");
    EXPECT_STREQ(error.what(), "SyncMediaTransferException: Refusing to touch an unsafe object key.");
    return error.storageStatus();
  }
  return std::nullopt;
}

TEST(ObjectKeyRule, SafeAndUnsafeKeys) {
  struct Case {
    const char* name;
    std::string key;
    bool safe;
  };
  // Dots matter only when they make up a whole segment: "..photo..jpg" passes and ".." fails.
  // Spaces are allowed unless the whole key is blank, and control characters are refused wherever
  // they stand. The two keys with a NUL pass their length (6 and 12), because a std::string built
  // from the bare literal would stop at the NUL and lose the part under test.
  const std::vector<Case> cases = {
      {"two plain segments", "media/photo.jpg", true},
      {"space inside a segment", "media/my photo.jpg", true},
      {"leading space", " media/photo.jpg", true},
      {"minted key", "media/7/12/0f8fad5b-d9cb-469f-a165-70867728950e-IMG_1.jpg", true},
      {"dots inside a name", "media/..photo..jpg", true},
      {"empty", "", false},
      {"spaces only", "   ", false},
      {"tab and newline only", "\t\n", false},
      {"leading slash", "/media/photo.jpg", false},
      {"two slashes in a row", "media//photo.jpg", false},
      {"trailing slash", "media/photo.jpg/", false},
      {"dot segment", "media/./photo.jpg", false},
      {"dot-dot segment", "media/../photo.jpg", false},
      {"only dot-dot", "..", false},
      {"backslash", "media\\photo.jpg", false},
      {"backslash in a later segment", "media/a\\..\\b", false},
      {"UTF-8 names", "médias/фото 1.jpg", true},
      // A C API would see "a/.." and nothing after the NUL.
      {"NUL after a dot-dot segment", std::string("a/..\0x", 6), false},
      {"NUL inside a name", std::string("media/a\0.jpg", 12), false},
      {"line feed inside a name", "media/a\nb.jpg", false},
      {"carriage return at the end", "media/a.jpg\r", false},
      {"tab inside a name", "media/a\tb.jpg", false},
      {"unit separator", "media/a\x1f.jpg", false},
      {"DEL inside a name", "media/a\x7f.jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = refusalOf(c.key);
    if (c.safe) {
      EXPECT_FALSE(status);
    } else {
      // Each refusal carries 400, whatever rule the key broke, so callers can treat it like a bad
      // request answered by a server.
      EXPECT_EQ(status, 400);
    }
  }
}

TEST(DeviceStorageCheck, AllPassedNeedsAtLeastOneCheckAndNoFailure) {
  const DeviceStorageCheck ok{"connect", true, std::nullopt};
  const DeviceStorageCheck failed{"read", false, "SyncMediaTransferException: gone"};
  // An empty list is not a success. A plain std::all_of would return true here, so a probe that
  // ran no checks would look passed.
  EXPECT_FALSE(DeviceStorageCheck::allPassed({}));
  EXPECT_TRUE(DeviceStorageCheck::allPassed({ok, ok, ok, ok}));
  // The failure sits second of four, so looking at the first or last check alone would miss it.
  EXPECT_FALSE(DeviceStorageCheck::allPassed({ok, failed, ok, ok}));
}

TEST(DeviceStorageKinds, OnlyDeviceHeldKindsAreSupported) {
  EXPECT_TRUE(deviceStorageSupports(StorageKind::webdav));
  EXPECT_TRUE(deviceStorageSupports(StorageKind::sftp));
  EXPECT_FALSE(deviceStorageSupports(StorageKind::s3));
}

TEST(DeviceStorageLocationId, IsAFreshVersionFourUuid) {
  // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the variant.
  // Only lower-case hex matches, and regex_match needs the whole string to fit, so no white space
  // may surround the id.
  static const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::string first = newDeviceStorageLocationId();
  EXPECT_TRUE(std::regex_match(first, uuid4)) << first;
  EXPECT_NE(first, newDeviceStorageLocationId());
}

class FolderTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    // The removal below clears what an earlier process with the same id may have left.
    root_ = std::filesystem::temp_directory_path() / ("lumarex-folder-storage-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    transport_ = std::make_shared<testing::FolderStorageTransport>(root_ / "server", StorageKind::webdav);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  std::shared_ptr<testing::FolderStorageTransport> transport_;
};

TEST_F(FolderTransportTest, KeepsTheContractOfMarkersProbesAndUnsafeKeys) {
  EXPECT_TRUE(DeviceStorageCheck::allPassed(runUntilComplete(transport_->probe())));
  // Runs after a full probe on purpose of order: the probe's own file must not be mistaken for a
  // location marker.
  EXPECT_EQ(runUntilComplete(transport_->readLocationId()), std::nullopt);
  const std::string id = newDeviceStorageLocationId();
  runUntilComplete(transport_->writeLocationId(id));
  // 36 characters of the UUID and one line feed, checked on disk rather than through the
  // transport's own reading.
  EXPECT_EQ(std::filesystem::file_size(transport_->root() / kDeviceStorageMarkerName), 37u);
  EXPECT_EQ(runUntilComplete(transport_->readLocationId()), id);
  EXPECT_EQ(kDeviceStorageProbeText.size(), 21u);

  // The marker calls above were recorded, so the list must be emptied before it can show that the
  // unsafe keys caused no contact.
  transport_->contacts.clear();
  for (const std::string key : {"", "/abs", "a/../b"}) {
    // One key for each of three rules: empty, leading slash and a dot-dot segment. Both operations
    // have to apply the guard themselves.
    EXPECT_THROW(runUntilComplete(transport_->deleteObject(key)), SyncMediaTransferException);
    EXPECT_THROW(runUntilComplete(transport_->exists(key)), SyncMediaTransferException);
  }
  EXPECT_TRUE(transport_->contacts.empty()) << "refused before any contact";
  // The fault is set on the live transport and works from the next call on. The probe does not
  // throw for it; the refusal comes back as the detail of its first check.
  transport_->faults.unauthorized = true;
  const auto probe = runUntilComplete(transport_->probe());
  EXPECT_FALSE(DeviceStorageCheck::allPassed(probe));
  EXPECT_EQ(probe[0].detail, "SyncMediaTransferException: The storage refused the credentials.");
}

}  // namespace
}  // namespace lumarex
