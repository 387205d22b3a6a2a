/*
 * Resizes to a given width or height by one shared proportion, after each side has ruled out a
 * zero or negative divisor.
 */
#include "media/image/media_pixel_size.hpp"

#include <algorithm>
#include <cmath>

namespace lumarex {
namespace {

std::int64_t scaled(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
  const double exact = static_cast<double>(value) * static_cast<double>(numerator) / static_cast<double>(denominator);
  // 1000 wide for 4032x3024 gives 1000 * 3024 / 4032 = 750; a sliver that rounds to 0 becomes 1.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(exact)));
}

}  // namespace

std::string toString(const MediaPixelSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::int64_t heightForWidth(const MediaPixelSize& size, std::int64_t width) {
  if (size.width < 1) return width;
  return scaled(width, size.height, size.width);
}

std::int64_t widthForHeight(const MediaPixelSize& size, std::int64_t height) {
  if (size.height < 1) return height;
  return scaled(height, size.width, size.height);
}

}  // namespace lumarex
