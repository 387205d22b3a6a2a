// The full-screen viewer in a real app root under Xvfb: opened as a route
// from a tile, paged with real key presses and clicks, closed by Escape and
// the mouse's back button, its slideshow and its background setting, over
// a real library in a temporary folder.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "screen_logic/viewer/media_viewer_transition.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/screens/viewer/media_viewer_view.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/page_transition_layer.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;
using ui::MediaViewerContent;
using ui::MediaViewerRouteResult;

// Colours are packed as alpha, red, green, blue, so kRed is 200, 40, 40. The three picture colours
// match the values the fixture writes into its JPEGs, and kBelow is what shows wherever the viewer
// does not cover the page under it.
constexpr Color kBelow{0xFF2E7D32};
constexpr Color kRed{0xFFC82828};
constexpr Color kGreen{0xFF28C828};
constexpr Color kBlue{0xFF2828C8};

// Keeps each reported id in order, repeats included, so a test can tell one view of an item from
// two.
class RecordedViews final : public MediaViewCountSink {
 public:
  void recordView(const std::string& itemId) override { ids.push_back(itemId); }
  std::vector<std::string> ids;
};

// The album page under the viewer: one flat colour.
class FlatPage : public Gtk::DrawingArea {
 public:
  FlatPage() { set_name("album-page"); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // Cairo takes each channel from 0 to 1, hence the division by 255.
    cr->set_source_rgb(kBelow.red() / 255.0, kBelow.green() / 255.0, kBelow.blue() / 255.0);
    cr->paint();
    return true;
  }
};

class MediaViewerTest : public MediaActionsTest {
 protected:
  // The pictures must be on disk before the album state reloads, and the album page must be on the
  // stack before a viewer is pushed, since the tests look at what lies under it and return to it.
  void SetUp() override {
    MediaActionsTest::SetUp();
    resize(1280, 800);
    const std::string trip = library.albumsFolder() + "/Trip/";
    std::filesystem::create_directories(trip);
    writeJpeg(trip + "1-red.jpg", 400, 400, 1, {200, 40, 40});
    writeJpeg(trip + "2-green.jpg", 400, 400, 1, {40, 200, 40});
    writeJpeg(trip + "3-blue.jpg", 400, 400, 1, {40, 40, 200});
    runUntilComplete(library.albumsState->reload());
    for (const Album& album : library.albumsState->albums()) {
      // If no album has this title, items stays empty and the size check below stops the test
      // before its body runs.
      if (album.title != "Trip") continue;
      items = runUntilComplete(library.albums->loadAlbumMedia(album.id));
    }
    // Every index in the tests relies on this order: 0 is red, 1 is green, 2 is blue.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.fileName < b.fileName; });
    ASSERT_EQ(items.size(), 3u);
    // The pictures are decoded from the files themselves.
    for (const auto& item : items) {
      thumbnails.answerThumbnail(item.path, std::nullopt);
      thumbnails.answerDisplay(item.path, std::nullopt);
    }
    ui::RouteConfig below;
    below.name = "/album";
    below.build = [](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto page = std::make_unique<FlatPage>();
      page->show();
      return page;
    };
    // Keeping the task in the fixture leaves the album route's result pending for the whole test
    // instead of dropping it here.
    belowPage = nav().push(std::move(below));
    waitForFrame();
  }
  // The wait comes before the base class takes its parts down. It is an EXPECT, not an ASSERT, so
  // that the base teardown still runs when the wait times out.
  void TearDown() override {
    // No decode may still run on a worker when the process ends.
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    MediaActionsTest::TearDown();
  }

  // GTK keeps a window that is not resizable at its requested size, so the request is what holds
  // an exact width such as 899. Resizing is allowed only for the change itself. An ASSERT in a
  // helper leaves only the helper, so a caller goes on after a failed resize.
  void resize(int width, int height) {
    window().set_resizable(true);
    window().set_size_request(width, height);
    window().resize(width, height);
    window().set_resizable(false);
    ASSERT_TRUE(
        pumpUntil([&] { return root_->get_allocated_width() == width && root_->get_allocated_height() == height; }));
  }

  // Built anew on each call from the fixture's members, so a viewer opened later in a test sees
  // the settings and recorded views left by the one before. The video tests start from this set
  // and add their player options.
  ui::MediaViewerContentServices services() {
    return {.scope = root_->localeScope(),
            .settings = *settings,
            .timers = time,
            .images = {thumbnails, decoded},
            .holds = holds,
            .viewCounts = views,
            .actions = context()};
  }

  // Looked up by name on each call rather than kept, because a closed viewer's pointer would
  // dangle. Null means that no viewer is in the window, which the tests also use to wait for its
  // removal.
  MediaViewerContent* content() { return dynamic_cast<MediaViewerContent*>(find("media-viewer-content")); }

  // Opens the viewer on `index` from the tile at `tile`; the opener's result.
  std::unique_ptr<PendingResult> open(int index, std::optional<ViewerRect> tile = std::nullopt) {
    // The result is pending until the route closes. Tests ask it whether the viewer is done and
    // which items it handed back.
    auto pending = std::make_unique<PendingResult>(
        nav().push(ui::createMediaViewerRoute(services(), "Trip", index, items, false, tile)));
    // A function that returns a value cannot use ASSERT, so a timeout is recorded here and the
    // caller carries on. Waiting for the pager's client means the pages can be asked for and
    // turned at once.
    EXPECT_TRUE(pumpUntil([&] { return content() != nullptr && content()->pager().hasClient(); }));
    return pending;
  }

