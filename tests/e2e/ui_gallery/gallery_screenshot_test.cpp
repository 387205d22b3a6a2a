// The gallery tool as a user runs it: one process per theme choice, each
// saving a screenshot whose page background is that theme's.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/programs.hpp"
#include "themes/app_theme_variant.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

// Starts the gallery tool as a process of its own, has it save a PNG, then loads that picture and
// compares its size and a few sample pixels with the expected colours. The tests that need a
// picture call initUiEnvironment before the tool starts. Each run has a deadline, and its result
// is checked before the picture is opened. The last test expects a refusal and reads the exit code
// and the error text instead.
TEST(UiGalleryTest, SavesAScreenshotForEveryThemeChoice) {
  initUiEnvironment();  // a private display for the tool, inherited through the environment
  const std::filesystem::path tool = std::filesystem::path(LUMAREX_TOOLS_DIR) / "lumarex-ui-gallery";
  ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
  const std::filesystem::path out = std::filesystem::path(g_get_home_dir()) / "gallery";
  std::filesystem::create_directories(out);

  for (AppThemeVariant variant : kAppThemeVariants) {
    const std::string name(appThemeVariantName(variant));
    SCOPED_TRACE(name);
    const std::filesystem::path png = out / (name + ".png");
    programs::Run run;
    run.argv = {tool.string(), "--theme", name, "--screenshot", png.string(), "--size", "1000x700"};
    run.deadline = std::chrono::seconds(30);
    const programs::Result result = programs::run(run);
    // Fatal for the whole test, not just this theme: the checks below need the saved file.
    ASSERT_TRUE(result.succeeded()) << result.describe() << "\n" << result.err;
    ASSERT_TRUE(std::filesystem::exists(png));
    const auto image = Cairo::ImageSurface::create_from_png(png.string());
    EXPECT_EQ(image->get_width(), 1000);
    EXPECT_EQ(image->get_height(), 700);
    // The desktop in the test session is light (no portal, the Adwaita theme),
    // so "system" shows the light palette.
    const ThemeData theme = buildThemeFor(variant, Brightness::light);
    // 10 pixels in from the right and bottom edges of the 1000 x 700 window, where the page
    // background shows.
    const Color background = UiTest::pixel(image, 990, 690);
    // Compared by distance, so a rounding step in a colour channel does not fail the test.
    EXPECT_LE(colorDistance(background, theme.scaffoldBackground), 2)
        << hexColor(background) << " instead of " << hexColor(theme.scaffoldBackground);
  }
}

TEST(UiGalleryTest, ShowsTheViewerOnAnAlbumFolder) {
  initUiEnvironment();
  const std::filesystem::path tool = std::filesystem::path(LUMAREX_TOOLS_DIR) / "lumarex-ui-gallery";
  const std::filesystem::path album = std::filesystem::path(g_get_home_dir()) / "gallery-albums" / "Trip";
  std::filesystem::create_directories(album);
  auto picture = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 600, 400);
  {
    // The inner block releases the drawing context before the picture is written.
    auto cr = Cairo::Context::create(picture);
    cr->set_source_rgb(0.8, 0.1, 0.1);
    cr->paint();
  }
  picture->write_to_png((album / "1-red.png").string());
  const std::filesystem::path png = std::filesystem::path(g_get_home_dir()) / "gallery-viewer.png";
  programs::Run run;
  run.argv = {tool.string(),  "--view",     "viewer", "--dir",   album.string(),
              "--screenshot", png.string(), "--size", "1280x800"};
  run.deadline = std::chrono::seconds(60);
  const programs::Result result = programs::run(run);
  ASSERT_TRUE(result.succeeded()) << result.describe() << "\n" << result.err;
  const auto image = Cairo::ImageSurface::create_from_png(png.string());
  // Fatal, because the sample point below is the centre only of a window 1280 wide.
  ASSERT_EQ(image->get_width(), 1280);
  // The picture fills the middle of the window.
  const Color middle = UiTest::pixel(image, 640, 400);
  // The red painted above: 0.8 of 255 is 204, or CC, and 0.1 of 255 is 25.5, rounded to 26, or 1A.
  // The tolerance of 30 leaves room for small colour changes on the way through the viewer.
  EXPECT_LE(colorDistance(middle, Color(0xFFCC1A1A)), 30) << hexColor(middle);
}

TEST(UiGalleryTest, ShowsTheMapOverFixtureTiles) {
  initUiEnvironment();
  const std::filesystem::path tool = std::filesystem::path(LUMAREX_TOOLS_DIR) / "lumarex-ui-gallery";
  const std::filesystem::path png = std::filesystem::path(g_get_home_dir()) / "gallery-map.png";
  programs::Run run;
  run.argv = {tool.string(), "--view", "map", "--screenshot", png.string(), "--size", "960x640"};
  run.deadline = std::chrono::seconds(60);
  const programs::Result result = programs::run(run);
  ASSERT_TRUE(result.succeeded()) << result.describe() << "\n" << result.err;
  const auto image = Cairo::ImageSurface::create_from_png(png.string());
  ASSERT_EQ(image->get_width(), 960);
  // A fixture tile (one of its two pale greens) in the south-east, light
  // grey west of the fixture's tiles.
  const Color tile = UiTest::pixel(image, 930, 500);
  // The point lies 30 pixels from the right edge and 140 above the bottom of the 960 x 640 window.
  // Either green passes, so the test does not depend on which tile lands there.
  EXPECT_TRUE(colorDistance(tile, Color(0xFFE0EDD9)) <= 3 || colorDistance(tile, Color(0xFFD6E3CF)) <= 3)
      << hexColor(tile);
  // 20 pixels from the left edge at half the height.
  EXPECT_LE(colorDistance(UiTest::pixel(image, 20, 320), Color(0xFFE4E4E4)), 2);
}

TEST(UiGalleryTest, RefusesAnUnknownTheme) {
  const std::filesystem::path tool = std::filesystem::path(LUMAREX_TOOLS_DIR) / "lumarex-ui-gallery";
  programs::Run run;
  run.argv = {tool.string(), "--theme", "true_black", "--screenshot", "/nonexistent/x.png"};
  run.deadline = std::chrono::seconds(30);
  const programs::Result result = programs::run(run);
  // The exit code counts only if the process ended by itself and was not stopped at the deadline.
  EXPECT_EQ(result.outcome, programs::Result::Outcome::exited);
  EXPECT_EQ(result.exitCode, 2);
  // The screenshot path cannot be written either, so the text is checked to tell a refused theme
  // from a failed save.
  EXPECT_NE(result.err.find("unknown theme"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace lumarex::testing
