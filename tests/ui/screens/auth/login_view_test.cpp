// The sign-in screen: the page by the window's width, what a sign-in sends
// and where it leads, the failures it shows, the session notice and the
// start without an account.
#include "ui/screens/auth/login_view.hpp"

#include <gtest/gtest.h>

#include "fakes/memory_preferences_store.hpp"
#include "ui/screens/auth/auth_screen_fixture.hpp"
#include "ui/screens/auth/login_code_view.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultBody;
using test_service::FaultKind;
using test_service::InjectedFault;
using test_service::SeededAccount;

// Runs the sign-in screen against the loopback service and checks the layout, the requests, the
// texts shown and the route stack. Most tests follow one path: seed an account or stored
// preferences, mount "/", act through keys and clicks, then wait for the stack or for the screen
// to stop being busy. Stored session state is read by loadCached, so preferences are written
// before that call. The tests with tables reuse one service and mostly one mounted screen, so they
// count calls relative to the start of a case.
class LoginViewTest : public AuthScreenTest {};

// A widget that is missing and one that is in the tree but unmapped both count as not shown, so a
// test need not know which way the screen hides it.
bool shown(Gtk::Widget* widget) {
  return widget != nullptr && widget->get_mapped();
}

TEST_F(LoginViewTest, TheBrandPanelFromNineHundredWide) {
  mount("/", {}, 900);
  EXPECT_TRUE(shown(find("AuthBrandPanel")));
  EXPECT_TRUE(shown(find("LoginViewLandscape")));
  EXPECT_FALSE(shown(find("AppLogo")));
  expectCleanLayout();

  // One pixel less, live: the form alone, with the logo above the heading.
  window().set_size_request(899, 720);
  window().resize(899, 720);
  ASSERT_TRUE(pumpUntil([&] { return shown(find("LoginViewPortrait")); }));
  waitForFrame();
  EXPECT_FALSE(shown(find("AuthBrandPanel")));
  Gtk::Widget* logo = find("AppLogo");
  Gtk::Widget* heading = find("authHeading");
  ASSERT_TRUE(shown(logo));
  ASSERT_TRUE(shown(heading));
  int logoY = 0;
  int headingY = 0;
  // Receives the horizontal position from both calls and is not used; only the two heights in the
  // window's coordinates are compared.
  int x = 0;
  logo->translate_coordinates(window(), 0, 0, x, logoY);
  heading->translate_coordinates(window(), 0, 0, x, headingY);
  EXPECT_LT(logoY, headingY);
  expectCleanLayout();
  savePng(snapshot(), "login-899");
}

TEST_F(LoginViewTest, SendsTheTrimmedEmailAndThePasswordAsTyped) {
  const std::string password = "  spaced secret  ";
  service->state().createAccount(SeededAccount{.email = "ana@example.org", .password = password});
  mount("/");
  type("emailLabel", "  ana@example.org  ");
  // Enter moves on to the password and sends nothing, there as here.
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return entry("passwordLabel").has_focus(); }));
  // Sent straight to the focused widget instead of through type(), which would click the field
  // first and hide a focus that Enter failed to move.
  for (char c : password) key(gdk_unicode_to_keyval(static_cast<guint32>(c)));
  ASSERT_TRUE(pumpUntil([&] { return entry("passwordLabel").get_text() == password; }));
  EXPECT_EQ(entry("passwordLabel").get_invisible_char(), 0x2022u);
  EXPECT_FALSE(entry("passwordLabel").get_visibility());
  key(GDK_KEY_Return);
  // A request sent by mistake needs time to reach the service's log; without the pause the count
  // could be 0 merely because it was read too early.
  pumpFor(100ms);
  EXPECT_EQ(service->log().count("POST /auth/login"), 0u);

  press("signInButton");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/home"}; })) << "lands at home";
  EXPECT_EQ(sent("POST /auth/login", "email"), "ana@example.org");
  EXPECT_EQ(sent("POST /auth/login", "password"), password);
  EXPECT_EQ(sent("POST /auth/login", "deviceName"), "linux");
  EXPECT_TRUE(auth->isAuthenticated());
}

// One failed sign-in and what it leaves on the screen. An empty text stands for authGenericError,
// and the last field says whether a "Sign-in failed: " line is expected in the captured log.
struct FailureCase {
  const char* name;
  std::optional<InjectedFault> fault;  // none: the wrong password
  std::string shown;                   // empty: the generic text
  bool logged;                         // the debug line of an unexpected failure
};