  Color centre() {
    // A snapshot between a change and its layout draws nothing: a frame first.
    waitForFrame();
    auto* viewer = content();
    // With no viewer the answer matches none of the picture colours, so a polling wait simply goes
    // on instead of reading a null pointer.
    if (viewer == nullptr) return Color(0);
    return pixel(snapshot(viewer), viewer->get_allocated_width() / 2, viewer->get_allocated_height() / 2);
  }
  // JPEG compression and scaling shift a colour slightly, so it need not match exactly. The test
  // colours lie far enough apart for the limit of 30: red and green differ by 160 in two channels.
  bool showsColour(Color colour) { return colorDistance(centre(), colour) < 30; }

  // The settings themselves are reached through this object's * and -> operators, which is how
  // services() and the tests use it.
  FakeSettings settings;
  FakeThumbnailCache thumbnails;
  // The shift gives 128 times 1048576, that is 134217728. The cache belongs to the fixture, so
  // pictures decoded for one viewer can outlast it.
  ui::DecodedImageCache decoded{128u << 20};
  MediaViewerHolds holds;
  RecordedViews views;
  std::vector<AlbumMediaItem> items;
  Task<ui::RouteResult> belowPage;
};

// Compares real frames with the figures of mediaViewerTransitionFrame at the start, middle and end
// of the opening, then closes with Escape and checks the result. Holding the transition at a fixed
// progress makes each frame independent of the machine's speed.
TEST_F(MediaViewerTest, GrowsOutOfTheTileAndShrinksBackOnEscape) {
  ui::animations::setEnabled(true);
  const ViewerRect tile{100, 120, 200, 150};
  auto result = std::make_unique<PendingResult>(
      nav().push(ui::createMediaViewerRoute(services(), "Trip", 0, items, false, tile)));
  auto& layer = root_->pageLayer();
  ASSERT_TRUE(layer.pageTransitionRunning());
  // Held at its start while the picture decodes.
  layer.holdPageTransitionAt(0);
  ASSERT_TRUE(pumpUntil([&] { return content() != nullptr && content()->pager().hasClient() && showsColour(kRed); }));

  struct Probe {
    double v;
    const char* label;
  };
  for (const Probe& probe : {Probe{0, "start"}, Probe{0.5, "middle"}, Probe{1, "end"}}) {
    layer.holdPageTransitionAt(probe.v);
    waitForFrame();
    auto shot = snapshot(root_.get());
    savePng(shot, std::string("media-viewer-transition-") + probe.label);
    // The expected window, scrim and corner radius come from this function for the same progress,
    // tile and page size, so the test checks that the drawing follows it and states no figures of
    // its own.
    const auto frame = mediaViewerTransitionFrame(probe.v, tile, {1280, 800});
    // Outside the window: the page below under the scrim.
    const double keep = 1 - frame.scrimAlpha;
    const Color dimmed(0xFF000000u | static_cast<std::uint32_t>(std::lround(kBelow.red() * keep)) << 16 |
                       static_cast<std::uint32_t>(std::lround(kBelow.green() * keep)) << 8 |
                       static_cast<std::uint32_t>(std::lround(kBelow.blue() * keep)));
    // The point lies 10 pixels in from the bottom right corner of the 1280 by 800 page. At
    // progress 1 the opened viewer covers it, so there is no page below to compare with.
    if (probe.v < 1) {
      EXPECT_LT(colorDistance(pixel(shot, 1270, 790), dimmed), 6) << probe.label;
    }
    if (probe.v == 0.5) {
      // The page moves with the window's corner: the red picture, centred
      // in the page, lies shifted by the window's offset.
      const int left = static_cast<int>(std::lround(frame.window.left + 240));
      const int right = static_cast<int>(std::lround(frame.window.left + 1040));
      const int y = static_cast<int>(std::lround(frame.window.top + 400));
      EXPECT_LT(colorDistance(pixel(shot, left - 6, y), Color(0xFF000000)), 40);
      EXPECT_LT(colorDistance(pixel(shot, left + 6, y), kRed), 30);
      EXPECT_LT(colorDistance(pixel(shot, right - 6, y), kRed), 30);
      EXPECT_LT(colorDistance(pixel(shot, right + 6, y), Color(0xFF000000)), 40);
    }
    // With radius r, the point 1 pixel in from both sides lies outside the arc once r is above
    // about 3.4. For r = 12 it is 11 times 1.41, or 15.6, from the arc's centre.
    if (probe.v == 0) {
      // The window's corner is rounded: its very corner shows the page below.
      EXPECT_LT(
          colorDistance(pixel(shot, static_cast<int>(frame.window.left) + 1, static_cast<int>(frame.window.top) + 1),
                        dimmed),
          6)
          << probe.label;
      // Just inside the corner's curve: the viewer's black.
      const int inset = static_cast<int>(frame.radius) + 2;
      EXPECT_LT(colorDistance(pixel(shot, static_cast<int>(frame.window.left) + inset,
                                    static_cast<int>(frame.window.top) + inset),
                              Color(0xFF000000)),
                40)
          << probe.label;
    }
  }
  // A held transition does not end by itself, so it is finished by hand before the settled viewer
  // is checked.
  layer.finishPageTransition();
  EXPECT_FALSE(layer.pageTransitionRunning());
  ASSERT_TRUE(pumpUntil([&] { return showsColour(kRed); }));

  // Held at its middle as it starts: on a loaded machine the whole close
  // can run before the key press returns.
  bool closing = false;
  // Holding from inside the started signal leaves no gap in which the closing could run on. The
  // flag tells the wait below that the signal came.
  sigc::connection hold = layer.signal_page_transition_started().connect([&] {
    closing = true;
    layer.holdPageTransitionAt(0.5);
  });
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return closing; })) << "the close runs the transition backwards";
  // The handler refers to local variables and would hold any later transition too, so it is taken
  // off as soon as the closing has started.
  hold.disconnect();
  ASSERT_TRUE(layer.pageTransitionRunning());
  waitForFrame();
  savePng(snapshot(root_.get()), "media-viewer-transition-closing");
  layer.finishPageTransition();
  ASSERT_TRUE(pumpUntil([&] { return result->done(); }));
  auto value = result->as<MediaViewerRouteResult>();
  ASSERT_TRUE(value.has_value());
  // Nothing was edited, so all three items come back and no new file is reported.
  EXPECT_EQ(value->items().size(), 3u);
  EXPECT_FALSE(value->wroteNewFile());
  // One view only: neither the opening, the held frames nor the closing count the item again.
  EXPECT_EQ(views.ids, std::vector<std::string>{items[0].id});
}

