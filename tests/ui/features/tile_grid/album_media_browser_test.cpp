// The media browser on a real display: real clicks reach the right tile,
// a selection redraws one tile only, a frame draws no more tiles than the
// viewport shows, a layout change cross-fades, and the empty state fits.
#include "ui/features/tile_grid/album_media_browser.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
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
#include "ui/widgets/component_styles.hpp"

namespace lumarex::testing {
namespace {

Cairo::RefPtr<Cairo::ImageSurface> drawNow(Gtk::Widget& widget) {
  auto image =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(), widget.get_allocated_height());
  auto cr = Cairo::Context::create(image);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  image->flush();
  return image;
}

std::shared_ptr<const std::vector<AlbumMediaItem>> makeItems(std::size_t count) {
  auto items = std::make_shared<std::vector<AlbumMediaItem>>();
  items->reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    AlbumMediaItem item;
    item.albumId = "album";
    item.fileName = "photo-" + std::to_string(i) + ".jpg";
    item.id = "album::" + item.fileName;
    // Never answered: the tiles keep their placeholders.
    item.path = "/nonexistent/album/" + item.fileName;
    item.aspectRatio = i % 3 == 0 ? 0.7 : (i % 3 == 1 ? 1.5 : 1.0);
    items->push_back(std::move(item));
  }
  return items;
}

class AlbumMediaBrowserTest : public UiTest, public ::testing::WithParamInterface<Look> {
 protected:
  static void TearDownTestSuite() { preferDarkTheme(false); }
  void SetUp() override {
    UiTest::SetUp();
    look_.emplace(GetParam().theme(), DarkPreference::leftToTheSuite);
  }
  void TearDown() override {
    UiTest::TearDown();
    browser_.reset();
    look_.reset();
  }

  ui::AlbumMediaBrowserServices services() {
    return {.images = {thumbnails_, decoded_},
            .localizations = lookupAppLocalizations(GetParam().language),
            .dates = {.locale = GetParam().language, .currentYear = 2026}};
  }

  ui::AlbumMediaBrowserInputs inputs(std::size_t count) {
    ui::AlbumMediaBrowserInputs in;
    in.items = count == 0 ? nullptr : makeItems(count);
    in.emptyTitle = "Nothing here yet";
    in.emptyDescription = "Photos and videos you add to this album show up here, newest first.";
    in.onOpen = [this](const AlbumMediaItem& item, TileRect rect) { opened_.push_back({item.id, rect}); };
    return in;
  }

  ui::TileGridView& mount(ui::AlbumMediaBrowserInputs in, int width = 800, int height = 600) {
    browser_ = std::make_unique<ui::AlbumMediaBrowser>(services(), std::move(in));
    show(*browser_, width, height);
    EXPECT_NE(browser_->grid(), nullptr);
    return *browser_->grid();
  }

  // Half-way down the listing, drawn.
  void scrollHalfWay(ui::TileGridView& grid) {
    grid.scrollTo(grid.layout().contentHeight() / 2);
    ASSERT_TRUE(waitForFrame());
  }

  TileRect visibleTileRect(ui::TileGridView& grid, std::size_t index) { return grid.tileRectInView(index); }

  FakeThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_{64u << 20};
  std::optional<ThemedLook> look_;
  std::unique_ptr<ui::AlbumMediaBrowser> browser_;
  std::vector<std::pair<std::string, TileRect>> opened_;
  ui::AlbumMediaBrowserInputs current_;
  std::vector<std::string> toggled_;
};

TEST_P(AlbumMediaBrowserTest, AClickOpensTheTileUnderThePointerWithItsWindowRectangle) {
  auto& grid = mount(inputs(10000));
  scrollHalfWay(grid);
  const IndexRange visible = grid.visibleRange();
  ASSERT_FALSE(visible.empty());
  const std::size_t k = visible.first + visible.size() / 2;
  const TileRect inView = visibleTileRect(grid, k);
  clickAt(grid, inView.x + inView.width / 2, inView.y + inView.height / 2);
  ASSERT_TRUE(pumpUntil([&] { return !opened_.empty(); }));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].first, "album::photo-" + std::to_string(k) + ".jpg");
  // The rectangle in the window: the grid's own origin in the window plus
  // the tile's place in the scrolled view.
  int gx = 0;
  int gy = 0;
  ASSERT_TRUE(grid.translate_coordinates(window(), 0, 0, gx, gy));
  const TileRect rect = opened_[0].second;
  EXPECT_DOUBLE_EQ(rect.x, gx + inView.x);
  EXPECT_DOUBLE_EQ(rect.y, gy + inView.y);
  EXPECT_DOUBLE_EQ(rect.width, inView.width);
  EXPECT_DOUBLE_EQ(rect.height, inView.height);
  saveScreenshot(snapshot(), std::string("media_grid_standard_") + GetParam().themeName);
  expectCleanLayout();
}

