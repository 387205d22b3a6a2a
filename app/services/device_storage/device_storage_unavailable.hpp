#pragma once

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "models/own_storage/storage_capabilities.hpp"

namespace lumarex {

// Why the storage held on this device cannot be used.
enum class DeviceStorageUnavailableReason {
  // No usable credentials of the kind for the signed-in user (also when
  // nobody is signed in).
  missingCredentials,
  // The server refused the user name, password or key.
  rejectedCredentials,
  // The SFTP server's host key is not the pinned one, or none is pinned.
  hostKeyChanged,
  // The storage reached is not the location the service has on record.
  locationMismatch,
  // The connection failed, timed out or failed otherwise.
  unreachable,
  // This platform has no transport for the kind.
  unsupported,
};

inline constexpr std::array<std::string_view, 6> kDeviceStorageUnavailableReasonNames{
    "missingCredentials", "rejectedCredentials", "hostKeyChanged", "locationMismatch", "unreachable", "unsupported"};

inline std::string_view nameOf(DeviceStorageUnavailableReason reason) {
  return kDeviceStorageUnavailableReasonNames[static_cast<std::size_t>(reason)];
}

// Own storage cannot be used: the reason and the kind (none when unknown).
class DeviceStorageUnavailableException : public std::exception {
 public:
  DeviceStorageUnavailableException(DeviceStorageUnavailableReason reason, std::optional<StorageKind> kind)
      : reason_(reason), kind_(kind) {
    text_ = "DeviceStorageUnavailableException(" + std::string(nameOf(reason)) + ", " +
            (kind ? std::string(StorageKindWire::name(*kind)) : std::string("null")) + ")";
  }

  DeviceStorageUnavailableReason reason() const { return reason_; }
  std::optional<StorageKind> kind() const { return kind_; }
  // "DeviceStorageUnavailableException(unreachable, webdav)"; "null" for no
  // kind.
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  DeviceStorageUnavailableReason reason_;
  std::optional<StorageKind> kind_;
  std::string text_;
};

}  // namespace lumarex
