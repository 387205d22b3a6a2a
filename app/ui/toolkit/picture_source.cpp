#include "ui/toolkit/picture_source.hpp"

#include <utility>

#include "media/library/file_extensions.hpp"

namespace lumarex::ui {

Task<Picture> PictureSource::request(PictureRequest request) {
  const bool video = isVideoPath(request.path);
  // The display file is looked up alongside the thumbnail, as the fallback
  // should there be no thumbnail; it goes with this task.
  Task<std::optional<std::string>> display;
  if (request.fileBox && !video) {
    display = thumbnails_.resolveDisplayPath(request.path, request.stop);
    display.start();
  }
  if (request.thumbnail) {
    auto thumbnail = co_await thumbnails_.resolveThumbnailPath(request.path, request.stop);
    if (thumbnail && !thumbnail->empty())
      co_return co_await pictureOf(std::move(*thumbnail), request.box, Picture::From::thumbnail, request);
  }
  if (!request.fileBox || video) co_return Picture{};
  std::string file = request.path;
  if (isHighEfficiencyImagePath(request.path) || isRawImagePath(request.path)) {
    // Only its display proxy can be shown (or the file, when it is a JPEG
    // under another name).
    auto answer = co_await std::move(display);
    if (!answer || answer->empty()) co_return Picture{.failed = true};
    file = std::move(*answer);
  }
  co_return co_await pictureOf(std::move(file), *request.fileBox, Picture::From::file, request);
}

Task<Picture> PictureSource::pictureOf(std::string file, DecodeBox box, Picture::From from,
                                       const PictureRequest& request) {
  // Already decoded: no look at the file, no wait.
  if (auto ready = memory_.peek(file, box))
    co_return Picture{.surface = std::move(ready), .from = from, .file = std::move(file), .ready = true};
  auto surface =
      co_await memory_.decode({.path = file, .box = box, .priority = request.priority, .drop = request.stop});
  const bool failed = !surface;
  co_return Picture{.surface = std::move(surface), .from = from, .file = std::move(file), .failed = failed};
}

Task<DecodedImageCache::Surface> PictureSource::decode(std::string file, DecodeBox box, Priority priority,
                                                       std::stop_token stop) {
  co_return co_await memory_.decode(
      {.path = std::move(file), .box = box, .priority = priority, .drop = std::move(stop)});
}

Task<std::optional<std::string>> PictureSource::displayFile(std::string path, std::stop_token stop) {
  co_return co_await thumbnails_.resolveDisplayPath(std::move(path), std::move(stop));
}

Task<std::optional<std::string>> PictureSource::thumbnailFile(std::string path, std::stop_token stop) {
  co_return co_await thumbnails_.resolveThumbnailPath(std::move(path), std::move(stop));
}

}  // namespace lumarex::ui
