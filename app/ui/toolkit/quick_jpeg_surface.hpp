#pragma once

#include <cairomm/surface.h>

#include <string>

namespace lumarex::ui {

// A plain JPEG decoded by `quickJpegPixels` (which says when it declines),
// then scaled to cover `width` × `height` and its centre cut out: the box
// exactly, as opaque ARGB32. Empty where the quick decode declines and the
// general pipeline must decode. Blocking: call it on a worker.
Cairo::RefPtr<Cairo::ImageSurface> quickJpegCoverSurface(const std::string& path, int width, int height);

}  // namespace lumarex::ui
