/*
 * Turns picture files, encoded bytes and picture regions into packed 32-bit pixels with
 * premultiplied alpha. Each decode path ends in pixelBufferOf, which brings the image to four
 * 8-bit bands and repacks them. Encoded bytes have a second route: when libvips gives no pixels,
 * the worker chain decodes them and the result is oriented and shrunk here. Errors thrown by
 * libvips end as an empty result.
 */
#include "media/image/image_pixels.hpp"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "media/image/image_codec.hpp"
#include "media/image/image_decode_chain.hpp"

namespace lumarex {
namespace {

// vips_thumbnail's "no limit" for a side left free.
constexpr int kFreeSide = VIPS_MAX_COORD;

// 8-bit sRGB with alpha, premultiplied.
vips::VImage premultipliedRgba(vips::VImage image) {
  // The order matters: bands are counted only after the conversion to sRGB, and premultiply takes
  // the last band as alpha, so a missing alpha is added as opaque 255 and extra bands are dropped
  // first. Premultiplying yields floats, hence the cast back to bytes.
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.bands() == 3) image = image.bandjoin_const({255});
  if (image.bands() > 4) image = image.extract_band(0, vips::VImage::option()->set("n", 4));
  image = image.premultiply().cast(VIPS_FORMAT_UCHAR);
  return image;
}

// write_to_memory hands over a block from GLib's allocator, which has to go back through g_free.
struct GFreer {
  void operator()(void* memory) const { g_free(memory); }
};

}  // namespace

PixelBuffer blankPixelBuffer(int width, int height) {
  PixelBuffer out;
  out.width = std::max(0, width);
  out.height = std::max(0, height);
  // Rows have no padding, and pixelBufferOf depends on that when it fills the buffer with one
  // running index.
  out.stride = out.width * 4;
  out.bytes.assign(std::size_t(out.stride) * std::size_t(out.height), 0);
  return out;
}

std::optional<PixelBuffer> pixelBufferOf(vips::VImage image) {
  try {
    const vips::VImage rgba = premultipliedRgba(std::move(image));
    const int width = rgba.width();
    const int height = rgba.height();
    std::size_t size = 0;
    const std::unique_ptr<void, GFreer> raw(rgba.write_to_memory(&size));
    // The loop below reads four bytes per pixel, so an image left with fewer bands is refused
    // here.
    if (!raw || size < std::size_t(width) * std::size_t(height) * 4) return std::nullopt;
    PixelBuffer out = blankPixelBuffer(width, height);
    const auto* in = static_cast<const unsigned char*>(raw.get());
    auto* words = reinterpret_cast<std::uint32_t*>(out.bytes.data());
    const std::size_t count = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < count; ++i, in += 4) {
      // Alpha goes in the top byte, then red, green and blue: the bytes 10 20 30 FF (hex) become
      // 0xFF102030.
      words[i] = (std::uint32_t(in[3]) << 24) | (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | in[2];
    }
    return out;
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

std::optional<PixelBuffer> decodeImagePixels(const std::string& path, DecodeBox box) {
  ensureImageCodec();
  try {
    // With no box nothing shrinks the picture, so its size is checked from the header before any
    // pixels are decoded.
    if (box.width <= 0 && box.height <= 0) {
      auto header = vips::VImage::new_from_file(path.c_str());
      if (exceedsPixelLimit(header.width(), header.height())) return std::nullopt;
    }
    // Covering may enlarge, and the overflow is cropped evenly: 400 × 200 into 100 × 100 is scaled
    // to 200 × 100, then loses 50 columns on each side.
    if (box.cover && box.width > 0 && box.height > 0) {
      return pixelBufferOf(vips::VImage::thumbnail(path.c_str(), box.width,
                                                   vips::VImage::option()
                                                       ->set("height", box.height)
                                                       ->set("size", VIPS_SIZE_BOTH)
                                                       ->set("crop", VIPS_INTERESTING_CENTRE)));
    }
    // A free side never limits the scale, and VIPS_SIZE_DOWN rules out enlarging: 4000 × 3000 with
    // only a width of 800 gives 800 × 600.
    const int width = box.width > 0 ? box.width : kFreeSide;
    const int height = box.height > 0 ? box.height : kFreeSide;
    return pixelBufferOf(vips::VImage::thumbnail(
        path.c_str(), width, vips::VImage::option()->set("height", height)->set("size", VIPS_SIZE_DOWN)));
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

std::optional<PixelBuffer> decodeImagePixelsFromBytes(std::string_view bytes, DecodeBox box) {
  ensureImageCodec();
  const int width = std::max(1, box.width);
  const int height = std::max(1, box.height);
  try {
    // The blob only borrows the bytes, which outlive the call.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    vips::VImage image;
    try {
      image = vips::VImage::thumbnail_buffer(
          blob, width, vips::VImage::option()->set("height", height)->set("size", VIPS_SIZE_DOWN));
    } catch (...) {
      // The reference taken above must be dropped on the failing path too, before the error moves
      // on to the outer catch.
      vips_area_unref(VIPS_AREA(blob));
      throw;
    }
    vips_area_unref(VIPS_AREA(blob));
    if (auto pixels = pixelBufferOf(image)) return pixels;
  } catch (const vips::VError&) {
  }
  DecodeResult decoded = decodeWithWorkerChain(bytes);
  if (!decoded.image) return std::nullopt;
  try {
    // Orientation comes before measuring, because a quarter turn swaps the sides that are compared
    // with the box.
    bakeOrientation(*decoded.image);
    vips::VImage pixels = decoded.image->pixels;
    // The cap of 1.0 prevents enlarging. For 10000 × 3 in a 500 × 500 box the scale is 0.05, and
    // the height of 0.15 would truncate to 0 without the minimum of 1.
    const double scale = std::min({1.0, double(width) / pixels.width(), double(height) / pixels.height()});
    if (scale < 1.0) {
      pixels =
          resizeAveraging(pixels, std::max(1, int(pixels.width() * scale)), std::max(1, int(pixels.height() * scale)));
    }
    return pixelBufferOf(pixels);
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

std::optional<PixelBuffer> decodeImageRegionPixels(const std::string& path, PixelRect region, int width, int height) {
  try {
    auto image = decodeImageRegion(path, region, width, height);
    if (!image) return std::nullopt;
    return pixelBufferOf(*image);
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

}  // namespace lumarex
