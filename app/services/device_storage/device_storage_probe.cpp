/*
 * Defines the names and bytes of the storage probe and the root marker, with both the writing and
 * the reading side of the marker, and runs single probe steps. A step that throws is turned into a
 * failed check, so a probe can go on to report it with the others.
 */
#include "services/device_storage/device_storage_probe.hpp"

#include <glib.h>

#include <exception>
#include <utility>

#include "core/log.hpp"
#include "core/trim_white_space.hpp"

namespace lumarex {

std::string deviceStorageProbeFolder(std::int64_t epochMilliseconds) {
  return std::string(kDeviceStorageProbePrefix) + std::to_string(epochMilliseconds);
}

std::string deviceStorageProbeFilePath(std::string_view folder) {
  return std::string(folder) + "/" + std::string(kDeviceStorageProbeFile);
}

bool isDeviceStorageProbeText(std::string_view bytes) {
  return bytes == kDeviceStorageProbeText;
}

std::string deviceStorageMarkerBytes(std::string_view locationId) {
  std::string bytes(locationId);
  bytes.push_back('\n');
  return bytes;
}

std::optional<std::string> deviceStorageMarkerId(std::string_view bytes) {
  // The view need not end in a NUL, so its length is passed along; the returned buffer is owned
  // here and copied before it is freed.
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  const std::string decoded(valid);
  g_free(valid);
  // Undoes the line feed of deviceStorageMarkerBytes: "id\n" gives "id", and a lone "\n" gives
  // none.
  const std::string id(trimWhiteSpace(decoded, WhiteSpace::unicode));
  if (id.empty()) return std::nullopt;
  return id;
}

Task<DeviceStorageCheck> runDeviceStorageProbeStep(
    std::string name, std::function<Task<bool>()> action,
    std::function<std::optional<std::string>(const std::exception_ptr&)> describe) {
  DeviceStorageCheck check{std::move(name), false, std::nullopt};
  std::exception_ptr failure;
  try {
    check.passed = co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  // When describe returns none for this failure, the log's wording is the fallback.
  if (failure) {
    std::optional<std::string> detail;
    if (describe) detail = describe(failure);
    check.detail = detail ? std::move(detail) : log::describe(failure);
  }
  co_return check;
}

}  // namespace lumarex
