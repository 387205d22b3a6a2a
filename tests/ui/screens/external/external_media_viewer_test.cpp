// Files opened from outside: the host turns the runner's messages into
// viewers on a real navigator, the viewer closes to what lies below it or to
// the start route, and only real files reach it.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/testing/fake_host.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "services/external_media/external_media_open_service.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/screens/external/external_media_open_host.hpp"
#include "ui/screens/external/external_media_viewer_view.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex::testing {
namespace {

using engine::Value;

constexpr const char* kViewer = "external-media-viewer";

// Fixture for these tests. A fake runner sends messages to a service, the host listens to that
// service and puts viewers on the navigator behind its key. Runner calls give no direct result
// here, so a test pumps until the stack names and the shown path match what it expects.
class ExternalMediaViewerTest : public MediaActionsTest {
 protected:
  void SetUp() override {
    MediaActionsTest::SetUp();
    first = outside + "/first.jpg";
    second = outside + "/second.jpg";
    writeJpeg(first, 200, 200, 1, {200, 40, 40});
    writeJpeg(second, 200, 200, 1, {40, 200, 40});
    // Both files get their empty thumbnail and display answers before any viewer can ask for them.
    for (const std::string& path : {first, second}) {
      thumbnails.answerThumbnail(path, std::nullopt);
      thumbnails.answerDisplay(path, std::nullopt);
    }
    // Only /home can be built by name. Other pages, such as /album, are pushed as ready-made
    // routes.
    ui::RouteTable table;
    table.add("/home", [](ui::Route&) { return makePage("/home"); });
    nav().setRoutes(std::move(table));
  }
  void TearDown() override {
    // Decodes still pending must finish while the host and its widgets exist. The host goes before
    // the box because it was built on a reference to it, and both go before the base fixture is
    // torn down.
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    host_.reset();
    app_.reset();
    MediaActionsTest::TearDown();
  }

  // Each call builds a new bundle, so a test can change its own, as the lone viewer test does with
  // the key.
  ui::MediaViewerContentServices services() {
    return {.scope = root_->localeScope(),
            .settings = *settings,
            .timers = time,
            .images = {thumbnails, decoded},
            .holds = holds,
            .viewCounts = views,
            .actions = context(),
            .startRoute = [] { return std::string("/home"); }};
  }

  // The host around a stand-in for the app.
  void mountHost(ui::NavigatorKey key) {
    app_ = std::make_unique<Gtk::Box>();
    // The route callback captures the fixture and calls services() only when a file opens, so the
    // fixture must outlive the host.
    host_ = std::make_unique<ui::ExternalMediaOpenHost>(
        *app_, ui::ExternalMediaOpenHost::Options{.service = service,
                                                  .key = std::move(key),
                                                  .viewerRoute =
                                                      [this](const ExternalMediaOpen& open) {
                                                        return ui::createExternalMediaViewerRoute(services(), open);
                                                      },
                                                  .startRoute = [] { return std::string("/home"); }});
  }

  // The runner hands over a file, as a later launch does.
  void openFromRunner(const std::string& path) {
    // The reply is ignored, so returning from here doesn't mean that the file is shown. Callers
    // have to pump for the effect.
    runner.invokeMethod("lumarex/external_media", "opened", Value::map({{"path", path}, {"holdsOriginal", true}}),
                        [](engine::MethodResult) {});
  }
  void activateFromRunner() {
    runner.invokeMethod("lumarex/external_media", "activated", Value(), [](engine::MethodResult) {});
  }

  std::vector<std::string> stackNames() {
    std::vector<std::string> names;
    // Names run from the bottom route to the top. A route without a name becomes "?", so an
    // unexpected one breaks the comparison instead of vanishing from it.
    for (const ui::Route* route : nav().stack()) names.push_back(route->name().value_or("?"));
    return names;
  }
  // The path of the file the top viewer shows, once it shows one.
  std::string shownPath() {
    // Empty when there is no viewer or its view isn't mapped yet, so comparing with a real path
    // also waits for the view to appear.
    auto* view = dynamic_cast<ui::ExternalMediaViewerView*>(find("external-media-viewer-view"));
    return view != nullptr && view->get_mapped() ? view->open().path() : std::string();
  }
  // Matching names are not enough: a page transition may still be running, and input or lookups
  // could then meet a page on its way out.
  bool settled(std::vector<std::string> names) {
    return stackNames() == names && !root_->pageLayer().pageTransitionRunning();
  }

