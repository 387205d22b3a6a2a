// Every account screen in English and German, in every palette, wide and
// narrow: the layout check and a screenshot of each.
#include <gtest/gtest.h>

#include "ui/screens/auth/auth_screen_fixture.hpp"
#include "ui/screens/auth/login_code_view.hpp"
#include "ui/screens/auth/login_view.hpp"
#include "ui/screens/auth/recovery_view.hpp"
#include "ui/screens/auth/register_view.hpp"
#include "ui/screens/auth/reset_password_view.hpp"
#include "ui/screens/auth/verify_email_view.hpp"

namespace lumarex::testing {
namespace {

struct LookCase {
  Look look;
  int width;
};

void PrintTo(const LookCase& c, std::ostream* os) {
  PrintTo(c.look, os);
  *os << "_" << c.width;
}

class AuthScreensLookTest : public AuthScreenTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(AuthScreensLookTest, EveryScreenLaysOutCleanly) {
  const LookCase& param = GetParam();
  look = std::make_unique<ThemedLook>(param.look.theme());
  // The sign-in screen with both its lines of text that come and go: the
  // notice of a session the service ended and an error.
  runUntilComplete(preferences->set(AuthProvider::kServerEndedEmailPreference, std::string("ana.lange@example.org")));
  runUntilComplete(auth->loadCached());
  struct Screen {
    const char* label;
    const char* route;
    std::any arguments;
  };
  const std::vector<Screen> screens = {
      {"login", "/", {}},
      {"login-code", "/login/code", {}},
      {"login-code-registration", "/login/code",
       ui::LoginCodeArguments{"ana.lange@example.org", ui::LoginCodeMode::registration}},
      {"two-factor", "/login/two-factor", std::string("challenge-not-used")},
  };
  const bool wide = param.width >= 900;
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.label);
    mount(screen.route, screen.arguments, param.width, 720, param.look.language);
    ASSERT_TRUE(pumpUntil([&] {
      Gtk::Widget* panel = find("AuthBrandPanel");
      return (panel != nullptr && panel->get_mapped()) == wide;
    }));
    // The lines that show after a request.
    const ui::Route* route = nav().top();
    ASSERT_NE(route, nullptr);
    auto* state = findAs<Gtk::Label>("authErrorLine");
    ASSERT_NE(state, nullptr);
    if (auto* view = dynamic_cast<ui::LoginView*>(route->view())) {
      // A long one-word text of the service, as the client hands it on.
      const ApiClient::Json answer = {{"message", std::string(64 * 1024, 'M')}};
      view->state().setError(ApiClient::failureFor(422, answer).primaryMessage());
    }
    if (auto* view = dynamic_cast<ui::LoginCodeView*>(route->view())) {
      view->state().setError("Das eingegebene Passwort ist falsch. Bitte versuchen Sie es erneut.");
      view->state().setInfo(english().loginCodeSentMessage());
      view->state().setBusy(true);
    }
    waitForFrame();
    expectCleanLayout();
    savePng(snapshot(), std::string("auth-") + screen.label + "-" + ::testing::PrintToString(param));
    ToolkitTest::TearDown();
  }
}

// Registration, recovery, the reset link's screen with its code field, and
// the address check of a signed-in account, each with its error and info
// lines and the busy bar showing.
TEST_P(AuthScreensLookTest, LaterScreensLayOutCleanly) {
  const LookCase& param = GetParam();
  look = std::make_unique<ThemedLook>(param.look.theme());
  realLaterScreens = true;
  service->state().createAccount(test_service::SeededAccount{.email = "ana.lange@example.org", .twoStep = true});
  startSignedIn("jo.mueller@example.org", false);
  const std::string token(40, 'T');
  service->state().with([&](test_service::ServiceData& data) {
    data.resets.push_back(
        test_service::PasswordReset{"ana.lange@example.org", token, data.now() + std::chrono::hours(1)});
  });
  const bool wide = param.width >= 900;
  for (const char* label : {"register", "recovery", "reset-password", "verify-email"}) {
    SCOPED_TRACE(label);
    const std::string name = std::string("/") + label;
    if (name == "/reset-password") {
      auto build = ui::resetPasswordRouteBuilder(screenServices());
      ui::RouteConfig first;
      first.name = name;
      first.build = build(PasswordResetLink{token, "ana.lange@example.org"});
      mountConfig(std::move(first), param.width, 720, param.look.language);
    } else {
      mount(name, {}, param.width, 720, param.look.language);
    }
    ASSERT_TRUE(pumpUntil([&] {
      Gtk::Widget* panel = find("AuthBrandPanel");
      return (panel != nullptr && panel->get_mapped()) == wide;
    }));
    if (auto* reset = top<ui::ResetPasswordView>()) {
      // The service asks for the code: the field shows with its hint.
      entry("resetPasswordNewPasswordLabel").set_text("a new password");
      entry("passwordConfirmationLabel").set_text("a new password");
      press("resetPasswordButton");
      ASSERT_TRUE(pumpUntil([&] { return reset->needsCode() && !reset->state().busy(); }));
    }
    if (auto* verify = top<ui::VerifyEmailView>()) {
      ASSERT_TRUE(pumpUntil([&] { return verify->started(); }));
    }
    ASSERT_EQ(names(), Names{name});
    ui::AuthScreenState* state = nullptr;
    if (auto* view = top<ui::RegisterView>()) state = &view->state();
    if (auto* view = top<ui::RecoveryView>()) state = &view->state();
    if (auto* view = top<ui::ResetPasswordView>()) state = &view->state();
    if (auto* view = top<ui::VerifyEmailView>()) state = &view->state();
    ASSERT_NE(state, nullptr);
    state->setError("Das eingegebene Passwort ist falsch. Bitte versuchen Sie es erneut.");
    state->setInfo(english().verifyEmailCodeSentMessage());
    state->setBusy(true);
    waitForFrame();
    expectCleanLayout();
    savePng(snapshot(), std::string("auth-") + label + "-" + ::testing::PrintToString(param));
    state->setBusy(false);
    ToolkitTest::TearDown();
  }
}

// Every look at the wide width; the narrow one, where only the layout
// differs, in light and midnight.
std::vector<LookCase> lookCases() {
  std::vector<LookCase> cases;
  for (const Look& look : everyLookList()) cases.push_back({look, 1000});
  for (const Look& look : everyLookList())
    if (std::string(look.themeName) == "light" || std::string(look.themeName) == "midnight")
      cases.push_back({look, 800});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Looks, AuthScreensLookTest, ::testing::ValuesIn(lookCases()),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

}  // namespace
}  // namespace lumarex::testing
