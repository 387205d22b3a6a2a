#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumarex {

// Where an account may keep its media bytes besides the service's storage:
// S3-compatible storage set up through the service, or a WebDAV or SFTP
// server whose credentials stay on this device.
enum class StorageKind { s3, webdav, sftp };

struct StorageKindWire {
  static constexpr std::array<std::string_view, 3> names{"s3", "webdav", "sftp"};
  static constexpr std::string_view name(StorageKind kind) { return names[static_cast<std::size_t>(kind)]; }
  // An exact, case-sensitive match; anything else gives none.
  static constexpr std::optional<StorageKind> fromName(std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == text) return static_cast<StorageKind>(i);
    return std::nullopt;
  }
};

// "StorageKind.webdav" and so on, for diagnostics.
inline std::string toString(StorageKind kind) {
  return "StorageKind." + std::string(StorageKindWire::name(kind));
}

// The same form, also for test output.
std::ostream& operator<<(std::ostream& out, StorageKind kind);

// The storage part of a sync status answer. The default value is the
// service's own storage, with sharing allowed.
struct StorageCapabilities {
  bool ownStorage = false;
  std::optional<StorageKind> kind;
  bool configured = true;
  bool sharing = true;
  std::int64_t pendingDeletions = 0;
  std::optional<std::string> locationId;

  // The bytes live on a WebDAV or SFTP server reached with credentials kept
  // on this device.
  bool credentialsOnDevice() const { return ownStorage && kind && *kind != StorageKind::s3; }

  // The "storage" object of a status answer; anything but a map gives the
  // defaults. A present key of the wrong type throws RecordTypeError; null
  // counts as absent.
  static StorageCapabilities fromJson(const nlohmann::ordered_json& value);

  bool operator==(const StorageCapabilities&) const = default;
};

}  // namespace lumarex
