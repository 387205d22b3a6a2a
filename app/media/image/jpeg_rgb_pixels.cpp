/*
 * Decodes a JPEG held in memory to tightly packed 8-bit RGB. The work is split around the
 * allocation: the header is read, decodeJpegRgb checks the size and creates the buffer, and a
 * second step fills it. Both steps share one libjpeg state and one jump buffer, and a failure in
 * either gives no picture.
 */
#include "media/image/jpeg_rgb_pixels.hpp"

#include "media/image/jpeg_jumping_errors.hpp"
#include "media/image/media_too_large_exception.hpp"

namespace lumarex {
namespace {

// libjpeg jumps back here on any error or warning, so nothing between the
// setjmp and the end of this function may need a destructor; the buffer is
// sized by the caller once the header is read.
bool readHeader(jpeg_decompress_struct& info, JumpingErrors& errors, std::string_view bytes) {
  if (setjmp(errors.jump)) return false;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

bool decodeInto(jpeg_decompress_struct& info, JumpingErrors& errors, std::uint8_t* data, std::size_t stride) {
  // Armed again because the jump buffer set in readHeader became invalid when that function
  // returned.
  if (setjmp(errors.jump)) return false;
  info.out_color_space = JCS_RGB;
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  info.do_block_smoothing = TRUE;
  jpeg_start_decompress(&info);
  // The caller's buffer has room for exactly three bytes per pixel.
  if (info.output_components != 3) return false;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = data + std::size_t(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

std::optional<RgbPixels> decodeJpegRgb(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  jpeg_decompress_struct info{};
  JumpingErrors errors;
  installJumpingErrors(errors);
  info.err = &errors.base;
  jpeg_create_decompress(&info);
  std::optional<RgbPixels> decoded;
  const bool read = readHeader(info, errors, bytes);
  const int width = int(info.image_width);
  const int height = int(info.image_height);
  // libjpeg does not convert CMYK or YCCK to RGB, so those files are turned away before decoding.
  const bool colours =
      info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE || info.jpeg_color_space == JCS_RGB;
  // The product is taken in 64 bits, as 50000 × 50000 already exceeds a 32-bit int.
  if (read && colours && width > 0 && height > 0 && std::int64_t{width} * height <= kMaxMediaPixels) {
    decoded = RgbPixels{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
    if (!decodeInto(info, errors, decoded->rgb.data(), std::size_t(width) * 3)) decoded.reset();
  }
  jpeg_destroy_decompress(&info);
  return decoded;
}

}  // namespace lumarex
