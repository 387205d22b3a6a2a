/*
 * Rotates, flips, crops, resizes and measures an image held in memory. A rotate or flip first
 * tries a JPEG rewrite that keeps the compressed pixels. When that gives nothing, and for every
 * crop and resize, an ImageEditJob is decoded, edited and encoded again. The worker decoders go
 * first, and the engine codec is tried only when they yield no image and no size refusal. The task
 * versions and the Now versions share applyEdit and editWithEngine, so both follow the same rules.
 * MediaTooLargeException passes through each catch-all on the re-encoding path, while other
 * failures there become an empty result.
 */
#include "media/image/image_byte_transforms.hpp"

#include <algorithm>

#include "core/async.hpp"
#include "media/image/engine_image_codec.hpp"
#include "media/image/exif_block.hpp"
#include "media/image/jpeg_exif_segment.hpp"
#include "media/image/media_too_large_exception.hpp"

namespace lumarex {
namespace {

// Used only when encodeForFileName gives nothing; a name ending in .jpg or .jpeg is first tried at
// quality 100 there.
constexpr int kFallbackJpegQuality = 92;

// Judges by content, not by file name: libvips names the loader that claims the bytes. It has to
// be started before it can be asked.
bool codecSeesJpeg(std::string_view bytes) {
  ensureImageCodec();
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  return loader != nullptr && std::string_view(loader) == "VipsForeignLoadJpegBuffer";
}

// None here means "re-encode instead", not failure. JPEG bytes under another ending get a new
// name, so photo.heic is returned as photo.jpg, while photo.JPG keeps its name because the ending
// is lower-cased first.
std::optional<MediaTransformResult> losslessTransform(std::string_view bytes, MediaTransform transform,
                                                      std::string_view fileName) {
  if (!codecSeesJpeg(bytes)) return std::nullopt;
  auto patched = losslessJpegTransform(bytes, transform);
  if (!patched || patched->empty()) return std::nullopt;
  MediaTransformResult result{std::move(*patched), MediaTransformMethod::losslessHeader, std::nullopt};
  const std::string ext = lowerExtension(fileName);
  if (ext != ".jpg" && ext != ".jpeg") result.newFileName = jpegFileNameFor(fileName);
  return result;
}

// The edit on a decoded image, with the EXIF corrections of a re-encode.
std::optional<MediaTransformResult> applyEdit(DecodedImage image, const ImageEditJob& job) {
  // The fallback counts only when the image has no EXIF or an empty IFD0. Its orientation is set
  // to 1 because bakeOrientation would otherwise turn the pixels by a tag that did not come from
  // this image.
  if ((!image.exif || image.exif->ifd0.empty()) && job.fallbackExif && !job.fallbackExif->empty()) {
    if (auto fallback = parseExifBlock(*job.fallbackExif)) {
      fallback->setOrientation(1);
      image.exif = std::move(fallback);
    }
  }
  // Must come before the edit, whose coordinates refer to the displayed image. A raster stored as
  // 4000x3000 with orientation 6 becomes 3000x4000 here, so a crop starting at x 3500 is outside
  // it.
  bakeOrientation(image);
  vips::VImage pixels = image.pixels;
  const ImageEdit& edit = job.edit;
  try {
    // The order of these cases matters: a crop also carries width and height, so it has to be
    // recognised before a resize.
    if (edit.transform) {
      pixels = applyTransform(pixels, *edit.transform);
    } else if (edit.x && edit.y && edit.width && edit.height) {
      if (*edit.x >= pixels.width() || *edit.y >= pixels.height()) return std::nullopt;
      // A crop running over the edge is cut to what exists: on an image 1000 wide, x 900 with
      // width 200 leaves 100. The start was checked above, so at least one pixel remains.
      const int width = std::min(*edit.width, pixels.width() - *edit.x);
      const int height = std::min(*edit.height, pixels.height() - *edit.y);
      if (width < 1 || height < 1) return std::nullopt;
      pixels = pixels.extract_area(*edit.x, *edit.y, width, height);
    } else if (edit.width && edit.height) {
      // Both sides are met exactly, so the proportions change if the caller's numbers do not match
      // them.
      pixels = resizeBicubic(pixels, *edit.width, *edit.height);
    } else {
      return std::nullopt;
    }
    // Done after the edit so that the EXIF is fitted to the final size, not the source's.
    std::optional<ExifBlock> exif = std::move(image.exif);
    if (exif)
      exif->fitToReencodedImage(static_cast<std::uint32_t>(pixels.width()),
                                static_cast<std::uint32_t>(pixels.height()));
    // No encoder for the ending and an empty encoding both lead to the JPEG below, which also
    // renames the file.
    if (auto encoded = encodeForFileName(pixels, job.fileName, exif); encoded && !encoded->empty())
      return MediaTransformResult{std::move(*encoded), MediaTransformMethod::reencoded, std::nullopt};
    std::string jpeg = encodeJpeg(pixels, kFallbackJpegQuality, exif);
    if (jpeg.empty()) return std::nullopt;
    return MediaTransformResult{std::move(jpeg), MediaTransformMethod::reencoded, jpegFileNameFor(job.fileName)};
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

// The engine hands back bare pixels, so here the job's fallback EXIF is the only source of
// metadata and no orientation is applied.
std::optional<MediaTransformResult> editWithEngine(const ImageEditJob& job) {
  bool tooLarge = false;
  auto pixels = decodeImageWithEngine(job.bytes, &tooLarge);
  if (tooLarge) throw MediaTooLargeException();
  if (!pixels) return std::nullopt;
  return applyEdit(DecodedImage{*pixels, std::nullopt}, job);
}

// Header check, then the worker job, then the engine codec on this thread.
Task<std::optional<MediaTransformResult>> reencode(ImageEditJob job) {
  // Stands outside the try blocks, so an oversized source is refused before any work is queued.
  refuseOversizedByHeader(job.bytes);
  // The worker's lambda and the later engine step read the same job; sharing it avoids a second
  // copy of the file's bytes.
  auto shared = std::make_shared<const ImageEditJob>(std::move(job));
  ImageEditOutcome outcome;
  try {
    outcome = co_await onWorker([shared] { return runImageEditJob(*shared, platformNativeDecoders()); });
  } catch (const MediaTooLargeException&) {
    throw;
  } catch (...) {
    co_return std::nullopt;
  }
  // An empty result is final here: an image that was decoded but could not be edited is not
  // retried with the engine.
  if (!outcome.needsEngine) co_return std::move(outcome.result);
  try {
    co_return editWithEngine(*shared);
  } catch (const MediaTooLargeException&) {
    throw;
  } catch (...) {
    co_return std::nullopt;
  }
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty() ? text : std::nullopt;
}

}  // namespace

ImageEditOutcome runImageEditJob(const ImageEditJob& job, const NativeDecoders& natives) {
  DecodeResult decoded = decodeWithWorkerChain(job.bytes, natives);
  // Tested before the missing image, since a refusal carries no image either and would otherwise
  // be passed on to the engine.
  if (decoded.tooLarge) throw MediaTooLargeException();
  if (!decoded.image) return ImageEditOutcome{std::nullopt, true};
  return ImageEditOutcome{applyEdit(std::move(*decoded.image), job), false};
}

std::optional<MediaTransformResult> reencodeImageNow(const ImageEditJob& job, const NativeDecoders& natives) {
  refuseOversizedByHeader(job.bytes);
  try {
    ImageEditOutcome outcome = runImageEditJob(job, natives);
    if (!outcome.needsEngine) return std::move(outcome.result);
    return editWithEngine(job);
  } catch (const MediaTooLargeException&) {
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

Task<std::optional<MediaTransformResult>> transformImageBytes(std::string bytes, MediaTransform transform,
                                                              std::optional<std::string> fallbackExif,
                                                              std::string fileName) {
  try {
    // Reads `bytes` through a view, so it has to finish before they are moved into the job below.
    // The fallback EXIF plays no part in this path.
    if (auto lossless = losslessTransform(bytes, transform, fileName)) co_return lossless;
  } catch (...) {
    // A failed lossless attempt only means the image is re-encoded.
  }
  co_return co_await reencode(ImageEditJob{std::move(bytes), nonEmpty(fallbackExif), std::move(fileName),
                                           ImageEdit{transform, {}, {}, {}, {}}});
}

Task<std::optional<MediaTransformResult>> cropImageBytes(std::string bytes, std::optional<std::string> fallbackExif,
                                                         std::string fileName, int x, int y, int width, int height) {
  // Only the lower bounds can be checked here; the far edges need the decoded size and are handled
  // in applyEdit.
  if (width < 1 || height < 1 || x < 0 || y < 0) co_return std::nullopt;
  co_return co_await reencode(
      ImageEditJob{std::move(bytes), nonEmpty(fallbackExif), std::move(fileName), ImageEdit{{}, x, y, width, height}});
}

Task<std::optional<MediaTransformResult>> resizeImageBytes(std::string bytes, std::optional<std::string> fallbackExif,
                                                           std::string fileName, int width, int height) {
  if (width < 1 || height < 1) co_return std::nullopt;
  // Limits the requested size; the source's own size is checked separately in reencode.
  if (exceedsPixelLimit(width, height)) throw MediaTooLargeException();
  co_return co_await reencode(ImageEditJob{std::move(bytes), nonEmpty(fallbackExif), std::move(fileName),
                                           ImageEdit{{}, {}, {}, width, height}});
}

std::optional<MediaTransformResult> transformImageBytesNow(std::string_view bytes, MediaTransform transform,
                                                           const std::optional<std::string>& fallbackExif,
                                                           std::string_view fileName) {
  try {
    if (auto lossless = losslessTransform(bytes, transform, fileName)) return lossless;
  } catch (...) {
    // Re-encoded below.
  }
  // The job owns its data, so the caller's views are copied into it.
  return reencodeImageNow(ImageEditJob{std::string(bytes), nonEmpty(fallbackExif), std::string(fileName),
                                       ImageEdit{transform, {}, {}, {}, {}}},
                          platformNativeDecoders());
}

std::optional<MediaTransformResult> cropImageBytesNow(std::string_view bytes,
                                                      const std::optional<std::string>& fallbackExif,
                                                      std::string_view fileName, int x, int y, int width, int height) {
  if (width < 1 || height < 1 || x < 0 || y < 0) return std::nullopt;
  return reencodeImageNow(ImageEditJob{std::string(bytes), nonEmpty(fallbackExif), std::string(fileName),
                                       ImageEdit{{}, x, y, width, height}},
                          platformNativeDecoders());
}

std::optional<MediaTransformResult> resizeImageBytesNow(std::string_view bytes,
                                                        const std::optional<std::string>& fallbackExif,
                                                        std::string_view fileName, int width, int height) {
  if (width < 1 || height < 1) return std::nullopt;
  if (exceedsPixelLimit(width, height)) throw MediaTooLargeException();
  return reencodeImageNow(ImageEditJob{std::string(bytes), nonEmpty(fallbackExif), std::string(fileName),
                                       ImageEdit{{}, {}, {}, width, height}},
                          platformNativeDecoders());
}

std::optional<MediaPixelSize> readImageSize(std::string_view bytes) {
  try {
    const auto header = readImageHeaderInfo(bytes);
    const auto orientation = header ? readHeaderOrientation(bytes) : std::nullopt;
    // Both must be readable: a size without a known orientation could have its sides the wrong way
    // round. Stored 4000x3000 with orientation 6 is reported as 3000x4000.
    if (header && orientation) {
      if (orientation->swapsDimensions()) return MediaPixelSize{header->height, header->width};
      return MediaPixelSize{header->width, header->height};
    }
    DecodeResult decoded = decodeWithWorkerChain(bytes);
    if (decoded.image) {
      bakeOrientation(*decoded.image);
      return MediaPixelSize{decoded.image->width(), decoded.image->height()};
    }
    // A refused image gets no size, and the engine is not asked to decode it.
    if (decoded.tooLarge) return std::nullopt;
    if (auto pixels = decodeImageWithEngine(bytes)) return MediaPixelSize{pixels->width(), pixels->height()};
  } catch (...) {
    // Unreadable: no size.
  }
  return std::nullopt;
}

std::string jpegFileNameFor(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  // Only the last ending goes: scan.tar.gz gives scan.tar.jpg, and a name without a dot just gains
  // .jpg.
  if (dot != std::string_view::npos && dot != 0) fileName = fileName.substr(0, dot);
  return std::string(fileName) + ".jpg";
}

std::string suffixedFileName(std::string_view fileName, int n) {
  const auto dot = fileName.rfind('.');
  const std::string suffix = "_" + std::to_string(n);
  // Without an extension the number goes at the end: .hidden and 2 give .hidden_2.
  if (dot == std::string_view::npos || dot == 0) return std::string(fileName) + suffix;
  return std::string(fileName.substr(0, dot)) + suffix + std::string(fileName.substr(dot));
}

}  // namespace lumarex
