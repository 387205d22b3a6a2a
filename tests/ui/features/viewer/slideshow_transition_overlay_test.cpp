// The pictures a slideshow fade takes of its pages: drawn into the picture
// of an earlier fade when it fits, with nothing of that earlier picture left;
// those kept on the display server draw the fade as images do.
#include "ui/features/viewer/slideshow_transition_overlay.hpp"

#include <gtkmm/box.h>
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

// Any picture's pixels, read back into an image of `width` × `height`.
Cairo::RefPtr<Cairo::ImageSurface> imageOf(const Cairo::RefPtr<Cairo::Surface>& picture, int width, int height) {
  auto image = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(image);
  cr->set_source(picture, 0, 0);
  cr->paint();
  image->flush();
  return image;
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

// Two pages, the overlay that fades between them and a smaller widget,
// one above the other in one window.
struct FadeStrip {
  static constexpr int kWidth = 240;
  static constexpr int kHeight = 160;
  FadeStrip() {
    outgoing.red = 0.9;
    incoming.red = 0.1;
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{&outgoing, &incoming, &overlay}) {
      widget->set_size_request(kWidth, kHeight);
      column.pack_start(*widget, false, false);
    }
    small.set_size_request(kWidth / 2, kHeight / 2);
    small.set_halign(Gtk::ALIGN_START);
    column.pack_start(small, false, false);
  }
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  TintedPage outgoing;
  TintedPage incoming;
  ui::SlideshowTransitionOverlay overlay;
  TintedPage small;
};

TEST_F(SlideshowPicturesTest, AWindowPictureThatFitsIsDrawnOverAfresh) {
  FadeStrip strip;
  show(strip.column, FadeStrip::kWidth, FadeStrip::kHeight * 3 + FadeStrip::kHeight / 2);
  ASSERT_TRUE(waitForFrame());
  TintedPage& page = strip.outgoing;
  auto first = ui::windowPictureOf(page);
  ASSERT_TRUE(first);
  // Kept on the display server, not in this process.
  EXPECT_NE(cairo_surface_get_type(first->cobj()), CAIRO_SURFACE_TYPE_IMAGE);
  EXPECT_TRUE(samePixels(imageOf(first, FadeStrip::kWidth, FadeStrip::kHeight), ui::pictureOf(page)));

  page.red = 0.5;
  const auto fresh = ui::pictureOf(page);
  auto* const memory = first->cobj();
  const auto reused = ui::windowPictureOf(page, first);
  EXPECT_EQ(reused->cobj(), memory);
  EXPECT_TRUE(samePixels(imageOf(reused, FadeStrip::kWidth, FadeStrip::kHeight), fresh));

  // Nor is one of another size.
  auto other = ui::windowPictureOf(strip.small);
  ASSERT_TRUE(other);
  const auto picture = ui::windowPictureOf(page, other);
  EXPECT_NE(picture->cobj(), other->cobj());
  EXPECT_TRUE(samePixels(imageOf(picture, FadeStrip::kWidth, FadeStrip::kHeight), fresh));
}

// A fade or a zoom between pictures kept on the display server looks, frame
// by frame, as one between images of the same pages.
struct LookCase {
  const char* name;
  SlideshowTransitionKind kind;
};

void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.name;
}

class SlideshowFadeLooksTest : public UiTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(SlideshowFadeLooksTest, WindowPicturesDrawAsImagesDo) {
  FadeStrip strip;
  show(strip.column, FadeStrip::kWidth, FadeStrip::kHeight * 3 + FadeStrip::kHeight / 2);
  ASSERT_TRUE(waitForFrame());
  strip.overlay.setBackground(0xFF203040);
  for (const double value : {0.0, 0.3, 0.5, 1.0}) {
    strip.overlay.start(ui::pictureOf(strip.outgoing), ui::pictureOf(strip.incoming), GetParam().kind);
    strip.overlay.setValue(value);
    const auto fromImages = snapshot(&strip.overlay);
    strip.overlay.start(ui::windowPictureOf(strip.outgoing), ui::windowPictureOf(strip.incoming), GetParam().kind);
    strip.overlay.setValue(value);
    const auto fromWindowPictures = snapshot(&strip.overlay);
    EXPECT_TRUE(samePixels(fromImages, fromWindowPictures)) << "at " << value;
    if (value == 0.5) savePng(fromWindowPictures, std::string("slideshow-window-pictures-") + GetParam().name);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SlideshowFadeLooksTest,
                         ::testing::Values(LookCase{"fade", SlideshowTransitionKind::fade},
                                           LookCase{"zoomIn", SlideshowTransitionKind::zoomIn}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumarex::testing