TEST_F(MediaViewerTest, ShrinksBackShowingTheViewerHoweverItCloses) {
  ui::animations::setEnabled(true);
  const ViewerRect tile{100, 120, 200, 150};
  auto& layer = root_->pageLayer();
  struct Case {
    const char* label;
    std::function<void()> close;
  };
  // Each case opens a new viewer, closes it in its own way and looks at the frame halfway through
  // the closing. A picture of the viewer that came out empty would let the album page show inside
  // the shrinking window.
  for (const Case& c : {
           Case{"escape", [&] { key(GDK_KEY_Escape); }},
           Case{"mouse back button",
                [&] {
                  // Button 8 is what GDK reports for the back button of a mouse.
                  press(*root_, 600, 400, 8);
                  release(*root_, 600, 400, 8);
                }},
           // A change just before the close leaves the viewer waiting for
           // its layout when the closing frames picture it.
           Case{"a layout pending",
                [&] {
                  // The pop follows directly, with no turn of the main loop in between, since a
                  // turn would carry out the layout and the case would test nothing.
                  content()->queue_resize();
                  content()->popWithCurrentItems();
                }},
       }) {
    SCOPED_TRACE(c.label);
    auto result = std::make_unique<PendingResult>(
        nav().push(ui::createMediaViewerRoute(services(), "Trip", 0, items, false, tile)));
    layer.finishPageTransition();
    ASSERT_TRUE(pumpUntil([&] { return content() != nullptr && showsColour(kRed); }));

    bool closing = false;
    sigc::connection hold = layer.signal_page_transition_started().connect([&] {
      closing = true;
      layer.holdPageTransitionAt(0.5);
    });
    c.close();
    ASSERT_TRUE(pumpUntil([&] { return closing; }));
    hold.disconnect();
    waitForFrame();
    auto shot = snapshot(root_.get());
    const auto frame = mediaViewerTransitionFrame(0.5, tile, {1280, 800});
    // The picture begins 240 pixels in from the window's left edge, so 40 pixels in falls in the
    // black band beside it. The page's centre at 640 lies within the picture for any window offset
    // up to 400.
    const int insideLeft = static_cast<int>(frame.window.left) + 40;
    // Inside the shrinking window: the viewer's black beside the picture
    // and the red picture in the middle, not the page below.
    EXPECT_LT(colorDistance(pixel(shot, insideLeft, 400), Color(0xFF000000)), 40);
    EXPECT_LT(colorDistance(pixel(shot, 640, 400), kRed), 30);
    layer.finishPageTransition();
    // The next case must not start before the old viewer is gone, because content() finds a viewer
    // by name and could return the closing one.
    ASSERT_TRUE(pumpUntil([&] { return result->done() && content() == nullptr; }));
  }
}

TEST_F(MediaViewerTest, ArrowsPageAndAHeldKeyRepeats) {
  auto result = open(0);
  ASSERT_TRUE(pumpUntil([&] { return showsColour(kRed); }));
  // The index changes within the key press itself and is checked without a wait. The picture may
  // still need frames or a decode, so its colour is waited for.
  key(GDK_KEY_Right);
  EXPECT_EQ(content()->currentIndex(), 1);
  EXPECT_TRUE(pumpUntil([&] { return showsColour(kGreen); }));
  key(GDK_KEY_Left);
  EXPECT_EQ(content()->currentIndex(), 0);

  GdkWindow* gdk = window().get_window()->gobj();
  // Presses without releases between them are what a held key sends. From item 0 the four go to 1,
  // then 2, and the last two have nowhere to go. Flushing after each one lets it be handled before
  // the next arrives.
  for (int i = 0; i < 4; ++i) {
    gdk_test_simulate_key(gdk, -1, -1, GDK_KEY_Right, GdkModifierType(0), GDK_KEY_PRESS);
    flush();
  }
  gdk_test_simulate_key(gdk, -1, -1, GDK_KEY_Right, GdkModifierType(0), GDK_KEY_RELEASE);
  flush();
  // Held past the end, it stays on the last item.
  EXPECT_EQ(content()->currentIndex(), 2);
  EXPECT_TRUE(pumpUntil([&] { return showsColour(kBlue); }));
  // One view per item shown: red, green, red again, green, blue.
  EXPECT_EQ(views.ids.size(), 5u);
  // Only the shown page and its neighbours are built.
  EXPECT_EQ(content()->pageFor(items[0].id), nullptr);
  EXPECT_NE(content()->pageFor(items[1].id), nullptr);
}

// Four copies of a clip in the Trip album's place of the pictures.
class MediaViewerVideoTest : public MediaViewerTest {
 protected:
  // The album id is read from a loaded picture before the list is cleared. The clips are described
  // by hand and not loaded from the library. All four share one file and differ only in id and
  // name, which is enough because pages are looked up by id.
  void SetUp() override {
    MediaViewerTest::SetUp();
    const std::string album = items.front().albumId;
    items.clear();
    for (int i = 0; i < 4; ++i) {
      AlbumMediaItem item;
      item.id = album + "::" + std::to_string(i) + ".mp4";
      item.albumId = album;
      item.fileName = std::to_string(i) + ".mp4";
      item.relativePath = item.fileName;
      item.path = (std::filesystem::path(LUMAREX_VIDEO_FIXTURES) / "clip_320x240.mp4").string();
      item.type = AlbumMediaType::video;
      // Matches the clip's 320 by 240 frame.
      item.aspectRatio = 4.0 / 3.0;
      items.push_back(item);
    }
  }

