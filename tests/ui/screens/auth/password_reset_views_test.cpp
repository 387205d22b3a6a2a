// The forgotten-password screen and the reset link's screen against the
// loopback service, the link reaching the screen through the app's
// start-route choice.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "screen_logic/routes/app_routes.hpp"
#include "ui/routes/app_route_table.hpp"
#include "ui/screens/auth/auth_screen_fixture.hpp"
#include "ui/screens/auth/login_view.hpp"
#include "ui/screens/auth/recovery_view.hpp"
#include "ui/screens/auth/reset_password_view.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultBody;
using test_service::InjectedFault;
using test_service::SeededAccount;

// Checks which reset links are accepted, how a new password reaches the service, and how a reset
// mail is requested. Tests that submit the reset form seed the account first, plus a pending reset
// where the token should be good, then open the link through start(), fill in the form and pump
// the main loop until the answer shows. What was sent is read back from the service's log, what
// the user sees from the widgets. The recovery tests need no link: they mount their screen
// directly or reach it from sign-in.
constexpr const char* kResetCall = "POST /auth/password/reset";
constexpr const char* kForgotCall = "POST /auth/password/forgot";
// 40 ASCII letters lie inside the accepted length of 32 to 128, so a link with this token passes
// the form check and the outcome depends on the rest of the test.
const std::string kToken(40, 'T');

// Mapped is stricter than existing: a widget that is hidden, or sits under a hidden parent, gives
// false. Null gives false too, so the result of find() can be passed in directly.
bool shown(Gtk::Widget* widget) {
  return widget != nullptr && widget->get_mapped();
}

class PasswordResetViewsTest : public AuthScreenTest {
 protected:
  void SetUp() override {
    AuthScreenTest::SetUp();
    realLaterScreens = true;
  }

  // A reset the service mailed for `email` with `token`.
  void pendingReset(const std::string& email, const std::string& token) {
    // Written straight into the service's data, so no mail has to be requested and read for its
    // token. The time is one hour past the service's own clock, not the device's.
    service->state().with([&](test_service::ServiceData& data) {
      data.resets.push_back(test_service::PasswordReset{email, token, data.now() + std::chrono::hours(1)});
    });
  }

  // The app's start with `routeName` as the platform's initial route, for
  // a signed-out user.
  void start(const std::string& routeName) {
    ui::AppScreens screens;
    screens.named = ui::authRouteBuilders(screenServices());
    screens.resetPassword = ui::resetPasswordRouteBuilder(screenServices());
    // Both the requested name and the route chosen from it go on to initialRouteFor, so a rejected
    // link ends at "/" by the app's decision and not by the test's.
    const std::string startRoute = chooseStartRoute(routeName, StartupFacts{});
    auto first = ui::initialRouteConfig(screens, initialRouteFor(std::nullopt, routeName, startRoute));
    // A fatal assertion leaves this helper but not the calling test, so callers check for
    // themselves which screen is on top. It also keeps an empty config from being dereferenced
    // below.
    ASSERT_TRUE(first) << routeName;
    mountConfig(std::move(*first));
  }

  void openReset(const std::string& email) {
    // The address goes into the query as it stands, without percent-encoding, so pass one that
    // needs none.
    start("/reset-password?token=" + kToken + "&email=" + email);
    ASSERT_NE(top<ui::ResetPasswordView>(), nullptr);
  }

  std::string snackText() {
    // Without a snack bar the result is empty, so a comparison with an expected message fails
    // instead of reading through null.
    const ui::SnackBar* bar = key_.messenger()->current();
    return bar != nullptr ? bar->text : "";
  }
};

