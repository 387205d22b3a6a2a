// The video page against the real libmpv (no sound) on a real X display,
// on each of its two paths: frames drawn in memory, and OpenGL (Mesa's
// software rasteriser under Xvfb).
#include "ui/features/viewer/album_video_player.hpp"

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <memory>

#include "fakes/fake_neighbours.hpp"
#include "support/log_capture.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/support/looks.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = LUMAREX_VIDEO_FIXTURES;

// An app lock whose notifications the test sends.
class LockNotifier final : public ChangeNotifier {
 public:
  void notify() { notifyListeners(); }
};

AlbumMediaItem videoItem(const std::string& name, double aspect = 4.0 / 3.0) {
  AlbumMediaItem item;
  item.path = (kFixtures / name).string();
  item.fileName = name;
  item.aspectRatio = aspect;
  return item;
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::ui {
void PrintTo(VideoDrawing drawing, std::ostream* out) {
  *out << (drawing == VideoDrawing::softwareOnly ? "Software" : "OpenGl");
}
}  // namespace lumarex::ui

namespace lumarex::testing {
namespace {

class AlbumVideoPlayerTest : public UiTest, public ::testing::WithParamInterface<ui::VideoDrawing> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    services.drawing = GetParam();
    std::setlocale(LC_NUMERIC, "C");
    scope.setLocale("en");
    theme = std::make_unique<ui::ThemeHost>();
    theme->apply(buildLightTheme());
    services.screenAwake = &screenAwake;
    services.appLock = &lock;
    services.appLockChanges = &lockChanges;
    services.playerOptions = MpvPlayerOptions{
        .audioOutput = "null",
        .commandLog = [this](const std::vector<std::string>& words) { commands.push_back(words); },
    };
  }
  void TearDown() override {
    page.reset();
    UiTest::TearDown();
  }

  ui::AlbumVideoPlayer& mount(AlbumMediaItem item, bool current, int width = 800, int height = 600) {
    page = std::make_unique<ui::AlbumVideoPlayer>(
        scope, services,
        ui::AlbumVideoPage{.item = std::move(item), .isCurrent = current, .onTap = [this] { ++taps; }});
    show(*page, width, height);
    return *page;
  }
  const ui::AlbumVideoPlayerState& state() { return page->state(); }
  std::vector<std::string> loadedFiles() const {
    std::vector<std::string> files;
    for (const auto& words : commands) {
      if (words.size() > 1 && words[0] == "loadfile") files.push_back(words[1]);
    }
    return files;
  }
  std::string iconOf(const std::string& buttonName) {
    auto* button = findAs<Gtk::Button>(buttonName);
    if (button == nullptr) return {};
    auto* image = dynamic_cast<Gtk::Image*>(button->get_child());
    if (image == nullptr) return {};
    return image->property_icon_name().get_value();
  }

  ui::LocaleScope scope;
  std::unique_ptr<ui::ThemeHost> theme;
  MediaViewerScreenAwakeService screenAwake;
  FakeAppLock lock;
  LockNotifier lockChanges;
  ui::AlbumVideoServices services;
  std::vector<std::vector<std::string>> commands;
  std::unique_ptr<ui::AlbumVideoPlayer> page;
  int taps = 0;
};

// The cases that send input or wait for idle steps while a clip plays. On
// the GL path under Xvfb, Mesa's software rasteriser keeps the loop busy
// with every frame, so the harness's input and frame waits would not return
// before the clip ends: the GL path has its own cases below, which drive the
// page through its own calls.
using AlbumVideoSoftwarePlaybackTest = AlbumVideoPlayerTest;

// testsrc2 is a field of saturated colour blocks: the picture's rectangle
// shows several clearly different colours, the bars beside it black.
TEST_P(AlbumVideoSoftwarePlaybackTest, TheCurrentPageDrawsFramesAndPlays) {
  mount(videoItem("clip_320x240.mp4"), true, 900, 500);
  ASSERT_TRUE(pumpUntil([&] { return state().playing && state().position > std::chrono::milliseconds(300); }, 10s));
  EXPECT_TRUE(screenAwake.awake());
  EXPECT_GT(lock.activityNotes, 0);
  ASSERT_TRUE(waitForFrame());
  // The picture as either path draws it: the surface and what is over it.
  auto* surface = find("album-video-picture");
  ASSERT_NE(surface, nullptr);
  const auto image = snapshot(surface);
  savePng(image, std::string("video-playing-") + ::testing::PrintToString(GetParam()));
  // 900 x 500 holds a 4:3 picture 667 wide, centred: bars of ~116 each side.
  EXPECT_LE(colorDistance(UiTest::pixel(image, 40, 250), Color::fromArgb(255, 0, 0, 0)), 8);
  std::vector<Color> seen;
  for (int x = 180; x < 720; x += 30) {
    for (int y = 60; y < 440; y += 40) {
      const Color c = UiTest::pixel(image, x, y);
      if (std::none_of(seen.begin(), seen.end(), [&](Color s) { return colorDistance(s, c) < 60; })) seen.push_back(c);
    }
  }
  EXPECT_GE(seen.size(), 4U) << "the picture's colours";

  const auto before = state().position;
  ASSERT_TRUE(pumpUntil([&] { return state().position > before; }));
  expectCleanLayout();
}

TEST_P(AlbumVideoPlayerTest, APageBuiltAsideOpensPausedAndPlaysWhenCurrent) {
  auto& view = mount(videoItem("clip_320x240.mp4"), false);
  ASSERT_TRUE(pumpUntil([&] { return state().duration.count() > 0 && state().videoSize.has_value(); }, 10s));
  EXPECT_FALSE(state().playing);
  EXPECT_EQ(state().videoSize, (ViewerSize{320, 240}));
  auto next = view.page();
  next.isCurrent = true;
  view.update(next);
  ASSERT_TRUE(pumpUntil([&] { return state().playing; }, 10s));
  // Leaving the current place pauses.
  next.isCurrent = false;
  view.update(next);
  ASSERT_TRUE(pumpUntil([&] { return !state().playing; }, 10s));
  EXPECT_FALSE(screenAwake.awake());
}

TEST_P(AlbumVideoPlayerTest, APageHoldsAPlayerOnlyWhileItMay) {
  // Counted where a player ended after this case can still count.
  auto ended = std::make_shared<int>(0);
  services.playerOptions.onEnded = [ended] { ++*ended; };
  page = std::make_unique<ui::AlbumVideoPlayer>(
      scope, services,
      ui::AlbumVideoPage{.item = videoItem("clip_320x240.mp4"), .isCurrent = false, .holdsPlayer = false});
  auto& view = *page;
  show(view, 800, 600);
  ASSERT_TRUE(waitForFrame());
  EXPECT_FALSE(view.hasPlayer());
  EXPECT_TRUE(commands.empty()) << "nothing is opened without a player";
  EXPECT_FALSE(state().failed);

  // Allowed one as it becomes current: it opens the clip and plays.
  auto next = view.page();
  next.isCurrent = true;
  next.holdsPlayer = true;
  view.update(next);
  ASSERT_TRUE(pumpUntil([&] { return state().playing; }, 10s));
  EXPECT_EQ(loadedFiles(), (std::vector<std::string>{fs::canonical(kFixtures / "clip_320x240.mp4").string()}));
  EXPECT_TRUE(screenAwake.awake());

  // Taking it away ends the player and forgets what it reported.
  next.isCurrent = false;
  next.holdsPlayer = false;
  view.update(next);
  EXPECT_FALSE(view.hasPlayer());
  EXPECT_FALSE(state().playing);
  EXPECT_FALSE(screenAwake.awake());
  ASSERT_TRUE(pumpUntil([&] { return *ended == 1; }, 10s));
  EXPECT_FALSE(state().failed);

  // Given back, a new player opens the item it shows now, paused aside.
  next.item = videoItem("clip_1080p.mp4", 16.0 / 9.0);
  next.holdsPlayer = true;
  view.update(next);
  ASSERT_TRUE(pumpUntil([&] { return state().videoSize == ViewerSize{1920, 1080}; }, 10s));
  EXPECT_FALSE(state().playing);
  EXPECT_EQ(loadedFiles().back(), fs::canonical(kFixtures / "clip_1080p.mp4").string());
}

// In memory the current page opens its file paused and starts it once the
// first frame is there, so that the decoder's start is not counted against
// the clock.
TEST_P(AlbumVideoSoftwarePlaybackTest, TheCurrentPageOpensPausedAndStartsAfterTheOpen) {
  mount(videoItem("clip_320x240.mp4"), true);
  ASSERT_TRUE(pumpUntil([&] { return state().playing; }, 10s));
  std::vector<std::string> steps;
  for (const auto& words : commands) {
    if (words.size() == 3 && words[0] == "set" && words[1] == "pause") steps.push_back("pause " + words[2]);
    if (!words.empty() && words[0] == "loadfile") steps.push_back("loadfile");
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"pause yes", "loadfile", "pause no"}));
  ASSERT_TRUE(waitForFrame());
  EXPECT_GT(page->framesPainted(), 0);
}

