#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A 64-bit fingerprint of what a picture looks like: resized, re-encoded or
// slightly brightened copies of one picture differ in a few bits only.
namespace lumarex {

struct PerceptualHash {
  // Bits 63 to 32 and 31 to 0, so that distances and bands stay plain 32-bit
  // operations.
  std::uint32_t high = 0;
  std::uint32_t low = 0;

  static constexpr PerceptualHash fromBits(std::uint64_t bits) {
    return {static_cast<std::uint32_t>(bits >> 32), static_cast<std::uint32_t>(bits)};
  }
  constexpr std::uint64_t bits() const { return (std::uint64_t{high} << 32) | low; }

  // 16 lower-case hexadecimal digits, high half first.
  std::string toHex() const;
  // From exactly 16 hexadecimal digits; none for anything else.
  static std::optional<PerceptualHash> parse(std::string_view text);

  int bitCount() const;
  // The Hamming distance, 0 to 64.
  int distanceTo(const PerceptualHash& other) const;
  // The four 16-bit bands, most significant first.
  std::array<std::uint16_t, 4> bands() const;

  bool operator==(const PerceptualHash&) const = default;
};

// "PerceptualHash(" + hex + ")", for diagnostics.
std::string toString(const PerceptualHash& hash);

// Decoded pixels, rows top to bottom without padding: 1 channel (grey), 3
// (RGB) or 4 (RGBA, alpha ignored).
struct RasterView {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::span<const std::uint8_t> pixels;
};

// The difference hash: the picture averaged down to 9 × 8 cells whatever its
// shape, grey = 0.299 R + 0.587 G + 0.114 B; bit 63 − (8r + c) is set when
// cell (c, r) is strictly brighter than cell (c + 1, r). Everything is
// summed in whole numbers (the weights times 1000) and two cells are
// compared by cross-multiplying their sums and pixel counts, so equal
// brightness always compares equal: a uniform picture is 0 at every size,
// where fractions would leave stray bits. Exact for pictures up to about
// 600 megapixels. Throws std::invalid_argument for an empty raster, a
// channel count other than 1, 3 or 4, or too few pixels.
PerceptualHash differenceHash(const RasterView& image);

}  // namespace lumarex

template <>
struct std::hash<lumarex::PerceptualHash> {
  std::size_t operator()(const lumarex::PerceptualHash& h) const noexcept {
    return std::hash<std::uint64_t>{}(h.bits());
  }
};