TEST_F(PasswordResetViewsTest, OnlyAWellFormedLinkOpensTheResetScreen) {
  const std::string at = "@b.de";
  struct Case {
    std::string label;
    std::string token;
    std::string email;
    std::string path = "/reset-password";
    bool opens;
  };
  // The lengths sit on both sides of the limits: tokens of 32 and 128 open, 31 and 129 do not. The
  // non-ASCII token decodes to 33 + 1 = 34 characters and the dashed one has 20 + 1 + 20 = 41, so
  // length is not what rejects them. "@b.de" adds 5, which makes 250 + 5 = 255 the longest address
  // accepted and 251 + 5 = 256 too long.
  const std::vector<Case> cases = {
      {"token of 32", std::string(32, 'a'), "a@b.de", "/reset-password", true},
      {"token of 128", std::string(128, 'Z'), "a@b.de", "/reset-password", true},
      {"token of 31", std::string(31, 'a'), "a@b.de", "/reset-password", false},
      {"token of 129", std::string(129, '9'), "a@b.de", "/reset-password", false},
      {"token with a non-ASCII letter", std::string(33, 'a') + "%C3%A9", "a@b.de", "/reset-password", false},
      {"token with a dash", std::string(20, 'a') + "-" + std::string(20, 'b'), "a@b.de", "/reset-password", false},
      {"e-mail without @", kToken, "a.b.de", "/reset-password", false},
      {"e-mail of 255", kToken, std::string(250, 'e') + at, "/reset-password", true},
      {"e-mail of 256", kToken, std::string(251, 'e') + at, "/reset-password", false},
      {"path with a trailing slash", kToken, "a@b.de", "/reset-password/", false},
      {"longer path", kToken, "a@b.de", "/reset-passwords", false},
      {"path with a prefix", kToken, "a@b.de", "/x/reset-password", false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.label);
    start(each.path + "?token=" + each.token + "&email=" + each.email);
    if (each.opens) {
      ASSERT_NE(top<ui::ResetPasswordView>(), nullptr);
      // The link leaves the reset screen alone on the stack, with no sign-in screen beneath it to
      // go back to.
      EXPECT_EQ(names(), Names{"/reset-password"});
      // The address shows on the screen, never in the window's title.
      EXPECT_NE(labelText("authSubtitle").find(each.email), std::string::npos);
      // get_toplevel() returns the topmost ancestor even when that is not a window, so the cast is
      // checked before the title is read.
      auto* window = dynamic_cast<Gtk::Window*>(root_->get_toplevel());
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->get_title().raw().find(each.token), std::string::npos);
      EXPECT_EQ(window->get_title().raw().find(each.email), std::string::npos);
    } else {
      EXPECT_NE(top<ui::LoginView>(), nullptr);
      EXPECT_EQ(names(), Names{"/"});
    }
    // The next round's start() mounts a new tree, so this one is taken down first.
    ToolkitTest::TearDown();
  }
}

