#include "media/image/image_region_decoder.hpp"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media/image/image_codec.hpp"
#include "media/image/jpeg_jumping_errors.hpp"

namespace lumarex {
namespace {

// One quarter turn clockwise of a rectangle inside a `width` × `height`
// picture (the picture becomes `height` × `width`).
PixelRect turnClockwise(PixelRect r, int /*width*/, int height) {
  return {height - r.y - r.height, r.x, r.height, r.width};
}

// One quarter turn counter-clockwise, inside a `width` × `height` picture.
PixelRect turnCounterClockwise(PixelRect r, int width, int /*height*/) {
  return {r.y, width - r.x - r.width, r.height, r.width};
}

PixelRect mirror(PixelRect r, int width) {
  return {width - r.x - r.width, r.y, r.width, r.height};
}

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

bool hasIccProfile(const jpeg_decompress_struct& info) {
  for (const jpeg_marker_struct* marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 2 && marker->data_length >= 12 &&
        std::memcmp(marker->data, "ICC_PROFILE\0", 12) == 0)
      return true;
  }
  return false;
}

// The loaded rectangle: `pixels` RGB rows of `width` × `height`, standing
// for the stored rectangle shrunk by the load factor.
struct JpegRows {
  std::vector<unsigned char> pixels;
  int width = 0;
  int height = 0;
};

// The stored rectangle straight from libjpeg: the rows above it are skipped
// without their colour conversion and only its columns are decoded, both far
// cheaper than decoding the rows whole. False (nothing decoded) for what
// only the general decoder handles: other colour spaces, a colour profile,
// anything libjpeg has doubts about.
bool decodeJpegRows(const std::string& path, PixelRect stored, int shrink, JpegRows& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct info{};
  JumpingErrors errors;
  installJumpingErrors(errors);
  info.err = &errors.base;
  // Only `out` (declared by the caller) and trivially destructible locals
  // live across the jump.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    out = {};
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 16);
  jpeg_read_header(&info, TRUE);
  const bool plainColours =
      info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE || info.jpeg_color_space == JCS_RGB;
  if (!plainColours || hasIccProfile(info)) {
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return false;
  }
  info.scale_num = 1;
  info.scale_denom = unsigned(shrink);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const int fullWidth = int(info.output_width);
  const int fullHeight = int(info.output_height);
  const int left = std::clamp(stored.x / shrink, 0, fullWidth - 1);
  const int top = std::clamp(stored.y / shrink, 0, fullHeight - 1);
  const int right = std::clamp((stored.x + stored.width + shrink - 1) / shrink, left + 1, fullWidth);
  const int bottom = std::clamp((stored.y + stored.height + shrink - 1) / shrink, top + 1, fullHeight);
  // libjpeg widens the columns to whole blocks; the extra ones are cut off
  // below.
  JDIMENSION cropLeft = JDIMENSION(left);
  JDIMENSION cropWidth = JDIMENSION(right - left);
  jpeg_crop_scanline(&info, &cropLeft, &cropWidth);
  if (top > 0) jpeg_skip_scanlines(&info, JDIMENSION(top));
  const int rows = bottom - top;
  const std::size_t stride = std::size_t(cropWidth) * 3;
  out.pixels.resize(stride * std::size_t(rows));
  for (int y = 0; y < rows; ++y) {
    JSAMPROW row = out.pixels.data() + stride * std::size_t(y);
    jpeg_read_scanlines(&info, &row, 1);
  }
  // The rows below are never read.
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  // Keep only the asked columns.
  const int skip = left - int(cropLeft);
  const int width = right - left;
  if (skip != 0 || width != int(cropWidth)) {
    for (int y = 0; y < rows; ++y) {
      std::memmove(out.pixels.data() + std::size_t(y) * width * 3,
                   out.pixels.data() + stride * std::size_t(y) + std::size_t(skip) * 3, std::size_t(width) * 3);
    }
    out.pixels.resize(std::size_t(width) * 3 * rows);
  }
  out.width = width;
  out.height = rows;
  return true;
}

}  // namespace

PixelRect storedRegionFor(PixelRect displayed, ExifOrientation orientation, int storedWidth, int storedHeight) {
  // Undo the turns on the displayed picture, then the mirror.
  int width = orientation.swapsDimensions() ? storedHeight : storedWidth;
  int height = orientation.swapsDimensions() ? storedWidth : storedHeight;
  PixelRect r = displayed;
  for (int i = 0; i < orientation.turns; ++i) {
    r = turnCounterClockwise(r, width, height);
    std::swap(width, height);
  }
  return orientation.mirrored ? mirror(r, storedWidth) : r;
}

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
    const int orientationTag =
        header.get_typeof(VIPS_META_ORIENTATION) != 0 ? header.get_int(VIPS_META_ORIENTATION) : 1;
    const auto orientation = ExifOrientation::fromTagValue(orientationTag);
    const int storedWidth = header.width();
    const int storedHeight = header.height();
    const int shownWidth = orientation.swapsDimensions() ? storedHeight : storedWidth;
    const int shownHeight = orientation.swapsDimensions() ? storedWidth : storedHeight;
    region = intersect(region, shownWidth, shownHeight);
    if (region.empty()) return std::nullopt;
    const PixelRect stored = storedRegionFor(region, orientation, storedWidth, storedHeight);
    const int outWide = orientation.swapsDimensions() ? height : width;
    const int outHigh = orientation.swapsDimensions() ? width : height;

    vips::VImage image;
    JpegRows rows;
    const bool jpeg = isJpegLoader(path);
    const int shrink =
        jpeg ? loadShrinkFor(std::max(double(outWide) / stored.width, double(outHigh) / stored.height)) : 1;
    if (jpeg && decodeJpegRows(path, stored, shrink, rows)) {
      image = rasterFromMemory(rows.pixels.data(), rows.width, rows.height, 3, std::size_t(rows.width) * 3)
                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
      image.set(VIPS_META_ORIENTATION, orientationTag);
    } else {
      image = header;
      if (shrink > 1) {
        image = vips::VImage::new_from_file(
            path.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("shrink", shrink));
      }
      // The stored rectangle in the loaded (possibly shrunk) pixels.
      const double sx = double(image.width()) / storedWidth;
      const double sy = double(image.height()) / storedHeight;
      const int left = std::clamp(int(stored.x * sx), 0, image.width() - 1);
      const int top = std::clamp(int(stored.y * sy), 0, image.height() - 1);
      const int right = std::clamp(int(std::ceil((stored.x + stored.width) * sx)), left + 1, image.width());
      const int bottom = std::clamp(int(std::ceil((stored.y + stored.height) * sy)), top + 1, image.height());
      image = image.extract_area(left, top, right - left, bottom - top);
    }
    if (image.width() != outWide || image.height() != outHigh) {
      image = image.resize(double(outWide) / image.width(),
                           vips::VImage::option()->set("vscale", double(outHigh) / image.height()));
    }
    if (orientation.turns != 0 || orientation.mirrored) image = image.autorot();
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.bands() == 3) image = image.bandjoin_const({255});
    if (image.bands() > 4) image = image.extract_band(0, vips::VImage::option()->set("n", 4));
    // Decode now, on this worker, rather than when the pixels are first read.
    return image.cast(VIPS_FORMAT_UCHAR).copy_memory();
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

}  // namespace lumarex
