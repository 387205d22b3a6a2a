// The pictures a slideshow fade takes of its pages: drawn into the picture
// of an earlier fade when it fits, with nothing of that earlier picture left.
#include "ui/features/viewer/slideshow_transition_overlay.hpp"

#include <gtkmm/drawingarea.h>

#include <cstring>

#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

// Half transparent, so that anything left under it would show.
class TintedPage final : public Gtk::DrawingArea {
 public:
  double red = 0.2;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->set_source_rgba(red, 0.4, 0.6, 0.5);
    cr->rectangle(0, 0, get_allocated_width() / 2.0, get_allocated_height());
    cr->fill();
    return true;
  }
};

bool samePixels(const Cairo::RefPtr<Cairo::ImageSurface>& a, const Cairo::RefPtr<Cairo::ImageSurface>& b) {
  a->flush();
  b->flush();
  return a->get_width() == b->get_width() && a->get_height() == b->get_height() && a->get_stride() == b->get_stride() &&
         std::memcmp(a->get_data(), b->get_data(), static_cast<std::size_t>(a->get_stride() * a->get_height())) == 0;
}

class SlideshowPicturesTest : public UiTest {};

TEST_F(SlideshowPicturesTest, AnEarlierPictureThatFitsIsDrawnOverAfresh) {
  TintedPage page;
  show(page, 240, 160);
  ASSERT_TRUE(waitForFrame());
  auto first = ui::pictureOf(page);
  ASSERT_TRUE(first);

  page.red = 0.9;
  const auto fresh = ui::pictureOf(page);
  auto* const memory = first->cobj();
  const auto reused = ui::pictureOf(page, first);
  EXPECT_EQ(reused->cobj(), memory);
  EXPECT_TRUE(samePixels(reused, fresh));
}

TEST_F(SlideshowPicturesTest, AnEarlierPictureOfAnotherSizeIsNotUsed) {
  TintedPage page;
  show(page, 240, 160);
  ASSERT_TRUE(waitForFrame());
  auto other = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 120, 160);
  const auto picture = ui::pictureOf(page, other);
  EXPECT_NE(picture->cobj(), other->cobj());
  EXPECT_EQ(picture->get_width(), 240 * page.get_scale_factor());
  EXPECT_TRUE(samePixels(picture, ui::pictureOf(page)));
}

TEST_F(SlideshowPicturesTest, TheOverlayKeepsTwoPicturesOfAFadeForTheNext) {
  ui::SlideshowTransitionOverlay overlay;
  auto a = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 8, 8);
  auto b = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 8, 8);
  EXPECT_FALSE(overlay.takeSpare());
  overlay.start(a, b, SlideshowTransitionKind::fade);
  overlay.clear();
  EXPECT_FALSE(overlay.active());
  const auto one = overlay.takeSpare();
  const auto two = overlay.takeSpare();
  ASSERT_TRUE(one && two);
  EXPECT_NE(one->cobj(), two->cobj());
  EXPECT_TRUE(one->cobj() == a->cobj() || one->cobj() == b->cobj());
  EXPECT_TRUE(two->cobj() == a->cobj() || two->cobj() == b->cobj());
  EXPECT_FALSE(overlay.takeSpare());
}

}  // namespace
}  // namespace lumarex::testing