TEST_P(AlbumVideoSoftwarePlaybackTest, TheEndOffersReplayWhichPlaysFromTheStart) {
  mount(videoItem("clip_320x240.mp4"), true);
  ASSERT_TRUE(pumpUntil([&] { return state().completed; }, 15s));
  EXPECT_FALSE(state().playing);
  EXPECT_EQ(iconOf("album-video-play-pause"), "media-playlist-repeat-symbolic");
  click(*find("album-video-play-pause"));
  ASSERT_TRUE(pumpUntil([&] { return state().playing && !state().completed; }, 10s));
  EXPECT_LT(state().position, std::chrono::milliseconds(1500));
  EXPECT_EQ(iconOf("album-video-play-pause"), "media-playback-pause-symbolic");
}

TEST_P(AlbumVideoPlayerTest, ABrokenClipShowsTheFailurePanelAndRetryOpensItAgain) {
  mount(videoItem("truncated_320x240.mp4"), true);
  ASSERT_TRUE(pumpUntil([&] { return state().failed; }, 10s));
  auto* retry = find("album-video-retry");
  ASSERT_NE(retry, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return retry->get_mapped(); }));
  waitForFrame();
  for (const char* language : {"en", "de"}) {
    for (const ThemeLook& palette : kEveryTheme) {
      SCOPED_TRACE(std::string(language) + " " + palette.name);
      scope.setLocale(language);
      theme->apply(palette.build());
      waitForFrame();
      expectCleanLayout();
      savePng(snapshot(), std::string("video-failed-") + language + "-" + palette.name);
    }
  }
  scope.setLocale("en");
  waitForFrame();  // the panel re-centres around the shorter English text
  const auto opened = loadedFiles().size();
  click(*retry);
  ASSERT_TRUE(pumpUntil([&] { return loadedFiles().size() > opened; }, 10s));
  EXPECT_EQ(loadedFiles().back(), fs::canonical(kFixtures / "truncated_320x240.mp4").string());
  ASSERT_TRUE(pumpUntil([&] { return state().failed; }, 10s));
}

