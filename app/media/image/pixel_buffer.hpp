#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumarex {

// A decoded picture in memory: `height` rows of `stride` bytes, each pixel
// one 32-bit word in the machine's byte order with alpha in the top byte,
// then red, green and blue, premultiplied by alpha (the layout the UI's
// image surfaces take without converting).
struct PixelBuffer {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> bytes;

  bool empty() const noexcept { return width <= 0 || height <= 0; }
  // The word of the pixel at (x, y); inside the picture only.
  std::uint32_t pixel(int x, int y) const noexcept {
    const auto* row = bytes.data() + std::size_t(y) * std::size_t(stride);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }
  bool operator==(const PixelBuffer&) const = default;
};

// A buffer of this size, every byte zero, with rows packed at 4 bytes a
// pixel.
PixelBuffer blankPixelBuffer(int width, int height);

}  // namespace lumarex
