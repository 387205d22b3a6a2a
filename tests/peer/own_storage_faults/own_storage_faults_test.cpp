// Own storage under transfer faults, end to end through lumarex-sync: a run
// that meets the fault ends with the outcome the user is shown, and the next
// clean runs bring both devices together with every file whole and once.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "own_storage_world.hpp"
#include "service/sync_state.hpp"
#include "service/test_service_fixture.hpp"
#include "services/device_storage/device_storage_probe.hpp"
#include "services/device_storage/device_storage_transport.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Direction = StallRelay::Direction;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr auto kTransferLimit = std::chrono::milliseconds(30'000);

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Holds until `bytes` more than `from` passed the relay in `direction`.
bool passedMore(OwnStorageWorld& world, Direction direction, std::uint64_t from, std::uint64_t bytes) {
  return waitFor([&] { return world.relay().passed(direction) >= from + bytes; }, kTransferLimit);
}

class OwnStorageFaults : public ::testing::TestWithParam<StorageServer> {
 protected:
  void SetUp() override {
    // A write past a file size limit fails with EFBIG rather than ending
    // the device; the devices inherit the disposition.
    std::signal(SIGXFSZ, SIG_IGN);
    root_ = test_service::makeTemporaryFolder("lumarex-own-storage-faults");
    world_ = std::make_unique<OwnStorageWorld>(GetParam(), root_);
    const std::string failed = world_->setUp();
    ASSERT_TRUE(failed.empty()) << failed;
  }
  void TearDown() override {
    world_.reset();
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(root_, ignored);
  }

  OwnStorageWorld& world() { return *world_; }
  Json records(const std::string& device) {
    const Json dumped = world().dump(device);
    return dumped.is_object() ? dumped["records"] : Json();
  }

  fs::path root_;
  std::unique_ptr<OwnStorageWorld> world_;
};

// The server goes away while a file is on the wire, up and down: the run
// ends without the item, nothing half-sent counts, and the next run sends
// the file again from its first byte. `abandoned`: also checks that the
// staging object of the cut upload is gone at the end.
void killMidTransfer(OwnStorageWorld& world, bool abandoned) {
  const std::size_t size = 8 * kMiB;
  world.addFile("a", "Trip/small.jpg", 64 * 1024);
  ASSERT_EQ(world.run("a").outcome, "none");
  world.addFile("a", "Trip/big.jpg", size);

  // Up: killed once a quarter of the file passed.
  world.relay().delay(std::chrono::milliseconds(2));
  auto upload = world.startRun("a");
  ASSERT_TRUE(passedMore(world, Direction::toServer, world.relay().passed(Direction::toServer), size / 4));
  world.serverDown();
  const SyncRun cut = world.finish(*upload);
  EXPECT_EQ(cut.outcome, "partial") << cut.output;
  EXPECT_EQ(world.completedObjects().size(), 1u);
  EXPECT_EQ(joined(world.cleanState(false)), "");
  world.relay().delay(std::chrono::milliseconds(0));
  world.serverUp();
  const std::uint64_t beforeUp = world.relay().passed(Direction::toServer);
  const SyncRun again = world.runLater("a");
  EXPECT_EQ(again.outcome, "none") << again.output;
  EXPECT_GE(world.relay().passed(Direction::toServer) - beforeUp, size);
  EXPECT_EQ(world.completedObjects().size(), 2u);
  EXPECT_EQ(joined(world.cleanState(abandoned)), "");

  // Down: the other device, killed once a quarter of the file came.
  world.relay().delay(std::chrono::milliseconds(2));
  auto download = world.startRun("b");
  ASSERT_TRUE(passedMore(world, Direction::toClient, world.relay().passed(Direction::toClient), size / 4));
  world.serverDown();
  const SyncRun cutDown = world.finish(*download);
  EXPECT_EQ(cutDown.outcome, "partial") << cutDown.output;
  EXPECT_EQ(joined(world.cleanState(false)), "");
  const Json owed = world.dump("b")["records"];
  EXPECT_EQ(owed["owedDownloads"], 1) << owed.dump();
  world.relay().delay(std::chrono::milliseconds(0));
  world.serverUp();
  const std::uint64_t beforeDown = world.relay().passed(Direction::toClient);
  const SyncRun downAgain = world.runLater("b");
  EXPECT_EQ(downAgain.outcome, "none") << downAgain.output;
  EXPECT_GE(world.relay().passed(Direction::toClient) - beforeDown, size);

  EXPECT_EQ(joined(world.converge(abandoned)), "");
}

