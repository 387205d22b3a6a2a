#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "media/metadata/local_media_details.hpp"

namespace lumarex {

// What a short-lived hidden player reports of a video.
struct VideoProbe {
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  std::optional<std::chrono::microseconds> duration;
  std::optional<std::string> videoCodec;
  std::optional<std::string> audioCodec;
  std::optional<std::string> frameRate;
  std::optional<std::string> bitrate;
  std::vector<LocalMediaMetadataSection> sections;
};

// Opens the file paused in a hidden player with the frame extractor's locks
// (local files of the film containers only, no playlists, references or
// scripts), waits at most `metadataWait` for its metadata and reads what the
// player reports by then. Throws on any failure of the player.
Task<VideoProbe> probeVideoDetails(std::filesystem::path path, bool includeSections,
                                   std::chrono::milliseconds metadataWait = std::chrono::milliseconds(500));

}  // namespace lumarex
