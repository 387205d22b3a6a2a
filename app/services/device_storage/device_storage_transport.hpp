#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.hpp"
#include "models/own_storage/storage_capabilities.hpp"
#include "services/sync/sync_transfer_limits.hpp"

namespace lumarex {

// What the client itself writes on the user's storage, relative to its root.
inline constexpr std::string_view kDeviceStorageMarkerName = ".lumarex-location";
inline constexpr std::string_view kDeviceStorageProbePrefix = ".lumarex-probe-";
inline constexpr std::string_view kDeviceStorageProbeFile = "probe.txt";
inline constexpr std::string_view kDeviceStorageProbeText = "lumarex storage probe";

// The result of one step of a probe: "connect", "write", "read" or
// "delete"; `detail` is the printed failure when the step threw.
struct DeviceStorageCheck {
  std::string name;
  bool passed = false;
  std::optional<std::string> detail;

  // True when `checks` is not empty and every one passed.
  static bool allPassed(const std::vector<DeviceStorageCheck>& checks);
  bool operator==(const DeviceStorageCheck&) const = default;
};

// The connection to one storage server held on this device (WebDAV or
// SFTP). Object keys come from the service; every operation that takes one
// calls assertSafeObjectKey before it contacts the server. Transfers pace
// their bytes by the limits and are abandoned when they move no byte for the
// limits' stall time ("The transfer stalled.") or pass `timeout`. Failures:
// SyncMediaTransferException or a kind of it (with the server's status; 401:
// credentials refused, 404: missing), SyncTransferTimeout,
// DeviceStorageUnavailableException (an SFTP host key), socket and HTTP
// errors.
//
// Threads: every operation is called on the main loop and resumes its caller
// there. Several callers may use one transport at once (a run's transfers
// and a marker check). A transport may block on a thread of its own (an SSH
// session, an HTTP request); that thread paces the bytes and feeds the
// transfer watchdog as the transfer client's HTTP thread does, and hands
// every answer back to the main loop, never calling out from its thread.
class DeviceStorageTransport {
 public:
  virtual ~DeviceStorageTransport() = default;

  virtual StorageKind kind() const = 0;
  // SFTP: "SHA256:" and the unpadded Base64 of the accepted host key's
  // digest, after the first accepted connection; always none for WebDAV.
  virtual std::optional<std::string> hostKeyFingerprint() const = 0;
  // The four steps end to end; never fails, each failure is in its check.
  virtual Task<std::vector<DeviceStorageCheck>> probe() = 0;
  virtual Task<bool> exists(std::string key) = 0;
  // Stores exactly `size` bytes of the local file `source` under `key`.
  virtual Task<void> upload(std::uint64_t size, std::string contentType, std::string key, std::filesystem::path source,
                            std::chrono::milliseconds timeout, SyncTransferLimits limits = {}) = 0;
  // Writes the object into `localPath`, making its folders; on failure no
  // partial file is left.
  virtual Task<void> downloadToFile(SyncTransferLimits limits, std::string key, std::filesystem::path localPath,
                                    std::chrono::milliseconds timeout) = 0;
  // Removes the object; one already missing is no error.
  virtual Task<void> deleteObject(std::string key) = 0;
  // The id in the root marker; none without a marker.
  virtual Task<std::optional<std::string>> readLocationId() = 0;
  // Writes the root marker (the id and a line feed), replacing it.
  virtual Task<void> writeLocationId(std::string id) = 0;
  // Releases the connections; the owner does not use the transport again.
  virtual void close() = 0;
};

// Nothing for a key that names one object below the root; a
// SyncMediaTransferException "Refusing to touch an unsafe object key." with
// status 400 for an empty or blank key, one that begins with "/", one that
// holds a control character (U+0000 to U+001F, U+007F), or one with a
// segment that is empty, ".", ".." or holds a backslash.
void assertSafeObjectKey(std::string_view key);

// A new random location id (a version-4 UUID).
std::string newDeviceStorageLocationId();

// Whether this platform can hold a transport of the kind: WebDAV and SFTP.
bool deviceStorageSupports(StorageKind kind);

}  // namespace lumarex
