#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"

namespace lumarex {

// Makes the desktop picture from an image and the rectangle chosen in it
// (left, top, width, height, in pixels of the image as displayed, its EXIF
// orientation applied), scaled down with averaging to fit inside the screen
// (targetWidth x targetHeight, device pixels; never enlarged), without any
// metadata, as JPEG at quality 92. Runs on a worker. None for bad arguments,
// undecodable data, a rectangle outside the image or a failed encoding;
// throws MediaTooLargeException for an image over the pixel limit.
Task<std::optional<std::string>> renderWallpaperBytes(std::string bytes, int left, int top, int width, int height,
                                                      int targetWidth, int targetHeight);

// The same work on the calling thread.
std::optional<std::string> renderWallpaperBytesNow(const std::string& bytes, int left, int top, int width, int height,
                                                   int targetWidth, int targetHeight);

}  // namespace lumarex