// All rounds share one open screen. The accepted pair has to come last, because success replaces
// the form with the sign-in screen.
TEST_F(PasswordResetViewsTest, LocalChecksRunInOrderAndSendNothing) {
  const auto& en = english();
  service->state().createAccount(SeededAccount{.email = "ana@example.org"});
  // Needed by the last round alone; the two before it are turned down before the service is asked.
  pendingReset("ana@example.org", kToken);
  const std::string astral = "\U0001F600";
  struct Case {
    const char* label;
    std::string password;
    std::string confirmation;
    std::string error;  // empty: goes to the service
  };
  // "short1" and "short2" differ and are also too short, yet the mismatch is reported. The emoji
  // is one code point but four UTF-8 bytes and two UTF-16 units: with eight digits it makes 9 code
  // points, 12 bytes or 10 units, so counting anything but code points would let it through the
  // minimum of 10.
  const std::vector<Case> cases = {
      {"mismatch wins over length", "short1", "short2", en.resetPasswordMismatchMessage()},
      {"9 code points", astral + "12345678", astral + "12345678", en.newPasswordTooShortMessage(10)},
      {"10 code points", astral + "123456789", astral + "123456789", ""},
  };
  openReset("ana@example.org");
  for (const auto& each : cases) {
    SCOPED_TRACE(each.label);
    entry("resetPasswordNewPasswordLabel").set_text(each.password);
    entry("passwordConfirmationLabel").set_text(each.confirmation);
    press("resetPasswordButton");
    if (!each.error.empty()) {
      // Waits for the exact text, since the line may still hold the previous round's message.
      ASSERT_TRUE(pumpUntil([&] { return labelText("authErrorLine") == each.error; }));
      EXPECT_FALSE(top<ui::ResetPasswordView>()->state().busy());
      EXPECT_FALSE(shown(find("authProgressBar")));
      EXPECT_EQ(service->log().count(kResetCall), 0u);
      continue;
    }
    // Accepted on the device; the service sets it and no session starts.
    ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"} && top<ui::LoginView>() != nullptr; }));
    // One call in total: the rejected rounds before this one added none.
    EXPECT_EQ(service->log().count(kResetCall), 1u);
    EXPECT_EQ(sent(kResetCall, "password"), each.password);
    EXPECT_EQ(sent(kResetCall, "token"), kToken);
    EXPECT_EQ(sent(kResetCall, "email"), "ana@example.org");
    // The marker stands for a field the request did not carry, which differs from a code sent
    // empty.
    EXPECT_EQ(sent(kResetCall, "code"), "<no code>");
    EXPECT_EQ(snackText(), en.resetPasswordSuccessMessage());
    EXPECT_FALSE(auth->isAuthenticated());
  }
}

// Submits three times on one screen: before the code field exists for the user, with the field
// empty, and with a valid code. The account keeps its second step after the reset, so the closing
// login with the new password has to ask for it.
TEST_F(PasswordResetViewsTest, TheServiceAsksForTheSecondStepCode) {
  const auto& en = english();
  service->state().createAccount(SeededAccount{.email = "ana@example.org", .twoStep = true});
  pendingReset("ana@example.org", kToken);
  openReset("ana@example.org");
  EXPECT_FALSE(shown(find("twoStepCodePromptLabel"))) << "no code field until the service asks";
  type("resetPasswordNewPasswordLabel", "a new password");
  type("passwordConfirmationLabel", "a new password");

  // The first attempt without a code: the field and the service's words.
  press("resetPasswordButton");
  ASSERT_TRUE(pumpUntil([&] { return shown(find("twoStepCodePromptLabel")); }));
  EXPECT_TRUE(top<ui::ResetPasswordView>()->needsCode());
  EXPECT_EQ(labelText("authErrorLine"), "Enter a code from your authenticator app or a recovery code.");
  EXPECT_EQ(sent(kResetCall, "code"), "<no code>");
  EXPECT_TRUE(shown(find("twoStepCodeOrRecoveryHint")));

  // The field shown but empty: still no code goes out, and the field stays.
  press("resetPasswordButton");
  // The code field and the error are already on screen from the first attempt, so neither can
  // signal the second answer. The call count shows that the request arrived, the end of busy that
  // its answer was handled.
  ASSERT_TRUE(pumpUntil([&] { return service->log().count(kResetCall) == 2; }));
  ASSERT_TRUE(pumpUntil([&] { return !top<ui::ResetPasswordView>()->state().busy(); }));
  EXPECT_EQ(sent(kResetCall, "code"), "<no code>");
  EXPECT_TRUE(shown(find("twoStepCodePromptLabel")));
  EXPECT_EQ(entry("resetPasswordNewPasswordLabel").get_text(), "a new password") << "what was typed stays";

  // The code with white space around it goes out trimmed.
  const std::string code = service->state().currentTotp("ana@example.org");
  type("twoStepCodePromptLabel", "  " + code + " ");
  press("resetPasswordButton");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"} && top<ui::LoginView>() != nullptr; }));
  EXPECT_EQ(sent(kResetCall, "code"), code);
  EXPECT_EQ(snackText(), en.resetPasswordSuccessMessage());
  // The new password signs in.
  EXPECT_TRUE(runUntilComplete(auth->login("linux", "ana@example.org", "a new password")).requiresSecondStep());
}