TEST_F(LoginViewTest, FailuresEndInTheErrorLineAsPlainText) {
  InjectedFault markup = InjectedFault::failWith("POST", "/auth/login", 503);
  // Valid markup on purpose: a label that parsed it would drop the tags from its text, and the
  // comparison with the raw message would fail.
  markup.message = "<b>Closed</b> for <i>maintenance</i> & more";
  // The status is a success but the answer is no usable sign-in, so the screen has no service text
  // to show and falls back to the generic one.
  InjectedFault malformed = InjectedFault::failWith("POST", "/auth/login", 200);
  // The case that logs stands last. The log check below goes through the captured lines without
  // asking which case wrote them, so an earlier place would let its line count for the cases after
  // it.
  const std::vector<FailureCase> cases = {
      {"wrong password", std::nullopt, "These credentials do not match our records.", false},
      {"service text with markup", markup, markup.message, false},
      {"malformed answer", malformed, "", true},
  };
  service->state().createAccount(SeededAccount{.email = "ana@example.org"});
  mount("/");
  type("emailLabel", "ana@example.org");
  type("passwordLabel", "not the password");
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    service->faults().clear();
    if (each.fault) service->faults().add(*each.fault);
    // The screen and the service's log carry over from case to case, so the wait is for one call
    // more than before: with 1 call logged, the next press has to bring 2.
    const auto before = service->log().count("POST /auth/login");
    press("signInButton");
    ASSERT_TRUE(pumpUntil([&] { return service->log().count("POST /auth/login") == before + 1; }));
    ASSERT_TRUE(pumpUntil([&] { return !top<ui::LoginView>()->state().busy(); }));
    const std::string expected = each.shown.empty() ? english().authGenericError() : each.shown;
    EXPECT_EQ(labelText("authErrorLine"), expected);
    EXPECT_FALSE(findAs<Gtk::Label>("authErrorLine")->get_use_markup());
    EXPECT_EQ(entry("emailLabel").get_text(), "ana@example.org") << "the fields stay";
    EXPECT_EQ(entry("passwordLabel").get_text(), "not the password");
    EXPECT_EQ(names(), Names{"/"});
    bool loggedLine = false;
    for (const std::string& line : scan->capture().lines()) {
      if (line.find("Sign-in failed: ") == std::string::npos) continue;
      loggedLine = true;
      // The line may say why the sign-in failed, but must hold neither the address nor the
      // password.
      EXPECT_EQ(line.find("ana@example.org"), std::string::npos) << line;
      EXPECT_EQ(line.find("not the password"), std::string::npos) << line;
    }
    EXPECT_EQ(loggedLine, each.logged);
  }
  expectCleanLayout();
}

// A message of the service as long as a book: what reaches the error line is
// cut, and it wraps inside the form; one too large to read is not shown.
TEST_F(LoginViewTest, AVeryLongServiceMessageReachesTheErrorLineCut) {
  struct Case {
    const char* name;
    std::size_t length;
    std::string shown;
  };
  // The first text has 65,536 characters and reaches the label as its first
  // kMaxServiceTextCharacters plus an ellipsis. The second has 3,145,728, and the client's own
  // short text takes its place.
  const std::vector<Case> cases = {
      {"64 KiB in one word", 64 * 1024, std::string(ApiClient::kMaxServiceTextCharacters, 'M') + "…"},
      {"3 MiB in one word", 3 * 1024 * 1024, "Request failed."},
  };
  mount("/", {}, 800);
  type("emailLabel", "ana@example.org");
  type("passwordLabel", "not the password");
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    service->faults().clear();
    InjectedFault fault = InjectedFault::failWith("POST", "/auth/login", 422);
    fault.message = std::string(each.length, 'M');
    service->faults().add(fault);
    const auto before = service->log().count("POST /auth/login");
    press("signInButton");
    ASSERT_TRUE(pumpUntil([&] { return service->log().count("POST /auth/login") == before + 1; }));
    ASSERT_TRUE(pumpUntil([&] { return !top<ui::LoginView>()->state().busy(); }));
    EXPECT_EQ(labelText("authErrorLine"), each.shown);
    waitForFrame();
    Gtk::Widget* line = find("authErrorLine");
    Gtk::Widget* button = find("signInButton");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(button, nullptr);
    // As wide as the form's buttons at most.
    EXPECT_LE(line->get_allocated_width(), button->get_allocated_width());
    expectCleanLayout();
  }
  savePng(snapshot(), "login-long-service-message");
}

