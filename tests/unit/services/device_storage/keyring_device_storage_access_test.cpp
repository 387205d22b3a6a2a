// The access to the storage held on this device over folder-backed
// transports, counting what reaches the server and what is built.
#include "services/device_storage/keyring_device_storage_access.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <coroutine>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/folder_device_storage.hpp"
#include "services/device_storage/device_storage_transport.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"
#include "support/log_capture.hpp"
#include "support/secret_scan.hpp"

namespace lumarex {
namespace {

using Reason = DeviceStorageUnavailableReason;
using testing::FolderStorageTransport;

// Holds its callers until released, so two calls can be in flight at once.
class Gate {
 public:
  // Open at first, so tests that do not care about timing pass straight through. A test closes it
  // before it starts the tasks it wants to hold.
  bool open = true;
  auto wait() {
    struct Awaiter {
      Gate& gate;
      // With the gate open the caller is not suspended at all and carries on in the same call.
      bool await_ready() const noexcept { return gate.open; }
      // The handle is kept and control returns to whoever started or resumed the coroutine. The
      // awaiter refers to the gate, so the gate must outlive its waiters.
      void await_suspend(std::coroutine_handle<> waiting) { gate.waiting_.push_back(waiting); }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }
  void release() {
    // Set before anyone is resumed, so a coroutine that reaches the gate again on its way passes
    // instead of queuing with nobody left to wake it.
    open = true;
    // The list is moved out first, because a resumed coroutine may add to waiting_ and that would
    // invalidate the loop's iterators.
    auto waiting = std::move(waiting_);
    for (auto handle : waiting) handle.resume();
  }

 private:
  std::vector<std::coroutine_handle<>> waiting_;
};

// The keyring's record in memory: one user's credentials, or a locked
// keyring, or one that refuses writes.
class MemoryCredentialStore final : public DeviceStorageCredentialStore {
 public:
  std::optional<DeviceStorageCredentials> credentials;
  // Belongs to credentials: a record is found only when the reader's id equals this one.
  std::int64_t owner = 0;
  bool locked = false;
  bool refusesWrites = false;
  int reads = 0;
  Gate gate;

  // The call is counted before the gate, so a read that is still held already shows in reads. The
  // state is looked at after the gate, so changes made while the call waits are seen. A locked
  // keyring wins over a saved record, and another user's record reads as none.
  Task<SavedDeviceStorageCredentials> read(std::int64_t userId, KeyringPrompt) override {
    ++reads;
    co_await gate.wait();
    if (locked) co_return SavedDeviceStorageCredentials::lockedKeyring();
    if (credentials && owner == userId) co_return SavedDeviceStorageCredentials::found(*credentials);
    co_return SavedDeviceStorageCredentials::none();
  }
  Task<void> write(DeviceStorageCredentials saved, std::int64_t userId) override {
    // Thrown before anything is assigned, so a refused write leaves the earlier record as it was.
    if (refusesWrites) throw DeviceStorageKeystoreUnavailableException();
    credentials = std::move(saved);
    owner = userId;
    co_return;
  }
  Task<void> clear() override {
    // The owner stays behind without effect, since read() tests credentials first.
    credentials.reset();
    co_return;
  }
};

DeviceStorageCredentials credentialsFor(StorageKind kind) {
  // The password must stay the same literal that SetUp gives to scan_, or the scan would look for
  // text that no test uses.
  return {kind, "https://storage.example.org/photos", "anna", "folder-pass-0001", std::nullopt, std::nullopt};
}

class DeviceStorageAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("lumarex-access-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(server());
    scan_.add("folder-pass-0001");
    store_.credentials = credentialsFor(StorageKind::webdav);
    store_.owner = 7;
    // The lambdas read user_ and faults_ at the time of each call, so a test can switch user or
    // faults without building access_ again. access_ keeps a pointer to store_, which therefore
    // has to live longer.
    access_ = std::make_unique<KeyringDeviceStorageAccess>(KeyringDeviceStorageAccess::Services{
        .credentials = &store_,
        .signedInUserId = [this] { return user_; },
        .createTransport =
            [this](const DeviceStorageCredentials& credentials, ConfirmHostKey) {
              std::shared_ptr<FolderStorageTransport> transport;
              // For S3 the pointer stays null, as with the platform factory.
              if (credentials.kind != StorageKind::s3)
                transport = std::make_shared<FolderStorageTransport>(server(), credentials.kind);
              // Copied when the transport is built. A later change to faults_ reaches only
              // transports built after it, which is why tests drop the cached one first.
              if (transport) transport->faults = faults_;
              // Null results are recorded too, so the size of built_ counts the factory calls and
              // contacts() has to skip the empty entries.
              built_.push_back(transport);
              return std::static_pointer_cast<DeviceStorageTransport>(transport);
            },
        .supports = deviceStorageSupports,
    });
  }
  void TearDown() override {
    // Destroyed first, so whatever its end does to a transport happens while the folder still
    // exists and before the scan gives its verdict.
    access_.reset();
    std::filesystem::remove_all(root_);
    scan_.expectClean();
  }

