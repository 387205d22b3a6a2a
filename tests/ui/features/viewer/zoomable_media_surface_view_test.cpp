// The viewer page's zoom surface in a real window, driven by real pointer
// and wheel events from the X server.
#include "ui/features/viewer/zoomable_media_surface_view.hpp"

#include <cmath>

#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

const Color kRed{0xFFFF0000};
const Color kGreen{0xFF00FF00};
const Color kBlue{0xFF0000FF};
const Color kYellow{0xFFFFFF00};

// A 4:3 picture of four coloured quadrants (red, green / blue, yellow),
// letterboxed into the page on the viewer's background.
class Quadrants final : public ui::ZoomableDrawable {
 public:
  explicit Quadrants(bool blackBackground) : black_(blackBackground) {}
  void drawContent(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) override {
    // The viewer's background fills the whole page, also around a zoomed
    // picture.
    const double shade = black_ ? 0 : 1;
    cr->set_source_rgb(shade, shade, shade);
    cr->paint();
    const double fit = std::min(width / 4, height / 3);
    const double w = 4 * fit;
    const double h = 3 * fit;
    const double left = (width - w) / 2;
    const double top = (height - h) / 2;
    const Color colours[] = {kRed, kGreen, kBlue, kYellow};
    for (int i = 0; i < 4; ++i) {
      const Color c = colours[i];
      cr->set_source_rgb(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0);
      cr->rectangle(left + (i % 2) * w / 2, top + (i / 2) * h / 2, w / 2, h / 2);
      cr->fill();
    }
  }
  bool black_;
};

class ZoomableMediaSurfaceViewTest : public UiTest {
 protected:
  // The page with its black or white viewer background behind the surface.
  ui::ZoomableMediaSurfaceView& mount(bool blackBackground = true, int width = 800, int height = 600) {
    content_ = std::make_unique<Quadrants>(blackBackground);
    ZoomSurfaceCallbacks callbacks;
    callbacks.onTap = [this] { ++taps_; };
    callbacks.onDismiss = [this] { ++dismissed_; };
    surface_ = std::make_unique<ui::ZoomableMediaSurfaceView>(*content_, std::move(callbacks));
    surface_->setContent(4.0 / 3, ViewerSize{1600, 1200}, "/pictures/quadrants.png");
    show(*surface_, width, height);
    return *surface_;
  }

  Color at(double x, double y) { return pixel(snapshot(surface_.get()), static_cast<int>(x), static_cast<int>(y)); }
  bool settled() {
    flush();
    return !surface_->model().needsFrames() && !surface_->model().interacting();
  }
  void expectColour(double x, double y, Color expected) {
    EXPECT_LE(colorDistance(at(x, y), expected), 8) << "at " << x << ", " << y;
  }

  std::unique_ptr<Quadrants> content_;
  std::unique_ptr<ui::ZoomableMediaSurfaceView> surface_;
  int taps_ = 0;
  int dismissed_ = 0;
};

TEST_F(ZoomableMediaSurfaceViewTest, FittedPictureIsLetterboxedOnTheViewerBackground) {
  for (const bool black : {true, false}) {
    SCOPED_TRACE(black ? "black" : "white");
    mount(black, 1000, 600);
    expectColour(40, 300, black ? Color(0xFF000000) : Color(0xFFFFFFFF));
    expectColour(960, 300, black ? Color(0xFF000000) : Color(0xFFFFFFFF));
    expectColour(110, 10, kRed);
    expectColour(890, 590, kYellow);
    savePng(snapshot(), black ? "zoom-surface-fitted-black" : "zoom-surface-fitted-white");
    expectCleanLayout();
  }
}

TEST_F(ZoomableMediaSurfaceViewTest, WheelZoomsAboutThePointer) {
  auto& surface = mount();
  expectColour(390, 320, kBlue);
  scroll(surface, 420, 320, -3);
  ASSERT_TRUE(pumpUntil([&] { return surface.model().transform().s > 1.9 && settled(); }));
  EXPECT_TRUE(surface.model().zoomed());
  // The quadrants' meeting point was 20 px left of the pointer and is now
  // 20 × scale px left of it: the pointer stayed on the same picture point.
  expectColour(420, 320, kYellow);
  expectColour(390, 320, kYellow);
  expectColour(375, 320, kBlue);
  savePng(snapshot(), "zoom-surface-wheel-black");
  expectCleanLayout();
}

TEST_F(ZoomableMediaSurfaceViewTest, DoubleClickCyclesThePresets) {
  auto& surface = mount(false);
  // A picture with the page's proportions: fill is contain, so the first
  // double click changes nothing and the second goes to one-to-one.
  const std::vector<std::pair<ZoomPreset, double>> expected{
      {ZoomPreset::fill, 1}, {ZoomPreset::actualSize, 2}, {ZoomPreset::contain, 1}};
  for (const auto& [preset, scale] : expected) {
    clickAt(surface, 200, 150);
    clickAt(surface, 200, 150);
    ASSERT_TRUE(pumpUntil([&] { return surface.model().preset() == preset && settled(); }));
    EXPECT_NEAR(surface.model().transform().s, scale, 1e-6);
    if (preset == ZoomPreset::actualSize) {
      expectColour(200, 150, kRed);
      savePng(snapshot(), "zoom-surface-actual-size-white");
    }
  }
  EXPECT_EQ(taps_, 0);
  clickAt(surface, 200, 150);
  EXPECT_TRUE(pumpUntil([&] { return taps_ == 1; }));
}

TEST_F(ZoomableMediaSurfaceViewTest, MouseDragPansAZoomedPictureAndNeverCloses) {
  auto& surface = mount();
  scroll(surface, 400, 300, -4);
  ASSERT_TRUE(pumpUntil([&] { return surface.model().zoomed() && settled(); }));
  const auto before = surface.model().transform();
  drag(surface, 400, 200, 300, 400);
  ASSERT_TRUE(pumpUntil([&] { return settled(); }));
  const auto after = surface.model().transform();
  // At least the drag's distance, more when the release glides on, and in
  // the drag's direction.
  const double dx = after.tx - before.tx;
  const double dy = after.ty - before.ty;
  EXPECT_LE(dx, -98);
  EXPECT_GE(dy, 198);
  EXPECT_NEAR(dx / dy, -0.5, 0.05);
  EXPECT_EQ(surface.model().dismissOffset(), 0);
  EXPECT_EQ(dismissed_, 0);
}

TEST_F(ZoomableMediaSurfaceViewTest, ResizeWhileZoomedKeepsTheCentreColour) {
  auto& surface = mount();
  scroll(surface, 410, 310, -3);
  ASSERT_TRUE(pumpUntil([&] { return surface.model().zoomed() && settled(); }));
  expectColour(400, 300, kYellow);
  window().resize(1000, 700);
  surface.set_size_request(1000, 700);
  ASSERT_TRUE(pumpUntil([&] { return surface.get_allocated_width() == 1000 && settled(); }));
  expectColour(500, 350, kYellow);
  EXPECT_TRUE(surface.model().zoomed());
}

}  // namespace
}  // namespace lumarex::testing
