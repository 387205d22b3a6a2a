/*
 * Makes a video's thumbnail by trying frame generators in order until one's part file is renamed
 * onto the target. Generators are plain function objects, so one can wrap another: the container
 * check sits in front of both the ffmpeg grab and the player. Blocking file work goes to the io
 * lane, and each attempt removes its own part file.
 */
#include "media/thumbnails/video_thumbnail.hpp"

#include "core/on_worker.hpp"
#include "media/metadata/container_sniffing.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"

namespace lumarex {

namespace fs = std::filesystem;

VideoFrameGenerator ffmpegVideoFrameGenerator(ExternalProgramOptions options) {
  return [options](fs::path source, fs::path output, int longestSide, int) -> Task<bool> {
    co_return co_await onWorker(Lane::io, [options, source, output, longestSide] {
      return extractVideoFrameWithFfmpeg(longestSide, output, source, options).has_value();
    });
  };
}

VideoFrameGenerator onlyFilmContainers(VideoFrameGenerator generator) {
  // A coroutine lambda reads its captures from the closure, so this function object must live
  // until its task ends; generateVideoThumbnail ensures that by holding the vector by value in its
  // own frame.
  return
      [generator = std::move(generator)](fs::path source, fs::path output, int longestSide, int quality) -> Task<bool> {
        const bool film =
            co_await onWorker(Lane::io, [source] { return metadata::sniffVideoContainer(source).has_value(); });
        if (!film) co_return false;
        co_return co_await generator(std::move(source), std::move(output), longestSide, quality);
      };
}

std::vector<VideoFrameGenerator> platformVideoFrameGenerators(VideoFrameExtractor& extractor) {
  VideoFrameGenerator fromPlayer = [&extractor](fs::path source, fs::path output, int longestSide, int quality) {
    return extractor.extractFrame(std::move(source), std::move(output), longestSide, quality);
  };
  return {onlyFilmContainers(ffmpegVideoFrameGenerator()), onlyFilmContainers(std::move(fromPlayer))};
}

Task<std::optional<fs::path>> generateVideoThumbnail(fs::path source, fs::path thumbnail,
                                                     LocalImageThumbnailCacheProfile profile,
                                                     std::vector<VideoFrameGenerator> generators) {
  for (const auto& generator : generators) {
    const fs::path part = cachePartPathFor(thumbnail);
    bool committed = false;
    try {
      // The commit runs only after the generator answered true; a false from either step moves on
      // to the next generator.
      committed = co_await generator(source, part, profile.longestSide, profile.jpegQuality) &&
                  co_await onWorker(Lane::io, [part, thumbnail] { return commitCachePart(part, thumbnail); });
    } catch (...) {
      // A handler cannot co_await, so the part file is deleted right here before the error goes
      // on.
      deleteQuietly(part);
      throw;
    }
    deleteQuietly(part);
    if (committed) co_return thumbnail;
  }
  co_return std::nullopt;
}

}  // namespace lumarex
