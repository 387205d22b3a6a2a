#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "media/image/media_transform.hpp"

namespace lumarex {

// How stored pixels are turned for display: first mirrored left to right
// (when `mirrored`), then turned `turns` quarter turns clockwise. Maps one to
// one onto the EXIF orientation tag values 1 to 8.
struct ExifOrientation {
  int turns = 0;  // 0..3
  bool mirrored = false;

  // Every value outside 1..8 gives the identity.
  static ExifOrientation fromTagValue(int value);
  int tagValue() const;
  // Width and height trade places on display (tags 5 to 8).
  bool swapsDimensions() const { return turns % 2 == 1; }
  // The orientation after `transform` is applied to the image as shown now.
  ExifOrientation applying(MediaTransform transform) const;

  bool operator==(const ExifOrientation&) const = default;
};

// "ExifOrientation(turns: 1, mirrored: false, tag: 6)".
std::string toString(const ExifOrientation& orientation);

}  // namespace lumarex

template <>
struct std::hash<lumarex::ExifOrientation> {
  std::size_t operator()(const lumarex::ExifOrientation& o) const noexcept {
    return static_cast<std::size_t>(o.turns) * 2 + (o.mirrored ? 1 : 0);
  }
};
