// Adopting the location of a storage held on this device: the marker on the
// storage (a folder here), the credentials in the real keyring on a bus of
// the test's own, and the record on the loopback service.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "fakes/folder_device_storage.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "service/own_storage_state.hpp"
#include "services/device_storage/keyring_device_storage_access.hpp"
#include "services/device_storage/secure_device_storage_credential_store.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex::testing {
namespace {

using Json = nlohmann::ordered_json;
using test_service::SeededAccount;

// Both the scan list and the saved credentials take the password from here, so the two cannot
// drift apart.
constexpr const char* kPassword = "dav-pass-adopt-0001";

// SetUp seeds an account whose recorded storage has no location id, then builds credential store,
// access and repository on top of each other. The tests run adoptOwnStorageLocation and compare
// the id it returns with the PUT body, the marker in the folder and the service's record.
class OwnStorageAdoptionTest : public ServiceClientTest {
 protected:
  void SetUp() override {
    ServiceClientTest::SetUp();
    scan().add(kPassword);
    token_ = service().state().createSignedInAccount(SeededAccount{.email = "ana@example.org"});
    userId_ = service().state().with([](test_service::ServiceData& data) {
      const std::int64_t id = data.accountByEmail("ana@example.org")->id;
      // The account's storage as another device recorded it, before any
      // location marker existed.
      test_service::OwnStorageConfiguration recorded;
      // No locationId is set here, so the id that recorded() shows later can only have come from
      // an adoption.
      recorded.provider = "webdav";
      recorded.storageKind = "webdav";
      recorded.displayHost = "dav.example.org";
      recorded.verified = true;
      data.area<test_service::OwnStorageState>().configurations[id] = recorded;
      return id;
    });
    // The access's transport and the marker check in the first test both open this one folder.
    std::filesystem::create_directories(dir() / "storage");

    SecureDeviceStorageCredentialStore::Services keyring;
    // The two secret stores differ only in whether they may prompt.
    keyring.quiet = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = false});
    keyring.prompting = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = true});
    // The lambda captures a copy of the shared pointer and not `this`, so the preferences stay
    // alive for as long as the store keeps the callback.
    auto prefs = prefs_;
    keyring.preferences = [prefs]() -> Task<std::shared_ptr<PreferencesStore>> { co_return prefs; };
    // A plain pointer: timers_ has to outlive store_, which the member order and TearDown both
    // ensure.
    keyring.timers = &timers_;
    store_ = std::make_unique<SecureDeviceStorageCredentialStore>(std::move(keyring));
    // The access gets a raw pointer to the store and callbacks that capture the fixture, so it
    // must be gone before either of them.
    access_ = std::make_unique<KeyringDeviceStorageAccess>(KeyringDeviceStorageAccess::Services{
        .credentials = store_.get(),
        .signedInUserId = [this] { return std::optional<std::int64_t>(userId_); },
        .createTransport =
            [this](const DeviceStorageCredentials& credentials, ConfirmHostKey) {
              // The address in the credentials is not contacted: whatever it says, the transport
              // works on the local folder and takes over only the storage kind. The host-key
              // callback is ignored.
              return std::static_pointer_cast<DeviceStorageTransport>(
                  std::make_shared<FolderStorageTransport>(dir() / "storage", credentials.kind));
            },
        .supports = [](StorageKind kind) { return kind != StorageKind::s3; },
    });
    repository_ = std::make_unique<SyncRepository>(api(), *access_, clock_);
    // This comes last because it needs the store and the signed-in user id. The host in this
    // address, dav.example.org, is the displayHost the first test expects in the request body.
    runUntilComplete(access_->saveCredentials(DeviceStorageCredentials(
        StorageKind::webdav, "https://dav.example.org/photos", "ana", kPassword, std::nullopt, std::nullopt)));
  }
  // Teardown runs against the order of construction: the repository was given the access, and the
  // access holds a pointer to the store. All three go before the base fixture, whose API client
  // the repository was built with.
  void TearDown() override {
    repository_.reset();
    access_.reset();
    store_.reset();
    ServiceClientTest::TearDown();
  }

  // Counts from the last clear of the log, so a test that wants only its later requests has to
  // clear it first.
  std::vector<test_service::LoggedRequest> saves() { return service().log().calls("PUT /account/storage"); }
  // Returns a copy taken under the state's accessor. `at` throws if the account has no
  // configuration, so a lost record fails the test instead of reading as an empty one.
  test_service::OwnStorageConfiguration recorded() {
    return service().state().with([this](test_service::ServiceData& data) {
      return data.area<test_service::OwnStorageState>().configurations.at(userId_);
    });
  }

  // Built with the fixture, before SetUp creates the libsecret stores, and destroyed after them
  // because it is declared first.
  SecretServicePeer peer_;
  GLibTimers timers_;
  SystemClock clock_;
  std::shared_ptr<MemoryPreferencesStore> prefs_ = std::make_shared<MemoryPreferencesStore>();
  std::string token_;
  std::int64_t userId_ = 0;
  std::unique_ptr<SecureDeviceStorageCredentialStore> store_;
  std::unique_ptr<KeyringDeviceStorageAccess> access_;
  std::unique_ptr<SyncRepository> repository_;
};

