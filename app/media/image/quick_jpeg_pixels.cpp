#include "media/image/quick_jpeg_pixels.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "media/image/exif_block.hpp"
#include "media/image/image_codec.hpp"
#include "media/image/jpeg_jumping_errors.hpp"

namespace lumarex {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Header {
  int width = 0;
  int height = 0;
};

// libjpeg jumps back here on any error or warning, so nothing between the
// setjmp and the end of these functions may need a destructor.
bool readHeader(jpeg_decompress_struct& info, JumpingErrors& errors, std::FILE* file) {
  if (setjmp(errors.jump)) return false;
  jpeg_stdio_src(&info, file);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

// Upright, in plain colours: no EXIF orientation but 1 and no colour profile
// (the general pipeline knows both), and pixels libjpeg turns into RGB.
bool plainPicture(const jpeg_decompress_struct& info) {
  if (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_RGB)
    return false;
  for (const jpeg_marker_struct* marker = info.marker_list; marker != nullptr; marker = marker->next) {
    const std::string_view data(reinterpret_cast<const char*>(marker->data), marker->data_length);
    if (marker->marker == JPEG_APP0 + 2 && data.starts_with(std::string_view("ICC_PROFILE\0", 12))) return false;
    if (marker->marker == JPEG_APP0 + 1 && data.starts_with(std::string_view("Exif\0\0", 6))) {
      const auto block = parseExifPayload(data);
      if (block && block->orientation().value_or(1) != 1) return false;
    }
  }
  return true;
}

bool decodeInto(jpeg_decompress_struct& info, JumpingErrors& errors, int denominator, unsigned char* data, int stride,
                int rows) {
  if (setjmp(errors.jump)) return false;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(denominator);
  info.out_color_space = JCS_EXT_BGRA;  // a PixelBuffer's words on a little-endian machine, alpha 255
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  if (int(info.output_height) != rows) return false;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = data + std::ptrdiff_t(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

// The largest DCT shrink (1/8, 1/4, 1/2) that still leaves the picture
// covering the box at its own resolution or better.
int shrinkFor(const Header& header, int width, int height) {
  const double cover = std::max(double(width) / header.width, double(height) / header.height);
  for (const int denominator : {8, 4, 2}) {
    const int w = (header.width + denominator - 1) / denominator;
    const int h = (header.height + denominator - 1) / denominator;
    if (w >= header.width * cover && h >= header.height * cover) return denominator;
  }
  return 1;
}

}  // namespace

std::optional<PixelBuffer> quickJpegPixels(const std::string& path, int width, int height) {
  if (width < 1 || height < 1) return std::nullopt;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  jpeg_decompress_struct info{};
  JumpingErrors errors;
  installJumpingErrors(errors);
  info.err = &errors.base;
  jpeg_create_decompress(&info);
  std::optional<PixelBuffer> decoded;
  const bool read = readHeader(info, errors, file.get());
  const Header header{int(info.image_width), int(info.image_height)};
  if (read && plainPicture(info) && header.width > 0 && header.height > 0 &&
      !exceedsPixelLimit(header.width, header.height)) {
    const int denominator = shrinkFor(header, width, height);
    const int w = (header.width + denominator - 1) / denominator;
    const int h = (header.height + denominator - 1) / denominator;
    decoded = blankPixelBuffer(w, h);
    if (!decodeInto(info, errors, denominator, decoded->bytes.data(), decoded->stride, h)) decoded.reset();
  }
  jpeg_destroy_decompress(&info);
  return decoded;
}

}  // namespace lumarex