  ui::MediaViewerContentServices videoServices() {
    auto out = services();
    // With mpv's null audio output the clips play without a sound device, so the tests do not
    // depend on one.
    out.video = ui::AlbumVideoServices{.playerOptions = MpvPlayerOptions{.audioOutput = "null"}};
    return out;
  }

  // The indices of the pages built, and of those holding a player.
  std::pair<std::vector<int>, std::vector<int>> pages() {
    // Both lists come out in ascending order, so they can be compared directly with literals. The
    // second is a subset of the first: a page without a video, or with a video but no player yet,
    // is listed only as built. The viewer must exist when this is called.
    std::pair<std::vector<int>, std::vector<int>> out;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      auto* page = content()->pageFor(items[static_cast<std::size_t>(i)].id);
      if (page == nullptr) continue;
      out.first.push_back(i);
      if (page->video() != nullptr && page->video()->hasPlayer()) out.second.push_back(i);
    }
    return out;
  }
  using Pages = std::pair<std::vector<int>, std::vector<int>>;
};

// Follows which pages exist and which of them own a player as the viewer opens on item 1, goes on
// to 2 and comes back to 1. The player beside the current one switches sides with the direction of
// the last page turn.
TEST_F(MediaViewerVideoTest, OnlyTheCurrentVideoAndTheNeighbourAheadHoldPlayers) {
  PendingResult result(nav().push(ui::createMediaViewerRoute(videoServices(), "Trip", 1, items, false, std::nullopt)));
  ASSERT_TRUE(pumpUntil([&] { return content() != nullptr && pages().first.size() == 3; }, 10s));
  // Forward at first: the next page has the other player.
  EXPECT_EQ(pages(), (Pages{{0, 1, 2}, {1, 2}}));
  // Loading a clip and starting it takes real time, hence the longer limit of ten seconds.
  ASSERT_TRUE(pumpUntil([&] { return content()->pageFor(items[1].id)->video()->state().playing; }, 10s));

  key(GDK_KEY_Right);
  ASSERT_TRUE(pumpUntil([&] { return pages().first == std::vector<int>{1, 2, 3}; }));
  // The players are compared without another wait, so they must have been handed over by the time
  // the new set of pages is built.
  EXPECT_EQ(pages(), (Pages{{1, 2, 3}, {2, 3}}));

  // Going back, the page behind is the one made ready.
  key(GDK_KEY_Left);
  ASSERT_TRUE(pumpUntil([&] { return pages().first == std::vector<int>{0, 1, 2}; }));
  EXPECT_EQ(pages(), (Pages{{0, 1, 2}, {0, 1}}));
  ASSERT_TRUE(pumpUntil([&] { return content()->pageFor(items[1].id)->video()->state().playing; }, 10s));
  // The neighbour's player is ready but not playing: only the current clip runs.
  EXPECT_FALSE(content()->pageFor(items[0].id)->video()->state().playing);
}

TEST_F(MediaViewerTest, PicturesAreDecodedForTheWindowTheViewerOpensIn) {
  auto result = open(0);
  ASSERT_TRUE(pumpUntil([&] { return content()->pageFor(items[1].id) != nullptr; }));
  // The 1280 x 800 window in steps of 256, for the page built with the
  // route and for its neighbour built once it showed.
  for (const auto& item : {items[0], items[1]}) {
    SCOPED_TRACE(item.fileName);
    ui::ZoomableLocalFileImage* image = content()->pageFor(item.id)->image();
    ASSERT_NE(image, nullptr);
    // Each side is rounded up to a multiple of 256. The width of 1280 is exactly 5 steps, while
    // 800 is 3.125 steps and becomes 4, or 1024. A size taken before the window's own was known
    // would give another box.
    EXPECT_EQ(image->displayBox().width, 1280);
    EXPECT_EQ(image->displayBox().height, 1024);
  }
}

TEST_F(MediaViewerTest, AHorizontalDragPagesAnUnzoomedPicture) {
  auto result = open(0);
  ASSERT_TRUE(pumpUntil([&] { return showsColour(kRed); }));
  // Kept as a plain pointer because this viewer stays open to the end of the test.
  MediaViewerContent* viewer = content();
  const double w = viewer->get_allocated_width();
  const double h = viewer->get_allocated_height();
  // Checks both that the scroll has ended and that it rests exactly on the page, so a drag that
  // stops between two pages fails.
  auto settledAt = [&](int page) {
    return pumpUntil([&] { return !viewer->pager().scrolling() && viewer->pager().position() == page; });
  };
  struct Case {
    const char* label;
    double fromX;
    double toX;
    int page;
  };
  // The cases run in this order on one viewer, each starting from the page the last one left: 0,
  // then 1, back to 0, and still 0. In a viewer 1280 wide the first moves 30 pixels and the second
  // 768 to the left.
  for (const Case& c : {
           Case{"within the touch slop nothing moves", 0.6, 0.6 - 30 / w, 0},
           Case{"to the left: the next picture", 0.8, 0.2, 1},
           Case{"to the right: back to the first", 0.2, 0.8, 0},
           Case{"past the first: it stays", 0.2, 0.8, 0},
       }) {
    SCOPED_TRACE(c.label);
    drag(*viewer, w * c.fromX, h / 2, w * c.toX, h / 2);
    ASSERT_TRUE(settledAt(c.page));
    EXPECT_EQ(viewer->currentIndex(), c.page);
  }
  ASSERT_TRUE(pumpUntil([&] { return showsColour(kRed); }));

  // A zoomed picture pans under a drag instead of paging.
  scroll(*viewer, w / 2, h / 2, -3);
  ASSERT_TRUE(pumpUntil([&] { return viewer->zoomed(); }));
  EXPECT_FALSE(viewer->pager().scrollEnabled());
  drag(*viewer, w / 2, h / 2, w / 2 - 100, h / 2);
  ASSERT_TRUE(settledAt(0));
  EXPECT_EQ(viewer->currentIndex(), 0);
}

