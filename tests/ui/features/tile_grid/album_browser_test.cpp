// The album grid on a real display: cell shapes and column counts of its
// layouts, pull to refresh and F5, and its empty state.
#include "ui/features/tile_grid/album_browser.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_thumbnail_cache.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/support/looks.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex::testing {
namespace {

// Every value follows from the index, so each run draws the same albums. Album 4, for example, is
// "Trip 4" with 28 items, the first accent again (4 % 4 = 0) and the shared flag (4 % 3 = 1).
std::shared_ptr<const std::vector<Album>> makeAlbums(std::size_t count) {
  auto albums = std::make_shared<std::vector<Album>>();
  // Opaque ARGB values. Album 0 gets the blue one, which the cover test relies on to tell the
  // accent from its red frame.
  static constexpr std::uint32_t accents[] = {0xFF2E6AF2, 0xFFE7516E, 0xFF0F8D7C, 0xFFF09A3E};
  for (std::size_t i = 0; i < count; ++i) {
    Album album;
    album.id = "album-" + std::to_string(i);
    // Drawn as it is, never read as markup.
    album.title = i == 0 ? "<b>&amp; Holidays" : "Trip " + std::to_string(i);
    album.itemCount = static_cast<std::int64_t>(i * 7);
    album.accentColor = accents[i % 4];
    album.shared = i % 3 == 1;
    albums->push_back(std::move(album));
  }
  return albums;
}

class AlbumBrowserTest : public UiTest, public ::testing::WithParamInterface<Look> {
 protected:
  // The looks leave the dark preference to the suite, so it is put back here once, after the last
  // test.
  static void TearDownTestSuite() { preferDarkTheme(false); }
  void SetUp() override {
    UiTest::SetUp();
    look_.emplace(GetParam().theme(), DarkPreference::leftToTheSuite);
  }
  // The browser goes before the look, so it is never left alive without the theme it was drawn
  // with.
  void TearDown() override {
    UiTest::TearDown();
    browser_.reset();
    look_.reset();
  }

  ui::AlbumBrowserInputs inputs(std::size_t count) {
    ui::AlbumBrowserInputs in;
    in.albums = makeAlbums(count);
    // The completion callback is stored, not called, so a refresh stays running until the test
    // calls pendingDone_. That makes the time in between observable.
    in.onRefresh = [this](std::function<void()> done) {
      ++refreshes_;
      pendingDone_ = std::move(done);
    };
    return in;
  }

  // A second call replaces the browser, so a reference returned earlier must not be used after it.
  ui::AlbumBrowser& mount(ui::AlbumBrowserInputs in, int width = 800, int height = 600) {
    browser_ = std::make_unique<ui::AlbumBrowser>(ui::LocalImageViewServices{thumbnails_, decoded_},
                                                  lookupAppLocalizations(GetParam().language), std::move(in));
    show(*browser_, width, height);
    return *browser_;
  }

