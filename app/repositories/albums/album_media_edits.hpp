#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "media/image/media_pixel_size.hpp"
#include "media/image/media_transform.hpp"
#include "models/album_media_item.hpp"
#include "repositories/albums/album_media_transform_outcome.hpp"
#include "repositories/albums/album_parts.hpp"

namespace lumarex {

// Edits of library files: resize, crop, rotate and flip. Each edit reads
// the item (a HEIF file through its display proxy), changes the bytes on a
// worker and writes the result over the file (through its staged sibling)
// or as a new file beside it, under the folder lock. Failures are
// MediaTransformException: unreadable input, tooLarge above 80,000,000
// pixels, notAllowed when the write fails.
class AlbumMediaEdits {
 public:
  // The display proxy of a HEIF file, or none; without one HEIF files are
  // edited from their own bytes.
  using DisplayPathResolver = std::function<Task<std::optional<std::string>>(std::string path)>;

  explicit AlbumMediaEdits(AlbumParts parts) : parts_(parts) {}

  void setDisplayPathResolver(DisplayPathResolver resolver) { displayPathOf_ = std::move(resolver); }

  // The bytes to edit or show; none when missing, unreadable or empty.
  Task<std::optional<std::string>> readMediaBytes(AlbumMediaItem item);
  // The size as shown (orientation applied), or none.
  Task<std::optional<MediaPixelSize>> readMediaPixelSize(AlbumMediaItem item);
  Task<AlbumMediaTransformOutcome> resizeMediaItem(AlbumMediaItem item, int width, int height, bool intoNewImage);
  Task<AlbumMediaTransformOutcome> cropMediaItem(AlbumMediaItem item, int x, int y, int width, int height,
                                                 bool intoNewImage);
  Task<AlbumMediaTransformOutcome> transformMediaItem(AlbumMediaItem item, MediaTransform transform, bool intoNewImage);
  // The first free "name_n.ext" (n from 2) in the item's folder, fitted to
  // 255 bytes; the plain name is never answered.
  Task<std::string> suffixedDestinationPath(AlbumMediaItem item, std::string fileName);

 private:
  using ImageEditRun =
      std::function<Task<std::optional<MediaTransformResult>>(std::string bytes, std::optional<std::string> exif)>;
  Task<AlbumMediaTransformOutcome> editMediaItem(AlbumMediaItem item, bool intoNewImage, ImageEditRun edit);
  Task<std::optional<std::string>> fallbackExifFor(const AlbumMediaItem& item);
  Task<AlbumMediaTransformOutcome> writeTransformed(bool intoNewImage, AlbumMediaItem item,
                                                    MediaTransformResult result);

  AlbumParts parts_;
  DisplayPathResolver displayPathOf_;
};

}  // namespace lumarex