TEST_F(MediaViewerTest, MessagesStandClearOfTheBars) {
  // Gives -1 when no message bar is visible, so a missing message cannot pass for one with a small
  // margin.
  auto snackMargin = [&] {
    auto* bar = find("snack-bar");
    return bar != nullptr && bar->get_visible() ? bar->get_margin_bottom() : -1;
  };
  {
    auto result = open(0);
    content()->showMessage("Saved");
    EXPECT_EQ(snackMargin(), 128) << "above the bars while they show";
    key(GDK_KEY_Escape);
    ASSERT_TRUE(pumpUntil([&] { return result->done(); }));
  }
  // Shown after the viewer has closed: the margin is back at 16, so the viewer's raised margin
  // does not stay behind for other pages.
  root_->messages().showInstead({.text = "Elsewhere"});
  EXPECT_EQ(snackMargin(), 16);

  // Set before the viewer opens, for the device class of this 1280 wide window, because it decides
  // whether the overlay is there at the start.
  runUntilComplete(settings->setMediaViewerOverlayStart(deviceClassForWidth(1280), MediaViewerOverlayStart::hidden));
  auto result = open(0);
  ASSERT_FALSE(content()->timing().controlsVisible());
  content()->showMessage("Saved");
  EXPECT_EQ(snackMargin(), 24) << "near the edge while the bars are hidden";
}

