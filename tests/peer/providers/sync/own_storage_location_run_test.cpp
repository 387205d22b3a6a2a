// A run over a storage held on this device whose location the service has
// not recorded yet: the location is adopted first, unless the keyring
// cannot say what it holds.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "service/own_storage_state.hpp"

namespace lumarex::testing {
namespace {

// The storage's side as the run sees it: a root marker with a fixed id and
// the keyring's answer; a check passes for that id only.
class MarkedStorage final : public DeviceStorageAccess {
 public:
  // The answer each readCredentials call gives. A test sets it before buildAndLoad, so the run
  // already meets the keyring state under test.
  SavedDeviceStorageCredentials saved;
  // One entry for each unavailableReason call, with "(none)" standing for a call without an
  // expected id. An empty list therefore proves that no check was made.
  std::vector<std::string> checked;

  static constexpr const char* kMarker = "marker-loc-7";

  bool supports(StorageKind kind) const override { return kind != StorageKind::s3; }
  Task<SavedDeviceStorageCredentials> readCredentials(KeyringPrompt) override { co_return saved; }
  Task<void> saveCredentials(DeviceStorageCredentials) override { co_return; }
  Task<void> clearCredentials() override { co_return; }
  // No transport is ever handed out, so the tests can judge the adoption and the check but not a
  // transfer.
  Task<std::shared_ptr<DeviceStorageTransport>> transportFor(StorageKind kind, std::optional<std::string>) override {
    throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::unsupported, kind);
  }
  Task<std::optional<DeviceStorageUnavailableReason>> unavailableReason(
      StorageKind, std::optional<std::string> expectedLocationId) override {
    checked.push_back(expectedLocationId.value_or("(none)"));
    // An empty optional compares unequal to the marker, so a check without an expected id ends as
    // a location mismatch too. Returning nullopt means the storage is usable.
    if (expectedLocationId == kMarker) co_return std::nullopt;
    co_return DeviceStorageUnavailableReason::locationMismatch;
  }
  Task<std::string> ensureLocationId(StorageKind) override { co_return kMarker; }
  void dropTransport() override {}
  std::shared_ptr<DeviceStorageTransport> transportForUnsaved(DeviceStorageCredentials, ConfirmHostKey) override {
    return nullptr;
  }
};

class OwnStorageLocationRunTest : public SyncProviderTest {
 protected:
  void SetUp() override {
    SyncProviderTest::SetUp();
    syncRepository = std::make_unique<SyncRepository>(api(), storage, time);
  }
  // WebDAV storage checked by another device, before any marker existed.
  void recordStorageWithoutLocation() {
    // The missing location has to show in both places: the account's own configuration and the
    // storage status of the library. The old host differs from the one in the saved credentials,
    // so an adoption can be seen to replace it.
    service().state().with([&](test_service::ServiceData& data) {
      test_service::OwnStorageConfiguration recorded;
      recorded.provider = "webdav";
      recorded.storageKind = "webdav";
      recorded.displayHost = "old.example.org";
      recorded.verified = true;
      data.area<test_service::OwnStorageState>().configurations[data.accountByEmail(kEmail)->id] = recorded;
      auto& status = serviceLibrary(data).storage;
      status.ownStorage = true;
      status.kind = "webdav";
      status.configured = true;
      status.sharing = false;
      status.locationId.reset();
    });
  }
  // Returns a copy taken inside with(). The at() call throws if the account has no configuration,
  // so recordStorageWithoutLocation must have run first.
  test_service::OwnStorageConfiguration recorded() {
    return service().state().with([&](test_service::ServiceData& data) {
      return data.area<test_service::OwnStorageState>().configurations.at(data.accountByEmail(kEmail)->id);
    });
  }

  MarkedStorage storage;
};

TEST_F(OwnStorageLocationRunTest, TheMarkersLocationIsAdoptedAndUsed) {
  storage.saved = SavedDeviceStorageCredentials::found(DeviceStorageCredentials(
      StorageKind::webdav, "https://dav.example.org/photos", "ana", "run-pass-0001", std::nullopt, std::nullopt));
  // Sign-in comes first because the recording looks the account up by its email. The recording
  // comes before buildAndLoad so that the first load already finds storage without a location.
  signInSyncing();
  recordStorageWithoutLocation();
  buildAndLoad();

  const auto saves = service().log().calls("PUT /account/storage");
  ASSERT_EQ(saves.size(), 1u);
  // Parsing both sides makes spacing irrelevant, but ordered_json still compares the order of the
  // keys.
  EXPECT_EQ(nlohmann::ordered_json::parse(saves[0].body),
            nlohmann::ordered_json::parse(R"({"storageKind":"webdav","displayHost":"dav.example.org",)"
                                          R"("deviceVerified":true,"locationId":"marker-loc-7","adopt":true})"));
  // Exactly one check, made with the marker id: the adopted location is what the storage is held
  // against, not the missing one.
  EXPECT_EQ(storage.checked, std::vector<std::string>{MarkedStorage::kMarker});
  // Only these two errors are ruled out, not every error, because transportFor throws in this
  // fake.
  EXPECT_NE(engine->lastErrorKind(), SyncUiErrorKind::ownStorageCredentialsMissing);
  EXPECT_NE(engine->lastErrorKind(), SyncUiErrorKind::ownStorageLocationMismatch);
  EXPECT_EQ(recorded().locationId, MarkedStorage::kMarker);
  EXPECT_EQ(recorded().displayHost, "dav.example.org");
}

// A locked keyring does not say whether credentials exist, so the run stops before anything is
// sent or checked, and the service keeps the old host and no location.
TEST_F(OwnStorageLocationRunTest, ALockedKeyringEndsTheRunAsMissingCredentials) {
  storage.saved = SavedDeviceStorageCredentials::lockedKeyring();
  signInSyncing();
  recordStorageWithoutLocation();
  buildAndLoad();

  EXPECT_EQ(engine->lastErrorKind(), SyncUiErrorKind::ownStorageCredentialsMissing);
  EXPECT_EQ(count("PUT /account/storage"), 0u);
  EXPECT_TRUE(storage.checked.empty());
  EXPECT_EQ(recorded().displayHost, "old.example.org");
  EXPECT_FALSE(recorded().locationId);
}

}  // namespace
}  // namespace lumarex::testing
