// Where a sign-in goes next, the hand-over to the second step, and the
// notice of a session the service ended, in a real window against the
// loopback service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "service/test_service_fixture.hpp"
#include "services/session/preferences_session_token_store.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/screens/account/account_required_host.hpp"
#include "ui/screens/account/post_sign_in.hpp"
#include "ui/screens/account/server_sign_out_notice.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::testing {
namespace {

using Names = std::vector<std::optional<std::string>>;
// Checks navigation by the names on the route stack while a real auth provider talks to a loopback
// service. The fixture keeps preferences in memory and shares them between the token store, the
// auth provider and the tests, so writing to them and calling loadCached imitates a start with
// remembered data. showHosts puts the navigator inside the two account hosts; a test then
// registers its routes, sets the first one and changes the auth state. What follows is read
// through names() and noticeShown().
constexpr const char* kPassword = "correct horse battery";

// The settings as loaded, with a pictures folder (so the first-run setup
// can be due) and the setup done or not.
std::unique_ptr<SettingsProvider> settingsWithSetup(bool completed) {
  auto store = std::make_shared<MemoryPreferencesStore>();
  runUntilComplete(store->set("settings.library_setup_completed", completed));
  SettingsProviderServices services;
  // The lambda holds its own shared pointer to the store, which keeps it alive after this function
  // returns.
  services.openPreferences = [store]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
  services.resolveDefaultAlbumsFolder = []() -> Task<DefaultAlbumsFolderConfiguration> {
    co_return DefaultAlbumsFolderConfiguration{.isSupported = true, .path = "/home/ana/Pictures"};
  };
  auto settings = std::make_unique<SettingsProvider>(std::move(services));
  // Loading is finished before the provider is handed out, so callers see the stored setup flag at
  // once.
  runUntilComplete(settings->load());
  return settings;
}

class AccountScreensTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    theme = std::make_unique<ui::ThemeHost>();
    theme->apply(buildLightTheme());
    dir = test_service::makeTemporaryFolder("lumarex-account-screens");
    service = std::make_unique<test_service::TestService>(test_service::TestServiceOptions{dir});
    // The service runs before the client is built from its endpoint and certificate file.
    service->start();
    http = std::make_unique<HttpClient>(endpointOf(*service, service->caFile()));
    api = std::make_unique<ApiClient>(*http);
    repository = std::make_unique<AuthRepository>(*api);
    tokenStore = std::make_unique<PreferencesSessionTokenStore>(source());
    auth = std::make_unique<AuthProvider>(AuthProviderServices{*repository, *api, *tokenStore, source(), timers});
  }

  // Users go before what they use: the account host wraps the notice host, both were built on
  // auth, and auth on the api and its client. The folder goes last, once the service working in it
  // has stopped.
  void TearDown() override {
    ToolkitTest::TearDown();
    accountHost.reset();
    noticeHost.reset();
    auth.reset();
    api.reset();
    http.reset();
    service->stop();
    std::filesystem::remove_all(dir);
  }

  // The app root inside the two account layers, as the app stacks them.
  void showHosts() {
    // Each layer takes the inner one in its constructor, so they are built from the inside out and
    // only the outermost is shown.
    root_ = std::make_unique<ui::AppRoot>(key_);
    noticeHost = std::make_unique<ui::ServerSignOutHost>(*root_, key_, *auth);
    accountHost = std::make_unique<ui::AccountRequiredHost>(*noticeHost, *auth);
    root_->localeScope().setLocale("en");
    show(*accountHost, 800, 600);
  }

  void routes(const std::vector<std::string>& named) {
    ui::RouteTable table;
    // Each builder copies its name, because it can run after the loop and the caller's list are
    // gone.
    for (const auto& name : named) table.add(name, [name](ui::Route&) { return makePage(name); });
    nav().setRoutes(table);
  }

  // Each call returns a function that opens the same in-memory store. The token store and the auth
  // provider therefore see each other's values and those a test sets directly.
  PreferencesSource source() {
    return [store = preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
  }

  // Lists the stack from the bottom route to the top one, for example "/" and then
  // "/login/two-factor".
  Names names() {
    Names out;
    for (const ui::Route* route : nav().stack()) out.push_back(route->name());
    return out;
  }

  // An answer without a session, such as a challenge for a second step, fails here. The ASSERT
  // leaves this helper only, not the calling test.
  void signIn(const std::string& email) {
    const auto result = runUntilComplete(auth->login("linux", email, kPassword));
    ASSERT_TRUE(result.session);
  }

  // A session the service opened, as the next start would read it back.
  void startSignedIn(const std::string& email, bool verified) {
    // No login request is made: the service creates the account with a token, the user is fetched
    // with it, and both are written to the preferences. They must be there before loadCached,
    // which restores the session from them.
    const std::string token =
        service->state().createSignedInAccount(test_service::SeededAccount{.email = email, .verified = verified});
    const AuthUser user = runUntilComplete(repository->fetchCurrentUser(token));
    runUntilComplete(preferences->set(SessionTokenStore::kTokenPreference, token));
    runUntilComplete(preferences->set(AuthProvider::kUserPreference, user.toJson().dump()));
    runUntilComplete(auth->loadCached());
  }

  // Tells only that the dialog exists, not that it has been laid out, so callers wait for a frame
  // before they use it.
  bool noticeShown() { return find("server-sign-out-dialog") != nullptr; }

  std::unique_ptr<ui::ThemeHost> theme;
  std::filesystem::path dir;
  std::unique_ptr<test_service::TestService> service;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AuthRepository> repository;
  // Initialised here and not in SetUp, so that source() already has a store to capture when SetUp
  // calls it.
  std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<PreferencesSessionTokenStore> tokenStore;
  GLibTimers timers;
  std::unique_ptr<AuthProvider> auth;
  std::unique_ptr<ui::ServerSignOutHost> noticeHost;
  std::unique_ptr<ui::AccountRequiredHost> accountHost;
};

