// The local file view in a real window: placeholder, thumbnail, fallback,
// and the decoded-image cache behind it.
#include "ui/widgets/local_file_image.hpp"

#include <gtkmm/label.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fakes/fake_thumbnail_cache.hpp"
#include "ui/support/ui_test.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

// JPEG and scaling shift colours a little, so the tests ask for a clear lead of one channel: a
// written 230 against 20 passes 180 and 80 with room to spare.
bool reddish(Color c) {
  return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}
// Sources are painted blue and thumbnails red, so the colour on screen tells which of the two
// files was decoded.
bool bluish(Color c) {
  return c.blue() > 180 && c.red() < 80 && c.green() < 80;
}

class LocalFileImageTest : public UiTest {
 protected:
  // No decode may still run on a worker when the process ends.
  void TearDown() override {
    // The test's own views are gone by now, but decodes they asked for may still be running. They
    // are waited for while the loop and decoded_ are still there.
    EXPECT_TRUE(pumpUntil([&] { return decoded_.pending() == 0; }));
    UiTest::TearDown();
  }

  // Measured on the snapshot's own size, so it holds at any device scale, and far from the edges,
  // where a picture may be blended with what lies behind it.
  Color centre(Gtk::Widget& widget) {
    auto image = snapshot(&widget);
    return pixel(image, image->get_width() / 2, image->get_height() / 2);
  }

  ScratchDir dir_;
  // Shared by the views and painters of one test and new for the next, so count() and bytes()
  // start from zero.
  ui::DecodedImageCache decoded_{128u << 20};
};

TEST_F(LocalFileImageTest, ShowsThePlaceholderThenTheThumbnail) {
  FakeThumbnailCache thumbnails;
  const fs::path source = dir_ / "photo.jpg";
  const fs::path thumbnail = dir_ / "thumb.jpg";
  writeJpeg(source, 400, 300, 1, {20, 20, 230});
  writeJpeg(thumbnail, 128, 96, 1, {230, 20, 20});
  ui::LocalFileImage view({thumbnails, decoded_}, source.string(), {.thumbnailSide = 128});
  show(view, 160, 120);
  // The fake cache leaves a request open until the test answers it, which holds the view in its
  // waiting state for the checks below.
  ASSERT_TRUE(pumpUntil([&] { return thumbnails.thumbnailRequests.size() == 1; }));
  // With an explicit side the tile waits for its thumbnail: the file itself
  // is never decoded meanwhile.
  const Color waiting = centre(view);
  EXPECT_FALSE(reddish(waiting));
  EXPECT_FALSE(bluish(waiting));
  EXPECT_EQ(view.shows(), ui::LocalFileImagePainter::Shows::placeholder);
  // The file to display is the source itself, while its thumbnail is a separate file. Had the view
  // decoded the first, the tile would turn blue.
  thumbnails.answerDisplay(source.string(), source.string());
  thumbnails.answerThumbnail(source.string(), thumbnail.string());
  // An answer only names a file; the decode still has to finish, so the colour is waited for.
  ASSERT_TRUE(pumpUntil([&] { return reddish(centre(view)); }));
  EXPECT_EQ(view.shows(), ui::LocalFileImagePainter::Shows::picture);
  // Redrawing asks nothing new.
  view.queue_draw();
  waitForFrame();
  EXPECT_EQ(thumbnails.thumbnailRequests.size(), 1u);
  EXPECT_EQ(thumbnails.displayRequests.size(), 1u);
  // One decoded picture, the thumbnail: the source was not decoded on the way.
  EXPECT_EQ(decoded_.count(), 1u);

  // Emptying the decoded-image cache drops the surfaces.
  decoded_.evictDecodedImages();
  EXPECT_EQ(decoded_.count(), 0u);
  EXPECT_EQ(decoded_.bytes(), 0u);
}