TEST_P(AlbumVideoPlayerTest, SwitchingTheItemDuringAnOpenEndsOnTheNewClip) {
  auto& view = mount(videoItem("clip_1080p.mp4", 16.0 / 9.0), true);
  auto next = view.page();
  next.item = videoItem("clip_320x240.mp4");
  view.update(next);
  ASSERT_TRUE(pumpUntil([&] { return state().playing && state().videoSize == ViewerSize{320, 240}; }, 10s));
  ASSERT_FALSE(loadedFiles().empty());
  EXPECT_EQ(loadedFiles().back(), fs::canonical(kFixtures / "clip_320x240.mp4").string());
  EXPECT_FALSE(state().failed);
}

TEST_P(AlbumVideoPlayerTest, ControlsInBothLanguagesAndThemes) {
  mount(videoItem("clip_320x240.mp4"), false, 800, 450);
  ASSERT_TRUE(pumpUntil([&] { return state().duration.count() > 0; }, 10s));
  auto* playPause = find("album-video-play-pause");
  ASSERT_NE(playPause, nullptr);
  for (const char* language : {"en", "de"}) {
    for (const ThemeLook& palette : kEveryTheme) {
      SCOPED_TRACE(std::string(language) + " " + palette.name);
      scope.setLocale(language);
      theme->apply(palette.build());
      page->update(page->page());  // the controls re-read their texts
      waitForFrame();
      EXPECT_EQ(playPause->get_tooltip_text(), ui::catalogueOf(scope).playMediaAction());
      // The seek slider is named for what it is; the time is said after it.
      AtkObject* seek = gtk_widget_get_accessible(find("album-video-seek")->gobj());
      ASSERT_NE(seek, nullptr);
      EXPECT_EQ(std::string(atk_object_get_name(seek)), ui::catalogueOf(scope).videoPositionSemantics());
      EXPECT_EQ(std::string(atk_object_get_description(seek)),
                findAs<Gtk::Label>("album-video-time")->get_text().raw());
      expectCleanLayout();
      savePng(snapshot(), std::string("video-controls-") + language + "-" + palette.name);
    }
  }
  scope.setLocale("de");
  EXPECT_NE(ui::catalogueOf(scope).playMediaAction(), "Play");
  // Mute and back gives full volume.
  click(*find("album-video-mute"));
  ASSERT_TRUE(pumpUntil([&] { return state().volume == 0; }));
  click(*find("album-video-mute"));
  ASSERT_TRUE(pumpUntil([&] { return state().volume == 100; }));
}