  // The cache and the decoded images are declared before browser_, so they are destroyed after it.
  FakeThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_{16u << 20};
  std::optional<ThemedLook> look_;
  std::unique_ptr<ui::AlbumBrowser> browser_;
  int refreshes_ = 0;
  std::function<void()> pendingDone_;
};

TEST_P(AlbumBrowserTest, AFixedFourInTheStandardGridGivesSquareCellsAtAnyWidth) {
  for (int width : {640, 1100}) {
    // Built anew for each width, because mount consumes its inputs.
    auto in = inputs(40);
    in.albumListColumns = 4;
    auto& browser = mount(in, width, 600);
    ASSERT_NE(browser.grid(), nullptr);
    EXPECT_EQ(browser.layoutIdentity(), "grid-standard-4");
    const TileRect first = browser.grid()->layout().tile(0);
    EXPECT_DOUBLE_EQ(first.width, first.height) << width;
    // Four columns have three gaps of one pixel between them: a grid 1100 wide gives (1100 - 3) /
    // 4 = 274.25 per cell, one 640 wide gives 159.25.
    EXPECT_NEAR(first.width, (browser.grid()->get_allocated_width() - 3) / 4.0, 0.01);
    expectCleanLayout();
    saveScreenshot(snapshot(), "album_grid_standard_" + std::to_string(width) + "_" + GetParam().themeName);
  }
}

TEST_P(AlbumBrowserTest, AutomaticMediumAtAThousandPixelsGivesSixColumns) {
  auto in = inputs(40);
  in.preferences.albumListAutoColumnSize = AutomaticColumnSize::medium;
  auto& browser = mount(in, 1000, 600);
  // The six columns are expected for exactly this width, so the test stops here if anything beside
  // the grid takes room.
  ASSERT_EQ(browser.grid()->get_allocated_width(), 1000);
  EXPECT_EQ(browser.grid()->columns(), 6);
  EXPECT_EQ(browser.layoutIdentity(), "grid-standard-6");
}

TEST_P(AlbumBrowserTest, TheMixedQuiltWithTwoColumnsStartsWithALargeCard) {
  auto in = inputs(12);
  in.albumListColumns = 2;
  in.preferences.gridStyle = GridLayoutStyle::masonryMixed;
  auto& browser = mount(in);
  const auto& layout = browser.grid()->layout();
  const double width = browser.grid()->get_allocated_width();
  // The first card spans both columns and is about square; the next two share the row below it.
  EXPECT_DOUBLE_EQ(layout.tile(0).width, width);
  EXPECT_NEAR(layout.tile(0).height, width, 1.01);
  EXPECT_DOUBLE_EQ(layout.tile(1).y, layout.tile(2).y);
  EXPECT_GT(layout.tile(1).y, layout.tile(0).bottom());
  expectCleanLayout();
  saveScreenshot(snapshot(), std::string("album_grid_mixed_") + GetParam().themeName);
}

TEST_P(AlbumBrowserTest, PullingPastTheTopAndF5EachRefreshOnce) {
  auto& browser = mount(inputs(40));
  // Pulled down at the top: one refresh, however long the pull.
  g_signal_emit_by_name(browser.scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  // The first refresh is still open, as pendingDone_ has not been called, so this second pull must
  // be ignored.
  g_signal_emit_by_name(browser.scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  EXPECT_EQ(refreshes_, 1);
  EXPECT_TRUE(browser.refreshing());
  auto* spinner = find("album-browser-refresh");
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->get_visible());
  // The bottom edge refreshes nothing.
  pendingDone_();
  EXPECT_FALSE(browser.refreshing());
  EXPECT_FALSE(spinner->get_visible());
  // Sent after the refresh has ended; during one, a pull would be ignored at either edge and the
  // check would prove nothing.
  g_signal_emit_by_name(browser.scroller().gobj(), "edge-overshot", GTK_POS_BOTTOM);
  EXPECT_EQ(refreshes_, 1);

  key(GDK_KEY_F5);
  // Emitting a signal runs its handlers before returning, but the key press is waited for through
  // the main loop.
  ASSERT_TRUE(pumpUntil([&] { return refreshes_ == 2; }));
  pendingDone_();
  // Runs whatever is still queued, so that a second refresh from the same key press would be
  // counted.
  flush();
  EXPECT_EQ(refreshes_, 2);
}

TEST_P(AlbumBrowserTest, TheEmptyStateFitsAndCanStillBePulled) {
  auto& browser = mount(inputs(0));
  // With no albums there is no grid, but the scroller must still be there to take the pull.
  EXPECT_EQ(browser.grid(), nullptr);
  ASSERT_NE(find("album-browser-empty"), nullptr);
  expectCleanLayout();
  // The language is part of the name here because the empty state consists of translated text.
  saveScreenshot(snapshot(), std::string("album_empty_") + GetParam().language + "_" + GetParam().themeName);
  g_signal_emit_by_name(browser.scroller().gobj(), "edge-overshot", GTK_POS_TOP);
  EXPECT_EQ(refreshes_, 1);
  pendingDone_();
}

// A clip's cover is its frame from the thumbnail cache; the picture fades in
// and must end fully shown, not stuck at its first faint frame over the
// accent gradient.
TEST_P(AlbumBrowserTest, AClipsCoverFadesInToItsFrame) {
  ui::animations::setEnabled(true);
  ScratchDir dir;
  const std::string clip = (dir / "clip.mp4").string();
  const std::filesystem::path frame = dir / "frame.jpg";
  writeJpeg(frame, 128, 96, 1, {230, 20, 20});
  auto in = inputs(1);
  // The albums are shared as const, so the list is copied, changed and put back.
  auto albums = std::make_shared<std::vector<Album>>(*in.albums);
  albums->front().previewPath = clip;
  in.albums = albums;
  auto& browser = mount(in);
  // The answer is given only after the tile has asked, so the picture arrives late and has
  // something to fade in over.
  ASSERT_TRUE(pumpUntil([&] { return thumbnails_.thumbnailRequests.size() == 1; }));
  // clip.mp4 is never written to disk, so the red can only come from the frame answered for its
  // path.
  thumbnails_.answerThumbnail(clip, frame.string());
  const TileRect tile = browser.grid()->layout().tile(0);
  auto middle = [&] {
    // A new snapshot on each call, since the fade changes the picture between polls. The pixel is
    // the tile's centre in grid coordinates.
    auto image = snapshot(browser.grid());
    return pixel(image, static_cast<int>(tile.x + tile.width / 2), static_cast<int>(tile.y + tile.height / 2));
  };
  // Fully shown: the frame's red under the card's shade, none of the blue
  // accent left.
  ASSERT_TRUE(pumpUntil([&] {
    const Color c = middle();
    // The accent, with red 46 and blue 242, fails both limits. Before the shade, a fade stopped at
    // 95 percent would leave blue at about 0.95 * 20 + 0.05 * 242 = 31, while the frame itself has
    // 20.
    return c.red() > 130 && c.blue() < 25;
  }));
}

// Runs every test above once per look, with lookName supplying the suffix of each test's name.
INSTANTIATE_TEST_SUITE_P(Looks, AlbumBrowserTest, everyLook(), lookName);

}  // namespace
}  // namespace lumarex::testing
