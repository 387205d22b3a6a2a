#pragma once

#include <cairomm/surface.h>

#include <string>

namespace lumarex::ui {

// A plain JPEG (the thumbnails the cache writes) decoded straight through
// libjpeg, shrunk by the DCT as far as the box allows, then scaled to cover
// `width` × `height` and its centre cut out: the box exactly, as opaque
// ARGB32. Empty whenever this way does not settle the picture and the
// general pipeline must: not a JPEG, CMYK or YCCK pixels, an EXIF block (it
// may turn the picture) or a colour profile, anything libjpeg warns about,
// a size over the pixel limit. The general pipeline starts up and locks
// far more per picture than a small thumbnail takes to decode, and its
// decodes wait for one another. Blocking: call it on a worker.
Cairo::RefPtr<Cairo::ImageSurface> quickJpegCoverSurface(const std::string& path, int width, int height);

}  // namespace lumarex::ui
