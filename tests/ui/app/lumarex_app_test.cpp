// The application root with real widgets: the first route, the loads after
// the first frame, and theme and language changes applied in place.
#include "ui/app/lumarex_app.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/held_token_store.hpp"
#include "fakes/idle_sync_engine.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "fakes/signed_out_account.hpp"
#include "fakes/temp_library.hpp"
#include "fakes/unloaded_sharing.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/auth_provider.hpp"
#include "services/account/auth_repository.hpp"
#include "services/export/media_export_service.hpp"
#include "services/wallpaper/wallpaper_service.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/media_area.hpp"
#include "startup/screen_neighbours.hpp"
#include "startup/start_app.hpp"
#include "themes/app_theme_variant.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/app/desktop_app_parts.hpp"
#include "ui/app/desktop_startup_ui.hpp"
#include "ui/app/session_read_start.hpp"
#include "ui/features/start/startup_facts.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::testing {
namespace {

// A platform brightness that never asks the desktop.
std::shared_ptr<ui::PlatformBrightness> fixedBrightness() {
  return std::make_shared<ui::PlatformBrightness>(
      []() -> Task<std::optional<std::uint32_t>> { co_return std::nullopt; }, [] { return std::string("Adwaita"); });
}

// Everything the root needs, over settings kept in memory.
struct Objects {
  std::shared_ptr<MemoryPreferencesStore> store = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<SettingsProvider> settings;
  std::unique_ptr<ExternalMediaOpenService> externalMedia = std::make_unique<ExternalMediaOpenService>();
  const std::optional<ExternalMediaOpen> noExternalFile;
  const std::optional<std::string> noRouteName;
  WindowChrome chrome;
  SystemClock clock;
  GLibTimers timers;
  // A desktop without a background or export dialogs.
  WallpaperService wallpaper{[]() -> Task<std::optional<nlohmann::json>> { co_return std::nullopt; },
                             WallpaperCopies(std::filesystem::temp_directory_path() / "lumarex-unused")};
  ExportFolderAccess exportFolders{{}};
  MediaExportService exports{exportFolders, {}};
  std::unique_ptr<DesktopServices> desktop;
  MediaArea media;
  // A client that never reaches anything: the root only publishes it.
  OwnedApiClient apiClient{ServiceEndpoint("https://api.lumarex.invalid")};
  ApiClientFactory makeOwnApiClient;
  // Nobody signed in, over the settings' store.
  SignedOutAccount signedOut{apiClient.api, makeOwnApiClient, clock, timers,
                             [store = store]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; }};
  std::unique_ptr<AccountServices> account;
  NeighbourStandIns neighbours;
  testing::TempLibrary library;
  std::unique_ptr<testing::IdleSyncEngine> sync;
  std::unique_ptr<testing::UnloadedSharing> sharing;
  std::unique_ptr<AppServices> services;
  // The UI's own objects beside them.
  ui::DecodedImageCache decoded{64u << 20};
  ui::UiServices ui{decoded};

