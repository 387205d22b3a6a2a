/*
 * Builds encoded pictures in memory with libvips, so the tests need no image files. A plain
 * picture is made first, encoded by suffix, and for one case its header is then patched.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vips/vips8>

#include "media/image/image_codec.hpp"

// Pictures made at test time, in the formats a remote image may and may
// not be.
namespace lumarex::testing {

// A picture of one colour, `width` × `height`.
inline vips::VImage plainPicture(int width, int height, int red, int green, int blue) {
  ensureImageCodec();
  // Black is all zeros, so 0 × pixel + colour gives the colour itself. The result of linear is
  // floating point and has to be cast back to bytes.
  return vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
      .linear({0.0, 0.0, 0.0}, {double(red), double(green), double(blue)})
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

inline std::string encoded(const vips::VImage& image, const char* suffix) {
  void* data = nullptr;
  std::size_t size = 0;
  // The buffer is allocated by GLib, so it is copied and then released with g_free.
  image.write_to_buffer(suffix, &data, &size);
  std::string bytes(static_cast<const char*>(data), size);
  g_free(data);
  return bytes;
}

inline std::string redJpeg(int width, int height) {
  return encoded(plainPicture(width, height, 230, 20, 20), ".jpg");
}

// A small JPEG whose frame header claims `width` × `height`.
inline std::string jpegClaiming(int width, int height) {
  std::string bytes = redJpeg(16, 16);
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
    // Frame headers use markers C0 to CF, except C4, C8 and CC.
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && (static_cast<unsigned char>(bytes[i + 1]) & 0xF0) == 0xC0 &&
        static_cast<unsigned char>(bytes[i + 1]) != 0xC4 && static_cast<unsigned char>(bytes[i + 1]) != 0xC8 &&
        static_cast<unsigned char>(bytes[i + 1]) != 0xCC) {
      // Height comes before width, high byte first: 10000 is 0x2710, stored as 27 10.
      bytes[i + 5] = char(height >> 8);
      bytes[i + 6] = char(height & 0xFF);
      bytes[i + 7] = char(width >> 8);
      bytes[i + 8] = char(width & 0xFF);
      return bytes;
    }
  }
  return bytes;
}

inline const std::string kSvg =
    R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)"
    R"(<rect width="64" height="64" fill="red"/></svg>)";

}  // namespace lumarex::testing