TEST_P(AlbumMediaBrowserTest, ASelectionTapRedrawsThatTileOnlyWithItsBorderAtTheEdge) {
  auto in = inputs(10000);
  in.selectionMode = true;
  // The host rebuilds the browser with the new selection; held back here
  // until the click's own frames are over, so that the frame after the
  // rebuild shows what the rebuild alone redraws.
  in.onToggleSelection = [this](const AlbumMediaItem& item) { toggled_.push_back(item.id); };
  current_ = in;
  auto& grid = mount(in);
  scrollHalfWay(grid);
  const IndexRange visible = grid.visibleRange();
  const std::size_t k = visible.first + visible.size() / 2;
  const TileRect tile = visibleTileRect(grid, k);
  clickAt(grid, tile.x + tile.width / 2, tile.y + tile.height / 2);
  ASSERT_TRUE(pumpUntil([&] { return toggled_.size() == 1; }));
  EXPECT_EQ(toggled_[0], "album::photo-" + std::to_string(k) + ".jpg");
  ASSERT_TRUE(waitForFrame());
  const auto framesBefore = grid.probe().frames;
  auto next = current_;
  next.selectedIds.insert(toggled_[0]);
  current_ = next;
  browser_->update(next);
  ASSERT_TRUE(pumpUntil([&] { return grid.probe().frames > framesBefore; }));
  // The redrawn region is the tile's rectangle and one tile was drawn.
  const Gdk::Rectangle clip = grid.probe().clip;
  EXPECT_EQ(grid.probe().tilesDrawn, 1u);
  EXPECT_LE(clip.get_x(), tile.x);
  EXPECT_LE(clip.get_y(), tile.y);
  EXPECT_LE(clip.get_width(), tile.width + 2);
  EXPECT_LE(clip.get_height(), tile.height + 2);
  EXPECT_GE(clip.get_x() + clip.get_width(), tile.right());

  // The selection border shows at the tile's edge once the look has settled.
  const Color primary = ui::themeColor(grid, "lumarex_primary");
  auto edgeColour = [&] {
    auto image = snapshot(&grid);
    return pixel(image, static_cast<int>(tile.x) + 1, static_cast<int>(tile.y + tile.height / 2));
  };
  ASSERT_TRUE(pumpUntil([&] { return colorDistance(edgeColour(), primary) < 24; }))
      << "edge pixel " << std::hex << edgeColour().argb << " primary " << primary.argb;
  // Its neighbour's edge stays unframed.
  if (k + 1 < visible.end) {
    const TileRect next = visibleTileRect(grid, k + 1);
    auto image = snapshot(&grid);
    EXPECT_GT(colorDistance(pixel(image, int(next.x) + 1, int(next.y + next.height / 2)), primary), 24);
  }
  // The mark in the corner (a 22-px circle 6 in from both edges) is filled
  // with the primary colour beside its tick; the neighbour's stays dark.
  auto markColour = [&](const TileRect& rect) {
    auto image = snapshot(&grid);
    return pixel(image, static_cast<int>(std::round(rect.x)) + 13, static_cast<int>(std::round(rect.y)) + 12);
  };
  EXPECT_LT(colorDistance(markColour(tile), primary), 24) << std::hex << markColour(tile).argb;
  if (k + 1 < visible.end) EXPECT_GT(colorDistance(markColour(visibleTileRect(grid, k + 1)), primary), 60);
  saveScreenshot(snapshot(), std::string("media_grid_selection_") + GetParam().themeName);
}

TEST_P(AlbumMediaBrowserTest, AScrollToTheEndAndBackDrawsNoMoreThanTheViewportAndARowEachSide) {
  for (GridLayoutStyle style : {GridLayoutStyle::standard, GridLayoutStyle::masonry}) {
    auto in = inputs(10000);
    in.preferences.gridStyle = style;
    auto& grid = mount(in);
    ASSERT_TRUE(waitForFrame());
    grid.resetProbe();
    const double height = grid.viewportHeight();
    const double end = grid.layout().contentHeight() - height;
    // Rows counted from the shortest tile any style makes here.
    double shortest = 1e9;
    for (std::size_t i = 0; i < 30; ++i) shortest = std::min(shortest, grid.layout().tile(i).height);
    const std::size_t bound =
        static_cast<std::size_t>(grid.columns()) * static_cast<std::size_t>(std::ceil(height / (shortest + 1)) + 1 + 2);
    const double step = std::max(height * 3, end / 60);
    for (double offset = 0; offset < end; offset += step) {
      grid.scrollTo(offset);
      ASSERT_TRUE(waitForFrame());
    }
    grid.scrollTo(end);
    ASSERT_TRUE(waitForFrame());
    for (double offset = end; offset > 0; offset -= step) {
      grid.scrollTo(offset);
      ASSERT_TRUE(waitForFrame());
    }
    EXPECT_GT(grid.probe().frames, 20u);
    EXPECT_LE(grid.probe().maxTilesDrawn, bound) << "style " << int(style);
    // Pictures are held for the tiles near the viewport only.
    EXPECT_LE(browser_->livePictures(), bound + 4u * static_cast<std::size_t>(grid.columns()));
    saveScreenshot(snapshot(), std::string("media_grid_") +
                                   (style == GridLayoutStyle::standard ? "standard_" : "masonry_") +
                                   GetParam().themeName);
  }
}