TEST_F(MediaViewerTest, NavigationButtonsOnlyFromNineHundredPixels) {
  // The two widths lie on either side of the limit. The window is resized before the viewer opens,
  // and opening on item 1 leaves a neighbour on both sides.
  for (const int width : {899, 900}) {
    SCOPED_TRACE(width);
    resize(width, 700);
    auto result = open(1);
    waitForFrame();
    auto* next = find("media-viewer-next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(content()->navigationButtonsShown(), width >= 900);
    // The button exists at both widths and is found by name, so being mapped is what tells whether
    // it is on screen.
    EXPECT_EQ(next->get_mapped(), width >= 900);
    if (width >= 900) {
      clickWhenReady("media-viewer-next");
      EXPECT_TRUE(pumpUntil([&] { return content()->currentIndex() == 2; }));
      // Item 2 is the last one, so there is nothing to go on to.
      EXPECT_FALSE(find("media-viewer-next")->is_sensitive());
    }
    key(GDK_KEY_Escape);
    ASSERT_TRUE(pumpUntil([&] { return result->done() && content() == nullptr; }));
  }
}

TEST_F(MediaViewerTest, TheBackButtonClosesWithTheToggledFavourite) {
  auto result = open(1);
  clickWhenReady("media-overlay-favorite");
  // The result carries the items as they stand at the close, so the toggled state has to reach the
  // viewer's own item first.
  ASSERT_TRUE(pumpUntil([&] { return content()->currentItem().isFavorite; }, 10s));
  press(*root_, 600, 400, 8);
  release(*root_, 600, 400, 8);
  ASSERT_TRUE(pumpUntil([&] { return result->done(); }));
  auto value = result->as<MediaViewerRouteResult>();
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(value->items().size(), 3u);
  EXPECT_FALSE(value->items()[0].isFavorite);
  EXPECT_TRUE(value->items()[1].isFavorite);
}

TEST_F(MediaViewerTest, TheBackgroundSettingRecoloursAtOnce) {
  auto result = open(0);
  auto corner = [&] {
    waitForFrame();
    // With the picture running from 240 to 1040 across, x = 150 lies beside it and shows only the
    // background.
    return pixel(snapshot(content()), 150, 600);
  };
  EXPECT_LT(colorDistance(corner(), Color(0xFF000000)), 8);
  // The viewer stays open while the setting changes, so the new colour must reach it without
  // reopening.
  runUntilComplete(settings->setMediaViewerBackground(MediaViewerBackground::cream));
  EXPECT_TRUE(pumpUntil([&] { return colorDistance(corner(), Color(0xFFF4EFE4)) < 8; }));
}

TEST_F(MediaViewerTest, AFadingSlideshowShowsBothPicturesMidway) {
  // Set for every device class, so the choice holds whichever class the window's width falls into.
  for (const DeviceClass device : kDeviceClasses) {
    runUntilComplete(settings->setMediaViewerSlideshowInterval(device, MediaViewerSlideshowInterval::seconds2));
    runUntilComplete(settings->setMediaViewerSlideshowTransition(device, MediaViewerSlideshowTransition::fade));
  }
  auto result = open(0);
  // Each call waits for a frame of its own, so red has to hold over two frames in a row.
  ASSERT_TRUE(pumpUntil([&] { return showsColour(kRed) && showsColour(kRed); }));
  // Both neighbours are decoded before the tick.
  ASSERT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
  // Turned on only now, so that the opening above ran without a transition and the fade is the one
  // that can be held.
  ui::animations::setEnabled(true);
  content()->toggleSlideshow();
  EXPECT_FALSE(content()->timing().controlsVisible());
  // The slideshow's interval runs on the test's own clock, so moving it by two seconds brings the
  // tick without waiting for it.
  time.advance(2s);
  ASSERT_TRUE(content()->timing().snapshot().has_value());
  content()->holdSlideshowTransitionAt(0.5);
  waitForFrame();
  const Color mid = centre();
  savePng(snapshot(content()), "media-viewer-slideshow-fade");
  // Half of each: between the red and the green.
  EXPECT_GT(mid.red(), 50);
  EXPECT_LT(mid.red(), 150);
  EXPECT_GT(mid.green(), 70);
  EXPECT_LT(mid.green(), 170);
  content()->finishSlideshowTransition();
  EXPECT_FALSE(content()->timing().snapshot().has_value());
  EXPECT_TRUE(pumpUntil([&] { return showsColour(kGreen); }));
}

TEST_F(MediaViewerTest, StoppingTheSlideshowMidFadeShowsTheNewPictureAgain) {
  for (const DeviceClass device : kDeviceClasses) {
    runUntilComplete(settings->setMediaViewerSlideshowInterval(device, MediaViewerSlideshowInterval::seconds2));
    runUntilComplete(settings->setMediaViewerSlideshowTransition(device, MediaViewerSlideshowTransition::fade));
  }
  auto result = open(0);
  ASSERT_TRUE(pumpUntil([&] { return showsColour(kRed); }));
  ASSERT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
  ui::animations::setEnabled(true);
  content()->toggleSlideshow();
  time.advance(2s);
  ASSERT_TRUE(content()->timing().snapshot().has_value());
  content()->holdSlideshowTransitionAt(0.5);
  waitForFrame();
  // The second toggle stops the slideshow, and the transition must be gone as soon as the call
  // returns, not after the fade has played out.
  content()->toggleSlideshow();
  EXPECT_FALSE(content()->timing().snapshot().has_value());
  // The pages lay under the fade; they show again once it is gone.
  EXPECT_TRUE(pumpUntil([&] { return showsColour(kGreen); }));
}

TEST_F(MediaViewerTest, TheFirstFadeDrawsIntoPicturesMadeWhileTheSlideshowWaits) {
  for (const DeviceClass device : kDeviceClasses) {
    runUntilComplete(settings->setMediaViewerSlideshowInterval(device, MediaViewerSlideshowInterval::seconds2));
    runUntilComplete(settings->setMediaViewerSlideshowTransition(device, MediaViewerSlideshowTransition::fade));
  }
  auto result = open(0);
  ASSERT_TRUE(pumpUntil([&] { return showsColour(kRed); }));
  ASSERT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
  ui::animations::setEnabled(true);
  // Compares surfaces by address rather than by content, so the test can tell the same two
  // pictures from new ones of equal size.
  auto pictures = [&] {
    std::set<cairo_surface_t*> out;
    for (const auto& picture : content()->transitionOverlay().spares()) out.insert(picture->cobj());
    return out;
  };
  EXPECT_TRUE(pictures().empty());
  content()->toggleSlideshow();
  // The test's clock has not moved yet, so these two are made during the wait before the first
  // tick and not by the fade itself.
  ASSERT_TRUE(pumpUntil([&] { return pictures().size() == 2; }));
  const auto madeAhead = pictures();
  time.advance(2s);
  ASSERT_TRUE(content()->timing().snapshot().has_value());
  // While the fade runs both pictures are in use, so none are spare. Once it is finished the same
  // two return, ready for the next fade.
  EXPECT_TRUE(pictures().empty());
  content()->finishSlideshowTransition();
  EXPECT_EQ(pictures(), madeAhead);
  EXPECT_TRUE(pumpUntil([&] { return showsColour(kGreen); }));
}

// The viewer is built directly, with no route and no place in the window, so its closing is seen
// only through onClosed. The message must still reach the root's own message bar.
TEST_F(MediaViewerTest, DeletingTheOnlyItemClosesWithAnEmptyListAndTheMessage) {
  std::optional<MediaViewerRouteResult> closed;
  ui::MediaViewerContentOptions options;
  options.title = "Trip";
  options.items = {items[0]};
  options.onClosed = [&](MediaViewerRouteResult result) { closed = std::move(result); };
  MediaViewerContent viewer(services(), std::move(options));
  viewer.handleItemRemoved(items[0], "Deleted 1-red.jpg.");
  ASSERT_TRUE(closed.has_value());
  EXPECT_TRUE(closed->items().empty());
  ASSERT_NE(root_->messages().current(), nullptr);
  EXPECT_EQ(root_->messages().current()->text, "Deleted 1-red.jpg.");
  // Closed once; later edits reach nothing.
  viewer.removeItem(items[0]);
  EXPECT_TRUE(viewer.closed());
}

// The fixture answers only for its three pictures, so a request for this one stays open until the
// test answers it. That lets the viewer close while the answer is still due.
TEST_F(MediaViewerTest, ADecodeFinishingAfterTheViewerClosedTouchesNothing) {
  const std::string late = library.albumsFolder() + "/Trip/late.jpg";
  writeJpeg(late, 2000, 1500, 1, {90, 90, 90});
  AlbumMediaItem item = items[0];
  item.id = "late";
  item.path = late;
  auto pending = std::make_unique<PendingResult>(
      nav().push(ui::createMediaViewerRoute(services(), "Trip", 0, {item}, false, std::nullopt)));
  // Without a request on its way there would be nothing left to arrive after the close.
  ASSERT_TRUE(pumpUntil([&] { return !thumbnails.thumbnailRequests.empty(); }));
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return pending->done(); }));
  ASSERT_TRUE(pumpUntil([&] { return content() == nullptr; }));
  // The answers come after the page is gone.
  thumbnails.answerThumbnail(late, std::nullopt);
  thumbnails.answerDisplay(late, std::nullopt);
  // Gives callbacks and decodes set off by the late answers time to run while the test can still
  // see their effect.
  pumpFor(50ms);
  EXPECT_EQ(nav().topRouteName(), "/album");
}

