// The viewer page's local image in a real window, handing its layers and
// the probed pixel size to a recording zoom surface.
#include "ui/features/viewer/zoomable_local_file_image.hpp"

#include <gtkmm/label.h>

#include "fakes/fake_thumbnail_cache.hpp"
#include "fakes/fake_zoomable_media_surface.hpp"
#include "ui/support/ui_test.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

class ZoomableLocalFileImageTest : public UiTest {
 protected:
  // No decode may still run on a worker when the process ends.
  void TearDown() override {
    EXPECT_TRUE(pumpUntil([&] { return decoded_.pending() == 0; }));
    UiTest::TearDown();
  }

  // A real HEIF still under the name; the views never decode it themselves.
  std::string file(const std::string& name) {
    fs::copy_file(fs::path(LUMAREX_MEDIA_FIXTURES) / "exif.heic", dir_ / name);
    return (dir_ / name).string();
  }
  // One-pixel black and white checks: shrunk to the page an even grey,
  // sharp only where decoded at one to one.
  std::string checks(const std::string& name, int width, int height) {
    auto xy = vips::VImage::xyz(width, height);
    vips::VImage image = ((xy[0] + xy[1]) % 2 * 255).cast(VIPS_FORMAT_UCHAR);
    const auto path = (dir_ / name).string();
    image.pngsave(path.c_str());
    return path;
  }
  std::string jpeg(const std::string& name, int width, int height) {
    writeJpeg(dir_ / name, width, height);
    return (dir_ / name).string();
  }

  ScratchDir dir_;
  ui::DecodedImageCache decoded_{128u << 20};
  FakeThumbnailCache thumbnails_;
  FakeZoomableMediaSurface surface_;
  // Made once GTK is up, which the harness does in SetUp.
  Gtk::Label& failure() {
    if (!failure_) failure_ = std::make_unique<Gtk::Label>("cannot show");
    return *failure_;
  }
  std::unique_ptr<Gtk::Label> failure_;
};

TEST_F(ZoomableLocalFileImageTest, HeifShowsItsThumbnailThenItsProxyProbedOnTheProxy) {
  const auto heic = file("still.heic");
  ui::ZoomableLocalFileImage view({thumbnails_, decoded_}, surface_, failure(), heic, {.aspectRatio = 1.5});
  show(view, 300, 200);
  // Before its proxy, the file itself is probed.
  EXPECT_EQ(view.probePath(), heic);
  thumbnails_.answerThumbnail(heic, jpeg("thumb.jpg", 32, 24));
  ASSERT_TRUE(pumpUntil([&] { return view.thumbnailPath().has_value(); }));
  EXPECT_FALSE(view.showsFailure());
  thumbnails_.answerDisplay(heic, jpeg("proxy.jpg", 640, 480));
  ASSERT_TRUE(pumpUntil([&] { return surface_.last().pixelSize == MediaPixelSize{640, 480}; }));
  EXPECT_EQ(view.probePath(), (dir_ / "proxy.jpg").string());
  EXPECT_EQ(*surface_.last().pixelSize, (MediaPixelSize{640, 480}));
  EXPECT_EQ(surface_.last().path, heic);
  EXPECT_EQ(surface_.last().aspectRatio, 1.5);
  EXPECT_EQ(surface_.last().child, &view);
  EXPECT_EQ(thumbnails_.thumbnailRequests.size(), 1u);
}

TEST_F(ZoomableLocalFileImageTest, RawWithoutProxyShowsItsThumbnailOrTheFailureView) {
  const auto raw = file("shot.nef");
  ui::ZoomableLocalFileImage view({thumbnails_, decoded_}, surface_, failure(), raw, {});
  show(view, 300, 200);
  thumbnails_.answerThumbnail(raw, jpeg("thumb.jpg", 48, 32));
  thumbnails_.answerDisplay(raw, std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return surface_.last().pixelSize.has_value(); }));
  EXPECT_EQ(*surface_.last().pixelSize, (MediaPixelSize{48, 32}));
  EXPECT_FALSE(view.showsFailure());

  const auto bare = file("other.nef");
  view.setPath(bare);
  EXPECT_FALSE(surface_.last().pixelSize.has_value());
  thumbnails_.answerThumbnail(bare, std::nullopt);
  thumbnails_.answerDisplay(bare, std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return view.showsFailure(); }));
  EXPECT_TRUE(failure().get_visible());
}

