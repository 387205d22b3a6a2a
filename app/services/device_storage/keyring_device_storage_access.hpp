#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/single_flight.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/device_storage/device_storage_credential_store.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"

namespace lumarex {

// The access over the credentials in the keyring. It keeps the transport it
// opened last, for the user it was opened for, with the root marker read or
// written through it; saving or clearing credentials, another user and every
// failed marker read drop it, so the next call starts from freshly read
// credentials. Opening is single-flight: callers that arrive while a
// transport is being opened wait for it instead of building their own.
//
// A keyring that is locked or silent reads as no credentials
// (`missingCredentials`); the store notes it in the log.
class KeyringDeviceStorageAccess final : public DeviceStorageAccess {
 public:
  struct Services {
    // Owned by the composition root; outlives this object.
    DeviceStorageCredentialStore* credentials = nullptr;
    // The signed-in user's id; none while nobody is signed in.
    std::function<std::optional<std::int64_t>()> signedInUserId;
    DeviceStorageTransportFactory createTransport;
    std::function<bool(StorageKind)> supports;
  };

  explicit KeyringDeviceStorageAccess(Services services);
  ~KeyringDeviceStorageAccess() override;
  KeyringDeviceStorageAccess(const KeyringDeviceStorageAccess&) = delete;
  KeyringDeviceStorageAccess& operator=(const KeyringDeviceStorageAccess&) = delete;

  bool supports(StorageKind kind) const override;
  Task<SavedDeviceStorageCredentials> readCredentials(KeyringPrompt prompt = KeyringPrompt::never) override;
  Task<void> saveCredentials(DeviceStorageCredentials credentials) override;
  Task<void> clearCredentials() override;
  Task<std::shared_ptr<DeviceStorageTransport>> transportFor(StorageKind kind,
                                                             std::optional<std::string> expectedLocationId) override;
  std::shared_ptr<DeviceStorageTransport> transportForUnsaved(DeviceStorageCredentials credentials,
                                                              ConfirmHostKey confirmHostKey) override;
  Task<std::optional<DeviceStorageUnavailableReason>> unavailableReason(
      StorageKind kind, std::optional<std::string> expectedLocationId) override;
  Task<std::string> ensureLocationId(StorageKind kind) override;
  void dropTransport() override;

 private:
  struct Opening {
    StorageKind kind;
    std::optional<std::int64_t> userId;
  };

  bool cachedFor(StorageKind kind, std::optional<std::int64_t> userId) const;
  Task<std::shared_ptr<DeviceStorageTransport>> open(StorageKind kind);
  Task<void> openFresh(StorageKind kind, std::optional<std::int64_t> userId);
  Task<std::optional<std::string>> readMarker(StorageKind kind, std::shared_ptr<DeviceStorageTransport> transport);
  // Drops the cached transport when it still is `transport`.
  void dropIfCached(const std::shared_ptr<DeviceStorageTransport>& transport);

  Services services_;
  std::shared_ptr<DeviceStorageTransport> cached_;
  std::optional<std::int64_t> cachedUserId_;
  std::optional<std::string> marker_;
  bool markerKnown_ = false;
  // What the open in flight is for.
  std::optional<Opening> opening_;
  SingleFlight openings_;
};

}  // namespace lumarex