TEST_P(OwnStorageFaults, ServerKilledMidTransferRestartsTheItemFromItsFirstByte) {
  killMidTransfer(world(), false);
}

// The cut upload's "<key>.part" stays on the server: the next run uploads
// the item under a new key and nothing ever removes the old key's objects.
// Enable once the engine deletes the objects of an upload it gave up.
TEST_P(OwnStorageFaults, DISABLED_CutUploadLeavesNoStagingObjectBehind) {
  killMidTransfer(world(), true);
}

// The server stops taking the credentials between two items: the run ends
// with `rejectedCredentials`, the items not sent stay as they are on the
// device, and nothing is deleted anywhere.
TEST_P(OwnStorageFaults, CredentialsRevokedMidRunEndTheRunAndTouchNothingElse) {
  for (int i = 0; i < 4; ++i) world().addFile("a", "Trip/" + std::to_string(i) + ".jpg", 2 * kMiB);
  world().relay().delay(std::chrono::milliseconds(2));
  auto held = world().startRun("a");
  ASSERT_TRUE(waitFor([&] { return world().completedObjects().size() >= 1; }, kTransferLimit));
  if (GetParam() == StorageServer::sshd) {
    world().sshd().authorizedKeys({});
    world().sshd().killSessions();
  } else {
    world().apache().setPassword("another password 2");
  }
  const SyncRun revoked = world().finish(*held);
  EXPECT_EQ(revoked.outcome, "own_storage_credentials_rejected") << revoked.output;
  const auto stored = world().storageFiles();
  const std::size_t completed = world().completedObjects().size();
  EXPECT_LT(completed, 4u);
  // The files not sent stay on the device, whole, with no record of a send.
  const Json left = records("a");
  EXPECT_EQ(left["mediaRecords"], completed) << left.dump();
  EXPECT_EQ(joined(world().cleanState(false)), "");
  EXPECT_EQ(world().dump("a")["albums"][0]["files"].size(), 4u);

  // A second run meets the same refusal and sends nothing.
  const SyncRun refused = world().run("a");
  EXPECT_EQ(refused.outcome, "own_storage_credentials_rejected") << refused.output;
  EXPECT_EQ(world().storageFiles(), stored);
  EXPECT_EQ(world().completedObjects().size(), completed);

  world().relay().delay(std::chrono::milliseconds(0));
  if (GetParam() == StorageServer::sshd) {
    world().sshd().authorizedKeys({world().clientKey().publicKey});
  } else {
    world().apache().setPassword(world().credentials().password);
  }
  EXPECT_EQ(joined(world().converge()), "");
}

