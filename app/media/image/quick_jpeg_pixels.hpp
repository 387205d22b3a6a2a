#pragma once

#include <optional>
#include <string>

#include "media/image/pixel_buffer.hpp"

namespace lumarex {

// A plain JPEG (the thumbnails the cache writes) decoded straight through
// libjpeg, shrunk by the DCT as far as still covers `width` × `height` at
// its own resolution or better, as opaque pixels; the caller scales it to
// the box. None whenever this way does not settle the picture and the
// general pipeline must: not a JPEG, CMYK or YCCK pixels, an EXIF block (it
// may turn the picture) or a colour profile, anything libjpeg warns about,
// a size over the pixel limit. The general pipeline starts up and locks
// far more per picture than a small thumbnail takes to decode, and its
// decodes wait for one another. Blocking: call it on a worker.
std::optional<PixelBuffer> quickJpegPixels(const std::string& path, int width, int height);

}  // namespace lumarex