// A thumbnail of one-pixel stripes shrunk into a small tile: copied pixel
// for pixel from a nearest-sample scale it would be all black and white
// (shimmering as the tile moves); the tile's own scaled copy averages them.
TEST_F(LocalFileImageTest, ATilesPictureIsScaledSmoothlyForItsSize) {
  FakeThumbnailCache thumbnails;
  const fs::path source = dir_ / "photo.jpg";
  const fs::path thumbnail = dir_ / "stripes.png";
  writeJpeg(source, 400, 300, 1, {20, 20, 230});
  {
    auto stripes = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 320, 320);
    auto cr = Cairo::Context::create(stripes);
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    cr->set_source_rgb(0, 0, 0);
    // Every even column is black and every odd one white, so averaging gives a middle grey and
    // picking single pixels gives 0 or 255.
    for (int x = 0; x < 320; x += 2) cr->rectangle(x, 0, 1, 320);
    cr->fill();
    stripes->write_to_png(thumbnail.string());
  }
  bool redrawn = false;
  ui::LocalFileImagePainter painter({thumbnails, decoded_}, [&] { redrawn = true; });
  painter.setThumbnailSide(128);
  painter.setPath(source.string());
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    // 97 at scale 1 and 194 at scale 2. Neither divides the 320 columns evenly, so the stripes
    // can't line up with the tile's pixels.
    const int side = static_cast<int>(97 * scale);
    auto tile = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, side, side);
    // With the device scale set, the painter is given 97 by 97 in both rounds while the surface
    // holds more pixels in the second.
    cairo_surface_set_device_scale(tile->cobj(), scale, scale);
    auto paintTile = [&] {
      auto cr = Cairo::Context::create(tile);
      return painter.paint(cr, 97, 97, scale);
    };
    // Answers are given in the first round alone, after a paint that has no picture yet. The
    // second round uses the same painter, which already knows its thumbnail.
    if (scale == 1.0) {
      paintTile();
      thumbnails.answerDisplay(source.string(), source.string());
      thumbnails.answerThumbnail(source.string(), thumbnail.string());
    }
    // Each try paints the tile again, so the last one leaves the finished picture on the surface
    // for the pixels read below.
    ASSERT_TRUE(pumpUntil([&] { return paintTile() == ui::LocalFileImagePainter::Shows::picture; }));
    tile->flush();
    int grey = 0;
    // Four pixels at each end are left out, as the tile's edge may be blended. One row is enough
    // because the stripes run from top to bottom.
    for (int x = 4; x < side - 4; ++x) {
      const int level = pixel(tile, x, side / 2).red();
      if (level > 60 && level < 195) ++grey;
    }
    // At side 97, 89 pixels are looked at and more than 80 must be grey; at 194 it is more than
    // 167 of 186.
    EXPECT_GT(grey, (side - 8) * 9 / 10);
  }
  // The painter has no widget to redraw, so it must use its callback to say that a new paint is
  // worthwhile.
  EXPECT_TRUE(redrawn);
}

TEST_F(LocalFileImageTest, AMissingFileShowsTheFallbackView) {
  // The real cache, not the fake: the failure has to come from a file that was never written.
  IoLocalImageThumbnailCache thumbnails({.directory = dir_ / "cache"});
  // The view is given a pointer to this label, so the label is declared first and outlives it.
  Gtk::Label fallback("no picture");
  fallback.set_name("tile-fallback");
  ui::LocalFileImage view({thumbnails, decoded_}, (dir_ / "missing.jpg").string(),
                          {.thumbnailSide = 128, .fallback = &fallback});
  show(view, 160, 120);
  ASSERT_TRUE(pumpUntil([&] { return fallback.get_visible() && fallback.get_mapped(); }));
  EXPECT_EQ(view.shows(), ui::LocalFileImagePainter::Shows::fallback);
}

TEST_F(LocalFileImageTest, WithoutASideAnOrdinaryImageShowsAtOnceDecodedToItsBox) {
  FakeThumbnailCache thumbnails;
  const fs::path source = dir_ / "photo.jpg";
  writeJpeg(source, 1600, 1200, 1, {20, 20, 230});
  ui::LocalFileImage view({thumbnails, decoded_}, source.string(), {});
  show(view, 160, 120);
  // The fake gets no answer in this test, so the blue can only come from the source file itself.
  ASSERT_TRUE(pumpUntil([&] { return bluish(centre(view)); }));
  // Decoded to the box's side (160 normalised to 160), not at full size.
  ASSERT_EQ(decoded_.count(), 1u);
  // 160 * 120 * 4 is 76800 bytes, where the full 1600 by 1200 picture would take 7680000.
  EXPECT_LE(decoded_.bytes(), std::size_t(160 * 120 * 4));
}

