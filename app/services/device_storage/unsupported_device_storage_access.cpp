/*
 * Stands in for device storage where none can be used. Questions get a quiet answer (no
 * credentials, reason `unsupported`) and clearing succeeds, while saving, asking for a transport
 * or asking for a location id throws.
 */
#include "services/device_storage/device_storage_access.hpp"

namespace lumarex {

Task<void> UnsupportedDeviceStorageAccess::clearCredentials() {
  co_return;
}

Task<std::shared_ptr<DeviceStorageTransport>> UnsupportedDeviceStorageAccess::transportFor(StorageKind kind,
                                                                                           std::optional<std::string>) {
  throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::unsupported, kind);
  // Never reached, but a `co_return` makes the function a coroutine, so the exception travels
  // through the Task instead of leaving the call itself.
  co_return nullptr;
}

Task<std::optional<DeviceStorageUnavailableReason>> UnsupportedDeviceStorageAccess::unavailableReason(
    StorageKind, std::optional<std::string>) {
  co_return DeviceStorageUnavailableReason::unsupported;
}

Task<SavedDeviceStorageCredentials> UnsupportedDeviceStorageAccess::readCredentials(KeyringPrompt) {
  co_return SavedDeviceStorageCredentials::none();
}

Task<void> UnsupportedDeviceStorageAccess::saveCredentials(DeviceStorageCredentials) {
  throw DeviceStorageKeystoreUnavailableException();
  co_return;
}

Task<std::string> UnsupportedDeviceStorageAccess::ensureLocationId(StorageKind kind) {
  throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::unsupported, kind);
  co_return std::string();
}

}  // namespace lumarex