TEST_P(AlbumVideoPlayerTest, NarrowControlsPutTheSliderOnARowOfItsOwn) {
  mount(videoItem("clip_320x240.mp4"), false, 420, 600);
  auto* controls = findAs<ui::AlbumVideoControls>("album-video-controls");
  ASSERT_NE(controls, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return !controls->oneRow(); }));
  waitForFrame();
  expectCleanLayout();
  savePng(snapshot(), "video-controls-narrow");
}

TEST_P(AlbumVideoPlayerTest, ALockWhilePlayingPauses) {
  // Made current once shown: the harness's settling after show runs the
  // loop while anything is pending, which a playing clip always is, and the
  // clip is two seconds long.
  auto& view = mount(videoItem("clip_320x240.mp4"), false);
  auto current = view.page();
  current.isCurrent = true;
  view.update(current);
  ASSERT_TRUE(pumpUntil([&] { return state().playing; }, 10s));
  lock.isLocked = true;
  lockChanges.notify();
  ASSERT_TRUE(pumpUntil([&] { return !state().playing; }, 10s));
  lock.isLocked = false;
  lockChanges.notify();
  EXPECT_FALSE(state().playing);
}

void expectNear(const ViewerRect& actual, const ViewerRect& expected) {
  EXPECT_NEAR(actual.left, expected.left, 0.5);
  EXPECT_NEAR(actual.top, expected.top, 0.5);
  EXPECT_NEAR(actual.width, expected.width, 0.5);
  EXPECT_NEAR(actual.height, expected.height, 0.5);
}

// Zoom and pan move the picture alike on both paths: the page puts it where
// the zoom surface puts its content, and the GL path draws its frames there.
TEST_P(AlbumVideoPlayerTest, ZoomAndPanMoveThePictureWithTheSurface) {
  auto& view = mount(videoItem("clip_320x240.mp4"), false, 800, 600);
  ASSERT_TRUE(pumpUntil([&] { return state().videoSize.has_value(); }, 10s));
  auto* surface = findAs<ui::ZoomableMediaSurfaceView>("album-video-surface");
  ASSERT_NE(surface, nullptr);
  const auto settled = [&] { return !surface->model().needsFrames() && !surface->model().interacting(); };
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Step> steps{
      {"fitted", [] {}},
      {"zoomed", [&] { scroll(*surface, 300, 250, -3); }},
      {"panned", [&] { drag(*surface, 400, 300, 330, 360); }},
  };
  std::optional<ViewerRect> previous;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ASSERT_TRUE(pumpUntil(settled));
    const ViewerRect picture = view.pictureOnScreen();
    expectNear(picture, surface->contentOnScreen());
    if (previous) EXPECT_NE(picture, *previous) << "the step moved the picture";
    previous = picture;
    if (GetParam() == ui::VideoDrawing::openGlWhenPossible) {
      ASSERT_NE(view.glArea(), nullptr);
      EXPECT_TRUE(pumpUntil([&] { return view.glArea()->lastPicture() == picture; }, 5s));
    }
  }
  EXPECT_EQ(view.videoPath(),
            GetParam() == ui::VideoDrawing::softwareOnly ? ui::VideoPath::software : ui::VideoPath::openGl);
}

