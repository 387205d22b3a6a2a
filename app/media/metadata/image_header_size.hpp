#pragma once

#include <optional>
#include <string_view>

#include "media/image/media_pixel_size.hpp"

// The pixel size an image's header states, read from its bytes without an
// image library, so that a process which only reads metadata never loads
// one. Formats: JPEG (the frame header), PNG (IHDR), GIF (the logical
// screen), WebP (VP8, VP8L and VP8X), TIFF and DNG (IFD0), HEIF and AVIF
// (the primary item's "ispe", turned by its "irot"), BMP.
namespace lumarex::metadata {

// The stored size (an EXIF orientation is not applied); none for another
// format, a header cut off before the size, or a width or height of 0.
// Never throws.
std::optional<MediaPixelSize> readImageHeaderSize(std::string_view bytes);

}  // namespace lumarex::metadata
