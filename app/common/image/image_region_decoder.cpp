/*
 * Decodes one rectangle of a picture file at a wanted size, with the rectangle and the size both
 * given for the picture as displayed, after its EXIF orientation. The rectangle is first mapped
 * back to the stored pixels, cut out and resized there, and only then turned upright. The result
 * is converted to 8-bit sRGB and held in memory, so the file is not needed afterwards. The two
 * mapping functions undo each other and are built from the same small turn and mirror steps.
 */
#include "common/image/image_region_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/image/image_codec.hpp"

namespace lumarex {
namespace {

// One quarter turn clockwise of a rectangle inside a `width` × `height`
// picture (the picture becomes `height` × `width`).
PixelRect turnClockwise(PixelRect r, int /*width*/, int height) {
  // In a picture 400 wide and 300 high, {10, 20, 30, 40} becomes {240, 10, 40, 30}: what was the
  // distance to the bottom edge is now the distance to the left one.
  return {height - r.y - r.height, r.x, r.height, r.width};
}

// One quarter turn counter-clockwise, inside a `width` × `height` picture.
PixelRect turnCounterClockwise(PixelRect r, int width, int /*height*/) {
  // Undoes turnClockwise: {240, 10, 40, 30} in the turned picture, 300 wide, comes back as {10,
  // 20, 30, 40}.
  return {r.y, width - r.x - r.width, r.height, r.width};
}

// A left-right flip, which undoes itself: in a width of 100, x 10 with width 30 becomes x 60, and
// x 60 becomes 10 again.
PixelRect mirror(PixelRect r, int width) {
  return {width - r.x - r.width, r.y, r.width, r.height};
}

// A rectangle wholly outside comes back with a width or height of 0, never a negative one.
PixelRect intersect(PixelRect r, int width, int height) {
  const int left = std::max(r.x, 0);
  const int top = std::max(r.y, 0);
  const int right = std::min(r.x + r.width, width);
  const int bottom = std::min(r.y + r.height, height);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

bool isJpegLoader(const std::string& path) {
  const char* loader = vips_foreign_find_load(path.c_str());
  return loader && std::strstr(loader, "jpeg") != nullptr;
}

}  // namespace

PixelRect storedRegionFor(PixelRect displayed, ExifOrientation orientation, int storedWidth, int storedHeight) {
  // Undo the turns on the displayed picture, then the mirror.
  int width = orientation.swapsDimensions() ? storedHeight : storedWidth;
  int height = orientation.swapsDimensions() ? storedWidth : storedHeight;
  PixelRect r = displayed;
  for (int i = 0; i < orientation.turns; ++i) {
    r = turnCounterClockwise(r, width, height);
    // Each turn swaps the picture's sides, and the next turn must measure from the edges of the
    // picture it starts with.
    std::swap(width, height);
  }
  return orientation.mirrored ? mirror(r, storedWidth) : r;
}

// The inverse of storedRegionFor, so the steps run the other way round: mirror first, then the
// clockwise turns.
PixelRect displayedRegionFor(PixelRect stored, ExifOrientation orientation, int storedWidth, int storedHeight) {
  PixelRect r = orientation.mirrored ? mirror(stored, storedWidth) : stored;
  int width = storedWidth;
  int height = storedHeight;
  for (int i = 0; i < orientation.turns; ++i) {
    r = turnClockwise(r, width, height);
    std::swap(width, height);
  }
  return r;
}

// Gives the largest of 1, 2, 4 and 8 that still leaves at least as many pixels as the output
// needs. At 0.3 output pixels per source pixel, 2 gives 0.6 and passes, 4 gives 1.2 and does not,
// so the answer is 2; anything above 0.5 gives 1.
int loadShrinkFor(double outputPerSource) {
  int shrink = 1;
  while (shrink < 8 && outputPerSource * (shrink * 2) <= 1.0) shrink *= 2;
  return shrink;
}

std::optional<vips::VImage> decodeImageRegion(const std::string& path, PixelRect region, int width, int height) {
  if (region.empty() || width <= 0 || height <= 0) return std::nullopt;
  ensureImageCodec();
  try {
    // Rows are read top to bottom and those above the region dropped as
    // they go, so memory stays at the region's size whatever the picture.
    auto sequential = vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
    vips::VImage header = vips::VImage::new_from_file(path.c_str(), sequential);
    // A picture without the tag counts as 1, which is upright.
    const int orientationTag =
        header.get_typeof(VIPS_META_ORIENTATION) != 0 ? header.get_int(VIPS_META_ORIENTATION) : 1;
    const auto orientation = ExifOrientation::fromTagValue(orientationTag);
    const int storedWidth = header.width();
    const int storedHeight = header.height();
    const int shownWidth = orientation.swapsDimensions() ? storedHeight : storedWidth;
    const int shownHeight = orientation.swapsDimensions() ? storedWidth : storedHeight;
    // Clipped in displayed coordinates, before the mapping, so the stored rectangle lies inside
    // the stored picture and has no empty side to divide by.
    region = intersect(region, shownWidth, shownHeight);
    if (region.empty()) return std::nullopt;
    const PixelRect stored = storedRegionFor(region, orientation, storedWidth, storedHeight);
    // Resizing happens before the turn, so the sides are swapped for a quarter turn: an output of
    // 200 x 100 is made as 100 x 200 and then turned.
    const int outWide = orientation.swapsDimensions() ? height : width;
    const int outHigh = orientation.swapsDimensions() ? width : height;

    vips::VImage image = header;
    int shrink = 1;
    if (isJpegLoader(path)) {
      // The larger of the two ratios decides, so neither side is loaded with fewer pixels than the
      // output needs.
      shrink = loadShrinkFor(std::max(double(outWide) / stored.width, double(outHigh) / stored.height));
      if (shrink > 1) {
        image = vips::VImage::new_from_file(
            path.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("shrink", shrink));
      }
    }
    // The stored rectangle in the loaded (possibly shrunk) pixels.
    const double sx = double(image.width()) / storedWidth;
    const double sy = double(image.height()) / storedHeight;
    // Start edges round down and end edges round up, so partly covered pixels are kept: x 101 and
    // width 50 at a scale of 0.5 give 50 to 76. The clamps keep at least one pixel in each
    // direction.
    const int left = std::clamp(int(stored.x * sx), 0, image.width() - 1);
    const int top = std::clamp(int(stored.y * sy), 0, image.height() - 1);
    const int right = std::clamp(int(std::ceil((stored.x + stored.width) * sx)), left + 1, image.width());
    const int bottom = std::clamp(int(std::ceil((stored.y + stored.height) * sy)), top + 1, image.height());
    image = image.extract_area(left, top, right - left, bottom - top);
    if (image.width() != outWide || image.height() != outHigh) {
      // Each direction has its own scale, so the output has the asked size even when its shape
      // differs from the cut.
      image = image.resize(double(outWide) / image.width(),
                           vips::VImage::option()->set("vscale", double(outHigh) / image.height()));
    }
    // autorot reads the orientation tag still carried by the picture; running it last means that
    // only output-sized pixels are turned.
    if (orientation.turns != 0 || orientation.mirrored) image = image.autorot();
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    // A picture without alpha gets an opaque fourth band, and bands past the fourth are dropped
    // below.
    if (image.bands() == 3) image = image.bandjoin_const({255});
    if (image.bands() > 4) image = image.extract_band(0, vips::VImage::option()->set("n", 4));
    // Decode now, on this worker, rather than when the pixels are first read.
    return image.cast(VIPS_FORMAT_UCHAR).copy_memory();
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

}  // namespace lumarex
