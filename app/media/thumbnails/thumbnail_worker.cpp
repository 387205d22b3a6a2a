#include "media/thumbnails/thumbnail_worker.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vips/vips8>

#include "core/files.hpp"
#include "media/image/image_codec.hpp"
#include "media/thumbnails/cached_image_descriptor.hpp"
#include "media/thumbnails/jpeg_thumbnail.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

bool swapsSides(const vips::VImage& header) {
  if (header.get_typeof(VIPS_META_ORIENTATION) == 0) return false;
  const int orientation = header.get_int(VIPS_META_ORIENTATION);
  return orientation >= 5 && orientation <= 8;
}

// Written out in full but not synced to the disk: a thumbnail can always be
// made again, and one cut short by a crash is empty or unreadable, which the
// lookups delete or the decoders refuse. Syncing every tile's file would
// cost more than decoding it.
bool writePart(const fs::path& part, const std::string& bytes) {
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  try {
    files::writeAll(fd, bytes, part);
  } catch (const std::exception&) {
    ok = false;
  }
  return ::close(fd) == 0 && ok;
}

// Every format libvips reads, and the JPEGs the quick way leaves alone.
std::optional<std::string> thumbnailThroughLibvips(const ThumbnailWorkerRequest& request) {
  ensureImageCodec();
  // The header alone: a picture over the limit is refused before any of
  // its pixels are decoded.
  const auto header = vips::VImage::new_from_file(request.decodeSourcePath.c_str());
  if (exceedsPixelLimit(header.width(), header.height())) return std::nullopt;
  int width = header.width();
  int height = header.height();
  if (swapsSides(header)) std::swap(width, height);
  const auto size = thumbnailSizeFor(width, height, request.longestSide);
  if (!size) return std::nullopt;

  // Shrink-on-load does most of the scaling while decoding; the exact
  // size keeps the rounding above rather than the loader's.
  vips::VImage thumbnail =
      vips::VImage::thumbnail(request.decodeSourcePath.c_str(), size->width,
                              vips::VImage::option()->set("height", size->height)->set("size", VIPS_SIZE_FORCE));
  if (thumbnail.width() != size->width || thumbnail.height() != size->height) return std::nullopt;
  // The queue runs jobs side by side already, and a shrink-on-load JPEG
  // decodes in order: more threads per picture only wait on each other.
  thumbnail = thumbnail.copy();
  thumbnail.set(VIPS_META_CONCURRENCY, 1);
  return encodeJpeg(thumbnail, request.jpegQuality, std::nullopt);
}

}  // namespace

std::optional<ThumbnailSize> thumbnailSizeFor(int width, int height, int longestSide) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const int side = std::min(std::max(width, height), longestSide);
  if (side <= 0) return std::nullopt;
  auto other = [side](int a, int b) { return std::max(1, int(std::lround(double(side) * a / b))); };
  if (width < height) return ThumbnailSize{other(width, height), side};
  return ThumbnailSize{side, other(height, width)};
}

namespace {

// The request's cache file, or none when the request names none.
std::optional<fs::path> targetOf(const ThumbnailWorkerRequest& request) {
  if (request.cacheDirectoryPath.empty() || request.cacheFileName.empty()) return std::nullopt;
  const fs::path directory = request.cacheDirectoryPath;
  files::ensurePrivateDirectory(directory);
  return directory / request.cacheFileName;
}

// Replaces the file's older thumbnails by `jpeg` through a part file.
std::optional<fs::path> commitThumbnail(const ThumbnailWorkerRequest& request, const fs::path& target,
                                        const std::string& jpeg) {
  deleteObsoleteThumbnailVariants(request.cacheDirectoryPath, request.sourceHash, request.sourceVersionPrefix,
                                  request.thumbnailVariantPrefix, request.folderIndex.get());
  const fs::path part = cachePartPathFor(target);
  const bool committed = writePart(part, jpeg) && commitCachePart(part, target);
  deleteQuietly(part);
  if (!committed) return std::nullopt;
  return target;
}

}  // namespace

std::optional<fs::path> generateThumbnailFromPayload(const ThumbnailWorkerRequest& request) {
  try {
    ensureImageCodec();
    if (request.decodeSourcePath.empty()) return std::nullopt;
    std::error_code error;
    if (!fs::exists(request.decodeSourcePath, error)) return std::nullopt;
    const auto target = targetOf(request);
    if (!target) return std::nullopt;
    if (isUsableCacheFile(*target)) return target;
    if (isVideoPath(request.decodeSourcePath)) return std::nullopt;

    std::optional<std::string> jpeg =
        quickJpegThumbnail({request.decodeSourcePath, request.longestSide, request.jpegQuality});
    if (!jpeg) jpeg = thumbnailThroughLibvips(request);
    if (!jpeg || jpeg->empty()) return std::nullopt;
    return commitThumbnail(request, *target, *jpeg);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<fs::path> writeThumbnailOfPixels(const ThumbnailWorkerRequest& request, const vips::VImage& shown) {
  try {
    ensureImageCodec();
    const auto target = targetOf(request);
    if (!target) return std::nullopt;
    if (isUsableCacheFile(*target)) return target;
    const auto size = thumbnailSizeFor(shown.width(), shown.height(), request.longestSide);
    if (!size) return std::nullopt;
    vips::VImage thumbnail = shown;
    if (size->width != shown.width() || size->height != shown.height())
      thumbnail = resizeAveraging(shown, size->width, size->height);
    const std::string jpeg = encodeJpeg(thumbnail, request.jpegQuality, std::nullopt);
    if (jpeg.empty()) return std::nullopt;
    return commitThumbnail(request, *target, jpeg);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace lumarex