  // `setupDue`: the platform offers the library's albums folder as its
  // default and first-run setup has not confirmed it yet.
  explicit Objects(bool setupDue = false) {
    SettingsProviderServices settingsServices;
    settingsServices.openPreferences = [store = store]() -> Task<std::shared_ptr<PreferencesStore>> {
      co_return store;
    };
    settingsServices.resolveDefaultAlbumsFolder =
        [setupDue, folder = library.albumsFolder()]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return setupDue ? DefaultAlbumsFolderConfiguration{true, folder} : DefaultAlbumsFolderConfiguration{};
    };
    settings = std::make_unique<SettingsProvider>(std::move(settingsServices));
    runUntilComplete(settings->load());
    desktop = std::make_unique<DesktopServices>(DesktopServices{
        .externalMedia = *externalMedia,
        .initialExternalFile = noExternalFile,
        .settings = *settings,
        .windowChrome = chrome,
        .initialRouteName = noRouteName,
        .timers = timers,
        .wallpaper = wallpaper,
        .exports = exports,
    });
    // The caches touch no file until they are used; these tests never do.
    buildMediaArea(media, std::filesystem::temp_directory_path() / "lumarex-unused", apiClient.http);
    sync = std::make_unique<IdleSyncEngine>(library, signedOut.session, *settings, apiClient.api);
    sharing = std::make_unique<UnloadedSharing>(signedOut.session, apiClient);
    publish(signedOut.session);
  }

  // The groups again, around `session` (before anything is shown).
  void publish(AuthProvider& session) {
    account = std::make_unique<AccountServices>(signedOut.group(session));
    services = std::make_unique<AppServices>(AppServices{
        .navigatorKey = ui::NavigatorKey(),
        .desktop = *desktop,
        .library = *library.services,
        .intelligence = *library.intelligence,
        .media = *media.services,
        .account = *account,
        .sync = sync->services,
        .sharing = sharing->services,
        .neighbours = neighbours.services,
    });
  }
};

class LumarexAppTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ui::animations::setEnabled(false);
  }
  void TearDown() override {
    ui::animations::setEnabled(true);
    UiTest::TearDown();
  }

  ui::LumarexAppOptions options(std::vector<std::string> languages = {"en_GB.UTF-8"}) {
    ui::LumarexAppOptions o;
    o.brightness = fixedBrightness();
    o.preferredLanguages = [languages] { return languages; };
    return o;
  }
};

TEST_F(LumarexAppTest, StartsOnAnEmptyPageNamedAfterTheStartRouteWhenItsScreenIsMissing) {
  Objects objects;
  auto o = options();
  o.routing = [](AppServices&) {
    ui::AppRouting routing;
    routing.startRoute = "/setup";
    return routing;
  };
  ui::LumarexApp app(*objects.services, std::move(o));
  show(app);
  ASSERT_NE(find("empty-page"), nullptr);
  expectCleanLayout();
  EXPECT_EQ(app.routeObserver().currentRouteName(), std::optional<std::string>("/setup"));
  EXPECT_EQ(ui::topRouteName(objects.services->navigatorKey), std::optional<std::string>("/setup"));
  EXPECT_TRUE(objects.services->navigatorKey.mounted());
  EXPECT_EQ(&objects.services->navigatorKey.navigator()->root(), &app.root());
}

TEST_F(LumarexAppTest, LoadsStartOnceAfterTheFirstFrameInTheirOrder) {
  Objects objects;
  std::vector<std::string> started;
  auto o = options();
  o.afterFirstFrame = {[&] { started.push_back("albums"); }, [&] { throw std::runtime_error("broken load"); },
                       [&] { started.push_back("sync"); }};
  ui::LumarexApp app(*objects.services, std::move(o));
  pumpFor(50ms);
  EXPECT_TRUE(started.empty()) << "nothing loads before the root is drawn";
  show(app);
  ASSERT_TRUE(pumpUntil([&] { return started.size() == 2; }));
  EXPECT_EQ(started, (std::vector<std::string>{"albums", "sync"})) << "a failing load does not stop the others";
  app.queue_draw();
  waitForFrame();
  pumpFor(50ms);
  EXPECT_EQ(started.size(), 2u);
}

