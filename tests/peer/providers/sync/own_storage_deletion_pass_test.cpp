// The own-storage deletion pass against the loopback service's queue, with
// the storage in a local folder: what is deleted, what is reported, when the
// pass ends and which failures end the run.
#include "providers/sync/own_storage_deletion_pass.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "core/async.hpp"
#include "fakes/folder_device_storage.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/replies.hpp"
#include "service/sync_state.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using test_service::ServiceData;
using test_service::StorageDeletion;
using test_service::SyncLibrary;
using test_service::SyncState;

// A key as the service mints them, the n-th of its kind.
std::string minted(int n) {
  // The uuid takes 36 characters and a terminator, as n is padded to twelve hex digits. For n = 1
  // the key is media/7/1/0f8fad5b-d9cb-469f-a165-000000000001-IMG_1.jpg.
  char uuid[64];
  std::snprintf(uuid, sizeof uuid, "0f8fad5b-d9cb-469f-a165-%012x", n);
  return "media/7/" + std::to_string(n) + "/" + uuid + "-IMG_" + std::to_string(n) + ".jpg";
}

// Fixture with a signed-in account whose library uses its own storage, here a local folder posing
// as WebDAV. A pass reads the service's queue, deletes from that folder and reports back, so tests
// compare what is still queued with the contacts the storage recorded.
class DeletionPassTest : public ServiceClientTest {
 protected:
  void SetUp() override {
    ServiceClientTest::SetUp();
    test_service::SeededAccount seeded;
    seeded.email = "deletions@example.org";
    token_ = service().state().createSignedInAccount(seeded, "laptop");
    accountId_ =
        service().state().with([](ServiceData& data) { return data.accountByEmail("deletions@example.org")->id; });
    library([](SyncLibrary& library) {
      library.storage.ownStorage = true;
      library.storage.kind = "webdav";
      // The location that pass() names by default; a pass naming another one is refused by the
      // service.
      library.storage.locationId = "loc-1";
    });
    storage_ = std::make_shared<FolderStorageTransport>(dir() / "own-storage", StorageKind::webdav);
    access_ = std::make_unique<FolderStorageAccess>(storage_);
    repository_ = std::make_unique<SyncRepository>(api(), *access_, clock_);
  }

  void library(const std::function<void(SyncLibrary&)>& change) {
    // Looks the library up by account id, so it works only after SetUp() has created the account.
    service().state().with([&](ServiceData& data) { change(data.area<SyncState>().library(accountId_)); });
  }

  // Queues `keys` on the service and puts a file at each on the storage.
  void queue(const std::vector<std::string>& keys) {
    library([&](SyncLibrary& library) {
      // Ids keep rising over several calls, so keys queued in separate steps keep their order.
      for (const std::string& key : keys) library.storageDeletions["loc-1"].push_back({library.nextDeletionId++, key});
    });
    for (const std::string& key : keys) {
      // A key of another shape gets no file, since one with parent segments would lead out of the
      // storage folder.
      if (!SyncRepository::isMintedObjectKey(key)) continue;
      fs::create_directories(storage_->pathOf(key).parent_path());
      std::ofstream(storage_->pathOf(key)) << key;
    }
  }

  std::vector<std::string> queuedKeys() {
    std::vector<std::string> keys;
    library([&](SyncLibrary& library) {
      for (const StorageDeletion& entry : library.storageDeletions["loc-1"]) keys.push_back(entry.objectKey);
    });
    return keys;
  }

  Task<void> pass(
      std::optional<std::string> locationId = "loc-1", std::function<bool()> current = [] { return true; }) {
    return removeDeletedFromOwnStorage(*repository_, token_, StorageKind::webdav, std::move(locationId),
                                       std::move(current));
  }

  // Runs the pass and returns the exception that should end it. Other exceptions pass through and
  // fail the test; a pass that ends normally is recorded as a failure and gives an empty result,
  // so callers assert before reading the reason.
  std::optional<DeviceStorageUnavailableException> unavailabilityOf(Task<void> task) {
    try {
      runUntilComplete(std::move(task));
    } catch (const DeviceStorageUnavailableException& error) {
      return error;
    }
    ADD_FAILURE() << "the pass ended without unavailability";
    return std::nullopt;
  }

  // Members are destroyed in reverse order, so the repository goes before the storage access and
  // the clock it was built with. Keep it declared last.
  SystemClock clock_;
  std::string token_;
  std::int64_t accountId_ = 0;
  std::shared_ptr<FolderStorageTransport> storage_;
  std::unique_ptr<FolderStorageAccess> access_;
  std::unique_ptr<SyncRepository> repository_;
};

TEST_F(DeletionPassTest, DeletesMintedKeysAndNeverReportsARefusedOne) {
  // Each key departs from the minted shape in its own way: parent segments, a letter in the
  // numeric part, upper-case hex, and no leading media segment.
  const std::vector<std::string> refused = {
      "media/../../home/user/.ssh/id_ed25519",
      "media/7/1a/0f8fad5b-d9cb-469f-a165-000000000001-IMG.jpg",
      "media/7/1/0F8FAD5B-D9CB-469F-A165-000000000001-IMG.jpg",
      "7/1/0f8fad5b-d9cb-469f-a165-000000000001-IMG.jpg",
  };
  queue({minted(1)});
  // The refused keys sit between two minted ones, so the test also shows that the pass carries on
  // past them.
  queue(refused);
  queue({minted(2)});
  runUntilComplete(pass());
  EXPECT_FALSE(fs::exists(storage_->pathOf(minted(1))));
  EXPECT_FALSE(fs::exists(storage_->pathOf(minted(2))));
  EXPECT_EQ(queuedKeys(), refused) << "refused keys stay queued on the service";
  // The storage is never contacted for a refused key, not even to find out whether it exists.
  EXPECT_EQ(storage_->contacts, (std::vector<std::string>{"delete " + minted(1), "delete " + minted(2)}));
  EXPECT_EQ(service().log().count("GET /sync/storage-deletions"), 1u) << "fewer done than queued ends the pass";
}

