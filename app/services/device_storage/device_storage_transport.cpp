/*
 * Guards object keys before a transport acts on them, sums up probe results, mints location ids
 * and names the supported kinds. The functions keep no state.
 */
#include "services/device_storage/device_storage_transport.hpp"

#include <algorithm>
#include <cctype>

#include "core/random_uuid.hpp"
#include "services/sync/sync_transfer_errors.hpp"

namespace lumarex {

bool DeviceStorageCheck::allPassed(const std::vector<DeviceStorageCheck>& checks) {
  // all_of holds for an empty list, so without this test a probe with no steps would count as
  // passed.
  return !checks.empty() &&
         std::all_of(checks.begin(), checks.end(), [](const DeviceStorageCheck& check) { return check.passed; });
}

void assertSafeObjectKey(std::string_view key) {
  const auto unsafe = [] { throw SyncMediaTransferException("Refusing to touch an unsafe object key.", 400); };
  // This also catches the empty key, which front() below must not be called on.
  if (std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isspace(c) != 0; })) unsafe();
  if (key.front() == '/') unsafe();
  // A C API stops at a NUL ("a/..\0x" would reach it as "a/.."), and no
  // minted key holds a control character.
  if (std::any_of(key.begin(), key.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) unsafe();
  // Checks one segment per pass: "a/b" tests "a", then "b", and returns; "a/" tests "a", then an
  // empty last segment, and is refused.
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = key.find('/', start);
    const std::string_view segment = key.substr(start, end == std::string_view::npos ? key.npos : end - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string_view::npos) {
      unsafe();
    }
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

std::string newDeviceStorageLocationId() {
  return randomUuid();
}

bool deviceStorageSupports(StorageKind kind) {
  return kind == StorageKind::webdav || kind == StorageKind::sftp;
}

}  // namespace lumarex
