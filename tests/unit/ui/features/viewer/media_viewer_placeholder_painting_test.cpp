// The viewer placeholder copied from one painting: the same pixels as the
// gradient drawn afresh, one painting per size and scale, and the gradient
// itself where a copy would not land on whole pixels.
#include "ui/features/viewer/media_viewer_placeholder_painting.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "ui/features/viewer/media_viewer_placeholder.hpp"

namespace lumarex::ui {
namespace {

// How a page is drawn: its size, the surface's device scale and the
// transformation of the page's context.
struct Placement {
  std::string name;
  int width;
  int height;
  // Device pixels per unit of the page, so a page of 160 by 100 at scale 2 covers 320 by 200
  // pixels.
  double deviceScale;
  std::function<void(const Cairo::RefPtr<Cairo::Context>&)> transform;
  // Whether the page is expected to come from the stored painting; false means the gradient is
  // drawn directly each time.
  bool copied;
};
void PrintTo(const Placement& p, std::ostream* out) {
  *out << p.name;
}

// A surface with room around the page and a background under it, painted
// by `paint`.
Cairo::RefPtr<Cairo::ImageSurface> drawn(const Placement& p,
                                         const std::function<void(const Cairo::RefPtr<Cairo::Context>&)>& paint) {
  // Leaves room for the largest shift in the table, 7 by 5, so a moved page is not cut off at the
  // edge.
  const int margin = 16;
  // Image sizes are given in device pixels, so the scale is multiplied in by hand: (160 + 16) * 2
  // = 352 wide.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, static_cast<int>((p.width + margin) * p.deviceScale),
                                             static_cast<int>((p.height + margin) * p.deviceScale));
  cairo_surface_set_device_scale(surface->cobj(), p.deviceScale, p.deviceScale);
  auto cr = Cairo::Context::create(surface);
  // The background is filled before the page's transformation applies, so it covers the whole
  // surface, and pixels the page leaves open or blends show up in the comparison.
  cr->set_source_rgb(0.1, 0.25, 0.4);
  cr->paint();
  p.transform(cr);
  paint(cr);
  // Cairo requires pending drawing to be flushed before the pixel data is read directly.
  surface->flush();
  return surface;
}

// Compares byte for byte with no tolerance. Height and stride are checked first, so the comparison
// cannot read past the end of the smaller image.
bool samePixels(const Cairo::RefPtr<Cairo::ImageSurface>& a, const Cairo::RefPtr<Cairo::ImageSurface>& b) {
  return a->get_height() == b->get_height() && a->get_stride() == b->get_stride() &&
         std::memcmp(a->get_data(), b->get_data(), static_cast<std::size_t>(a->get_stride() * a->get_height())) == 0;
}

class PlaceholderPaintingPlacement : public ::testing::TestWithParam<Placement> {};

// Paints twice with the same object: the first round makes the stored painting, the second has to
// reuse it. The counter therefore stands at 1 after both rounds, or at 0 where the gradient was
// drawn directly.
TEST_P(PlaceholderPaintingPlacement, GivesTheGradientsPixels) {
  const Placement& p = GetParam();
  MediaViewerPlaceholderPainting painting;
  const auto fresh = drawn(p, [&](const auto& cr) { MediaViewerPlaceholder::paint(cr, p.width, p.height); });
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    const auto copied = drawn(p, [&](const auto& cr) { painting.paint(cr, p.width, p.height); });
    EXPECT_TRUE(samePixels(fresh, copied));
  }
  EXPECT_EQ(painting.paintingsDrawn(), p.copied ? 1u : 0u);
}

const auto none = [](const Cairo::RefPtr<Cairo::Context>&) {};
// On the double-scale surface a shift of 3 by 1 is 6 by 2 device pixels, still whole, so the copy
// is used. The zoomed page would reach 480 by 300 on a surface of 336 by 216; both drawings are
// cut off alike, so they still compare.
INSTANTIATE_TEST_SUITE_P(
    Placements, PlaceholderPaintingPlacement,
    ::testing::Values(Placement{"AtTheOrigin", 320, 200, 1, none, true},
                      Placement{"MovedByWholePixels", 320, 200, 1, [](const auto& cr) { cr->translate(7, 5); }, true},
                      Placement{"OnADoubleScaleSurface", 160, 100, 2, [](const auto& cr) { cr->translate(3, 1); },
                                true},
                      Placement{"MovedByHalfAPixel", 320, 200, 1, [](const auto& cr) { cr->translate(0.5, 0); }, false},
                      Placement{"Zoomed", 320, 200, 1, [](const auto& cr) { cr->scale(1.5, 1.5); }, false}),
    [](const auto& info) { return info.param.name; });

// Width, height and scale change one at a time, and each change has to cost exactly one new
// painting. The counter runs over the object's whole life, so a repeat leaves it where it was.
TEST(PlaceholderPainting, IsDrawnAgainWhenThePageOrTheScaleChanges) {
  MediaViewerPlaceholderPainting painting;
  auto paintAt = [&](int width, int height, double scale) {
    const Placement p{"", width, height, scale, none, true};
    const auto fresh = drawn(p, [&](const auto& cr) { MediaViewerPlaceholder::paint(cr, width, height); });
    const auto copied = drawn(p, [&](const auto& cr) { painting.paint(cr, width, height); });
    EXPECT_TRUE(samePixels(fresh, copied)) << width << "x" << height << " at " << scale;
  };
  paintAt(320, 200, 1);
  paintAt(320, 200, 1);
  EXPECT_EQ(painting.paintingsDrawn(), 1u);
  paintAt(400, 200, 1);
  EXPECT_EQ(painting.paintingsDrawn(), 2u);
  paintAt(400, 260, 1);
  EXPECT_EQ(painting.paintingsDrawn(), 3u);
  paintAt(400, 260, 2);
  EXPECT_EQ(painting.paintingsDrawn(), 4u);
  paintAt(400, 260, 2);
  EXPECT_EQ(painting.paintingsDrawn(), 4u);
}

}  // namespace
}  // namespace lumarex::ui