// Nobody is signed in: besides the session's check, the following of
// sign-ins, the sync engine's stored state and the sharing state's load
// (which finds nobody signed in and sends nothing), the library load is the
// desktop's only load after the first frame, and only once setup chose the
// folder.
TEST_F(LumarexAppTest, DesktopLoadsTheLibraryAfterTheFirstFrameUnlessSetupIsDue) {
  for (const bool setupDue : {false, true}) {
    Objects objects(setupDue);
    ASSERT_EQ(objects.settings->needsLibrarySetup(), setupDue);
    const auto album = std::filesystem::path(objects.library.albumsFolder()) / "Summer";
    std::filesystem::create_directories(album);
    std::ofstream(album / "photo.jpg", std::ios::binary) << "jpeg bytes";
    const ui::LumarexAppOptions o = ui::desktopAppOptions(*objects.services, objects.ui);
    ASSERT_EQ(o.afterFirstFrame.size(), setupDue ? 4u : 5u) << "setup due: " << setupDue;
    for (const auto& load : o.afterFirstFrame) load();
    EXPECT_TRUE(objects.sharing->shares.loaded());
    if (!setupDue) {
      AlbumsProvider& albums = *objects.library.albumsState;
      EXPECT_TRUE(pumpUntil([&] { return albums.monitoring() && albums.albums().size() == 1; }, 10000ms));
    }
  }
}

// The playback engine (libmpv) is not loaded before the first frame: one
// more load after it asks the engine once, on a worker.
TEST_F(LumarexAppTest, DesktopLoadsThePlaybackEngineOnAWorkerAfterTheFirstFrame) {
  // Setup due: no library load besides (the sync engine's and the sharing
  // state's are two).
  Objects objects(true);
  const auto uiThread = std::this_thread::get_id();
  auto asked = std::make_shared<std::atomic<int>>(0);
  auto offThread = std::make_shared<std::atomic<bool>>(false);
  objects.media.videoPlayer.engineReady = [asked, offThread, uiThread] {
    offThread->store(std::this_thread::get_id() != uiThread);
    ++*asked;
    return true;
  };
  const ui::LumarexAppOptions o = ui::desktopAppOptions(*objects.services, objects.ui);
  ASSERT_EQ(o.afterFirstFrame.size(), 5u);
  EXPECT_EQ(*asked, 0) << "asked before the first frame";
  for (const auto& load : o.afterFirstFrame) load();
  EXPECT_TRUE(pumpUntil([&] { return *asked == 1; }, 10000ms));
  EXPECT_TRUE(*offThread) << "libmpv was loaded on the UI thread";
}

TEST_F(LumarexAppTest, LanguageIsTheChosenOneElseTheSystemsElseEnglish) {
  struct Case {
    std::optional<std::string> chosen;
    std::vector<std::string> system;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, {"fr_FR.UTF-8"}, "fr"},
                                         {std::nullopt, {"pt_BR", "ro"}, "ro"},
                                         {std::nullopt, {"pt_BR"}, "en"},
                                         {std::string("it"), {"de_DE"}, "it"}}) {
    Objects objects;
    if (c.chosen) runUntilComplete(objects.settings->setLanguageCode(*c.chosen));
    ui::LumarexApp app(*objects.services, options(c.system));
    EXPECT_EQ(app.root().localeScope().locale(), c.expected) << c.expected;
  }
}

