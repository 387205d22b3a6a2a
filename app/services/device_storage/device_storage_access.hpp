#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/own_storage/storage_capabilities.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"

namespace lumarex {

// The connection to one WebDAV or SFTP server; defined with the byte
// transfers.
class DeviceStorageTransport;

// The one long-lived way to the storage whose credentials live on this
// device: it opens and keeps a transport per kind, checks the storage's
// location against the one the service expects and turns every failure
// into a DeviceStorageUnavailableReason. These are the operations the sync
// engine and the session use; the credential operations join them with the
// credential store.
class DeviceStorageAccess {
 public:
  virtual ~DeviceStorageAccess() = default;

  // Whether this platform has a transport for the kind.
  virtual bool supports(StorageKind kind) const = 0;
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
};

// The stand-in while no transport exists on this platform: supports no
// kind, fails with `unsupported`, and has nothing to clear or drop.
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
};

}  // namespace lumarex
