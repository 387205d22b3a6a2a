#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/task.hpp"
#include "services/device_storage/device_storage_transport.hpp"

namespace lumarex {

// What the client itself writes on the user's storage, and how it reads it
// back: the same for every transport.

// ".lumarex-probe-" and the epoch milliseconds: the probe's folder.
std::string deviceStorageProbeFolder(std::int64_t epochMilliseconds);
// The probe file inside that folder, "<folder>/probe.txt".
std::string deviceStorageProbeFilePath(std::string_view folder);
// Whether bytes read back are the probe text (21 bytes, compared as strict
// UTF-8, which for valid text is byte equality).
bool isDeviceStorageProbeText(std::string_view bytes);

// The bytes of the root marker: the id and one line feed (37 bytes for a
// UUID).
std::string deviceStorageMarkerBytes(std::string_view locationId);
// The id a marker holds: its bytes decoded as UTF-8 with malformed sequences
// replaced, trimmed of white space at both ends; empty text is no marker.
// Each transport hands in at most about kDeviceStorageMarkerReadLimit bytes.
std::optional<std::string> deviceStorageMarkerId(std::string_view bytes);
inline constexpr std::size_t kDeviceStorageMarkerReadLimit = 256;

// One step of a probe: `action` answers whether its test held; a failure it
// throws becomes a failed check whose detail is the failure's printed form
// (`describe`, when given, may word a failure differently). Never throws.
Task<DeviceStorageCheck> runDeviceStorageProbeStep(
    std::string name, std::function<Task<bool>()> action,
    std::function<std::optional<std::string>(const std::exception_ptr&)> describe = {});

}  // namespace lumarex