// The whole start in this process, then the user changes theme and language:
// the mounted root is restyled and relabelled; the navigator, its routes and
// their views stay the same objects.
TEST_F(LumarexAppTest, StartedAppFollowsThemeAndLanguageInPlace) {
  WindowChrome chrome;
  CompositionRoot root(chrome, applicationSupportDirectory());
  Gtk::Box holder;
  ui::DesktopHost host;
  host.setRoot = [&](Gtk::Widget& widget) {
    for (auto* child : holder.get_children()) holder.remove(*child);
    holder.pack_start(widget, true, true);
  };
  host.preferredLanguages = [] { return std::vector<std::string>{"en_US.UTF-8"}; };
  ui::DesktopStartupUi startupUi(host, {}, [](AppServices&, ui::UiServices&) {
    ui::LumarexAppOptions o;
    o.brightness = fixedBrightness();
    return o;
  });
  runUntilComplete(startAppOrSayWhyNot({}, startupUi, root));
  ASSERT_NE(startupUi.app(), nullptr);
  ASSERT_TRUE(root.ownsLibrary);
  show(holder);
  ui::LumarexApp& app = *startupUi.app();

  ui::Navigator* navigator = &app.navigator();
  auto page = std::make_unique<Gtk::Box>();
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_name("probe-label");
  page->pack_start(*label);
  page->show_all();
  ui::LocaleScope& scope = app.root().localeScope();
  ui::bindLabel(scope, *label, [&scope] { return lookupAppLocalizations(scope.locale()).startupFailedTitle(); });
  Gtk::Widget* pageView = page.get();
  ui::RouteConfig config;
  config.name = "/probe";
  config.build = [&page](ui::Route&) { return std::move(page); };
  auto pushed = navigator->push(std::move(config));
  pushed.start();
  ASSERT_TRUE(pumpUntil([&] { return find("probe-label") != nullptr; }));
  const ui::Route* top = navigator->top();
  EXPECT_EQ(label->get_text(), "Lumarex could not start");
  EXPECT_EQ(app.theme().theme(), buildLightTheme());
  const Color lightBackground = pixel(snapshot(&app.root()), 5, 5);

  runUntilComplete(root.desktop.settings->setThemeVariant(AppThemeVariant::dark));
  runUntilComplete(root.desktop.settings->setLanguageCode(std::string("de")));
  waitForFrame();

  EXPECT_EQ(&app.navigator(), navigator);
  EXPECT_EQ(navigator->top(), top);
  EXPECT_EQ(top->view(), pageView);
  EXPECT_EQ(find("probe-label"), label);
  EXPECT_EQ(label->get_text(), "Lumarex konnte nicht starten");
  EXPECT_EQ(app.theme().theme(), buildDarkTheme());
  const Color darkBackground = pixel(snapshot(&app.root()), 5, 5);
  EXPECT_LE(colorDistance(darkBackground, buildDarkTheme().scaffoldBackground), 2)
      << "the root is drawn in the new theme";
  EXPECT_LE(colorDistance(lightBackground, buildLightTheme().scaffoldBackground), 2);
  EXPECT_EQ(startupUi.app(), &app);
}

// Every route the navigator showed, by name ("" for none), in order.
class RouteHistory final : public ui::NavigatorObserver {
 public:
  void didPush(ui::Route& route, ui::Route*) override { note(&route); }
  void didPop(ui::Route&, ui::Route*) override {}
  void didRemove(ui::Route&, ui::Route*) override {}
  void didReplace(ui::Route* route, ui::Route*) override { note(route); }
  std::vector<std::string> names;

 private:
  void note(const ui::Route* route) { names.push_back(route && route->name() ? *route->name() : std::string()); }
};

// A plain page standing for the screen of a route.
ui::RouteConfig pageFor(const std::string& name) {
  ui::RouteConfig config;
  config.name = name;
  config.build = [name](ui::Route&) {
    auto page = std::make_unique<Gtk::Box>();
    page->set_name("page" + name);
    return page;
  };
  return config;
}