TEST_F(AccountScreensTest, ContinueAfterSignInPerAccountAndSetup) {
  struct Case {
    const char* name;
    bool verified;
    std::optional<bool> setupCompleted;  // none: no settings holder
    const char* route;
  };
  // In the first case both steps are due, and the unverified address wins over the setup. In the
  // last one the null settings pointer skips the setup question and leads home.
  const std::vector<Case> cases = {
      {"unverified while setup is due", false, false, "/verify-email"},
      {"setup due", true, false, "/setup"},
      {"setup done", true, true, "/home"},
      {"no settings holder", true, std::nullopt, "/home"},
  };
  showHosts();
  routes({"/", "/login/code", "/verify-email", "/setup", "/home"});
  nav().setInitialRoute(page("/"));
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // The index makes each address unique, "u0", "v1", "v2" and "v3" before the at sign, since all
    // four accounts are created on the same service.
    const std::string email = std::string(each.verified ? "v" : "u") + std::to_string(&each - cases.data()) + "@x.org";
    startSignedIn(email, each.verified);
    PendingResult code(nav().pushNamed("/login/code"));
    // With two routes on the stack, a single name afterwards proves that the whole stack was
    // replaced and not just its top.
    ASSERT_TRUE(pumpUntil([&] { return nav().stack().size() == 2; }));
    std::unique_ptr<SettingsProvider> settings;
    if (each.setupCompleted) settings = settingsWithSetup(*each.setupCompleted);
    // This function knows nothing of the setup: in the "setup due" case it answers "/home", while
    // continueAfterSignIn below goes to "/setup".
    EXPECT_EQ(ui::routeAfterSignIn(*auth), each.verified ? "/home" : "/verify-email");
    ui::continueAfterSignIn(key_, *auth, settings.get());
    ASSERT_TRUE(pumpUntil([&] { return names() == Names{each.route}; })) << names().size();
    expectCleanLayout();
    runUntilComplete(auth->logout(true));
    // The predicate keeps no route, so the next case starts again from "/" alone, signed out.
    nav().pushNamedAndRemoveUntil("/", [](const ui::Route&) { return false; }).start();
    ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  }
}

