#pragma once

#include <cairomm/surface.h>

#include "media/image/pixel_buffer.hpp"

namespace lumarex::ui {

// The pixels as an ARGB32 image surface that keeps the buffer's memory (no
// copy) and frees it with the surface; empty for an empty buffer or one
// whose rows Cairo cannot take as they are, which is then copied.
Cairo::RefPtr<Cairo::ImageSurface> surfaceFromPixels(PixelBuffer pixels);

}  // namespace lumarex::ui