TEST_F(DeletionPassTest, OneFailureMidBatchReportsTheOthersAndEndsThePass) {
  std::vector<std::string> keys;
  for (int i = 1; i <= 10; ++i) keys.push_back(minted(i));
  queue(keys);
  // A 500 concerns this one object, so the keys after it are still tried. Nine of ten ids are
  // reported, and the failed one stays queued for a later pass.
  storage_->faults.failingDeletes[minted(5)] = 500;
  runUntilComplete(pass());
  EXPECT_EQ(queuedKeys(), (std::vector<std::string>{minted(5)}));
  EXPECT_EQ(service().log().count("GET /sync/storage-deletions"), 1u);
  const auto reports = service().log().calls("POST /sync/storage-deletions/complete");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(ApiClient::Json::parse(reports[0].body)["ids"].size(), 9u);
  EXPECT_EQ(ApiClient::Json::parse(reports[0].body)["locationId"], "loc-1");
}

// Unlike a 500, a 401 would meet every further key, so the pass stops at the third. The first two
// are reported before the exception leaves, otherwise the service would keep queuing files that
// are already gone.
TEST_F(DeletionPassTest, RejectedCredentialsEndTheRunAfterTheDoneIdsAreReported) {
  queue({minted(1), minted(2), minted(3), minted(4)});
  storage_->faults.failingDeletes[minted(3)] = 401;
  const auto failure = unavailabilityOf(pass());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason(), DeviceStorageUnavailableReason::rejectedCredentials);
  EXPECT_EQ(failure->kind(), StorageKind::webdav);
  EXPECT_EQ(queuedKeys(), (std::vector<std::string>{minted(3), minted(4)}));
}

TEST_F(DeletionPassTest, UnavailableStorageEndsTheRunWithItsReason) {
  queue({minted(1)});
  // The storage can't be opened at all, so the pass ends before any deletion and has no ids to
  // report.
  access_->unavailable = DeviceStorageUnavailableReason::unreachable;
  const auto failure = unavailabilityOf(pass());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->reason(), DeviceStorageUnavailableReason::unreachable);
  EXPECT_EQ(queuedKeys(), (std::vector<std::string>{minted(1)}));
  EXPECT_EQ(service().log().count("POST /sync/storage-deletions/complete"), 0u) << "nothing done, nothing sent";
}

// Both halves are refusals by the service, and neither touches the storage. Only the mismatch
// becomes an exception; the other ends the pass as if there were nothing to do.
TEST_F(DeletionPassTest, ALocationMismatchIsUnavailabilityAnyOtherRefusalEndsQuietly) {
  queue({minted(1)});
  const auto mismatch = unavailabilityOf(pass("loc-2"));
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->reason(), DeviceStorageUnavailableReason::locationMismatch);

  library([](SyncLibrary& library) { library.storage.ownStorage = false; });
  runUntilComplete(pass());  // a 409 without the reason
  EXPECT_TRUE(fs::exists(storage_->pathOf(minted(1))));
  EXPECT_TRUE(storage_->contacts.empty());
}

TEST_F(DeletionPassTest, AStoppedRunReportsWhatItDidAndStops) {
  queue({minted(1), minted(2), minted(3)});
  // The condition turns false after the second contact with the storage, so the third key is never
  // tried. The two finished deletions are still reported, as the queue shows.
  runUntilComplete(pass("loc-1", [this] { return storage_->contacts.size() < 2; }));
  EXPECT_EQ(queuedKeys(), (std::vector<std::string>{minted(3)}));
}

TEST_F(DeletionPassTest, AtMostFiveBatchesInOnePass) {
  // A queue that never empties: every answer holds the same two entries.
  ApiClient::Json answer = {
      {"deletions", {{{"id", 1}, {"objectKey", minted(1)}}, {{"id", 2}, {"objectKey", minted(2)}}}}};
  // The same reply answers each scripted request, the completion report included, so nothing the
  // pass reports makes the queue shorter.
  script(test_service::Reply{200, "application/json", answer.dump(), {}});
  // A separate client talks to the script, but the storage access is the fixture's, so the
  // deletions still appear in its contacts.
  SyncRepository scripted(scriptedApi(), *access_, clock_);
  runUntilComplete(removeDeletedFromOwnStorage(scripted, token_, StorageKind::webdav, "loc-1", [] { return true; }));
  std::size_t fetches = 0;
  for (const auto& entry : service().log().entries()) {
    if (entry.method == "GET" && entry.path == "/script/api/sync/storage-deletions") ++fetches;
  }
  EXPECT_EQ(fetches, 5u);
  // Five batches of two keys make ten deletions. Neither key has a file here, so deleting
  // something already gone must count as done; otherwise the first batch would fall short and end
  // the pass.
  EXPECT_EQ(storage_->contacts.size(), 10u);
}

}  // namespace
}  // namespace lumarex::testing