TEST_P(AlbumMediaBrowserTest, SwitchingTheGridStyleShowsBothLayersWhileItFades) {
  auto in = inputs(200);
  current_ = in;
  auto& grid = mount(in);
  grid.setCrossFadeDuration(std::chrono::milliseconds(6000));
  ASSERT_TRUE(waitForFrame());
  auto before = snapshot(&grid);
  auto next = current_;
  next.preferences.viewMode = CollectionViewMode::list;
  browser_->update(next);
  ASSERT_TRUE(grid.crossFading());
  ASSERT_TRUE(pumpUntil([&] { return grid.crossFadeProgress() >= 0.3; }));
  // Drawn at once: the harness's snapshot first runs the loop dry, which a
  // running fade never lets happen.
  auto during = drawNow(grid);
  const double progress = grid.crossFadeProgress();
  // The rest of the fade is not what this looks at.
  grid.setCrossFadeDuration(std::chrono::milliseconds(0));
  ASSERT_TRUE(pumpUntil([&] { return !grid.crossFading(); }, std::chrono::milliseconds(5000)));
  auto after = snapshot(&grid);
  saveScreenshot(after, std::string("media_list_") + GetParam().themeName);
  if (progress > 0.8 || progress <= 0) GTEST_SKIP() << "the machine was too slow to catch the fade mid-way";
  // Where the two arrangements differ most, the fading frame is neither.
  int mixed = 0;
  int differing = 0;
  for (int y = 5; y < before->get_height(); y += 17) {
    for (int x = 5; x < before->get_width(); x += 23) {
      const Color a = pixel(before, x, y);
      const Color b = pixel(after, x, y);
      if (colorDistance(a, b) < 100) continue;
      ++differing;
      const Color d = pixel(during, x, y);
      if (colorDistance(d, a) > 12 && colorDistance(d, b) > 12) ++mixed;
    }
  }
  ASSERT_GT(differing, 10);
  EXPECT_GT(mixed, differing / 2) << mixed << " of " << differing << " at progress " << progress;
}

