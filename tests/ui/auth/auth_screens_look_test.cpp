// Every account screen in English and German, light and midnight, wide and
// narrow: the layout check and a screenshot of each.
#include <gtest/gtest.h>

#include "ui/auth/auth_screen_fixture.hpp"
#include "ui/views/auth/login_code_view.hpp"

namespace lumarex::testing {
namespace {

// One test instance: a language and theme, and the window width that decides between the wide and
// the narrow layout.
struct LookCase {
  Look look;
  int width;
};

// GoogleTest finds this overload by argument type. Its text names both the test instance and the
// screenshot, so the width is appended to keep the 1000 and 800 cases of one look apart.
void PrintTo(const LookCase& c, std::ostream* os) {
  PrintTo(c.look, os);
  *os << "_" << c.width;
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AuthScreensLookTest : public AuthScreenTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(AuthScreensLookTest, EveryScreenLaysOutCleanly) {
  const LookCase& param = GetParam();
  look = std::make_unique<ThemedLook>(param.look.theme());
  // The sign-in screen with both its lines of text that come and go: the
  // notice of a session the service ended and an error.
  runUntilComplete(preferences->set(AuthProvider::kServerEndedEmailPreference, std::string("ana.lange@example.org")));
  // Must follow the write above, since the provider takes the stored e-mail address from the
  // preferences here.
  runUntilComplete(auth->loadCached());
  struct Screen {
    const char* label;
    const char* route;
    std::any arguments;
  };
  // The code screen appears twice, without arguments and in registration mode with an address. An
  // empty std::any means the route gets no arguments.
  const std::vector<Screen> screens = {
      {"login", "/", {}},
      {"login-code", "/login/code", {}},
      {"login-code-registration", "/login/code",
       ui::LoginCodeArguments{"ana.lange@example.org", ui::LoginCodeMode::registration}},
      {"two-factor", "/login/two-factor", std::string("challenge-not-used")},
  };
  // Of the widths used below, 1000 is wide and 800 is narrow.
  const bool wide = param.width >= 900;
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.label);
    mount(screen.route, screen.arguments, param.width, 720, param.look.language);
    // A missing panel and an unmapped one both count as hidden, so the narrow case accepts either.
    ASSERT_TRUE(pumpUntil([&] {
      Gtk::Widget* panel = find("AuthBrandPanel");
      return (panel != nullptr && panel->get_mapped()) == wide;
    }));
    // The lines that show after a request.
    const ui::Route* route = nav().top();
    ASSERT_NE(route, nullptr);
    auto* state = findAs<Gtk::Label>("authErrorLine");
    ASSERT_NE(state, nullptr);
    // Only the code screens match the cast; the others are checked as mounted. The texts are
    // fixed, so the German error also appears on English screens: the check is about layout, not
    // wording.
    if (auto* view = dynamic_cast<ui::LoginCodeView*>(route->view())) {
      view->state().setError("Das eingegebene Passwort ist falsch. Bitte versuchen Sie es erneut.");
      view->state().setInfo(english().loginCodeSentMessage());
      view->state().setBusy(true);
    }
    waitForFrame();
    expectCleanLayout();
    savePng(snapshot(), std::string("auth-") + screen.label + "-" + ::testing::PrintToString(param));
    // The qualified call runs just the toolkit's teardown, which removes the mounted window before
    // the next screen, while the preferences and the session stay for the rest of the loop.
    ToolkitTest::TearDown();
  }
}

// Two languages, two themes and two widths give eight instances; with four screens each, a full
// run saves 32 screenshots.
INSTANTIATE_TEST_SUITE_P(Looks, AuthScreensLookTest,
                         ::testing::Values(LookCase{{"en", "light", buildLightTheme}, 1000},
                                           LookCase{{"de", "light", buildLightTheme}, 1000},
                                           LookCase{{"en", "midnight", buildMidnightTheme}, 1000},
                                           LookCase{{"de", "midnight", buildMidnightTheme}, 1000},
                                           LookCase{{"en", "light", buildLightTheme}, 800},
                                           LookCase{{"de", "light", buildLightTheme}, 800},
                                           LookCase{{"en", "midnight", buildMidnightTheme}, 800},
                                           LookCase{{"de", "midnight", buildMidnightTheme}, 800}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

}  // namespace
}  // namespace lumarex::testing