// No reset is pending here, so a well-formed token opens the screen and is refused by the service.
TEST_F(PasswordResetViewsTest, AnInvalidTokenIsReportedInTheServicesWordsAndBackStartsOver) {
  service->state().createAccount(SeededAccount{.email = "ana@example.org"});
  openReset("ana@example.org");
  type("resetPasswordNewPasswordLabel", "a new password");
  type("passwordConfirmationLabel", "a new password");
  press("resetPasswordButton");
  ASSERT_TRUE(pumpUntil([&] { return !labelText("authErrorLine").empty(); }));
  EXPECT_EQ(labelText("authErrorLine"), "This password reset token is invalid.");
  EXPECT_FALSE(top<ui::ResetPasswordView>()->needsCode()) << "only a \"code\" error asks for a code";
  EXPECT_FALSE(shown(find("twoStepCodePromptLabel")));

  press("backButtonLabel");
  // With nothing beneath the reset screen, back has to put a sign-in screen in its place instead
  // of popping.
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"} && top<ui::LoginView>() != nullptr; }));
  EXPECT_EQ(entry("emailLabel").get_text(), "") << "a fresh sign-in screen";
}

TEST_F(PasswordResetViewsTest, RecoverySaysTheSameForKnownAndUnknownAddresses) {
  const auto& en = english();
  service->state().createAccount(SeededAccount{.email = "ana@example.org"});
  for (const char* email : {"ana@example.org", "nobody@example.org"}) {
    SCOPED_TRACE(email);
    mount("/recovery");
    // The spaces must be gone from the request, which is compared with the bare address below.
    type("emailLabel", std::string("  ") + email + " ");
    press("sendRecoveryButton");
    ASSERT_TRUE(pumpUntil([&] { return !labelText("authInfoLine").empty(); }));
    EXPECT_EQ(labelText("authInfoLine"), en.recoverySuccessMessage());
    EXPECT_EQ(snackText(), en.recoverySuccessMessage());
    EXPECT_EQ(sent(kForgotCall, "email"), email);
    EXPECT_EQ(names(), Names{"/recovery"}) << "the user stays";
    EXPECT_FALSE(top<ui::RecoveryView>()->state().busy());
    ToolkitTest::TearDown();
  }
  // One reset mail, to the known address only.
  EXPECT_TRUE(service->state().lastMail("ana@example.org", "password_reset"));
  // The mailbox is where the two addresses may differ; the screen gave the same words for both.
  EXPECT_FALSE(service->state().lastMail("nobody@example.org", "password_reset"));
}

TEST_F(PasswordResetViewsTest, RecoveryShowsTheServicesErrorAsPlainTextAndGoesBack) {
  InjectedFault fault = InjectedFault::failWith("POST", "/auth/password/forgot", 422, FaultBody::json);
  // Read as markup, the tags would vanish into bold text and the bare ampersand would be a syntax
  // error. The label must show the string unchanged.
  fault.message = "<b>Too many</b> requests & retries";
  service->faults().add(fault);
  mount("/");
  press("forgotPasswordButton");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/", "/recovery"}; }));
  type("emailLabel", "ana@example.org");
  press("sendRecoveryButton");
  ASSERT_TRUE(pumpUntil([&] { return !labelText("authErrorLine").empty(); }));
  EXPECT_EQ(labelText("authErrorLine"), "<b>Too many</b> requests & retries");
  EXPECT_FALSE(findAs<Gtk::Label>("authErrorLine", onTop())->get_use_markup());
  // A failed request must not leave the success message beside the error.
  EXPECT_EQ(labelText("authInfoLine"), "");
  EXPECT_EQ(entry("emailLabel").get_text(), "ana@example.org");

  // A screen lies beneath: back closes this one.
  press("backButtonLabel");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
}

}  // namespace
}  // namespace lumarex::testing