TEST_F(OwnStorageAdoptionTest, RecordsTheMarkersIdWithThisDevicesHost) {
  const std::string adopted = runUntilComplete(repository_->adoptOwnStorageLocation(StorageKind::webdav, token_));

  const auto sent = saves();
  ASSERT_EQ(sent.size(), 1u);
  const Json body = Json::parse(sent[0].body);
  // The comparison is of whole ordered objects, so an extra field or a different field order fails
  // too. The id is spliced in unescaped, which works as long as it holds no quote or backslash.
  EXPECT_EQ(body, Json::parse(R"({"storageKind":"webdav","displayHost":"dav.example.org","deviceVerified":true,)"
                              R"("locationId":")" +
                              adopted + R"(","adopt":true})"));
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token_);
  // The id is the one the storage's marker holds now.
  const auto marker = runUntilComplete(FolderStorageTransport(dir() / "storage", StorageKind::webdav).readLocationId());
  EXPECT_EQ(marker, adopted);
  EXPECT_EQ(recorded().locationId, adopted);

  // Again: the marker stays, the same id is recorded once more.
  EXPECT_EQ(runUntilComplete(repository_->adoptOwnStorageLocation(StorageKind::webdav, token_)), adopted);
  // The log was not cleared in between, so this is the first save plus the second.
  EXPECT_EQ(saves().size(), 2u);
}

TEST_F(OwnStorageAdoptionTest, ALockedKeyringSendsNothing) {
  // This adoption succeeds while the keyring is open. It leaves a recorded id whose survival is
  // checked at the end.
  const std::string adopted = runUntilComplete(repository_->adoptOwnStorageLocation(StorageKind::webdav, token_));
  // Without this the first adoption's PUT would still be counted by saves() below.
  service().log().clear();
  // The transport stays open across the lock; only the keyring cannot say
  // what it holds now.
  peer_.lock();
  ASSERT_TRUE(peer_.locked());
  try {
    runUntilComplete(repository_->adoptOwnStorageLocation(StorageKind::webdav, token_));
    // Reached only if nothing was thrown. It records the failure without leaving the test, so the
    // checks on the record still run.
    ADD_FAILURE() << "adopted without knowing the credentials";
  } catch (const DeviceStorageUnavailableException& error) {
    // A locked keyring is reported with the reason for absent credentials; the caller gets no
    // separate reason for the lock.
    EXPECT_EQ(error.reason(), DeviceStorageUnavailableReason::missingCredentials);
    EXPECT_EQ(error.kind(), StorageKind::webdav);
  }
  EXPECT_TRUE(saves().empty());
  // The refused attempt must leave the earlier record whole, both the host and the id.
  EXPECT_EQ(recorded().displayHost, "dav.example.org");
  EXPECT_EQ(recorded().locationId, adopted);
}

}  // namespace
}  // namespace lumarex::testing