  engine::FakeHost runner;
  ExternalMediaOpenService service;
  // Declared before the host, so it is destroyed after it even when TearDown has not reset them.
  std::unique_ptr<Gtk::Box> app_;
  std::unique_ptr<ui::ExternalMediaOpenHost> host_;
  FakeSettings settings;
  FakeThumbnailCache thumbnails;
  ui::DecodedImageCache decoded{64u << 20};
  MediaViewerHolds holds;
  UncountedViews views;
  std::string first;
  std::string second;
};

TEST_F(ExternalMediaViewerTest, ASecondFileReplacesTheFirstViewerAndClosingReturnsBelowIt) {
  spawn(nav().push(page("/album")));
  mountHost(key_);
  openFromRunner(first);
  ASSERT_TRUE(pumpUntil([&] { return settled({"/home", "/album", kViewer}) && shownPath() == first; }));
  // Good only until the second file opens, since that replaces this viewer.
  auto* view = dynamic_cast<ui::ExternalMediaViewerView*>(find("external-media-viewer-view"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->content().items().at(0).id, "__external__::" + first);
  EXPECT_EQ(view->content().items().at(0).albumId, "__external__");
  checkLooks("external-viewer");

  openFromRunner(second);
  // Still three routes, not four: the second viewer took the place of the first and /album stayed
  // below it.
  ASSERT_TRUE(pumpUntil([&] { return settled({"/home", "/album", kViewer}) && shownPath() == second; }));
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return settled({"/home", "/album"}); }));
  EXPECT_NE(find("/album"), nullptr);
}

TEST_F(ExternalMediaViewerTest, OnlyExistingRegularFilesOpen) {
  mountHost(key_);
  // A directory named like an image, so its extension alone can't tell it from a file.
  std::filesystem::create_directories(outside + "/folder.jpg");
  for (const std::string& path :
       {std::string("http://host/x.mp4"), outside + "/missing.jpg", outside + "/folder.jpg"}) {
    openFromRunner(path);
  }
  // The marker file goes last: once its viewer shows, the others were
  // handled and dropped.
  const std::string linked = outside + "/link.jpg";
  std::filesystem::create_symlink(first, linked);
  openFromRunner(linked);
  ASSERT_TRUE(pumpUntil([&] { return settled({"/home", kViewer}) && !shownPath().empty(); }));
  // The link resolves to the real path of first.jpg. The expected side is made canonical too, in
  // case the test directory itself is reached through a link.
  EXPECT_EQ(shownPath(), std::filesystem::canonical(first).string());
}

// No host or runner takes part: the viewer is the initial route of a second root, with nothing
// below it to return to.
TEST_F(ExternalMediaViewerTest, AViewerStartedWithAFileClosesToTheStartRoute) {
  ui::NavigatorKey aloneKey;
  ui::AppRoot alone(aloneKey);
  ui::RouteTable table;
  table.add("/home", [](ui::Route&) { return makePage("/home"); });
  alone.navigator().setRoutes(std::move(table));
  auto open = ExternalMediaOpen(first, "first.jpg", AlbumMediaType::image, true);
  auto services = this->services();
  // The viewer lives in the second root's navigator, so its actions need that root's key in place
  // of the one from context().
  services.actions.key = aloneKey;
  alone.navigator().setInitialRoute(ui::createExternalMediaViewerRoute(services, open));
  // A GTK window holds a single child, so the fixture's root has to leave before this one is
  // added.
  window().remove();
  window().add(alone);
  alone.show();
  ASSERT_TRUE(pumpUntil([&] { return find("external-media-viewer-view", &alone) != nullptr; }));
  waitForFrame();
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] {
    // A size of one shows that /home replaced the viewer instead of being pushed on top of it.
    return alone.navigator().stack().size() == 1 &&
           alone.navigator().topRouteName() == std::optional<std::string>("/home");
  }));
  // The root is a local, so it leaves the window before it is destroyed at the end of the test.
  window().remove();
}

TEST_F(ExternalMediaViewerTest, ALaterLaunchTurnsOnlyALoneViewerIntoTheStartRoute) {
  mountHost(key_);
  openFromRunner(first);
  ASSERT_TRUE(pumpUntil([&] { return settled({"/home", kViewer}) && shownPath() == first; }));
  // Other routes open: nothing changes.
  activateFromRunner();
  // This file also serves as the marker: once it shows, the activation sent before it has been
  // handled.
  openFromRunner(second);
  ASSERT_TRUE(pumpUntil([&] { return shownPath() == second; }));
  EXPECT_EQ(stackNames(), (std::vector<std::string>{"/home", kViewer}));

  // The viewer alone: the start route takes its place.
  nav().removeRoute(*nav().stack().front());
  // Taking /home from the bottom leaves the viewer as the only route, the one case in which an
  // activation acts.
  ASSERT_TRUE(pumpUntil([&] { return settled({kViewer}); }));
  activateFromRunner();
  ASSERT_TRUE(pumpUntil([&] { return settled({"/home"}); }));
}

TEST_F(ExternalMediaViewerTest, AFileBeforeTheNavigatorExistsIsNotShown) {
  // This key is never given to a root, so the host finds no navigator behind it.
  ui::NavigatorKey unmounted;
  mountHost(unmounted);
  openFromRunner(first);
  // The message is delivered and answered, and nothing opens.
  bool answered = false;
  runner.invokeMethod("lumarex/external_media", "opened", Value::map({{"path", first}, {"holdsOriginal", true}}),
                      [&answered](engine::MethodResult) { answered = true; });
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
  // Work queued by the answered message gets its turn first. Otherwise the checks below could pass
  // just by running too early.
  flush();
  EXPECT_EQ(stackNames(), (std::vector<std::string>{"/home"}));
  EXPECT_EQ(find("external-media-viewer-view"), nullptr);
}

}  // namespace
}  // namespace lumarex::testing
