#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vips/vips8>

// The last-resort codec of the decode chain, GdkPixbuf, kept behind this one
// file. It needs no display.
namespace lumarex {

// The first frame as 8-bit RGBA; none for empty, damaged or undecodable
// data and, from the header, before any pixels are made, for an image over
// the pixel limit (`tooLarge` then says so). Never throws.
std::optional<vips::VImage> decodeImageWithEngine(std::string_view bytes, bool* tooLarge = nullptr);

// BMP, which libvips cannot write; none when encoding fails.
std::optional<std::string> encodeBmpWithEngine(const vips::VImage& image);

}  // namespace lumarex