TEST_F(LoginViewTest, AnEmailedCodeOpensTheCodeScreenAndBackLeavesItIdle) {
  service->state().createAccount(SeededAccount{.email = "new@example.org", .verified = false});
  mount("/");
  type("emailLabel", " new@example.org");
  type("passwordLabel", kPassword);
  // Kept because top() will return the code screen's view after the push, while the sign-in route
  // stays below it in the stack with its view alive.
  ui::LoginView* signIn = top<ui::LoginView>();
  press("signInButton");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/", "/login/code"}; }));
  const ui::Route* codeRoute = nav().top();
  // The pointer form of any_cast gives null for another type instead of throwing, so the test can
  // fail with a plain assertion.
  const auto* arguments = std::any_cast<ui::LoginCodeArguments>(&codeRoute->arguments());
  ASSERT_NE(arguments, nullptr);
  EXPECT_EQ(*arguments, (ui::LoginCodeArguments{"new@example.org", ui::LoginCodeMode::afterPassword}));
  auto* code = top<ui::LoginCodeView>();
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->mode(), ui::LoginCodeMode::afterPassword);
  // Fields are looked up in the top route, so this is the code screen's own address field, filled
  // from the arguments without the typed leading space.
  EXPECT_EQ(entry("emailLabel").get_text(), "new@example.org");
  EXPECT_TRUE(signIn->state().busy()) << "waits for the code screen";

  press("backButtonLabel");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  // The sign-in stays busy until the code route is gone, so the idle state is awaited after the
  // stack.
  ASSERT_TRUE(pumpUntil([&] { return !signIn->state().busy(); }));
  EXPECT_TRUE(find("signInButton")->is_sensitive());
  EXPECT_EQ(labelText("authErrorLine"), "");
}

TEST_F(LoginViewTest, ARefusedTakeoverShowsNothingAndKeepsTheForm) {
  service->state().createAccount(SeededAccount{.email = "ben@example.org"});
  // The library on this device is another account's.
  runUntilComplete(preferences->set(AuthProvider::kRetainedUserPreference, std::int64_t{999}));
  // Reads the retained account id into the provider. The account signing in has another id, so the
  // provider asks the takeover question that the fixture answers with a real dialog.
  runUntilComplete(auth->loadCached());
  mount("/");
  type("emailLabel", "ben@example.org");
  type("passwordLabel", kPassword);
  press("signInButton");
  ASSERT_TRUE(pumpUntil([&] { return find("library-takeover-dialog") != nullptr; }));
  waitForFrame();
  press("library-takeover-cancel");
  ASSERT_TRUE(pumpUntil([&] { return !top<ui::LoginView>()->state().busy(); }));
  EXPECT_EQ(labelText("authErrorLine"), "");
  EXPECT_EQ(entry("emailLabel").get_text(), "ben@example.org");
  EXPECT_EQ(entry("passwordLabel").get_text(), kPassword);
  EXPECT_EQ(names(), Names{"/"});
  EXPECT_FALSE(auth->isAuthenticated());
}

TEST_F(LoginViewTest, TheKeyringNoticeWinsAndItsRetryMovesOn) {
  // A session the service ended, remembered with an address that looks like
  // markup: shown and offered as the text it is.
  const std::string ended = "ana+<b>x</b>&y@example.org";
  runUntilComplete(preferences->set(AuthProvider::kServerEndedEmailPreference, ended));
  runUntilComplete(auth->loadCached());
  mount("/");
  EXPECT_EQ(entry("emailLabel").get_text(), ended);
  EXPECT_EQ(labelText("serverSignOutLoginNotice"), english().serverSignOutLoginNotice(ended));
  EXPECT_FALSE(findAs<Gtk::Label>("serverSignOutLoginNotice")->get_use_markup());
  EXPECT_FALSE(shown(find("sessionKeyringRetryButton")));

  // The stored session of a verified account behind a locked keyring: the
  // notice follows the session at once.
  const std::string token = service->state().createSignedInAccount(SeededAccount{.email = "ana@example.org"});
  const AuthUser user = runUntilComplete(repository->fetchCurrentUser(token));
  runUntilComplete(preferences->set(SessionTokenStore::kTokenPreference, token));
  runUntilComplete(preferences->set(AuthProvider::kUserPreference, user.toJson().dump()));
  // Locked before loadCached, so that the read of the stored session meets the locked keyring. The
  // mounted screen is kept, which shows that the notice appears without a new build.
  tokenStore->locked = true;
  runUntilComplete(auth->loadCached());
  ASSERT_TRUE(auth->keyringLocked());
  ASSERT_TRUE(pumpUntil([&] { return shown(find("sessionKeyringRetryButton")); }));
  EXPECT_EQ(labelText("sessionKeyringLockedMessage"), english().sessionKeyringLockedMessage());
  // labelText gives an empty string for a hidden label. The ended session's address is still
  // stored, so both notices have a cause and one has to give way.
  EXPECT_EQ(labelText("serverSignOutLoginNotice"), "") << "the keyring notice wins";
  waitForFrame();
  expectCleanLayout();

  press("sessionKeyringRetryButton");
  ASSERT_TRUE(pumpUntil([&] { return labelText("authErrorLine") == english().sessionKeyringStillLocked(); }));
  EXPECT_EQ(names(), Names{"/"});

  tokenStore->locked = false;
  press("sessionKeyringRetryButton");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/home"}; }));
  EXPECT_TRUE(auth->isAuthenticated());
}

