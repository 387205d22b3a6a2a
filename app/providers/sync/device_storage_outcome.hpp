#pragma once

#include "models/sync_ui_error_kind.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"

namespace lumarex {

// The outcome a run reports when the storage held on this device cannot be
// used; an unreachable server is a connection problem like any other.
constexpr SyncUiErrorKind errorKindForDeviceStorage(DeviceStorageUnavailableReason reason) {
  switch (reason) {
    case DeviceStorageUnavailableReason::missingCredentials:
      return SyncUiErrorKind::ownStorageCredentialsMissing;
    case DeviceStorageUnavailableReason::rejectedCredentials:
      return SyncUiErrorKind::ownStorageCredentialsRejected;
    case DeviceStorageUnavailableReason::hostKeyChanged:
      return SyncUiErrorKind::ownStorageHostKeyChanged;
    case DeviceStorageUnavailableReason::locationMismatch:
      return SyncUiErrorKind::ownStorageLocationMismatch;
    case DeviceStorageUnavailableReason::unreachable:
      return SyncUiErrorKind::connection;
    case DeviceStorageUnavailableReason::unsupported:
      return SyncUiErrorKind::ownStorageUnsupported;
  }
  return SyncUiErrorKind::generic;
}

}  // namespace lumarex
