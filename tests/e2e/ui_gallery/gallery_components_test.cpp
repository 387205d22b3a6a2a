// The gallery tool shows the shared components, the dropdown's menu open on
// request, in the light and the midnight theme.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/programs.hpp"
#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

Cairo::RefPtr<Cairo::ImageSurface> shoot(const std::string& theme, bool dropdown) {
  const std::filesystem::path tool = std::filesystem::path(LUMAREX_TOOLS_DIR) / "lumarex-ui-gallery";
  const std::filesystem::path png =
      std::filesystem::path(g_get_home_dir()) / ("components-" + theme + (dropdown ? "-open" : "") + ".png");
  programs::Run run;
  run.argv = {tool.string(), "--theme", theme, "--screenshot", png.string(), "--size", "1000x700"};
  if (dropdown) run.argv.push_back("--dropdown");
  run.deadline = std::chrono::seconds(30);
  const programs::Result result = programs::run(run);
  EXPECT_TRUE(result.succeeded()) << result.describe() << "\n" << result.err;
  if (!std::filesystem::exists(png)) return {};
  return Cairo::ImageSurface::create_from_png(png.string());
}

TEST(GalleryComponentsTest, OpenDropdownMenuShowsOverTheComponents) {
  initUiEnvironment();
  for (const char* theme : {"light", "midnight"}) {
    SCOPED_TRACE(theme);
    const auto closed = shoot(theme, false);
    const auto open = shoot(theme, true);
    ASSERT_TRUE(closed && open);
    ASSERT_EQ(open->get_width(), 1000);
    int differing = 0;
    for (int y = 0; y < 700; y += 4)
      for (int x = 0; x < 1000; x += 4)
        if (colorDistance(UiTest::pixel(closed, x, y), UiTest::pixel(open, x, y)) > 16) ++differing;
    // A menu of three entries: a few thousand pixels, sampled one in sixteen.
    EXPECT_GT(differing, 200);
  }
}

}  // namespace
}  // namespace lumarex::testing