// A signed-in start whose keyring answers only when the test lets it: the
// first frame shows at once on a plain page (no sign-in form), and the
// start goes on to home when the token lands, without the sign-in route
// between; a keyring still silent after the short delay gives the sign-in
// route with the locked session (which goes on by itself, see the sign-in
// screen's tests).
TEST_F(LumarexAppTest, AStartNeverWaitsForTheKeyringAndShowsNoSignInBeforeHome) {
  struct Case {
    const char* name;
    bool afterTheDelay;
    std::vector<std::string> routes;
  };
  for (const Case& c : std::vector<Case>{{"keyring answers at once", false, {"", "/home"}},
                                         {"keyring silent past the delay", true, {"", "/"}}}) {
    SCOPED_TRACE(c.name);
    Objects objects;
    auto preferences = std::make_shared<MemoryPreferencesStore>();
    runUntilComplete(preferences->set(SessionTokenStore::kTokenPreference, std::string("tok-start-123456")));
    runUntilComplete(preferences->set(
        AuthProvider::kUserPreference,
        AuthUser{.id = 5, .name = "Ana", .email = "ana@example.org", .emailVerifiedAt = "2025-01-02T03:04:05Z"}
            .toJson()
            .dump()));
    PreferencesSource source = [preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return preferences; };
    HeldTokenStore keyring(source);
    keyring.holding = true;
    ManualTime timers;
    AuthRepository repository(objects.apiClient.api);
    AuthProvider auth({repository, objects.apiClient.api, keyring, source, timers});
    auto loading = auth.loadCached();
    loading.start();
    ASSERT_TRUE(pumpUntil([&] { return loading.done(); }));
    objects.publish(auth);
    AppServices& services = *objects.services;
    ui::SessionReadStart reading(
        {.auth = auth, .timers = timers, .key = services.navigatorKey, .startPage = [&services] {
           return std::optional(pageFor(startupRouteFor(ui::startupFacts(services))));
         }});
    RouteHistory history;
    auto o = options();
    o.routing = [&reading, &objects](AppServices& s) {
      ui::AppRouting routing = ui::desktopAppRouting(s, objects.ui, &reading);
      routing.table = ui::RouteTable();
      for (const char* name : {RouteNames::login, RouteNames::home}) routing.table.add(name, pageFor(name).build);
      if (routing.initialRoute && routing.initialRoute->name) routing.initialRoute = pageFor(routing.startRoute);
      return routing;
    };
    ui::LumarexApp app(services, std::move(o));
    app.navigator().addObserver(history);
    show(app);
    waitForFrame();
    ASSERT_NE(find(ui::SessionReadStart::kPageName), nullptr) << "the first frame shows the plain page";
    EXPECT_TRUE(keyring.waiting());
    if (c.afterTheDelay) {
      timers.advance(ui::SessionReadStart::kLockedFaceDelay);
      ASSERT_TRUE(pumpUntil([&] { return find("page/") != nullptr; }, 10000ms));
      EXPECT_TRUE(auth.keyringLocked()) << "the sign-in route shows the locked session";
    }
    keyring.answer();
    EXPECT_TRUE(auth.isAuthenticated());
    if (!c.afterTheDelay) ASSERT_TRUE(pumpUntil([&] { return find("page/home") != nullptr; }, 10000ms));
    waitForFrame();
    EXPECT_EQ(history.names, c.routes);
    EXPECT_EQ(app.navigator().stack().size(), 1u);
    app.navigator().removeObserver(history);
  }
}

// The plain page is the app's background alone, in each language and theme.
TEST_F(LumarexAppTest, ThePlainFirstPageLooksClean) {
  for (const char* language : {"en", "de"}) {
    for (const AppThemeVariant variant : kAppThemeVariants) {
      Objects objects;
      runUntilComplete(objects.settings->setThemeVariant(variant));
      runUntilComplete(objects.settings->setLanguageCode(std::string(language)));
      GLibTimers timers;
      auto preferences = std::make_shared<MemoryPreferencesStore>();
      PreferencesSource source = [preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return preferences; };
      HeldTokenStore keyring(source);
      AuthRepository repository(objects.apiClient.api);
      AuthProvider auth({repository, objects.apiClient.api, keyring, source, timers});
      ui::SessionReadStart reading({.auth = auth, .timers = timers, .key = objects.services->navigatorKey});
      auto o = options();
      o.routing = [&reading](AppServices&) {
        ui::AppRouting routing;
        routing.startRoute = "/";
        routing.initialRoute = reading.page();
        return routing;
      };
      ui::LumarexApp app(*objects.services, std::move(o));
      show(app);
      waitForFrame();
      ASSERT_NE(find(ui::SessionReadStart::kPageName), nullptr);
      expectCleanLayout();
      savePng(snapshot(&app),
              std::string("plain-first-page-") + language + "-" + std::string(appThemeVariantName(variant)));
    }
  }
}

}  // namespace
}  // namespace lumarex::testing