  std::filesystem::path server() const { return root_ / "server"; }
  void writeMarker(const std::string& id) {
    // Uses a transport of its own that is not in built_, so preparing a marker adds nothing to
    // contacts() and leaves the cache alone.
    FolderStorageTransport(server(), StorageKind::webdav).writeLocationId(id).start();
  }
  // Every contact of every transport built, in order.
  std::vector<std::string> contacts() const {
    std::vector<std::string> all;
    for (const auto& transport : built_)
      if (transport) all.insert(all.end(), transport->contacts.begin(), transport->contacts.end());
    return all;
  }
  std::optional<Reason> reasonOf(StorageKind kind, std::optional<std::string> expected) {
    // nullopt means the storage can be used; a Reason says why it cannot.
    return runUntilComplete(access_->unavailableReason(kind, std::move(expected)));
  }

  std::filesystem::path root_;
  testing::SecretScan scan_;
  MemoryCredentialStore store_;
  std::optional<std::int64_t> user_ = 7;
  FolderStorageTransport::Faults faults_;
  std::vector<std::shared_ptr<FolderStorageTransport>> built_;
  std::unique_ptr<KeyringDeviceStorageAccess> access_;
};

TEST_F(DeviceStorageAccessTest, WithoutAnExpectedIdNothingReachesTheServer) {
  // Any request would now fail, so getting a transport back shows in a second way that none was
  // sent.
  faults_.refuse = true;
  auto transport = runUntilComplete(access_->transportFor(StorageKind::webdav, std::nullopt));
  ASSERT_NE(transport, nullptr);
  EXPECT_EQ(built_.size(), 1u);
  EXPECT_TRUE(contacts().empty());
  EXPECT_EQ(runUntilComplete(access_->transportFor(StorageKind::webdav, std::nullopt)), transport);
  EXPECT_EQ(built_.size(), 1u) << "cached for the same kind and user";
}

TEST_F(DeviceStorageAccessTest, AMatchingMarkerIsReadOnceForTheCachedTransport) {
  writeMarker("loc-1");
  EXPECT_EQ(reasonOf(StorageKind::webdav, "loc-1"), std::nullopt);
  // The cached transport remembers that its marker matched, so this second call adds no contact.
  EXPECT_EQ(reasonOf(StorageKind::webdav, "loc-1"), std::nullopt);
  EXPECT_EQ(contacts(), std::vector<std::string>{"read marker"});
}

TEST_F(DeviceStorageAccessTest, AMismatchReadsTwiceThenFailsWithAnEmptyCache) {
  writeMarker("loc-other");
  // The first mismatch closes the transport and opens another with freshly read credentials, in
  // case the cached one was out of date. Only the second mismatch is final, which gives two
  // transports, two credential reads and two marker reads.
  EXPECT_EQ(reasonOf(StorageKind::webdav, "loc-1"), Reason::locationMismatch);
  EXPECT_EQ(built_.size(), 2u);
  EXPECT_EQ(store_.reads, 2) << "credentials read again for the second transport";
  EXPECT_EQ(contacts(), (std::vector<std::string>{"read marker", "read marker"}));
  EXPECT_TRUE(built_[0]->closed);
  EXPECT_TRUE(built_[1]->closed);
  // No marker at all never matches either.
  std::filesystem::remove(server() / kDeviceStorageMarkerName);
  EXPECT_EQ(reasonOf(StorageKind::webdav, "loc-1"), Reason::locationMismatch);
  // Two more, 2 + 2, so the earlier mismatch left nothing in the cache and a missing marker goes
  // through the same second attempt.
  EXPECT_EQ(built_.size(), 4u);
}

TEST_F(DeviceStorageAccessTest, MarkerFailuresBecomeReasonsAndDropTheTransport) {
  struct Case {
    const char* name;
    FolderStorageTransport::Faults faults;
    Reason reason;
  };
  const std::vector<Case> cases = {
      {"401", {.unauthorized = true}, Reason::rejectedCredentials},
      {"403", {.refuse = true}, Reason::unreachable},
      {"a stalled read", {.stall = true}, Reason::unreachable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each row, so index 0 and the sizes below refer to this row alone.
    built_.clear();
    faults_ = c.faults;
    EXPECT_EQ(reasonOf(StorageKind::webdav, "loc-1"), c.reason);
    // Just one transport: a failed marker read is final at once, while a mismatch gets a second
    // attempt.
    ASSERT_EQ(built_.size(), 1u);
    EXPECT_TRUE(built_[0]->closed);
    // The transport already built keeps its own copy of the fault, so the success below can only
    // come from a new one.
    faults_ = {};
    writeMarker("loc-1");
    EXPECT_EQ(reasonOf(StorageKind::webdav, "loc-1"), std::nullopt);
    EXPECT_EQ(built_.size(), 2u) << "a new transport after the failure";
    // Otherwise the next row would meet a cached transport whose marker already matched, and its
    // fault would never be used.
    access_->dropTransport();
  }
}

TEST_F(DeviceStorageAccessTest, MissingLockedForeignAndUnsupportedCredentials) {
  EXPECT_EQ(reasonOf(StorageKind::sftp, std::nullopt), Reason::missingCredentials) << "another kind saved";
  // The saved record is for WebDAV, so credentials for S3 are missing as well. The answer shows
  // that support is checked first.
  EXPECT_EQ(reasonOf(StorageKind::s3, std::nullopt), Reason::unsupported);
  store_.locked = true;
  {
    testing::LogCapture log;
    // A locked keyring gives the same reason as an absent record, although a matching one is
    // stored.
    EXPECT_EQ(reasonOf(StorageKind::webdav, "loc-1"), Reason::missingCredentials);
  }
  store_.locked = false;
  user_.reset();
  const int reads = store_.reads;
  EXPECT_EQ(reasonOf(StorageKind::webdav, std::nullopt), Reason::missingCredentials);
  EXPECT_EQ(store_.reads, reads) << "nobody signed in: nothing read";
  // The store still holds the record of user 7, but without a signed-in user it is not given out.
  EXPECT_EQ(runUntilComplete(access_->readCredentials()), SavedDeviceStorageCredentials::none());
  EXPECT_TRUE(contacts().empty());
}

TEST_F(DeviceStorageAccessTest, AnotherUserDropsTheTransportAndFindsNoCredentials) {
  auto first = runUntilComplete(access_->transportFor(StorageKind::webdav, std::nullopt));
  user_ = 8;
  // The change of user is noticed on the next request: the old transport is closed, and as user 8
  // has no record, none is built in its place.
  EXPECT_EQ(reasonOf(StorageKind::webdav, std::nullopt), Reason::missingCredentials);
  EXPECT_TRUE(built_[0]->closed);
  EXPECT_EQ(built_.size(), 1u);
  user_ = 7;
  // first still owns the old transport, so its address cannot be reused and the comparison of
  // pointers is reliable.
  EXPECT_NE(runUntilComplete(access_->transportFor(StorageKind::webdav, std::nullopt)), first);
}

TEST_F(DeviceStorageAccessTest, EnsureLocationIdWritesOneMarkerOnce) {
  // With no marker on the server, a new id is made and written. The two calls after it are
  // answered from what the cached transport knows, so the contacts stay at one read and one write.
  const std::string id = runUntilComplete(access_->ensureLocationId(StorageKind::webdav));
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(std::filesystem::file_size(server() / kDeviceStorageMarkerName), 37u);
  EXPECT_EQ(runUntilComplete(access_->ensureLocationId(StorageKind::webdav)), id);
  EXPECT_EQ(runUntilComplete(access_->transportFor(StorageKind::webdav, id)), built_[0]);
  EXPECT_EQ(contacts(), (std::vector<std::string>{"read marker", "write marker"}));
  // A marker already there is kept.
  access_->dropTransport();
  EXPECT_EQ(runUntilComplete(access_->ensureLocationId(StorageKind::webdav)), id);
  // A write the server refuses: the reason, and no transport stays.
  std::filesystem::remove(server() / kDeviceStorageMarkerName);
  // Needed for the fault below to count, because the cached transport holds its own copy of the
  // faults and already knows its id.
  access_->dropTransport();
  faults_.unauthorized = true;
  EXPECT_THROW(
      {
        try {
          runUntilComplete(access_->ensureLocationId(StorageKind::webdav));
        } catch (const DeviceStorageUnavailableException& error) {
          EXPECT_EQ(error.reason(), Reason::rejectedCredentials);
          EXPECT_EQ(error.kind(), StorageKind::webdav);
          // Passed on after its fields are checked, since EXPECT_THROW has to see the exception
          // itself.
          throw;
        }
      },
      DeviceStorageUnavailableException);
  EXPECT_TRUE(built_.back()->closed);
}

// Two callers that find no transport wait for one opening.
TEST_F(DeviceStorageAccessTest, TwoOpensAtOnceBuildOneTransport) {
  store_.gate.open = false;
  auto first = access_->transportFor(StorageKind::webdav, std::nullopt);
  auto second = access_->transportFor(StorageKind::webdav, std::nullopt);
  // Runs until the store's read stops at the closed gate. The second call then finds an opening
  // under way and waits for it.
  first.start();
  second.start();
  // Resumes the waiting read on this thread, and both calls finish before it returns, so done()
  // can be asserted right away.
  store_.gate.release();
  ASSERT_TRUE(first.done());
  ASSERT_TRUE(second.done());
  EXPECT_EQ(first.result(), second.result());
  EXPECT_EQ(built_.size(), 1u);
  EXPECT_EQ(store_.reads, 1);
  // One for another kind waits too, then opens its own.
  store_.gate.open = false;
  // Without this the WebDAV transport cached above would answer at once and no opening would be in
  // flight.
  access_->dropTransport();
  store_.credentials = credentialsFor(StorageKind::sftp);
  auto webdav = access_->transportFor(StorageKind::webdav, std::nullopt);
  auto sftp = access_->transportFor(StorageKind::sftp, std::nullopt);
  webdav.start();
  sftp.start();
  // Lets the WebDAV read finish. The gate then stays open, so the read that the SFTP call makes
  // for itself is not held.
  store_.gate.release();
  store_.gate.release();
  ASSERT_TRUE(webdav.done());
  ASSERT_TRUE(sftp.done());
  // The record is now for SFTP, so this opening fails. The failure belongs to this caller alone
  // and must not reach the one that waited behind it.
  EXPECT_THROW(webdav.result(), DeviceStorageUnavailableException);
  EXPECT_EQ(sftp.result()->kind(), StorageKind::sftp);
}

TEST_F(DeviceStorageAccessTest, SavingAndClearingDropTheTransport) {
  auto transport = runUntilComplete(access_->transportFor(StorageKind::webdav, std::nullopt));
  // Saving has to write first and drop the transport after that. The other order would lose a
  // working transport when the keyring refuses.
  store_.refusesWrites = true;
  EXPECT_THROW(runUntilComplete(access_->saveCredentials(credentialsFor(StorageKind::sftp))),
               DeviceStorageKeystoreUnavailableException);
  EXPECT_FALSE(built_[0]->closed) << "the transport stays when the keyring refused";
  store_.refusesWrites = false;
  runUntilComplete(access_->saveCredentials(credentialsFor(StorageKind::sftp)));
  EXPECT_TRUE(built_[0]->closed);
  EXPECT_EQ(runUntilComplete(access_->readCredentials()).credentials, credentialsFor(StorageKind::sftp));
  runUntilComplete(access_->transportFor(StorageKind::sftp, std::nullopt));
  runUntilComplete(access_->clearCredentials());
  EXPECT_TRUE(built_[1]->closed);
  EXPECT_EQ(reasonOf(StorageKind::sftp, std::nullopt), Reason::missingCredentials);

  user_.reset();
  try {
    runUntilComplete(access_->saveCredentials(credentialsFor(StorageKind::webdav)));
    ADD_FAILURE() << "saved while signed out";
  } catch (const DeviceStorageUnavailableException& error) {
    EXPECT_EQ(error.reason(), Reason::missingCredentials);
    // Nobody is signed in, so the refusal concerns no particular storage kind.
    EXPECT_EQ(error.kind(), std::nullopt);
  }
  // Clearing must work while signed out, so it is expected not to throw here.
  runUntilComplete(access_->clearCredentials());
}

TEST_F(DeviceStorageAccessTest, UnsavedTransportsAreNotCached) {
  auto unsaved = access_->transportForUnsaved(credentialsFor(StorageKind::webdav), nullptr);
  ASSERT_NE(unsaved, nullptr);
  EXPECT_EQ(access_->transportForUnsaved(credentialsFor(StorageKind::s3), nullptr), nullptr);
  EXPECT_NE(runUntilComplete(access_->transportFor(StorageKind::webdav, std::nullopt)), unsaved);
  access_->dropTransport();
  // Index 0 is the unsaved transport, 1 the null entry for S3 and 2 the cached one that was just
  // dropped.
  EXPECT_FALSE(built_[0]->closed) << "the caller closes an unsaved transport";
}

TEST(PlatformDeviceStorageTransport, NoneForS3) {
  EXPECT_EQ(createPlatformDeviceStorageTransport(credentialsFor(StorageKind::s3), nullptr), nullptr);
}

}  // namespace
}  // namespace lumarex
