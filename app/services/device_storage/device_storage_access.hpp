#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/own_storage/device_storage_credentials.hpp"
#include "models/own_storage/storage_capabilities.hpp"
#include "services/device_storage/device_storage_credential_store.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"

namespace lumarex {

// The one long-lived way to the storage whose credentials live on this
// device: it opens and keeps a transport per kind, checks the storage's
// location against the one the service expects and turns every failure
// into a DeviceStorageUnavailableReason. The sync engine asks it for
// transports and reasons, the own-storage settings save, test and forget
// credentials through it, and the session forgets them.
class DeviceStorageAccess {
 public:
  virtual ~DeviceStorageAccess() = default;

  // Whether this platform has a transport for the kind.
  virtual bool supports(StorageKind kind) const = 0;
  // The signed-in user's saved credentials: none while nobody is signed in;
  // locked when the keyring could not say.
  virtual Task<SavedDeviceStorageCredentials> readCredentials(KeyringPrompt prompt = KeyringPrompt::never) = 0;
  // Saves the credentials for the signed-in user and drops the cached
  // transport. Fails with DeviceStorageUnavailableException
  // (`missingCredentials`, no kind) while nobody is signed in, and with
  // DeviceStorageKeystoreUnavailableException when the keyring does not take
  // them (the cached transport then stays).
  virtual Task<void> saveCredentials(DeviceStorageCredentials credentials) = 0;
  // Drops the cached transport, then forgets the saved credentials. Never
  // fails.
  virtual Task<void> clearCredentials() = 0;
  // A transport for the kind, checked against the expected location when
  // one is given. Fails only with DeviceStorageUnavailableException.
  virtual Task<std::shared_ptr<DeviceStorageTransport>> transportFor(StorageKind kind,
                                                                     std::optional<std::string> expectedLocationId) = 0;
  // None when transportFor succeeds, else the reason it fails with.
  virtual Task<std::optional<DeviceStorageUnavailableReason>> unavailableReason(
      StorageKind kind, std::optional<std::string> expectedLocationId) = 0;
  // The storage's location id, writing a new root marker when it has none.
  // Fails only with DeviceStorageUnavailableException.
  virtual Task<std::string> ensureLocationId(StorageKind kind) = 0;
  // Closes and forgets the cached transport and what it read.
  virtual void dropTransport() = 0;
  // A new transport from credentials not saved (the settings' test), asking
  // `confirmHostKey` about an unpinned SFTP key; not cached, the caller
  // closes it. None for a kind without a transport.
  virtual std::shared_ptr<DeviceStorageTransport> transportForUnsaved(DeviceStorageCredentials credentials,
                                                                      ConfirmHostKey confirmHostKey) = 0;
};

// The stand-in for a platform without device-held storage: supports no
// kind, fails with `unsupported`, holds no credentials (a save fails as
// the keyring's), and has nothing to clear or drop.
class UnsupportedDeviceStorageAccess final : public DeviceStorageAccess {
 public:
  bool supports(StorageKind) const override { return false; }
  Task<void> clearCredentials() override;
  Task<std::shared_ptr<DeviceStorageTransport>> transportFor(StorageKind kind,
                                                             std::optional<std::string> expectedLocationId) override;
  Task<std::optional<DeviceStorageUnavailableReason>> unavailableReason(
      StorageKind kind, std::optional<std::string> expectedLocationId) override;
  Task<std::string> ensureLocationId(StorageKind kind) override;
  void dropTransport() override {}
  Task<SavedDeviceStorageCredentials> readCredentials(KeyringPrompt) override;
  Task<void> saveCredentials(DeviceStorageCredentials) override;
  std::shared_ptr<DeviceStorageTransport> transportForUnsaved(DeviceStorageCredentials, ConfirmHostKey) override {
    return nullptr;
  }
};

}  // namespace lumarex
