#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "media/metadata/media_coordinates.hpp"

// One file's GPS position as the location index's reader answers it, a text
// that crosses the killable worker's pipe. Blocking file reads: the worker
// runs it.
namespace lumarex::metadata {

// The answer for a file that could not be opened or read, or whose EXIF
// reading failed: the index stores nothing and tries it again next time.
inline constexpr std::string_view kUnreadablePosition = "!";

// "latitude,longitude", each in the shortest decimal form that reads back to
// the same double.
std::string positionText(const MediaCoordinates& coordinates);

// The position in the file's EXIF head (readExifHeadBytes, at most 64 KiB):
// its text, none when the file holds no usable position (an empty head, no
// tags, no or an unusable GPS position), or kUnreadablePosition. Never throws.
std::optional<std::string> readPositionText(const std::filesystem::path& path);

}  // namespace lumarex::metadata
