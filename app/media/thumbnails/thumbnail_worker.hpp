#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vips/vips8>

// The body of a still-image thumbnail job, run on a worker with copied
// input: refuse by header, decode shrunk on load with the EXIF orientation
// applied, encode JPEG, commit through a part file.
namespace lumarex {

class CacheFolderIndex;

struct ThumbnailSize {
  int width = 0;
  int height = 0;
  bool operator==(const ThumbnailSize&) const = default;
};

// The thumbnail of an oriented w x h picture: the longer side becomes the
// smaller of itself and `longestSide`, the other follows rounded half away
// from zero, at least 1. Never larger than the picture; none for an empty
// size or side.
std::optional<ThumbnailSize> thumbnailSizeFor(int width, int height, int longestSide);

struct ThumbnailWorkerRequest {
  std::string decodeSourcePath;
  std::string cacheDirectoryPath;
  std::string cacheFileName;
  std::string sourceHash;
  std::string sourceVersionPrefix;
  std::string thumbnailVariantPrefix;
  int longestSide = 0;
  int jpegQuality = 0;
  // The cache folder's index, when the cache keeps one.
  std::shared_ptr<CacheFolderIndex> folderIndex;
};

// The written thumbnail's path; none for anything that could not be made
// (missing, a video, over the pixel limit, undecodable). Never throws.
std::optional<std::filesystem::path> generateThumbnailFromPayload(const ThumbnailWorkerRequest& request);

// The thumbnail of `shown` (decoded already, as displayed) scaled to the
// request's size, written as generateThumbnailFromPayload writes it; the
// request's decodeSourcePath is not read. None when it could not be
// written. Never throws.
std::optional<std::filesystem::path> writeThumbnailOfPixels(const ThumbnailWorkerRequest& request,
                                                            const vips::VImage& shown);

}  // namespace lumarex
