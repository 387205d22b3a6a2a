/*
 * Builds a signed-out client stack over a loopback service for each test and gives tests the means
 * to sign in, change the account, show a page and act on it. Requests take one of two paths: the
 * normal client reaches the service's real routes, while the scripted one reaches routes under
 * /script that return whatever reply was set last. SetUp creates objects in order of dependence
 * and TearDown releases the clients and providers before the service. Tests call showPage before
 * anything that needs the root, and signIn before onService, which expects the account to exist.
 */
#include "ui/screens/account/security_fixture.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/clipboard.h>

#include <mutex>
#include <optional>

#include "core/async.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/test_service_fixture.hpp"
#include "services/app_lock/pin_hash.hpp"
#include "ui/features/settings/settings_store_section.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/desktop/gtk_sensitive_clipboard.hpp"

namespace lumarex::testing {

using namespace test_service;

// Shared by the test, which sets the reply, and the route handler, which copies it out; both hold
// the mutex while they do.
struct SecurityFixture::Script {
  std::mutex mutex;
  Reply reply;
};

void SecurityFixture::SetUp() {
  ToolkitTest::SetUp();
  theme = std::make_unique<ui::ThemeHost>();
  theme->apply(buildLightTheme());
  dir = makeTemporaryFolder("lumarex-security");
  service = std::make_unique<TestService>(TestServiceOptions{dir});
  script_ = std::make_shared<Script>();
  // The handler keeps its own shared pointer, so the script lives as long as a route that may
  // still answer with it.
  auto scripted = [script = script_](RouteRequest&) {
    std::lock_guard guard(script->mutex);
    return script->reply;
  };
  // Six routes in all. For example, /script/api/account/email fits the first pattern and
  // /script/api/account/email/confirm the second.
  for (const char* method : {"GET", "POST", "DELETE"}) {
    for (const char* pattern : {"/script/api/{a}/{b}", "/script/api/{a}/{b}/{c}"}) {
      service->site().add(method, pattern, Access::open, scripted);
    }
  }
  // Started once the scripted routes are in place; the endpoints below are built from its origin.
  service->start();
  scan = std::make_unique<SecretScan>(*service);
  http = std::make_unique<HttpClient>(endpointOf(*service, service->caFile()));
  api = std::make_unique<ApiClient>(*http);
  const auto origin = originOf(service->origin());
  scriptedHttp = std::make_unique<HttpClient>(
      ServiceEndpoint(service->origin() + "/script", TrustedTestOrigin{*origin, service->caFile()}));
  scriptedApi = std::make_unique<ApiClient>(*scriptedHttp);
  // Hands out the one store in memory, so the tokens and the provider share it. A coroutine lambda
  // reads its captures from the closure, which must therefore outlive each task it returns.
  PreferencesSource source = [store = preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
  tokenStore = std::make_unique<PreferencesSessionTokenStore>(source);
  authRepository = std::make_unique<AuthRepository>(*api);
  auth = std::make_unique<AuthProvider>(AuthProviderServices{*authRepository, *api, *tokenStore, source, time});
  twoFactorRepository = std::make_unique<TwoFactorRepository>(*api);
  twoFactor = std::make_unique<TwoFactorProvider>(*twoFactorRepository, *auth);
  platform = std::make_shared<AppLockPlatform>(std::make_shared<ui::GtkSensitiveClipboard>());

  DeviceAppLockProvider::Services services;
  services.store = lockStore;
  services.platform = platform;
  services.session = auth.get();
  services.onForget = []() -> Task<void> { co_return; };
  services.clock = &time;
  // One iteration keeps PIN hashing fast. `input` is a copy, so the caller's count stays as it
  // was; a hash made here matches only if it is checked with this function too.
  services.derive = [](Pbkdf2Input input) -> Task<PinBytes> {
    input.iterations = 1;
    co_return pbkdf2(input);
  };
  lock = std::make_unique<DeviceAppLockProvider>(std::move(services));
  // Waits for the stored state, so a test can turn the lock on straight away.
  runUntilComplete(lock->load());
}

void SecurityFixture::TearDown() {
  ToolkitTest::TearDown();
  // Clean-ups that dialogs queued as they went.
  pumpFor(50ms);
  // Runs while the service is still up and after the widgets are gone. The null checks cover a
  // SetUp that ended early.
  if (scan) scan->expectClean();
  // Reverse order of creation: the lock and the 2-step state use `auth`, and `auth` uses `api`,
  // which in turn uses `http`.
  lock.reset();
  twoFactor.reset();
  auth.reset();
  scriptedApi.reset();
  scriptedHttp.reset();
  api.reset();
  http.reset();
  if (service) service->stop();
  scan.reset();
  service.reset();
  std::error_code ignored;
  // With the error code passed in, a folder that cannot be removed neither throws nor fails the
  // test.
  std::filesystem::remove_all(dir, ignored);
}

void SecurityFixture::signIn(bool password, bool twoStep) {
  if (password) {
    // The seeded account keeps its default password, which has to equal kPassword for the login
    // below to work.
    service->state().createAccount(SeededAccount{.email = kEmail, .twoStep = twoStep});
    const auto result = runUntilComplete(auth->login("linux", kEmail, kPassword));
    if (result.requiresSecondStep()) {
      runUntilComplete(auth->completeSecondStep(*result.challengeToken, service->state().currentTotp(kEmail)));
    }
  } else {
    // An account without a password signs in with a mailed code.
    service->state().createAccount(SeededAccount{.email = kEmail, .password = std::nullopt, .twoStep = twoStep});
    runUntilComplete(auth->requestLoginCode(kEmail));
    const auto mail = service->state().lastMail(kEmail, "login_code");
    ASSERT_TRUE(mail);
    const auto result = runUntilComplete(auth->loginWithCode(mail->code, "linux", kEmail));
    if (result.requiresSecondStep()) {
      runUntilComplete(auth->completeSecondStep(*result.challengeToken, service->state().currentTotp(kEmail)));
    }
  }
  ASSERT_TRUE(auth->isAuthenticated());
  // Calls counted by a test start from here; the sign-in's own requests are left out.
  service->log().clear();
}

// Changes the service's data only. The client shows the change after its next load, so tests
// reload or open the page afterwards.
void SecurityFixture::onService(const std::function<void(Account&)>& change) {
  service->state().with([&](ServiceData& data) {
    change(*data.accountByEmail(kEmail));
    return 0;
  });
}

void SecurityFixture::script(Reply reply) {
  std::lock_guard guard(script_->mutex);
  // The reply stays in force for all later scripted calls until it is replaced.
  script_->reply = std::move(reply);
}

void SecurityFixture::showPage(ui::RouteBuilder build, const std::string& language) {
  showRoot(1000, 900);
  // Set before the route is built, so the page's first texts are already in this language.
  root_->localeScope().setLocale(language);
  ui::RouteConfig config;
  config.name = "/page";
  config.build = std::move(build);
  nav().setInitialRoute(config);
  flush();
  waitForFrame();
}

ui::TwoFactorUiServices SecurityFixture::twoStepServices() {
  return ui::TwoFactorUiServices{key_, *twoFactor, platform};
}

// The client factory copies the endpoint and stays usable after this returns. The clock form is
// read from `use24` at each call, so the fixture must outlive the services.
ui::SecuritySectionServices SecurityFixture::sectionServices() {
  auto endpoint = endpointOf(*service, service->caFile());
  return ui::SecuritySectionServices{
      .key = key_,
      .auth = *auth,
      .twoFactor = *twoFactor,
      .appLock = lock.get(),
      .platform = platform,
      .clock = time,
      .makeApiClient = [endpoint] { return std::make_unique<OwnedApiClient>(endpoint); },
      .use24HourClock = [this] { return use24; },
  };
}

void SecurityFixture::enableLock(const std::string& pin) {
  runUntilComplete(lock->enable(pin, false));
}

void SecurityFixture::checkLooks(const std::string& label) {
  const std::string before = root_->localeScope().locale();
  // The light palettes first, then the dark ones, each in both languages:
  // GTK's theme is told of the brightness once each way, and every theme
  // change restyles every widget.
  std::optional<ThemedLook> look;
  for (const bool dark : {false, true}) {
    for (const ThemeLook& palette : kEveryTheme) {
      const ThemeData data = palette.build();
      // Each pass skips palettes of the other brightness. With light, dark, light in the list, the
      // first pass shows both light ones and the second the dark one.
      if ((data.brightness == Brightness::dark) != dark) continue;
      if (look) {
        look->show(data);
      } else {
        look.emplace(data);
      }
      for (const char* language : kEveryLanguage) {
        SCOPED_TRACE(label + " " + language + " " + palette.name);
        root_->localeScope().setLocale(language);
        pumpFor(30ms);
        waitForFrame();
        expectCleanLayout();
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
  }
  // Ended before the light theme is applied, so that the theme set by SetUp has the last word. The
  // language returns to the saved one.
  look.reset();
  root_->localeScope().setLocale(before);
  theme->apply(buildLightTheme());
  pumpFor(30ms);
}

namespace {

// Searches the widget tree depth first and stops at the first section with a rebuild waiting. A
// section with none is still searched, since its children may include another.
bool anyRebuildQueued(Gtk::Widget& widget) {
  if (auto* section = dynamic_cast<ui::SettingsStoreSection*>(&widget); section && section->rebuildPending())
    return true;
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (container == nullptr) return false;
  for (Gtk::Widget* child : container->get_children())
    if (anyRebuildQueued(*child)) return true;
  return false;
}

}  // namespace

bool SecurityFixture::rebuildQueued() {
  return anyRebuildQueued(window());
}

std::string SecurityFixture::clipboardText() {
  return Gtk::Clipboard::get()->wait_for_text();
}

void SecurityFixture::type(Gtk::Entry& field, const std::string& text) {
  field.grab_focus();
  flush();
  // Each byte becomes one key press, so `text` has to be ASCII. The cast through unsigned char
  // keeps a byte above 127 from turning into a huge value.
  for (const char c : text) key(gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c))));
  // The key presses reach the entry through the loop, so this waits until it holds at least as
  // many characters as were typed.
  pumpUntil([&] { return field.get_text().size() >= text.size(); });
}

}  // namespace lumarex::testing