TEST_F(MediaViewerTest, LooksInBothChromeLayouts) {
  auto result = open(1);
  ASSERT_TRUE(pumpUntil([&] { return showsColour(kGreen); }));
  // Changed while the viewer is open, so the subtitle must follow the new language without being
  // rebuilt by the test.
  root_->localeScope().setLocale("de");
  waitForFrame();
  auto* subtitle = dynamic_cast<Gtk::Label*>(find("media-overlay-subtitle"));
  ASSERT_NE(subtitle, nullptr);
  EXPECT_NE(subtitle->get_text().find("Trip · Bild · "), std::string::npos) << subtitle->get_text();
  checkLooks("media-viewer-bar");
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return result->done(); }));

  ui::MediaViewerContentOptions options;
  options.title = "Trip";
  options.items = items;
  options.initialIndex = 2;
  options.horizontalPagePadding = 24;
  options.chromeLayout = ui::MediaViewerChromeLayout::cornerMenu;
  options.onClosed = [](MediaViewerRouteResult) {};
  ui::RouteConfig corner;
  // Refers to the options above instead of copying them, which works because they live to the end
  // of the test.
  corner.build = [&](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto viewer = std::make_unique<MediaViewerContent>(services(), options);
    viewer->show();
    return viewer;
  };
  auto cornerPage = nav().push(std::move(corner));
  ASSERT_TRUE(pumpUntil([&] { return content() != nullptr && showsColour(kBlue); }));
  checkLooks("media-viewer-corner");
}

// A caption as a host builds one: two lines of text and a button that must
// never see a press.
class CaptionProbe {
 public:
  // The function returned refers to this object, so the probe must outlive every viewer that uses
  // it. withButton is read each time a caption is built and has to be set before the viewer opens.
  ui::MediaViewerCaptionBuilder builder() {
    return [this](ui::LocaleScope&, const AlbumMediaItem& item) -> std::unique_ptr<Gtk::Widget> {
      auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
      box->set_name("test-caption");
      auto* title = Gtk::make_managed<Gtk::Label>("Summer by the lake");
      title->set_xalign(0);
      auto* detail = Gtk::make_managed<Gtk::Label>(item.fileName + (item.isFavorite ? " ★" : ""));
      detail->set_name("test-caption-detail");
      detail->set_xalign(0);
      auto* button = Gtk::make_managed<Gtk::Button>("Open");
      button->set_name("test-caption-button");
      button->set_halign(Gtk::ALIGN_START);
      // Over the picture, where a press is a tap on it.
      button->set_margin_start(320);
      button->signal_clicked().connect([this] { ++clicks; });
      box->pack_start(*title, false, false);
      box->pack_start(*detail, false, false);
      if (withButton) box->pack_start(*button, false, false);
      box->show_all();
      return box;
    };
  }
  int clicks = 0;
  bool withButton = true;
};

class MediaViewerCaptionTest : public MediaViewerTest {
 protected:
  // A viewer with captions in `layout` on the green item, as a route.
  void openCaptioned(ui::MediaViewerChromeLayout layout) {
    ui::MediaViewerContentOptions options;
    options.title = "Trip";
    options.items = items;
    options.initialIndex = 1;
    options.horizontalPagePadding = 24;
    options.chromeLayout = layout;
    options.captionBuilder = probe.builder();
    // This route is made by hand, so nothing else pops it. Without this call Escape would close
    // the viewer but leave its page on the stack.
    options.onClosed = [this](MediaViewerRouteResult) { nav().pop(); };
    ui::RouteConfig route;
    // The options are copied into the function because the local ones end with this helper.
    route.build = [this, options](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto viewer = std::make_unique<MediaViewerContent>(services(), options);
      viewer->show();
      return viewer;
    };
    routes.push_back(std::make_unique<Task<ui::RouteResult>>(nav().push(std::move(route))));
    ASSERT_TRUE(pumpUntil([&] { return content() != nullptr && showsColour(kGreen); }));
  }
  // Null when the current page is not built or has no caption. It is looked up again on each call,
  // since a changed item may bring a new caption. A viewer must be open.
  ui::MediaViewerCaption* caption() {
    auto* page = content()->pageFor(content()->currentItem().id);
    return page != nullptr ? page->caption() : nullptr;
  }

  CaptionProbe probe;
  std::vector<std::unique_ptr<Task<ui::RouteResult>>> routes;
};

