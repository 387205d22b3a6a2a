#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "core/task.hpp"
#include "core/worker_pool.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace lumarex::ui {

// One library file's picture, as a view wants it.
struct PictureRequest {
  // The library's file.
  std::string path;
  // Look for the file's thumbnail first and decode it into `box`.
  bool thumbnail = true;
  DecodeBox box;
  // Without a thumbnail, the file itself (the display proxy of a HEIF or RAW
  // file) decoded into this box; none: the thumbnail only.
  std::optional<DecodeBox> fileBox;
  Priority priority = Priority::visible;
  // The asking view's: once it stops, look-ups and decodes not yet started
  // are dropped (a thumbnail job nobody else wants is skipped).
  std::stop_token stop;
};

// What a request found.
struct Picture {
  enum class From { nothing, thumbnail, file };
  // Empty when there is nothing to show.
  DecodedImageCache::Surface surface;
  From from = From::nothing;
  // The decoded file: the thumbnail, the display file or the file itself.
  std::string file;
  // Nothing to show and nothing to wait for: the view shows its failure.
  // A video without a thumbnail is not failed: it keeps its placeholder.
  bool failed = false;
  // Found in memory, decoded before: shown without a fade.
  bool ready = false;
};

// Where the views get the pictures of library files: the thumbnail cache
// finds the file to decode (the thumbnail, or the file itself or its display
// proxy), the decoded-image cache decodes it off the UI thread and keeps it.
// Lives on the UI thread; every answer resumes there. A task destroyed
// before its answer stops its work.
class PictureSource {
 public:
  PictureSource(LocalImageThumbnailCache& thumbnails, DecodedImageCache& memory)
      : thumbnails_(thumbnails), memory_(memory) {}

  // Never throws but Cancelled (when `stop` stops or the caches go first).
  Task<Picture> request(PictureRequest request);

  // A known file decoded into `box` (answered from memory when decoded
  // before); an empty surface when it cannot be. Throws Cancelled as
  // `request`.
  Task<DecodedImageCache::Surface> decode(std::string file, DecodeBox box, Priority priority, std::stop_token stop);

  // The file decoded into `box` before, without looking at the file; empty
  // when there is none. Counts as a use.
  DecodedImageCache::Surface peek(const std::string& file, DecodeBox box) { return memory_.peek(file, box); }

  // The file the views decode for a library file: the file itself, or the
  // display proxy of a HEIF or RAW file; none when there is none.
  Task<std::optional<std::string>> displayFile(std::string path, std::stop_token stop);
  // The thumbnail file; none when there is none.
  Task<std::optional<std::string>> thumbnailFile(std::string path, std::stop_token stop);

 private:
  Task<Picture> pictureOf(std::string file, DecodeBox box, Picture::From from, const PictureRequest& request);

  LocalImageThumbnailCache& thumbnails_;
  DecodedImageCache& memory_;
};

}  // namespace lumarex::ui