TEST_F(ZoomableLocalFileImageTest, AFileRewrittenInPlaceShowsTheNewPicture) {
  const auto path = dir_ / "edited.jpg";
  writeJpeg(path, 64, 48, 1, {200, 40, 40});
  ui::ZoomableLocalFileImage view({thumbnails_, decoded_}, surface_, failure(), path.string(),
                                  {.aspectRatio = 4.0 / 3, .modifiedTime = 1, .layoutActive = true});
  show(view, 400, 300);
  thumbnails_.answerThumbnail(path.string(), std::nullopt);
  thumbnails_.answerDisplay(path.string(), std::nullopt);
  auto centre = [&] { return pixel(snapshot(&view), 200, 150); };
  ASSERT_TRUE(pumpUntil([&] { return colorDistance(centre(), Color(0xFFC82828)) < 24; }));

  writeJpeg(path, 64, 48, 1, {40, 40, 200});
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
  view.setPage({.aspectRatio = 4.0 / 3, .modifiedTime = 2, .layoutActive = true});
  EXPECT_TRUE(pumpUntil([&] { return colorDistance(centre(), Color(0xFF2828C8)) < 24; }));
}

TEST_F(ZoomableLocalFileImageTest, ZoomedInTheVisiblePartIsDecodedSharpUntilFittedAgain) {
  const auto path = checks("checks.png", 1600, 1200);
  ui::ZoomableLocalFileImage view(
      {thumbnails_, decoded_}, surface_, failure(), path,
      {.aspectRatio = 4.0 / 3, .modifiedTime = 1, .layoutActive = true, .screenWidth = 400, .screenHeight = 300});
  show(view, 400, 300);
  thumbnails_.answerThumbnail(path, std::nullopt);
  thumbnails_.answerDisplay(path, std::nullopt);
  // Decoded for the page, not at the picture's own size.
  EXPECT_EQ(view.displayBox(), (ui::DecodeBox{512, 512}));
  auto& canvas = view.canvas();
  const Color grey{0xFF808080};
  auto contrast = [&] {
    const auto shot = snapshot(&view);
    return colorDistance(pixel(shot, 200, 150), pixel(shot, 201, 150));
  };
  ASSERT_TRUE(pumpUntil(
      [&] { return view.pixelSize().has_value() && colorDistance(pixel(snapshot(&view), 200, 150), grey) < 24; }));
  EXPECT_FALSE(view.sharpRegion());

  // The picture has the page's proportions: the second double click is one
  // to one, four screen pixels per page point.
  clickAt(view, 200, 150);
  clickAt(view, 200, 150);
  ASSERT_TRUE(pumpUntil([&] { return canvas.model().preset() == ZoomPreset::fill && view.settled(); }));
  clickAt(view, 200, 150);
  clickAt(view, 200, 150);
  ASSERT_TRUE(pumpUntil([&] { return canvas.model().preset() == ZoomPreset::actualSize && view.settled(); }));
  ASSERT_TRUE(view.sharpRegion());
  EXPECT_EQ(view.sharpRegion()->source, (PixelRect{600, 450, 400, 300}));
  EXPECT_EQ(view.sharpRegion()->width, 400);
  EXPECT_GT(contrast(), 200);
  savePng(snapshot(), "viewer-image-sharp-one-to-one");
  expectCleanLayout();

  // Panned on, the region follows the view.
  drag(view, 300, 150, 200, 150);
  ASSERT_TRUE(pumpUntil([&] { return view.settled() && view.sharpRegion() && view.sharpRegion()->source.x > 600; }));
  EXPECT_GT(contrast(), 200);

  // Back to the fitted view, the region is let go.
  clickAt(view, 200, 150);
  clickAt(view, 200, 150);
  ASSERT_TRUE(pumpUntil([&] { return canvas.model().preset() == ZoomPreset::contain && view.settled(); }));
  EXPECT_FALSE(view.sharpRegion());
  EXPECT_LT(colorDistance(pixel(snapshot(&view), 200, 150), grey), 24);
}

TEST_F(ZoomableLocalFileImageTest, APictureTurnedByItsExifIsMeasuredAsShown) {
  // Stored 64 × 48, shown a quarter turn clockwise: 48 wide, 64 high, so
  // one to one and the fitted rectangle follow the picture on screen.
  const auto path = dir_ / "portrait.jpg";
  writeJpeg(path, 64, 48, 6);
  ui::ZoomableLocalFileImage view({thumbnails_, decoded_}, surface_, failure(), path.string(),
                                  {.aspectRatio = 0.75, .layoutActive = true});
  show(view, 300, 200);
  ASSERT_TRUE(pumpUntil([&] { return surface_.last().pixelSize.has_value(); }));
  EXPECT_EQ(*surface_.last().pixelSize, (MediaPixelSize{48, 64}));
}

TEST_F(ZoomableLocalFileImageTest, AnEmptyPathShowsTheFailureView) {
  ui::ZoomableLocalFileImage view({thumbnails_, decoded_}, surface_, failure(), "", {});
  show(view, 300, 200);
  EXPECT_TRUE(view.showsFailure());
  EXPECT_TRUE(thumbnails_.thumbnailRequests.empty());
}

}  // namespace
}  // namespace lumarex::testing