TEST_F(MediaViewerCaptionTest, LiesOverTheBottomOfThePageInBothLayouts) {
  struct Case {
    const char* label;
    ui::MediaViewerChromeLayout layout;
    bool tall;
  };
  for (const Case& c : {Case{"bar", ui::MediaViewerChromeLayout::bar, false},
                        Case{"corner", ui::MediaViewerChromeLayout::cornerMenu, false},
                        Case{"corner-tall", ui::MediaViewerChromeLayout::cornerMenu, true}}) {
    SCOPED_TRACE(c.label);
    // Set before opening, as the captions are built along with their pages.
    probe.withButton = c.tall;
    openCaptioned(c.layout);
    MediaViewerContent* viewer = content();
    ui::MediaViewerCaption* shown = caption();
    ASSERT_NE(shown, nullptr);
    // Every built page has its own, for its own item.
    auto* next = viewer->pageFor(items[2].id);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next->caption(), nullptr);
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(find("test-caption-detail", next->caption()))->get_text(), "3-blue.jpg");

    const int w = viewer->get_allocated_width();
    const int h = viewer->get_allocated_height();
    int captionX = 0;
    int captionY = 0;
    // Measured in the viewer's coordinates, so the caption's place can be compared with the page's
    // edges however the widgets are nested.
    ASSERT_TRUE(shown->translate_coordinates(*viewer, 0, 0, captionX, captionY));
    EXPECT_EQ(captionX, 0);
    EXPECT_EQ(captionY + shown->get_allocated_height(), h) << "down to the page's bottom edge";
    EXPECT_EQ(shown->get_allocated_width(), w);

    Gtk::Widget& view = shown->view();
    int viewX = 0;
    int viewY = 0;
    ASSERT_TRUE(view.translate_coordinates(*viewer, 0, 0, viewX, viewY));
    const int viewBottom = viewY + view.get_allocated_height();
    EXPECT_EQ(viewX, 24 + 8) << "the page padding and 8 more";
    EXPECT_EQ(captionY + 48, viewY) << "48 above the text";
    // In the corner layout the text's middle lies 34 above the page's bottom edge. A text 40 high
    // has a half of 20 and ends 14 above the edge. One 80 high would end 6 below it, so it stops
    // at 0.
    const int half = view.get_allocated_height() / 2;
    if (c.layout == ui::MediaViewerChromeLayout::bar) {
      // In a page 800 high the text ends at 716, above the 72 of the bar and 12 more.
      EXPECT_EQ(viewBottom, h - 12 - 72) << "clear of the action bar";
    } else {
      EXPECT_EQ(viewBottom, h - std::max(0, 12 + 22 - half)) << "half its height lower, never past the edge";
      // With a half of 34 or more the expression above is 0 and a text simply put on the edge
      // would pass too, so the short case proves that it is not that tall.
      if (!c.tall) EXPECT_GT(12 + 22 - half, 0) << "the case shows the shift itself";
      EXPECT_LE(viewX + view.get_allocated_width(), w - (24 + 8 + 150)) << "clear of the position pill";
    }

    // Over the picture (left of the bars, right of the text): clear at the
    // top, growing evenly towards black at 72 % at the bottom.
    waitForFrame();
    auto shot = snapshot(viewer);
    savePng(shot, std::string("media-viewer-caption-") + c.label);
    const int probeX = w / 2 - 300;
    const double captionH = shown->get_allocated_height();
    for (const int y : {captionY + 1, captionY + static_cast<int>(captionH / 2), h - 10}) {
      // Darkness grows in proportion to the depth below the caption's top. Halfway down it is
      // 0.36, which leaves 128 of the picture's green of 200, and at the very bottom 0.72 leaves
      // 56.
      const double dark = 0.72 * (y - captionY) / captionH;
      EXPECT_NEAR(pixel(shot, probeX, y).green(), kGreen.green() * (1 - dark), 6) << "at " << y;
    }
    auto* label = dynamic_cast<Gtk::Label*>(find("test-caption-detail", shown));
    ASSERT_NE(label, nullptr);
    const Gdk::RGBA ink = label->get_style_context()->get_color(label->get_state_flags());
    EXPECT_EQ(ink.to_string(), "rgb(255,255,255)") << "white text by default";

    // Closed before the next case, which opens a viewer of its own and finds it by the same name.
    key(GDK_KEY_Escape);
    ASSERT_TRUE(pumpUntil([&] { return content() == nullptr; }));
  }
}

TEST_F(MediaViewerCaptionTest, TakesNoPointerAndFadesWithTheOverlayAndThePullDown) {
  openCaptioned(ui::MediaViewerChromeLayout::bar);
  ui::MediaViewerCaption* shown = caption();
  ASSERT_NE(shown, nullptr);
  EXPECT_DOUBLE_EQ(shown->drawnOpacity(), 1);

  // A click on the caption's button is a tap on the picture below: the
  // overlay hides, and the caption with it.
  auto* button = find("test-caption-button", shown);
  ASSERT_NE(button, nullptr);
  waitForFrame();
  // A pointer click at the button's place on the screen, not a call to the button, so it shows
  // which widget really receives it.
  click(*button);
  ASSERT_TRUE(pumpUntil([&] { return !content()->timing().controlsVisible(); }));
  EXPECT_EQ(probe.clicks, 0);
  // The state changes at once, while the opacity takes time to fade and is waited for separately.
  EXPECT_FALSE(shown->shown());
  EXPECT_TRUE(pumpUntil([&] { return shown->drawnOpacity() == 0; }));
  // The neighbours' captions follow too, so a page turn shows no jump.
  EXPECT_FALSE(content()->pageFor(items[2].id)->caption()->shown());

  click(*button);
  ASSERT_TRUE(pumpUntil([&] { return content()->timing().controlsVisible(); }));
  EXPECT_TRUE(pumpUntil([&] { return shown->drawnOpacity() == 1; }));
  EXPECT_EQ(probe.clicks, 0);

  // A pull-down (touch only on this platform) fades it by the pull's
  // progress, on top of the overlay's fade.
  for (const auto& [progress, overlay, drawn] : {std::tuple{0.5, true, 0.5}, std::tuple{0.25, true, 0.75},
                                                 std::tuple{0.5, false, 0.0}, std::tuple{0.0, true, 1.0}}) {
    shown->setShown(overlay);
    shown->setDismissProgress(progress);
    // GTK 3 keeps a widget's opacity in steps of 1/255, so 0.5 reads back as about 0.502 and the
    // comparison needs some room.
    EXPECT_TRUE(pumpUntil([&] { return std::abs(shown->get_opacity() - drawn) < 0.01; }))
        << progress << " " << overlay << ": " << shown->get_opacity();
  }
}

TEST_F(MediaViewerCaptionTest, FollowsAChangedItem) {
  openCaptioned(ui::MediaViewerChromeLayout::cornerMenu);
  // Replaces the current item by a copy with the same id, so its page is still found. The label is
  // read with no wait, so the caption must have changed by the time the call returns.
  content()->replaceItem(content()->currentItem().copyWith({.isFavorite = true}));
  auto* label = dynamic_cast<Gtk::Label*>(find("test-caption-detail", caption()));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->get_text(), "2-green.jpg ★");
}

TEST_F(MediaViewerCaptionTest, LooksInBothChromeLayouts) {
  openCaptioned(ui::MediaViewerChromeLayout::bar);
  checkLooks("media-viewer-caption-bar");
  key(GDK_KEY_Escape);
  // The first viewer must be gone before the second opens, or the second picture could be taken of
  // the wrong one.
  ASSERT_TRUE(pumpUntil([&] { return content() == nullptr; }));
  openCaptioned(ui::MediaViewerChromeLayout::cornerMenu);
  checkLooks("media-viewer-caption-corner");
}

}  // namespace
}  // namespace lumarex::testing
