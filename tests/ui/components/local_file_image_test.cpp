// The local file view in a real window: placeholder, thumbnail, fallback,
// and the decoded-image cache behind it.
#include "ui/components/local_file_image.hpp"

#include <gtkmm/label.h>

#include "fakes/fake_thumbnail_cache.hpp"
#include "ui/support/ui_test.hpp"
#include "unit/thumbnails/thumbnail_test_support.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

bool reddish(Color c) {
  return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}
bool bluish(Color c) {
  return c.blue() > 180 && c.red() < 80 && c.green() < 80;
}

class LocalFileImageTest : public UiTest {
 protected:
  // No decode may still run on a worker when the process ends.
  void TearDown() override {
    EXPECT_TRUE(pumpUntil([&] { return decoded_.pending() == 0; }));
    UiTest::TearDown();
  }

  Color centre(Gtk::Widget& widget) {
    auto image = snapshot(&widget);
    return pixel(image, image->get_width() / 2, image->get_height() / 2);
  }

  ScratchDir dir_;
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
  ASSERT_TRUE(pumpUntil([&] { return thumbnails.thumbnailRequests.size() == 1; }));
  // With an explicit side the tile waits for its thumbnail: the file itself
  // is never decoded meanwhile.
  const Color waiting = centre(view);
  EXPECT_FALSE(reddish(waiting));
  EXPECT_FALSE(bluish(waiting));
  EXPECT_EQ(view.shows(), ui::LocalFileImagePainter::Shows::placeholder);
  thumbnails.answerDisplay(source.string(), source.string());
  thumbnails.answerThumbnail(source.string(), thumbnail.string());
  ASSERT_TRUE(pumpUntil([&] { return reddish(centre(view)); }));
  EXPECT_EQ(view.shows(), ui::LocalFileImagePainter::Shows::picture);
  // Redrawing asks nothing new.
  view.queue_draw();
  waitForFrame();
  EXPECT_EQ(thumbnails.thumbnailRequests.size(), 1u);
  EXPECT_EQ(thumbnails.displayRequests.size(), 1u);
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
    const int side = static_cast<int>(97 * scale);
    auto tile = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, side, side);
    cairo_surface_set_device_scale(tile->cobj(), scale, scale);
    auto paintTile = [&] {
      auto cr = Cairo::Context::create(tile);
      return painter.paint(cr, 97, 97, scale);
    };
    if (scale == 1.0) {
      paintTile();
      thumbnails.answerDisplay(source.string(), source.string());
      thumbnails.answerThumbnail(source.string(), thumbnail.string());
    }
    ASSERT_TRUE(pumpUntil([&] { return paintTile() == ui::LocalFileImagePainter::Shows::picture; }));
    tile->flush();
    int grey = 0;
    for (int x = 4; x < side - 4; ++x) {
      const int level = pixel(tile, x, side / 2).red();
      if (level > 60 && level < 195) ++grey;
    }
    EXPECT_GT(grey, (side - 8) * 9 / 10);
  }
  EXPECT_TRUE(redrawn);
}

TEST_F(LocalFileImageTest, AMissingFileShowsTheFallbackView) {
  IoLocalImageThumbnailCache thumbnails({.directory = dir_ / "cache"});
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
  ASSERT_TRUE(pumpUntil([&] { return bluish(centre(view)); }));
  // Decoded to the box's side (160 normalised to 160), not at full size.
  ASSERT_EQ(decoded_.count(), 1u);
  EXPECT_LE(decoded_.bytes(), std::size_t(160 * 120 * 4));
}

TEST_F(LocalFileImageTest, ADisabledLoadingScopeAsksNothingUntilEnabled) {
  FakeThumbnailCache thumbnails;
  ui::ImageLoadingScope scope(false);
  const fs::path source = dir_ / "photo.jpg";
  writeJpeg(source, 64, 48);
  ui::LocalFileImage view({thumbnails, decoded_}, source.string(), {.thumbnailSide = 128, .scope = &scope});
  show(view, 160, 120);
  waitForFrame();
  EXPECT_TRUE(thumbnails.thumbnailRequests.empty());
  scope.setEnabled(true);
  EXPECT_TRUE(pumpUntil([&] { return thumbnails.thumbnailRequests.size() == 1; }));
}

}  // namespace
}  // namespace lumarex::testing
