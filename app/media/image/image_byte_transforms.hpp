#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/task.hpp"
#include "media/image/image_decode_chain.hpp"
#include "media/image/media_pixel_size.hpp"
#include "media/image/media_transform.hpp"

// Edits of one image file's bytes in memory: rotate and flip (losslessly for
// JPEG where the EXIF orientation can be rewritten), crop, resize, and the
// displayed size. Nothing here touches the disk. The edits raise only
// MediaTooLargeException; every other failure gives none.
namespace lumarex {

// What an edit does: a transform, a crop (x, y, width, height) or a resize
// (width, height only), in pixels of the image as displayed.
struct ImageEdit {
  std::optional<MediaTransform> transform;
  std::optional<int> x;
  std::optional<int> y;
  std::optional<int> width;
  std::optional<int> height;
};

// What a background edit job is handed, copied.
struct ImageEditJob {
  std::string bytes;
  // A TIFF block used when the decoded image brings no EXIF of its own.
  std::optional<std::string> fallbackExif;
  std::string fileName;
  ImageEdit edit;
};

// The job's answer: a result or none, and whether no decoder of the worker
// chain could read the source (the engine codec is tried next).
struct ImageEditOutcome {
  std::optional<MediaTransformResult> result;
  bool needsEngine = false;
};

// The worker part of a re-encoding edit. Throws MediaTooLargeException.
ImageEditOutcome runImageEditJob(const ImageEditJob& job, const NativeDecoders& natives);
// A whole re-encoding edit on the calling thread, the engine codec included.
std::optional<MediaTransformResult> reencodeImageNow(const ImageEditJob& job, const NativeDecoders& natives);

Task<std::optional<MediaTransformResult>> transformImageBytes(std::string bytes, MediaTransform transform,
                                                              std::optional<std::string> fallbackExif,
                                                              std::string fileName);
Task<std::optional<MediaTransformResult>> cropImageBytes(std::string bytes, std::optional<std::string> fallbackExif,
                                                         std::string fileName, int x, int y, int width, int height);
Task<std::optional<MediaTransformResult>> resizeImageBytes(std::string bytes, std::optional<std::string> fallbackExif,
                                                           std::string fileName, int width, int height);

// The same edits on the calling thread (tools and benchmarks).
std::optional<MediaTransformResult> transformImageBytesNow(std::string_view bytes, MediaTransform transform,
                                                           const std::optional<std::string>& fallbackExif,
                                                           std::string_view fileName);
std::optional<MediaTransformResult> cropImageBytesNow(std::string_view bytes,
                                                      const std::optional<std::string>& fallbackExif,
                                                      std::string_view fileName, int x, int y, int width, int height);
std::optional<MediaTransformResult> resizeImageBytesNow(std::string_view bytes,
                                                        const std::optional<std::string>& fallbackExif,
                                                        std::string_view fileName, int width, int height);

// The size as displayed: from the header and the orientation the image's
// own metadata states, any format; else from a full decode (worker chain,
// then engine codec) with the decoded orientation applied. Never throws.
std::optional<MediaPixelSize> readImageSize(std::string_view bytes);

// The name with its extension replaced by ".jpg" (a leading "." is no
// extension): IMG_1.HEIC gives IMG_1.jpg, .hidden gives .hidden.jpg.
std::string jpegFileNameFor(std::string_view fileName);
// "_" and n before the extension: IMG_1.jpg and 2 give IMG_1_2.jpg.
std::string suffixedFileName(std::string_view fileName, int n);

}  // namespace lumarex