// A press held on a tile: the item's menu outside selection mode when the
// host gave one, nothing otherwise; the release that ends it never opens or
// toggles the tile.
TEST_P(AlbumMediaBrowserTest, ALongPressShowsTheMenuOnlyOutsideSelectionMode) {
  struct Case {
    bool selectionMode;
    bool withMenu;
    bool menuShown;
  };
  for (const Case& c : {Case{false, true, true}, Case{false, false, false}, Case{true, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "selection " << c.selectionMode << " menu " << c.withMenu);
    opened_.clear();
    toggled_.clear();
    std::vector<std::string> menus;
    auto in = inputs(10000);
    in.selectionMode = c.selectionMode;
    in.onToggleSelection = [this](const AlbumMediaItem& item) { toggled_.push_back(item.id); };
    if (c.withMenu) in.onLongPress = [&menus](const AlbumMediaItem& item) { menus.push_back(item.id); };
    auto& grid = mount(in);
    scrollHalfWay(grid);
    const IndexRange visible = grid.visibleRange();
    const std::size_t k = visible.first + 1;
    const TileRect tile = visibleTileRect(grid, k);
    const double x = tile.x + tile.width / 2;
    const double y = tile.y + tile.height / 2;
    press(grid, x, y);
    ASSERT_TRUE(pumpUntil([&] { return grid.probe().longPresses == 1; }));
    release(grid, x, y);
    ASSERT_TRUE(waitForFrame());
    if (c.menuShown) {
      EXPECT_EQ(menus, std::vector<std::string>{"album::photo-" + std::to_string(k) + ".jpg"});
    } else {
      EXPECT_TRUE(menus.empty());
    }
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(toggled_.empty());
    browser_.reset();
  }
}

// Widening the window past a column boundary re-flows every tile, so the
// old arrangement fades out over the new one; a resize within the same
// column count does not.
TEST_P(AlbumMediaBrowserTest, AResizeThatChangesTheColumnCountCrossFades) {
  auto& grid = mount(inputs(400), 800, 600);
  grid.setCrossFadeDuration(std::chrono::milliseconds(6000));
  ASSERT_TRUE(waitForFrame());
  const int columns = grid.columns();
  window().set_size_request(806, 600);
  ASSERT_TRUE(pumpUntil([&] { return grid.get_allocated_width() >= 805; }));
  EXPECT_EQ(grid.columns(), columns);
  EXPECT_FALSE(grid.crossFading());
  window().set_size_request(1300, 600);
  ASSERT_TRUE(pumpUntil([&] { return grid.get_allocated_width() >= 1299; }));
  EXPECT_GT(grid.columns(), columns);
  EXPECT_TRUE(grid.crossFading());
  grid.setCrossFadeDuration(std::chrono::milliseconds(0));
  ASSERT_TRUE(pumpUntil([&] { return !grid.crossFading(); }, std::chrono::milliseconds(5000)));
}

TEST_P(AlbumMediaBrowserTest, TilesMadeAheadForAWidthAndKeptForTheOneBeforeShowTheirPicturesAtOnce) {
  // Real pictures, each its own thumbnail.
  const std::string folder =
      ::testing::TempDir() + "media-browser-ahead-" + GetParam().language + "-" + GetParam().themeName;
  std::filesystem::create_directories(folder);
  GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  auto in = inputs(120);
  auto items = std::make_shared<std::vector<AlbumMediaItem>>(in.items->toVector());
  for (std::size_t i = 0; i < items->size(); ++i) {
    AlbumMediaItem& item = (*items)[i];
    item.path = folder + "/" + item.fileName;
    gdk_pixbuf_fill(pixels, 0x204060ffu + static_cast<guint32>(i % 7) * 0x18100800u);
    ASSERT_TRUE(gdk_pixbuf_save(pixels, item.path.c_str(), "jpeg", nullptr, nullptr));
    thumbnails_.answerThumbnail(item.path, item.path);
    thumbnails_.answerDisplay(item.path, item.path);
  }
  g_object_unref(pixels);
  in.items = items;
  in.preferences.albumThumbnailOverlayMode = AlbumThumbnailOverlayMode::custom;
  // Settled without fades first; the resize below has them.
  ui::animations::setEnabled(false);
  auto& grid = mount(in, 800, 600);
  grid.setCrossFadeDuration(std::chrono::milliseconds(0));
  ASSERT_TRUE(pumpUntil([&] { return browser_->visibleTilesWaiting() == 0 && decoded_.pending() == 0; }));
  ASSERT_TRUE(waitForFrame());
  ui::animations::setEnabled(true);

  // Painted twice, the cards at this width are kept.
  for (int i = 0; i < 2; ++i) {
    grid.redrawAll();
    ASSERT_TRUE(waitForFrame());
  }
  ASSERT_GT(browser_->keptCards(), 0u);
  const int narrow = grid.get_allocated_width();
  const int wider = narrow + 300;
  const int columns = grid.columns();
  browser_->prepareForGridWidth(wider);
  EXPECT_GT(browser_->tilesToPrepare(), 0u);
  ASSERT_TRUE(pumpUntil([&] { return browser_->tilesToPrepare() == 0 && decoded_.pending() == 0; }));
  const auto frames = grid.probe().frames;
  window().set_size_request(800 + 300, 600);
  ASSERT_TRUE(pumpUntil([&] { return grid.get_allocated_width() == wider && grid.probe().frames > frames; }));
  ASSERT_GT(grid.columns(), columns);
  // The first frame at the new width asked for no picture: each tile shows
  // the one decoded ahead to its size, without a fade.
  EXPECT_EQ(decoded_.pending(), 0);
  EXPECT_EQ(browser_->visibleTilesWaiting(), 0u);
  const auto first = drawNow(grid);
  // Back at the width before: the cards kept for it come back.
  window().set_size_request(800, 600);
  ASSERT_TRUE(pumpUntil([&] { return grid.get_allocated_width() == narrow; }));
  ASSERT_TRUE(waitForFrame());
  EXPECT_EQ(decoded_.pending(), 0);
  const auto back = drawNow(grid);
  ui::animations::setEnabled(false);
  // The same tiles drawn anew in place at either width: new preferences
  // drop every kept card. A kept card's edges are blended once more than
  // those drawn in place: a few levels apart there, nowhere more.
  auto plain = in;
  plain.preferences.albumThumbnailOverlayShowDate = !in.preferences.albumThumbnailOverlayShowDate;
  for (const auto& [kept, width] : {std::pair(back, narrow), std::pair(first, wider)}) {
    window().set_size_request(800 + width - narrow, 600);
    ASSERT_TRUE(pumpUntil([&] { return grid.get_allocated_width() == width; }));
    browser_->update(plain);
    ASSERT_TRUE(waitForFrame());
    browser_->update(in);
    ASSERT_TRUE(waitForFrame());
    const auto drawn = drawNow(grid);
    for (int y = 0; y < drawn->get_height(); y += 3) {
      for (int x = 0; x < drawn->get_width(); x += 3) {
        ASSERT_LE(colorDistance(pixel(kept, x, y), pixel(drawn, x, y)), 4) << width << " at " << x << "," << y;
      }
    }
  }
}

TEST_P(AlbumMediaBrowserTest, TheEmptyStateFitsItsBlockAndCountsNoItems) {
  browser_ = std::make_unique<ui::AlbumMediaBrowser>(services(), inputs(0));
  show(*browser_, 800, 600);
  EXPECT_EQ(browser_->grid(), nullptr);
  auto* count = findAs<Gtk::Label>("album-media-browser-empty-count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->get_text(), lookupAppLocalizations(GetParam().language).albumItemCount(0));
  auto* block = find("album-media-browser-empty");
  ASSERT_NE(block, nullptr);
  EXPECT_LE(block->get_allocated_width(), 380 + 2 * 32);
  expectCleanLayout();
  saveScreenshot(snapshot(), std::string("media_empty_") + GetParam().language + "_" + GetParam().themeName);
  // No prewarm for an empty list.
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(thumbnails_.prewarmRequests.empty());
}

TEST_P(AlbumMediaBrowserTest, AnEmptiedListShowsItsEmptyStateAFrameLaterUnlessItemsCameBack) {
  mount(inputs(20));
  ASSERT_TRUE(waitForFrame());
  // Emptied and filled again before a frame: the grid stays.
  browser_->update(inputs(0));
  ASSERT_NE(browser_->grid(), nullptr);
  EXPECT_EQ(browser_->grid()->layout().count(), 0u) << "the last tiles leave at once";
  browser_->update(inputs(5));
  ASSERT_TRUE(waitForFrame());
  ASSERT_TRUE(waitForFrame());
  ASSERT_NE(browser_->grid(), nullptr);
  EXPECT_EQ(browser_->grid()->layout().count(), 5u);
  EXPECT_EQ(find("album-media-browser-empty"), nullptr);
  // Emptied for good: the empty state follows.
  browser_->update(inputs(0));
  ASSERT_TRUE(pumpUntil([&] { return browser_->grid() == nullptr; }));
  auto* count = findAs<Gtk::Label>("album-media-browser-empty-count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->get_text(), lookupAppLocalizations(GetParam().language).albumItemCount(0));
}

// With every item selected, one action can empty the album: the empty state
// waits hidden behind the grid and is the one shown once the list empties.
TEST_P(AlbumMediaBrowserTest, AnAllSelectedListKeepsItsEmptyStateHiddenUntilItEmpties) {
  auto in = inputs(20);
  in.selectionMode = true;
  for (const AlbumMediaItem& item : *in.items) in.selectedIds.insert(item.id);
  mount(in);
  ASSERT_TRUE(waitForFrame());
  ASSERT_TRUE(pumpUntil([&] { return find("album-media-browser-empty") != nullptr; }));
  Gtk::Widget* prepared = find("album-media-browser-empty");
  // A host showing all its children shows the grid only.
  browser_->show_all();
  ASSERT_TRUE(waitForFrame());
  EXPECT_FALSE(prepared->get_mapped());
  ASSERT_NE(browser_->scroller(), nullptr);
  EXPECT_EQ(browser_->scroller()->get_allocated_height(), browser_->get_allocated_height());
  expectCleanLayout();

  browser_->update(inputs(0));
  ASSERT_TRUE(pumpUntil([&] { return browser_->grid() == nullptr; }));
  ASSERT_TRUE(waitForFrame());
  EXPECT_EQ(find("album-media-browser-empty"), prepared);
  EXPECT_TRUE(prepared->get_mapped());
  EXPECT_LE(prepared->get_allocated_width(), 380 + 2 * 32);
  auto* count = findAs<Gtk::Label>("album-media-browser-empty-count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->get_text(), lookupAppLocalizations(GetParam().language).albumItemCount(0));
  expectCleanLayout();
}

TEST_P(AlbumMediaBrowserTest, TheNextScreenfulIsPrewarmedAfterTheFirstFrame) {
  auto& grid = mount(inputs(10000));
  ASSERT_TRUE(pumpUntil([&] { return !thumbnails_.prewarmRequests.empty(); }));
  const auto& first = thumbnails_.prewarmRequests.front();
  const std::size_t count = first.size();
  ASSERT_GT(count, 0u);
  // The batch starts right after one screenful.
  EXPECT_EQ(first.front().path, "/nonexistent/album/photo-" + std::to_string(count) + ".jpg");
  EXPECT_EQ(count % static_cast<std::size_t>(grid.columns()), 0u);
}

TEST_P(AlbumMediaBrowserTest, AScrollStepPaintsOnlyTheRowsItUncoversAndLooksLikeAFullRedraw) {
  auto in = inputs(10000);
  in.preferences.albumThumbnailOverlayMode = AlbumThumbnailOverlayMode::custom;
  auto& grid = mount(in);
  scrollHalfWay(grid);
  for (const double step : {37.0, -53.0, 5.0}) {
    const auto frames = grid.probe().frames;
    grid.scrollTo(grid.scrollOffset() + step);
    ASSERT_TRUE(pumpUntil([&] { return grid.probe().frames > frames; }));
    // A strip lower than a row meets two rows at most.
    EXPECT_LE(grid.probe().tilesDrawn, 2u * static_cast<std::size_t>(grid.columns())) << step;
    const auto moved = drawNow(grid);
    grid.redrawAll();
    const auto full = drawNow(grid);
    for (int y = 0; y < full->get_height(); y += 7) {
      for (int x = 0; x < full->get_width(); x += 5) {
        ASSERT_EQ(pixel(moved, x, y).argb, pixel(full, x, y).argb) << "step " << step << " at " << x << "," << y;
      }
    }
  }
}

TEST_P(AlbumMediaBrowserTest, ACardKeptUnderAnAnimatingSelectionLooksLikeOneDrawnInPlace) {
  auto in = inputs(300);
  // Nothing to load: every card is settled from its first paint.
  auto items = std::make_shared<std::vector<AlbumMediaItem>>(in.items->toVector());
  for (AlbumMediaItem& item : *items) item.path.clear();
  in.items = items;
  in.preferences.albumThumbnailOverlayMode = AlbumThumbnailOverlayMode::custom;
  in.selectionMode = true;
  auto& grid = mount(in);
  ASSERT_TRUE(waitForFrame());
  // Selected, unselected, selected: the card under the overlay is painted
  // on every step of each animation.
  const std::size_t k = 7;
  const std::string id = (*items)[k].id;
  for (const bool selected : {true, false, true}) {
    if (selected) {
      in.selectedIds.insert(id);
    } else {
      in.selectedIds.erase(id);
    }
    browser_->update(in);
    ASSERT_TRUE(pumpUntil([&] { return browser_->selectionProgress(id) == (selected ? 1.0 : 0.0); }));
    ASSERT_TRUE(waitForFrame());
  }
  EXPECT_GE(browser_->keptCards(), 1u);
  const TileRect tile = grid.tileRectInView(k);
  const auto kept = drawNow(grid);
  // New preferences drop every kept card: the next frame draws them all in
  // place.
  auto plain = in;
  plain.preferences.albumThumbnailOverlayShowDate = !in.preferences.albumThumbnailOverlayShowDate;
  browser_->update(plain);
  ASSERT_TRUE(waitForFrame());
  browser_->update(in);
  ASSERT_TRUE(waitForFrame());
  EXPECT_EQ(browser_->keptCards(), 0u);
  const auto drawn = drawNow(grid);
  // The same pixels, those the tile's edges cross too.
  for (int y = int(tile.y); y < int(tile.bottom()); ++y) {
    for (int x = int(tile.x); x < int(tile.right()); ++x) {
      ASSERT_LE(colorDistance(pixel(kept, x, y), pixel(drawn, x, y)), 2) << "at " << x << "," << y;
    }
  }
}

TEST_P(AlbumMediaBrowserTest, PicturesArrivingTogetherFromMemoryPaintInOneGoAsTileByTile) {
  const std::string folder =
      ::testing::TempDir() + "media-browser-burst-" + GetParam().language + "-" + GetParam().themeName;
  std::filesystem::create_directories(folder);
  GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  auto in = inputs(120);
  auto items = std::make_shared<std::vector<AlbumMediaItem>>(in.items->toVector());
  // The same tiles under other paths, whose thumbnails are the same files:
  // answered only once their tiles have asked.
  auto later = std::make_shared<std::vector<AlbumMediaItem>>();
  for (std::size_t i = 0; i < items->size(); ++i) {
    AlbumMediaItem& item = (*items)[i];
    item.path = folder + "/" + item.fileName;
    gdk_pixbuf_fill(pixels, 0x204060ffu + static_cast<guint32>(i % 7) * 0x18100800u);
    ASSERT_TRUE(gdk_pixbuf_save(pixels, item.path.c_str(), "jpeg", nullptr, nullptr));
    thumbnails_.answerThumbnail(item.path, item.path);
    later->push_back(item);
    later->back().path = folder + "/later-" + item.fileName;
  }
  g_object_unref(pixels);
  in.items = items;
  in.preferences.albumThumbnailOverlayMode = AlbumThumbnailOverlayMode::custom;
  mount(in);
  ASSERT_TRUE(pumpUntil([&] { return browser_->visibleTilesWaiting() == 0 && decoded_.pending() == 0; }));
  // Opened again, every picture known and in memory: each tile paints its
  // own as it is drawn.
  browser_.reset();
  mount(in);
  ASSERT_TRUE(waitForFrame());
  ASSERT_EQ(browser_->visibleTilesWaiting(), 0u);
  EXPECT_EQ(browser_->grid()->probe().framesInMemory, 0u);
  const auto oneByOne = drawNow(*browser_->grid());

  browser_.reset();
  in.items = later;
  auto& grid = mount(in);
  ASSERT_TRUE(waitForFrame());
  ASSERT_GT(browser_->visibleTilesWaiting(), 16u);
  for (std::size_t i = 0; i < items->size(); ++i) thumbnails_.answerThumbnail((*later)[i].path, (*items)[i].path);
  ASSERT_TRUE(pumpUntil([&] { return browser_->visibleTilesWaiting() == 0; }));
  EXPECT_EQ(grid.probe().framesInMemory, 1u);
  const auto together = drawNow(grid);
  // The same pixels; only where a tile's edge crosses a pixel may its
  // coverage be rounded another way.
  const IndexRange visible = grid.visibleRange();
  for (std::size_t i = visible.first; i < visible.end; ++i) {
    const TileRect tile = grid.tileRectInView(i);
    const int left = std::max(0, int(std::ceil(tile.x)));
    const int top = std::max(0, int(std::ceil(tile.y)));
    const int right = std::min(together->get_width(), int(std::floor(tile.right())));
    const int bottom = std::min(together->get_height(), int(std::floor(tile.bottom())));
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        ASSERT_LE(colorDistance(pixel(together, x, y), pixel(oneByOne, x, y)), 1)
            << "tile " << i << " at " << x << "," << y;
      }
    }
  }
  for (int y = 0; y < together->get_height(); ++y) {
    for (int x = 0; x < together->get_width(); ++x) {
      ASSERT_LE(colorDistance(pixel(together, x, y), pixel(oneByOne, x, y)), 12) << "at " << x << "," << y;
    }
  }
}

TEST_P(AlbumMediaBrowserTest, TilesPassingInAFlingAskForNoPicturesUntilItSlowsDown) {
  auto& grid = mount(inputs(10000));
  ASSERT_TRUE(waitForFrame());
  ASSERT_TRUE(pumpUntil([&] { return !thumbnails_.prewarmRequests.empty(); }));
  const std::size_t prewarms = thumbnails_.prewarmRequests.size();
  const std::size_t asked = thumbnails_.thumbnailRequests.size();
  EXPECT_GT(asked, 0u);
  // Two steps in one go: far faster than a tile can be looked at.
  const double far = grid.layout().contentHeight() / 3;
  grid.scrollTo(far);
  grid.scrollTo(far + 400);
  ASSERT_TRUE(browser_->flinging());
  drawNow(grid);
  EXPECT_EQ(thumbnails_.thumbnailRequests.size(), asked);
  EXPECT_EQ(browser_->livePictures(), 0u);
  // Once it slows down, every tile in view asks for its picture.
  ASSERT_TRUE(pumpUntil([&] { return !browser_->flinging(); }));
  const IndexRange visible = grid.visibleRange();
  ASSERT_TRUE(pumpUntil([&] {
    return browser_->livePictures() >= visible.size() && thumbnails_.thumbnailRequests.size() >= asked + visible.size();
  }));
  const std::string last = "/nonexistent/album/photo-" + std::to_string(visible.end - 1) + ".jpg";
  EXPECT_NE(std::find(thumbnails_.thumbnailRequests.begin(), thumbnails_.thumbnailRequests.end(), last),
            thumbnails_.thumbnailRequests.end());
  // And the screenful after the one it stopped at is prewarmed.
  ASSERT_TRUE(pumpUntil([&] { return thumbnails_.prewarmRequests.size() > prewarms; }));
  const std::string prefix = "/nonexistent/album/photo-";
  auto firstOf = [&](const std::vector<LocalImagePrewarmRequest>& batch) {
    return std::stoul(batch.front().path.substr(prefix.size()));
  };
  EXPECT_GT(firstOf(thumbnails_.prewarmRequests.back()), firstOf(thumbnails_.prewarmRequests.front()) + 100);
}

TEST_P(AlbumMediaBrowserTest, TilesKeepTheirPicturesWhenItemsAreOnlyAddedAndDropThemOnAnyOtherChange) {
  using Items = std::vector<AlbumMediaItem>;
  const auto added = [](const std::string& name) {
    AlbumMediaItem item;
    item.albumId = "album";
    item.fileName = name;
    item.id = "album::" + name;
    item.path = "/nonexistent/album/" + name;
    return item;
  };
  struct Case {
    std::string name;
    std::function<Items(const Items&)> change;
    bool keeps;
  };
  const std::vector<Case> cases = {
      {"appended",
       [&](const Items& before) {
         Items after = before;
         for (int i = 0; i < 30; ++i) after.push_back(added("new-" + std::to_string(i) + ".jpg"));
         return after;
       },
       true},
      {"inserted before and between",
       [&](const Items& before) {
         Items after;
         after.push_back(added("first.jpg"));
         for (std::size_t i = 0; i < before.size(); ++i) {
           after.push_back(before[i]);
           if (i % 5 == 2) after.push_back(added("between-" + std::to_string(i) + ".jpg"));
         }
         return after;
       },
       true},
      {"one removed",
       [&](const Items& before) {
         Items after = before;
         after.erase(after.begin() + 3);
         after.push_back(added("new.jpg"));
         return after;
       },
       false},
      {"two swapped",
       [&](const Items& before) {
         Items after = before;
         std::swap(after[1], after[2]);
         return after;
       },
       false},
      {"one changed",
       [&](const Items& before) {
         Items after = before;
         after[4] = after[4].copyWith({.aspectRatio = 2.0});
         return after;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = inputs(60);
    auto& grid = mount(in);
    ASSERT_TRUE(waitForFrame());
    const IndexRange visible = grid.visibleRange();
    ASSERT_GT(visible.size(), 5u);
    std::vector<const ui::LocalFileImagePainter*> shown;
    for (std::size_t i = visible.first; i < visible.end; ++i) {
      shown.push_back(browser_->pictureAt(i));
      ASSERT_NE(shown.back(), nullptr) << i;
    }
    const std::size_t live = browser_->livePictures();
    const auto held = in.items;
    const Items before = held->toVector();
    const auto after = std::make_shared<const Items>(c.change(before));
    in.items = after;
    browser_->update(in);
    if (!c.keeps) {
      EXPECT_EQ(browser_->livePictures(), 0u);
      continue;
    }
    // Each tile's picture moved with its item, none was asked for again.
    EXPECT_EQ(browser_->livePictures(), live);
    for (std::size_t i = visible.first; i < visible.end; ++i) {
      const auto place = std::find_if(after->begin(), after->end(),
                                      [&](const AlbumMediaItem& item) { return item.id == before[i].id; });
      ASSERT_NE(place, after->end());
      EXPECT_EQ(browser_->pictureAt(static_cast<std::size_t>(place - after->begin())), shown[i - visible.first])
          << before[i].id;
    }
    // A tile found by its item's id is the one at the item's new place: a
    // selection redraws that tile alone.
    ASSERT_TRUE(waitForFrame());
    const std::string& id = before[visible.first + 1].id;
    const auto place =
        std::find_if(after->begin(), after->end(), [&](const AlbumMediaItem& item) { return item.id == id; });
    const auto moved = static_cast<std::size_t>(place - after->begin());
    ASSERT_LT(moved, grid.visibleRange().end);
    const TileRect tile = visibleTileRect(grid, moved);
    const auto framesBefore = grid.probe().frames;
    in.selectedIds = {id};
    browser_->update(in);
    ASSERT_TRUE(pumpUntil([&] { return grid.probe().frames > framesBefore; }));
    EXPECT_EQ(grid.probe().tilesDrawn, 1u);
    const Gdk::Rectangle clip = grid.probe().clip;
    EXPECT_LE(clip.get_x(), tile.x);
    EXPECT_LE(clip.get_y(), tile.y);
    EXPECT_GE(clip.get_x() + clip.get_width(), tile.right());
    EXPECT_GE(clip.get_y() + clip.get_height(), tile.bottom());
    EXPECT_LE(clip.get_width(), tile.width + 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, AlbumMediaBrowserTest, everyLook(), lookName);

}  // namespace
}  // namespace lumarex::testing
