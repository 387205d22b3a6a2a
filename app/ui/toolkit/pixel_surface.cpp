/*
 * Turns a pixel buffer into a Cairo image surface. When the rows already have the stride Cairo
 * wants, the surface takes over the buffer's memory; otherwise the rows are copied into a new
 * surface.
 */
#include "ui/toolkit/pixel_surface.hpp"

#include <cstring>
#include <memory>
#include <vector>

namespace lumarex::ui {
namespace {

const cairo_user_data_key_t kPixelsKey{};

void freePixels(void* bytes) {
  delete static_cast<std::vector<std::uint8_t>*>(bytes);
}

}  // namespace

Cairo::RefPtr<Cairo::ImageSurface> surfaceFromPixels(PixelBuffer pixels) {
  if (pixels.empty() || pixels.bytes.size() < std::size_t(pixels.stride) * std::size_t(pixels.height)) return {};
  if (pixels.stride != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.width)) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, pixels.width, pixels.height);
    surface->flush();
    const std::size_t row = std::size_t(pixels.width) * 4;
    for (int y = 0; y < pixels.height; ++y) {
      // Source and target each step by their own stride, and only the pixels are copied: a width
      // of 100 moves 400 bytes per row.
      std::memcpy(surface->get_data() + std::size_t(y) * surface->get_stride(),
                  pixels.bytes.data() + std::size_t(y) * pixels.stride, row);
    }
    surface->mark_dirty();
    return surface;
  }
  auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(pixels.bytes));
  cairo_surface_t* surface = cairo_image_surface_create_for_data(owned->data(), CAIRO_FORMAT_ARGB32, pixels.width,
                                                                 pixels.height, pixels.stride);
  // Until the user data is attached, `owned` still frees the bytes, so it is released only after
  // both calls succeed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kPixelsKey, owned.get(), freePixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return {};
  }
  owned.release();
  return Cairo::RefPtr<Cairo::ImageSurface>(new Cairo::ImageSurface(surface, true));
}

}  // namespace lumarex::ui
