#pragma once

#include <optional>
#include <string>
#include <vips/vips8>

#include "media/image/exif_orientation.hpp"

// Decoding one part of a picture at a chosen scale, for the sharp view of a
// zoomed-in picture: only the rows down to the part are read and only the
// part is kept, so even a picture too large to decode whole serves 1:1.
namespace lumarex {

// A rectangle of whole pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const noexcept { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// The rectangle of the stored pixels (`storedWidth` × `storedHeight`, as the
// file holds them) that shows as `displayed` once `orientation` is applied.
PixelRect storedRegionFor(PixelRect displayed, ExifOrientation orientation, int storedWidth, int storedHeight);

// The other way: where the stored rectangle lands on display.
PixelRect displayedRegionFor(PixelRect stored, ExifOrientation orientation, int storedWidth, int storedHeight);

// The largest JPEG shrink-on-load factor (1, 2, 4 or 8) that still leaves at
// least `outputPerSource` output pixels per pixel read.
int loadShrinkFor(double outputPerSource);

// The part `region` of the picture as displayed (EXIF orientation applied),
// scaled to `width` × `height`, as 8-bit sRGB with alpha. None when the file
// cannot be read or the region lies outside the picture. Blocking: call it
// on a worker.
std::optional<vips::VImage> decodeImageRegion(const std::string& path, PixelRect region, int width, int height);

}  // namespace lumarex
