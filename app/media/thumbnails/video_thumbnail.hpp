#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/task.hpp"
#include "media/thumbnails/external_converters.hpp"
#include "media/thumbnails/thumbnail_cache_profile.hpp"
#include "media/video/video_frame_extractor.hpp"

namespace lumarex {

// Writes a JPEG of one frame of the video at `output`, fitted into the
// longest side; true when it did.
using VideoFrameGenerator =
    std::function<Task<bool>(std::filesystem::path source, std::filesystem::path output, int longestSide, int quality)>;

// The ffmpeg grab as a generator (it ignores the quality).
VideoFrameGenerator ffmpegVideoFrameGenerator(ExternalProgramOptions options = {});
// Calls `generator` only for a file whose head is a known film container.
VideoFrameGenerator onlyFilmContainers(VideoFrameGenerator generator);

// The ffmpeg grab first, then `extractor` (the hidden player); each only for
// a file whose head is a film container. `extractor` must outlive them.
std::vector<VideoFrameGenerator> platformVideoFrameGenerators(VideoFrameExtractor& extractor);

// Each generator in turn writes a part file of `thumbnail`; the first one
// that commits gives the thumbnail. An error of a generator ends the chain
// and is raised.
Task<std::optional<std::filesystem::path>> generateVideoThumbnail(std::filesystem::path source,
                                                                  std::filesystem::path thumbnail,
                                                                  LocalImageThumbnailCacheProfile profile,
                                                                  std::vector<VideoFrameGenerator> generators);

}  // namespace lumarex