// The keyring gives the stored session after the sign-in screen showed its
// locked state: the screen goes on to home by itself. "Try again" pressed
// meanwhile waits for that same read, without a second call to the keyring
// or an unlock beside it.
TEST_F(LoginViewTest, ASessionTheKeyringGivesLateGoesOnToHome) {
  for (const bool pressed : {false, true}) {
    SCOPED_TRACE(pressed ? "Try again pressed" : "nothing pressed");
    const std::string token = service->state().createSignedInAccount(SeededAccount{.email = "ana@example.org"});
    const AuthUser user = runUntilComplete(repository->fetchCurrentUser(token));
    runUntilComplete(preferences->set(SessionTokenStore::kTokenPreference, token));
    runUntilComplete(preferences->set(AuthProvider::kUserPreference, user.toJson().dump()));
    // A new store for each pass starts its counters again, so the expected 1 read and 0 unlocks
    // belong to this pass alone. The provider is made anew below because it is built over the
    // store.
    tokenStore = std::make_unique<LockableTokenStore>(source());
    tokenStore->holding = true;
    makeProvider();
    // Completes although the store holds its answer back: loading does not wait for the keyring,
    // and the screen can show the locked state meanwhile.
    runUntilComplete(auth->loadCached());
    mount("/");
    ASSERT_TRUE(pumpUntil([&] { return shown(find("sessionKeyringRetryButton")); }));
    if (pressed) {
      press("sessionKeyringRetryButton");
      ASSERT_TRUE(pumpUntil([&] { return top<ui::LoginView>()->state().busy(); }));
    }
    // The read has to be pending still, or answer() would have nothing to complete and the late
    // arrival would not be tested.
    ASSERT_TRUE(tokenStore->waiting());
    tokenStore->answer();
    ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/home"}; }));
    EXPECT_EQ(auth->token(), token);
    EXPECT_EQ(tokenStore->reads, 1);
    EXPECT_EQ(tokenStore->unlocks, 0);
  }
}

// One way to leave the offline warning. The three rows share a single mounted screen, so the
// confirmed one comes last: it leaves the sign-in screen and its button behind.
struct OfflineCase {
  const char* name;
  const char* answer;  // the dialog's button, or none for Escape
  bool goesHome;
};

TEST_F(LoginViewTest, StartingWithoutAnAccountOnlyWhenConfirmed) {
  const std::vector<OfflineCase> cases = {
      {"cancelled", "offlineWarningDialog-cancel", false},
      {"dismissed", nullptr, false},
      {"confirmed", "offlineWarningDialog-confirm", true},
  };
  // Gives the provider an ended session to acknowledge, so the last check can tell a refusal,
  // which keeps the address, from a confirmation, which clears it.
  runUntilComplete(preferences->set(AuthProvider::kServerEndedEmailPreference, std::string("old@example.org")));
  runUntilComplete(auth->loadCached());
  mount("/");
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    press("startOfflineButton");
    ASSERT_TRUE(pumpUntil([&] { return find("offlineWarningDialog") != nullptr; }));
    waitForFrame();
    if (each.answer != nullptr) {
      press(each.answer);
    } else {
      key(GDK_KEY_Escape);
    }
    ASSERT_TRUE(pumpUntil([&] { return find("offlineWarningDialog") == nullptr; }));
    if (each.goesHome) {
      ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/home"}; }));
    } else {
      // Nothing signals that no navigation happened, so a wrong one gets a short time to show in
      // the stack.
      pumpFor(50ms);
      EXPECT_EQ(names(), Names{"/"});
    }
    // The stored preference and the live provider are checked separately; a key that was never
    // written counts as false.
    EXPECT_EQ(settingsStore->getBool("settings.uses_app_without_account").value_or(false), each.goesHome);
    EXPECT_EQ(settings->usesAppWithoutAccount(), each.goesHome);
    EXPECT_EQ(auth->sessionEndedByServerEmail().has_value(), !each.goesHome) << "acknowledged only on yes";
  }
}

}  // namespace
}  // namespace lumarex::testing
