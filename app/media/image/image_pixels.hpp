#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "media/image/decode_box.hpp"
#include "media/image/image_region_decoder.hpp"
#include "media/image/pixel_buffer.hpp"

// Files and encoded bytes decoded into plain pixel buffers for display:
// shrunk on load into a box, the EXIF orientation applied. Everything here
// blocks: call it on a worker.
namespace lumarex {

// The file decoded into `box`; none when it cannot be read or decoded, or
// when a decode at its own size would pass the pixel limit.
std::optional<PixelBuffer> decodeImagePixels(const std::string& path, DecodeBox box);

// Encoded bytes decoded the same way into a box with both sides set (a side
// of 0 counts as 1), so a huge picture is only ever shrunk on load; formats
// libvips cannot read (HEIF, RAW) go through the worker decoders and are
// scaled after. None when the bytes cannot be decoded.
std::optional<PixelBuffer> decodeImagePixelsFromBytes(std::string_view bytes, DecodeBox box);

// The part `region` of the picture as displayed, scaled to `width` ×
// `height`; none when it cannot be decoded.
std::optional<PixelBuffer> decodeImageRegionPixels(const std::string& path, PixelRect region, int width, int height);

// A decoded image (any colour space and band count libvips reads) as a
// pixel buffer; none when libvips fails on it.
std::optional<PixelBuffer> pixelBufferOf(vips::VImage image);

}  // namespace lumarex