TEST_F(LocalFileImageTest, ADisabledLoadingScopeAsksNothingUntilEnabled) {
  FakeThumbnailCache thumbnails;
  ui::ImageLoadingScope scope(false);
  const fs::path source = dir_ / "photo.jpg";
  writeJpeg(source, 64, 48);
  ui::LocalFileImage view({thumbnails, decoded_}, source.string(), {.thumbnailSide = 128, .scope = &scope});
  show(view, 160, 120);
  // A frame has to pass first: right after show() the list could be empty just because nothing was
  // painted yet.
  waitForFrame();
  EXPECT_TRUE(thumbnails.thumbnailRequests.empty());
  scope.setEnabled(true);
  EXPECT_TRUE(pumpUntil([&] { return thumbnails.thumbnailRequests.size() == 1; }));
}

// On an X surface the picture is composited from a copy the server holds:
// it lands where painting into memory puts it, pixel for pixel inside the
// tile (the edges, antialiased by the server, within a few levels), for a
// picture decoded to the box and one scaled to it, at scale 1 and 2, drawn
// in place, between pixels and flying in scaled at an alpha, on the first
// paint and on the next.
TEST_F(LocalFileImageTest, APictureOnTheServerLandsWhereOneInMemoryDoes) {
  FakeThumbnailCache thumbnails;
  const fs::path source = dir_ / "photo.jpg";
  const fs::path thumbnail = dir_ / "noise.png";
  writeJpeg(source, 400, 300, 1, {20, 20, 230});
  {
    // Every pixel its own: a copy one pixel off, or filtered, shows.
    auto noise = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 150, 110);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    unsigned seed = 7;
    for (int y = 0; y < 110; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(noise->get_data() + y * noise->get_stride());
      for (int x = 0; x < 150; ++x) {
        seed = seed * 1103515245u + 12345u;
        // The shift drops the low bits, which repeat in short cycles in a generator of this kind,
        // and leaves 24 bits for the three colours.
        row[x] = 0xFF000000u | (seed >> 8);
      }
    }
    // Cairo has to be told that the pixels were written behind its back before it uses the surface
    // again.
    noise->mark_dirty();
    noise->write_to_png(thumbnail.string());
  }
  // Answered once, before any painter exists; each painter made in the loops below relies on these
  // answers.
  thumbnails.answerDisplay(source.string(), source.string());
  thumbnails.answerThumbnail(source.string(), thumbnail.string());
  Gtk::Label host("host");
  // The label is shown just for its window, which the server surface below is created from.
  show(host, 240, 200);
  ASSERT_TRUE(pumpUntil([&] { return host.get_window() && host.get_mapped(); }));

  struct Pose {
    const char* name;
    double x;
    double y;
    double scale;
    double alpha;
  };
  const Pose poses[] = {
      {"in place", 20, 20, 1, 1}, {"between pixels", 20.5, 19.25, 1, 1}, {"flying in", 31.3, 27.6, 0.93, 0.6}};
  // The noise is 150 by 110, so a picture not decoded to this box has to be scaled when painted.
  constexpr double kWidth = 137;
  constexpr double kHeight = 101;
  // Large enough for every pose: the furthest right edge is 31.3 + 137 * 0.93, about 158.7, and
  // the lowest about 121.5.
  constexpr int kSurfaceWidth = 200;
  constexpr int kSurfaceHeight = 160;
  for (const double ratio : {1.0, 2.0}) {
    for (const bool toBox : {true, false}) {
      SCOPED_TRACE(std::string(toBox ? "decoded to the box" : "scaled to the box") + " at " + std::to_string(ratio));
      ui::LocalFileImagePainter painter({thumbnails, decoded_}, {});
      painter.setThumbnailSide(128);
      painter.setPaintsPlaceholder(false);
      painter.setDecodesToBox(toBox);
      painter.setPath(source.string());
      const int deviceWidth = static_cast<int>(kSurfaceWidth * ratio);
      const int deviceHeight = static_cast<int>(kSurfaceHeight * ratio);
      auto paintOn = [&](const Cairo::RefPtr<Cairo::Surface>& surface, const Pose& pose) {
        auto cr = Cairo::Context::create(surface);
        // An opaque ground of a colour of its own makes gaps and wrong alpha visible in the
        // comparison.
        cr->set_source_rgb(0.2, 0.7, 0.3);
        cr->paint();
        cr->translate(pose.x, pose.y);
        cr->scale(pose.scale, pose.scale);
        // The picture goes into a group first, so that the pose's alpha applies to the finished
        // tile as a whole.
        cr->push_group();
        const auto shows = painter.paint(cr, kWidth, kHeight, ratio);
        cr->pop_group_to_source();
        cr->paint_with_alpha(pose.alpha);
        return shows;
      };
      auto memory = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, deviceWidth, deviceHeight);
      cairo_surface_set_device_scale(memory->cobj(), ratio, ratio);
      ASSERT_TRUE(pumpUntil([&] { return paintOn(memory, poses[0]) == ui::LocalFileImagePainter::Shows::picture; }));
      // A picture still fading in would have one strength in memory and another on the server, and
      // the two could not be compared.
      ASSERT_TRUE(pumpUntil([&] { return !painter.fading(); }));
      auto server = host.get_window()->create_similar_surface(Cairo::CONTENT_COLOR, deviceWidth, deviceHeight);
      cairo_surface_set_device_scale(server->cobj(), ratio, ratio);
      for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.name);
        paintOn(memory, pose);
        memory->flush();
        // Device pixels within 1.5 of the tile's border.
        const double left = pose.x * ratio;
        const double top = pose.y * ratio;
        const double right = (pose.x + kWidth * pose.scale) * ratio;
        const double bottom = (pose.y + kHeight * pose.scale) * ratio;
        // Judged from pixel centres. In place at ratio 1 the left edge is at 20: columns 19 and 20
        // have centres 0.5 away and count as border, while 21, at exactly 1.5, does not.
        auto nearBorder = [&](int x, int y) {
          const double cx = x + 0.5;
          const double cy = y + 0.5;
          const bool acrossX = cy > top - 1.5 && cy < bottom + 1.5;
          const bool acrossY = cx > left - 1.5 && cx < right + 1.5;
          return (acrossX && (std::abs(cx - left) < 1.5 || std::abs(cx - right) < 1.5)) ||
                 (acrossY && (std::abs(cy - top) < 1.5 || std::abs(cy - bottom) < 1.5));
        };
        // The first paint may have to create the server's copy and the next can reuse it, so both
        // must give the same pixels.
        for (int round = 0; round < 2; ++round) {
          SCOPED_TRACE(round == 0 ? "first paint" : "next paint");
          ASSERT_EQ(paintOn(server, pose), ui::LocalFileImagePainter::Shows::picture);
          auto back = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, deviceWidth, deviceHeight);
          cairo_surface_set_device_scale(back->cobj(), ratio, ratio);
          auto read = Cairo::Context::create(back);
          // SOURCE replaces the pixels of the empty surface, so the server's result is read back
          // without blending.
          read->set_operator(Cairo::OPERATOR_SOURCE);
          read->set_source(server, 0, 0);
          read->paint();
          back->flush();
          // Largest difference in any colour channel. What is not near the border counts as
          // inside, the ground around the tile included, so a stray pixel out there fails too.
          int inside = 0;
          int border = 0;
          for (int y = 0; y < deviceHeight; ++y) {
            for (int x = 0; x < deviceWidth; ++x) {
              const Color a = pixel(memory, x, y);
              const Color b = pixel(back, x, y);
              const int d = std::max(
                  {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
              (nearBorder(x, y) ? border : inside) = std::max(nearBorder(x, y) ? border : inside, d);
            }
          }
          EXPECT_EQ(inside, 0);
          EXPECT_LE(border, 8);
        }
      }
    }
  }
}

}  // namespace
}  // namespace lumarex::testing