INSTANTIATE_TEST_SUITE_P(Paths, AlbumVideoPlayerTest,
                         ::testing::Values(ui::VideoDrawing::softwareOnly, ui::VideoDrawing::openGlWhenPossible),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// A GL context the display refuses: the page says so once and plays on the
// software path.
using AlbumVideoGlFallbackTest = AlbumVideoPlayerTest;

TEST_P(AlbumVideoGlFallbackTest, ARefusedContextFallsBackToSoftwareWithOneLogLine) {
  LogCapture log;
  page = std::make_unique<ui::AlbumVideoPlayer>(
      scope, services, ui::AlbumVideoPage{.item = videoItem("clip_320x240.mp4"), .isCurrent = true});
  ui::VideoGlArea* area = page->glArea();
  ASSERT_NE(area, nullptr);
  area->signal_create_context().connect(
      [area] {
        area->set_error(Glib::Error(GDK_GL_ERROR, GDK_GL_ERROR_NOT_AVAILABLE, "refused"));
        return Glib::RefPtr<Gdk::GLContext>();
      },
      false);
  show(*page, 800, 600);
  ASSERT_TRUE(pumpUntil([&] { return state().playing && state().position > 300ms; }, 10s));
  EXPECT_EQ(page->videoPath(), ui::VideoPath::software);
  EXPECT_EQ(page->glArea(), nullptr);
  const auto warnings = std::count_if(log.lines().begin(), log.lines().end(),
                                      [](const std::string& line) { return line.find("OpenGL") != std::string::npos; });
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(log.contains("refused"));
  EXPECT_FALSE(state().failed);
}

INSTANTIATE_TEST_SUITE_P(Paths, AlbumVideoGlFallbackTest, ::testing::Values(ui::VideoDrawing::openGlWhenPossible),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

INSTANTIATE_TEST_SUITE_P(Paths, AlbumVideoSoftwarePlaybackTest, ::testing::Values(ui::VideoDrawing::softwareOnly),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

using AlbumVideoGlPlaybackTest = AlbumVideoPlayerTest;

// The GL area draws libmpv's frames while the clip plays; paused, the
// picture shows the clip's colours in its rectangle and black beside it.
TEST_P(AlbumVideoGlPlaybackTest, TheCurrentPageDrawsFramesWithOpenGl) {
  auto& view = mount(videoItem("clip_320x240.mp4"), true, 900, 500);
  ASSERT_TRUE(pumpUntil([&] { return view.videoPath() == ui::VideoPath::openGl; }, 10s));
  ASSERT_NE(view.glArea(), nullptr);
  // The clip is two seconds long; under load the rasteriser may draw only a
  // few of its frames.
  ASSERT_TRUE(pumpUntil([&] { return view.glArea()->framesDrawn() >= 2 && state().position.count() > 0; }, 10s));
  if (state().playing) view.togglePlayPause();
  ASSERT_TRUE(pumpUntil([&] { return !state().playing; }, 10s));
  ASSERT_TRUE(waitForFrame());
  const auto image = snapshot(find("album-video-picture"));
  savePng(image, "video-paused-OpenGl");
  // 900 x 500 holds a 4:3 picture 667 wide, centred: bars of ~116 each side.
  EXPECT_LE(colorDistance(UiTest::pixel(image, 40, 250), Color::fromArgb(255, 0, 0, 0)), 8);
  std::vector<Color> seen;
  for (int x = 180; x < 720; x += 30) {
    for (int y = 60; y < 440; y += 40) {
      const Color c = UiTest::pixel(image, x, y);
      if (std::none_of(seen.begin(), seen.end(), [&](Color s) { return colorDistance(s, c) < 60; })) seen.push_back(c);
    }
  }
  EXPECT_GE(seen.size(), 4U) << "the picture's colours";
  EXPECT_EQ(view.glArea()->lastPicture(), view.pictureOnScreen());
  expectCleanLayout();
}

// As in memory, the current page opens its file paused and starts it once
// libmpv has handed the first frame over; frames then keep coming.
TEST_P(AlbumVideoGlPlaybackTest, TheCurrentPageOpensPausedAndStartsOnItsFirstFrame) {
  auto& view = mount(videoItem("clip_320x240.mp4"), true);
  ASSERT_TRUE(pumpUntil([&] { return state().playing; }, 10s));
  EXPECT_EQ(view.videoPath(), ui::VideoPath::openGl);
  std::vector<std::string> steps;
  for (const auto& words : commands) {
    if (words.size() == 3 && words[0] == "set" && words[1] == "pause") steps.push_back("pause " + words[2]);
    if (!words.empty() && words[0] == "loadfile") steps.push_back("loadfile");
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"pause yes", "loadfile", "pause no"}));
  const int drawn = view.glArea()->framesDrawn();
  EXPECT_TRUE(pumpUntil([&] { return view.glArea()->framesDrawn() > drawn; }, 10s));
}

// The picture redrawn between frames (moved by a zoom, a pan or a pull)
// shows the frame drawn last again: libmpv draws each frame of the clip
// once, not once a redraw, and none before its time.
TEST_P(AlbumVideoGlPlaybackTest, RedrawsBetweenFramesShowTheLastFrameAgain) {
  auto& view = mount(videoItem("clip_320x240.mp4"), true);
  ASSERT_TRUE(pumpUntil([&] { return state().playing && view.glArea()->framesDrawn() > 0; }, 10s));
  // The picture is redrawn at every frame of the window, as while it is
  // pulled down.
  const guint repaint = gtk_widget_add_tick_callback(
      GTK_WIDGET(view.glArea()->gobj()),
      [](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
        gtk_gl_area_queue_render(GTK_GL_AREA(widget));
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr);
  const int drawnBefore = view.glArea()->framesDrawn();
  const auto positionBefore = state().position;
  ASSERT_TRUE(pumpUntil([&] { return state().completed; }, 15s));
  gtk_widget_remove_tick_callback(GTK_WIDGET(view.glArea()->gobj()), repaint);
  // The clip has 25 frames a second: no more draws than frames played, but
  // for a few at the ends (the position is reported a little behind, the
  // end draws its picture again).
  const double played = std::chrono::duration<double>(state().position - positionBefore).count();
  const int drawn = view.glArea()->framesDrawn() - drawnBefore;
  EXPECT_GT(drawn, 0);
  EXPECT_LE(drawn, static_cast<int>(std::ceil(played * 25)) + 5) << "played " << played << " s";
}

TEST_P(AlbumVideoGlPlaybackTest, AfterTheEndPlayingAgainStartsFromTheBeginning) {
  auto& view = mount(videoItem("clip_320x240.mp4"), true);
  ASSERT_TRUE(pumpUntil([&] { return state().completed; }, 15s));
  EXPECT_EQ(view.videoPath(), ui::VideoPath::openGl);
  EXPECT_FALSE(state().playing);
  view.togglePlayPause();
  ASSERT_TRUE(pumpUntil([&] { return state().playing && !state().completed; }, 10s));
  EXPECT_LT(state().position, std::chrono::milliseconds(1500));
}

// A page whose item changes before its GL area has a context sends the
// player nothing: libmpv shows no picture of a file opened before the
// renderer exists. Once the context is made it opens the item shown then.
TEST_P(AlbumVideoGlPlaybackTest, AnItemChangedBeforeTheContextIsMadeOpensOnceTheRendererIsMade) {
  std::vector<bool> renderedAtLoad;
  services.playerOptions.commandLog = [&](const std::vector<std::string>& words) {
    commands.push_back(words);
    if (words.front() == "loadfile") renderedAtLoad.push_back(page->glArea() != nullptr && page->glArea()->attached());
  };
  page = std::make_unique<ui::AlbumVideoPlayer>(
      scope, services, ui::AlbumVideoPage{.item = videoItem("clip_1080p.mp4", 16.0 / 9.0), .isCurrent = true});
  auto next = page->page();
  next.item = videoItem("clip_320x240.mp4");
  page->update(next);
  EXPECT_TRUE(commands.empty()) << "nothing is sent before the renderer is made";

  show(*page, 800, 600);
  ASSERT_TRUE(pumpUntil([&] { return state().videoSize == ViewerSize{320, 240}; }, 10s));
  EXPECT_EQ(loadedFiles(), (std::vector<std::string>{fs::canonical(kFixtures / "clip_320x240.mp4").string()}));
  EXPECT_EQ(renderedAtLoad, (std::vector<bool>{true}));
  EXPECT_FALSE(state().failed);
}

INSTANTIATE_TEST_SUITE_P(Paths, AlbumVideoGlPlaybackTest, ::testing::Values(ui::VideoDrawing::openGlWhenPossible),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

}  // namespace
}  // namespace lumarex::testing
