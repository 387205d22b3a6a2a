#include "ui/toolkit/quick_jpeg_surface.hpp"

#include <cairomm/context.h>

#include <algorithm>

#include "media/image/quick_jpeg_pixels.hpp"
#include "ui/toolkit/pixel_surface.hpp"

namespace lumarex::ui {

Cairo::RefPtr<Cairo::ImageSurface> quickJpegCoverSurface(const std::string& path, int width, int height) {
  auto pixels = quickJpegPixels(path, width, height);
  if (!pixels) return {};
  const auto decoded = surfaceFromPixels(std::move(*pixels));
  if (!decoded) return {};

  // Scaled to cover the box, centred: a box filter going down, bilinear
  // going up.
  const int w = decoded->get_width();
  const int h = decoded->get_height();
  const double scale = std::max(double(width) / w, double(height) / h);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  cr->translate((width - w * scale) / 2, (height - h * scale) / 2);
  cr->scale(scale, scale);
  cr->set_source(decoded, 0, 0);
  auto pattern = Cairo::RefPtr<Cairo::SurfacePattern>::cast_dynamic(cr->get_source());
  pattern->set_filter(Cairo::FILTER_GOOD);
  // The edge pixels repeat outward, so the box's border is never blended
  // with transparency.
  pattern->set_extend(Cairo::EXTEND_PAD);
  cr->set_operator(Cairo::OPERATOR_SOURCE);
  cr->paint();
  surface->flush();
  return surface;
}

}  // namespace lumarex::ui
