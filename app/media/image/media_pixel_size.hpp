#pragma once

#include <cstdint>
#include <string>

namespace lumarex {

// The pixel size of an image as displayed (EXIF orientation applied).
struct MediaPixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool operator==(const MediaPixelSize&) const = default;
};

// "4032x3024".
std::string toString(const MediaPixelSize& size);

// The height that keeps the aspect ratio of `size` at `width`: rounded half
// away from zero and at least 1; `width` itself when size.width is below 1.
std::int64_t heightForWidth(const MediaPixelSize& size, std::int64_t width);
// The mirror image of heightForWidth.
std::int64_t widthForHeight(const MediaPixelSize& size, std::int64_t height);

}  // namespace lumarex
