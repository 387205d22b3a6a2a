#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where a media file most likely came from, judged by its path alone: the
// folders that hold it, then the beginning of its name. Reads no bytes.
namespace lumarex::metadata {

enum class MediaOrigin { camera, screenshot, screenRecording, messaging, download, unknown };

// "camera", "screenRecording", …
std::string_view mediaOriginName(MediaOrigin origin);
// "MediaOrigin." and the name, for diagnostics.
std::string toString(MediaOrigin origin);

// `path` is the file's absolute path; `relativePath` its path below the
// album folder (blank when unknown). With a relative path only the folders
// below the album folder are looked at. Never fails.
MediaOrigin classifyMediaOrigin(std::string_view path, std::optional<std::string_view> relativePath = std::nullopt);

}  // namespace lumarex::metadata