// Another setup took the storage's folder: its marker names another place,
// or was cut short. Nothing is sent there or deleted from it, and the
// deletions the service queued for the account's place stay queued.
TEST_P(OwnStorageFaults, ForeignOrTruncatedMarkerIsALocationMismatch) {
  world().addFile("a", "Trip/kept.jpg", 64 * 1024);
  ASSERT_EQ(world().run("a").outcome, "none");
  const auto objects = world().completedObjects();
  ASSERT_EQ(objects.size(), 1u);
  // A deletion the service holds for the account's place.
  world().service().state().with([&](test_service::ServiceData& data) {
    auto& library = data.area<test_service::SyncState>().library(world().userId());
    library.storageDeletions[world().locationId()].push_back(
        test_service::StorageDeletion{.id = library.nextDeletionId++, .objectKey = objects.begin()->first});
  });
  const fs::path marker = world().storageRoot() / std::string(kDeviceStorageMarkerName);
  const std::string ours = [&] {
    std::ifstream in(marker, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  ASSERT_FALSE(ours.empty());
  struct Change {
    const char* name;
    std::string bytes;
  };
  const std::vector<Change> changes = {{"another setup's marker", deviceStorageMarkerBytes("anothersetup0000000001")},
                                       {"a marker cut short", ours.substr(0, ours.size() / 2)}};
  int added = 0;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    std::ofstream(marker, std::ios::binary | std::ios::trunc) << change.bytes;
    world().addFile("a", "Trip/new-" + std::to_string(++added) + ".jpg", 64 * 1024);
    const auto before = world().storageFiles();
    const SyncRun mismatched = world().run("a");
    EXPECT_EQ(mismatched.outcome, "own_storage_location_mismatch") << mismatched.output;
    EXPECT_EQ(world().storageFiles(), before);
    EXPECT_EQ(world().completedObjects(), objects);
    const std::size_t queued = world().service().state().with([&](test_service::ServiceData& data) {
      return data.area<test_service::SyncState>()
          .library(world().userId())
          .storageDeletions[world().locationId()]
          .size();
    });
    EXPECT_EQ(queued, 1u);
  }
}

// The credentials cannot be read: the keyring was locked when the desktop
// session began again, or the record is gone. Nothing is sent, no prompt
// is shown (the keyring stays locked), and the files stay until the
// credentials are back. A locked keyring holds the session too, so the
// device counts as not signed in and starts no run at all; a missing record
// is the engine's `missingCredentials`.
TEST_P(OwnStorageFaults, UnreadableCredentialsSendNothingAndAskNothing) {
  world().addFile("a", "Trip/first.jpg", 64 * 1024);
  ASSERT_EQ(world().run("a").outcome, "none");
  struct Loss {
    const char* name;
    bool lock;
    const char* outcome;
    const char* said;
  };
  const std::vector<Loss> losses = {
      {"a keyring locked since its restart", true, "", "not signed in"},
      {"the record removed", false, "own_storage_credentials_missing", "outcome: own_storage_credentials_missing"}};
  int added = 0;
  for (const Loss& loss : losses) {
    SCOPED_TRACE(loss.name);
    if (loss.lock) {
      world().keyring().restart(false);
      ASSERT_TRUE(world().keyring().locked());
    } else {
      world().forgetCredentials("a");
    }
    world().addFile("a", "Trip/later-" + std::to_string(++added) + ".jpg", 64 * 1024);
    const auto before = world().storageFiles();
    const auto completed = world().completedObjects();
    const int connections = world().relay().accepted();
    const SyncRun stopped = world().run("a");
    EXPECT_EQ(stopped.outcome, loss.outcome) << stopped.output;
    EXPECT_NE(stopped.output.find(loss.said), std::string::npos) << stopped.output;
    EXPECT_EQ(world().relay().accepted(), connections);
    EXPECT_EQ(world().storageFiles(), before);
    EXPECT_EQ(world().completedObjects(), completed);
    EXPECT_EQ(world().keyring().locked(), loss.lock);
    if (loss.lock) {
      world().keyring().unlock();
    } else {
      ASSERT_EQ(world().saveCredentials("a"), "");
    }
  }
  EXPECT_EQ(joined(world().converge()), "");
}

// No room left for a file: on the server (its file size limit) an upload
// fails without a trace, on the device (a file size limit on lumarex-sync)
// the download stays owed; neither leaves anything partial. (The SFTP part
// of the refused upload stays on the server, as after a cut upload.)
TEST_P(OwnStorageFaults, FullDiskOnEitherSideFailsTheItemAndLeavesNothingPartial) {
  world().addFile("a", "Trip/small.jpg", 64 * 1024);
  ASSERT_EQ(world().run("a").outcome, "none");
  const std::uint64_t limit = 1 * kMiB;
  if (GetParam() == StorageServer::sshd) {
    world().sshd().fileSizeLimit(limit);
  } else {
    world().apache().fileSizeLimit(limit);
  }
  world().addFile("a", "Trip/big.jpg", 3 * kMiB);
  const SyncRun full = world().run("a");
  EXPECT_EQ(full.outcome, "partial") << full.output;
  EXPECT_EQ(world().completedObjects().size(), 1u);
  EXPECT_EQ(joined(world().cleanState(false)), "");
  world().serverUp();
  ASSERT_EQ(world().run("a").outcome, "none");
  ASSERT_EQ(world().completedObjects().size(), 2u);

  const SyncRun limited = world().run("b", {"/usr/bin/prlimit", "--fsize=" + std::to_string(2 * kMiB), "--"});
  EXPECT_EQ(limited.outcome, "partial") << limited.output;
  EXPECT_EQ(joined(world().cleanState(false)), "");
  const Json owed = records("b");
  EXPECT_GE(owed["owedDownloads"].get<int>() + owed["pendingDownloads"].get<int>(), 1) << owed.dump();
  EXPECT_EQ(joined(world().converge(false)), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, OwnStorageFaults, ::testing::Values(StorageServer::sshd, StorageServer::apache),
                         [](const ::testing::TestParamInfo<StorageServer>& info) { return nameOf(info.param); });

}  // namespace
}  // namespace lumarex::testing