TEST_F(AccountScreensTest, SecondStepOnlyForAPlainChallenge) {
  showHosts();
  std::any given;
  ui::RouteTable table;
  table.add("/login/two-factor", [&given](ui::Route& route) {
    given = route.arguments();
    return makePage("/login/two-factor");
  });
  nav().setRoutes(table);
  nav().setInitialRoute(page("/"));

  const AuthSession session = AuthSession::fromJson(nlohmann::ordered_json::parse(
      R"({"token":"t-1","tokenType":"Bearer","user":{"id":1,"name":"A","email":"a@x.org"}})"));
  // Three results that need no second-step screen: a finished session, a challenge answered by an
  // emailed code, and an empty result. The second shows that a challenge token alone doesn't
  // decide it.
  for (const AuthLoginResult& none :
       {AuthLoginResult{.session = session}, AuthLoginResult{.requiresEmailCode = true, .challengeToken = "c-1"},
        AuthLoginResult{}}) {
    EXPECT_FALSE(runUntilComplete(ui::continueToSecondStepIfNeeded(key_, none)));
    EXPECT_EQ(names(), Names{"/"});
  }

  bool answered = false;
  bool answer = false;
  // Kept in a named variable because a coroutine lambda reads its captures from the closure
  // object. Calling a temporary would leave them dangling after the first suspension.
  auto waiting = [&]() -> Task<void> {
    answer = co_await ui::continueToSecondStepIfNeeded(key_, AuthLoginResult{.challengeToken = "challenge-7"});
    answered = true;
  };
  Task<void> task = waiting();
  task.start();
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/", "/login/two-factor"}; }));
  EXPECT_EQ(std::any_cast<std::string>(given), "challenge-7");
  // Gives a premature answer time to show up before the check that there is none.
  pumpFor(50ms);
  EXPECT_FALSE(answered) << "answers only once the challenge screen is closed";
  nav().pop();
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
  // The screen was popped without a result, so true means that the second step was shown, not that
  // it succeeded.
  EXPECT_TRUE(answer);
}

TEST_F(AccountScreensTest, NoticeOncePerAddressEndedWhileRunning) {
  service->state().createAccount(test_service::SeededAccount{.email = "ana@example.org"});
  // Remembered from an earlier run: no notice at start.
  runUntilComplete(preferences->set(AuthProvider::kServerEndedEmailPreference, std::string("old@example.org")));
  // The remembered address is loaded before the hosts are built, so it is already there when they
  // start and must not count as a new ending.
  runUntilComplete(auth->loadCached());
  showHosts();
  routes({"/", "/home"});
  nav().setInitialRoute(page("/home"));
  pumpFor(100ms);
  EXPECT_FALSE(noticeShown());
  EXPECT_EQ(auth->sessionEndedByServerEmail(), "old@example.org");

  // A new sign-in forgets the address; the service then ends that session.
  signIn("ana@example.org");
  EXPECT_FALSE(auth->sessionEndedByServerEmail());
  // Only growth is checked, as the number of rebuilds for one change is not fixed here.
  const int rebuildsBefore = accountHost->rebuilds();
  runUntilComplete(auth->sessionEndedByService());
  EXPECT_GT(accountHost->rebuilds(), rebuildsBefore);
  ASSERT_TRUE(pumpUntil([&] { return noticeShown(); }));
  waitForFrame();
  // The dialog stays open through the loop, so this also checks that a shown notice takes on a new
  // language and theme without breaking its layout.
  for (const char* language : {"en", "de"}) {
    for (const ThemeLook& palette : kEveryTheme) {
      root_->localeScope().setLocale(language);
      theme->apply(palette.build());
      waitForFrame();
      SCOPED_TRACE(std::string(language) + " " + palette.name);
      expectCleanLayout();
      savePng(snapshot(), std::string("server-sign-out-") + language + "-" + palette.name);
    }
  }
  root_->localeScope().setLocale("en");
  auto* body = findAs<Gtk::Label>("server-sign-out-body");
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body->get_text().find("ana@example.org"), std::string::npos);

  click(*find("server-sign-out-not-now"));
  ASSERT_TRUE(pumpUntil([&] { return !noticeShown(); }));
  EXPECT_EQ(auth->sessionEndedByServerEmail(), "ana@example.org") << "closing keeps the address";
  EXPECT_EQ(names(), Names{"/home"});
  // The same address again: no second notice.
  runUntilComplete(auth->loadCached());
  // Time for a wrongly repeated notice to appear.
  pumpFor(100ms);
  EXPECT_FALSE(noticeShown());

  // Signed in again and ended again: shown again; "Sign in" leaves only
  // the sign-in screen.
  signIn("ana@example.org");
  runUntilComplete(auth->sessionEndedByService());
  ASSERT_TRUE(pumpUntil([&] { return noticeShown(); }));
  // Lets the new dialog be laid out before its button is clicked.
  waitForFrame();
  click(*find("server-sign-out-sign-in"));
  // The "/home" route beneath the notice must be gone too, not merely covered by the sign-in
  // screen.
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  EXPECT_FALSE(noticeShown());
  EXPECT_EQ(auth->sessionEndedByServerEmail(), "ana@example.org");
}

}  // namespace
}  // namespace lumarex::testing
