#pragma once

// The account screens in a real window over the real session holder and the
// loopback test service: the app root with the navigator, the account
// screens' routes and plain pages for where they lead.
#include <gtkmm/entry.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/held_token_store.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "service/test_service_fixture.hpp"
#include "services/session/preferences_session_token_store.hpp"
#include "support/secret_scan.hpp"
#include "ui/app/library_takeover_dialog.hpp"
#include "ui/screens/auth/auth_routes.hpp"
#include "ui/screens/auth/auth_screen_state.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"
#include "ui/widgets/app_text_field.hpp"

namespace lumarex::testing {

using Names = std::vector<std::optional<std::string>>;
inline constexpr const char* kPassword = "correct horse battery";

// The token store over the preferences with a keyring that can be locked
// or slow.
using LockableTokenStore = HeldTokenStore;

class AuthScreenTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    look = std::make_unique<ThemedLook>(buildLightTheme());
    dir = test_service::makeTemporaryFolder("lumarex-auth-screens");
    service = std::make_unique<test_service::TestService>(test_service::TestServiceOptions{dir});
    service->start();
    scan = std::make_unique<SecretScan>(*service);
    http = std::make_unique<HttpClient>(endpointOf(*service, service->caFile()));
    api = std::make_unique<ApiClient>(*http);
    repository = std::make_unique<AuthRepository>(*api);
    tokenStore = std::make_unique<LockableTokenStore>(source());
    makeProvider();
    settings = makeSettings();
  }

  void TearDown() override {
    ToolkitTest::TearDown();
    pumpFor(20ms);
    scan->expectClean();
    auth.reset();
    api.reset();
    http.reset();
    service->stop();
    std::filesystem::remove_all(dir);
  }

  void makeProvider() {
    auth = std::make_unique<AuthProvider>(AuthProviderServices{*repository, *api, *tokenStore, source(), timers});
    // The app's own question, answered by a click.
    auth->setConfirmLibraryTakeover(
        [key = key_](AuthUser, std::int64_t, bool leftBySessionEnd) -> Task<std::optional<bool>> {
          co_return co_await ui::confirmLibraryTakeoverDialog(key, leftBySessionEnd);
        });
  }

  // Settings whose first-run library setup is done, so a sign-in goes home.
  std::unique_ptr<SettingsProvider> makeSettings() {
    runUntilComplete(settingsStore->set("settings.library_setup_completed", true));
    SettingsProviderServices services;
    services.openPreferences = [store = settingsStore]() -> Task<std::shared_ptr<PreferencesStore>> {
      co_return store;
    };
    auto made = std::make_unique<SettingsProvider>(std::move(services));
    runUntilComplete(made->load());
    return made;
  }

  ui::AuthScreenServices screenServices() {
    return ui::AuthScreenServices{
        .key = key_,
        .auth = *auth,
        .settings = settings.get(),
        .timers = screenTimers,
        .makeOwnApiClient =
            [endpoint = endpointOf(*service, service->caFile())] { return std::make_unique<OwnedApiClient>(endpoint); },
    };
  }

  // The app root at `width`, in `language`, starting at `route`.
  void mount(const std::string& route, std::any arguments = {}, int width = 1000, int height = 720,
             const std::string& language = "en") {
    auto config = routeTable().resolve(route, arguments);
    ASSERT_TRUE(config) << route;
    mountConfig(std::move(*config), width, height, language);
  }

  // The account screens' routes; the screens built elsewhere are plain
  // pages, and so are the later account screens unless `realLaterScreens`.
  ui::RouteTable routeTable() {
    ui::RouteTable table;
    const auto builders = ui::authRouteBuilders(screenServices());
    for (const char* name : {"/home", "/verify-email", "/setup", "/register", "/recovery"}) {
      if (!realLaterScreens || !builders.contains(name)) table.add(name, [name](ui::Route&) { return makePage(name); });
    }
    for (auto& [name, builder] : builders) {
      if (realLaterScreens || !table.resolve(name, {})) table.add(name, builder);
    }
    return table;
  }

  // The app root starting with `first` as its only route.
  void mountConfig(ui::RouteConfig first, int width = 1000, int height = 720, const std::string& language = "en") {
    root_ = std::make_unique<ui::AppRoot>(key_);
    root_->localeScope().setLocale(language);
    nav().setRoutes(routeTable());
    nav().setInitialRoute(std::move(first));
    show(*root_, width, height);
    waitForFrame();
  }

  // A session the service opened, as a start would read it back.
  void startSignedIn(const std::string& email, bool verified) {
    const std::string token =
        service->state().createSignedInAccount(test_service::SeededAccount{.email = email, .verified = verified});
    const AuthUser user = runUntilComplete(repository->fetchCurrentUser(token));
    runUntilComplete(preferences->set(SessionTokenStore::kTokenPreference, token));
    runUntilComplete(preferences->set(AuthProvider::kUserPreference, user.toJson().dump()));
    runUntilComplete(auth->loadCached());
  }

  PreferencesSource source() {
    return [store = preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
  }

  Names names() {
    Names out;
    for (const ui::Route* route : nav().stack()) out.push_back(route->name());
    return out;
  }

  // The top route's screen.
  template <typename View>
  View* top() {
    const ui::Route* route = nav().top();
    return route == nullptr ? nullptr : dynamic_cast<View*>(route->view());
  }

  // The top route's view (a dialog's, while one is open): where the user
  // looks, and where fields and buttons are looked for.
  Gtk::Widget* onTop() {
    const ui::Route* route = nav().top();
    return route == nullptr ? nullptr : route->view();
  }

  Gtk::Entry& entry(const std::string& field) {
    auto* found = findAs<ui::AppTextField>(field, onTop());
    EXPECT_NE(found, nullptr) << field;
    return found->entry();
  }

  // Types `text` into the field through the keyboard, after what it holds.
  void type(const std::string& field, const std::string& text) {
    Gtk::Entry& target = entry(field);
    click(target);
    ASSERT_TRUE(pumpUntil([&] { return target.has_focus(); })) << field;
    target.set_position(-1);
    for (char c : text) key(gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c))));
    ASSERT_TRUE(pumpUntil([&] { return target.get_text().raw().size() >= text.size(); })) << field;
  }

  void press(const std::string& name) {
    Gtk::Widget* widget = find(name, onTop());
    ASSERT_NE(widget, nullptr) << name;
    // Pages take no clicks while they slide.
    ASSERT_TRUE(pumpUntil([&] {
      return widget->is_sensitive() && widget->get_mapped() && !root_->pageLayer().get_transition_running();
    })) << name;
    // The page's input windows settle with the frame after the slide.
    waitForFrame();
    click(*widget);
  }

  std::string labelText(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name, onTop());
    return label != nullptr && label->get_visible() ? label->get_text().raw() : std::string();
  }

  // The request body's field of the last call, as the service received it.
  std::string sent(const std::string& call, const std::string& field) {
    const auto calls = service->log().calls(call);
    if (calls.empty()) return "<not sent>";
    const auto body = nlohmann::json::parse(calls.back().body, nullptr, false);
    if (!body.is_object() || !body.contains(field)) return "<no " + field + ">";
    return body[field].get<std::string>();
  }

  const AppLocalizations& english() { return lookupAppLocalizations("en"); }

  std::unique_ptr<ThemedLook> look;
  std::filesystem::path dir;
  std::unique_ptr<test_service::TestService> service;
  std::unique_ptr<SecretScan> scan;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AuthRepository> repository;
  std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
  std::shared_ptr<MemoryPreferencesStore> settingsStore = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<LockableTokenStore> tokenStore;
  GLibTimers timers;
  // The timers the screens are given; none: their own.
  Timers* screenTimers = nullptr;
  // Whether registration, recovery and the address check are the real
  // screens rather than plain pages.
  bool realLaterScreens = false;
  std::unique_ptr<AuthProvider> auth;
  std::unique_ptr<SettingsProvider> settings;
};

}  // namespace lumarex::testing
