// The 2-step challenge reached through a real password sign-in, against the
// loopback service.
#include "ui/screens/auth/two_factor_challenge_view.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "ui/screens/auth/auth_screen_fixture.hpp"
#include "ui/screens/auth/login_view.hpp"

namespace lumarex::testing {
namespace {

using test_service::SeededAccount;

// Drives the code entry and the request to remove the second step, starting each time from a
// password sign-in. SetUp seeds one two-step account, reachChallenge() takes it to the challenge
// screen, and the tests compare the service's log with the widgets and the route stack. Recovery
// codes have to be issued in the service before a test reads one.
constexpr const char* kEmail = "two@example.org";

class TwoFactorChallengeViewTest : public AuthScreenTest {
 protected:
  void SetUp() override {
    AuthScreenTest::SetUp();
    // No password is given, so the seeded default has to match the kPassword typed in
    // reachChallenge().
    service->state().createAccount(SeededAccount{.email = kEmail, .twoStep = true});
  }

  // Signs in with the password from "/" until the challenge screen shows.
  void reachChallenge() {
    mount("/");
    type("emailLabel", kEmail);
    type("passwordLabel", kPassword);
    press("signInButton");
    ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/", "/login/two-factor"}; }));
    // The route can be on the stack before its widgets can be found, hence a second wait before a
    // test presses anything.
    ASSERT_TRUE(pumpUntil([&] { return find("twoStepChallengeConfirmAction") != nullptr; }));
    waitForFrame();
  }

  std::vector<std::string> recoveryCodes() {
    // The account is dereferenced unchecked, so it must exist, as SetUp ensures.
    return service->state().with(
        [](test_service::ServiceData& data) { return data.accountByEmail(kEmail)->twoStep.recoveryCodes; });
  }
};

struct CodeCase {
  const char* name;
  // A function, not a string: the authenticator code depends on the time, and the recovery codes
  // are issued after the table is built.
  std::function<std::string()> typed;
  bool accepted;
};

TEST_F(TwoFactorChallengeViewTest, CodesAsPeopleTypeThem) {
  const std::vector<CodeCase> cases = {
      {"a wrong code", [] { return std::string("000 000"); }, false},
      {"an authenticator code in two groups",
       [this] {
         const std::string code = service->state().currentTotp(kEmail);
         return code.substr(0, 3) + " " + code.substr(3);
       },
       true},
      {"a recovery code in capitals with spaces",
       [this] {
         // Changes case and spacing together: a code "ab12cd34" would be typed as " AB12 CD34 ".
         std::string code = recoveryCodes().front();
         for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return " " + code.substr(0, 4) + " " + code.substr(4) + " ";
       },
       true},
  };
  // Recovery codes come with the set-up; the service keeps them.
  service->state().with([](test_service::ServiceData& data) { data.issueRecoveryCodes(*data.accountByEmail(kEmail)); });
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    reachChallenge();
    // Called once and kept, so the checks below compare with the very text that was typed.
    const std::string typed = each.typed();
    type("twoStepCodePromptLabel", typed);
    press("twoStepChallengeConfirmAction");
    // More than zero is enough because the log is cleared at the end of each round.
    ASSERT_TRUE(pumpUntil([&] { return service->log().count("POST /auth/two-factor/challenge") > 0; }));
    std::string plain;
    for (char c : typed) {
      if (!std::isspace(static_cast<unsigned char>(c))) plain += static_cast<char>(std::tolower(c));
    }
    // White space is dropped and letters are lowered before sending, so "000 000" goes out as
    // "000000".
    EXPECT_EQ(sent("POST /auth/two-factor/challenge", "code"), plain);
    if (each.accepted) {
      ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/home"}; }));
      EXPECT_TRUE(auth->isAuthenticated());
      // Ends the session, since the next round has to sign in from "/" as a signed-out user.
      runUntilComplete(auth->logout(true));
    } else {
      ASSERT_TRUE(pumpUntil([&] { return !labelText("authErrorLine").empty(); }));
      EXPECT_EQ(entry("twoStepCodePromptLabel").get_text(), typed) << "the code stays";
      EXPECT_EQ(names(), (Names{"/", "/login/two-factor"}));
      EXPECT_FALSE(findAs<Gtk::Label>("authErrorLine")->get_use_markup());
    }
    service->log().clear();
    ToolkitTest::TearDown();
  }
}

TEST_F(TwoFactorChallengeViewTest, RemovalOnlyWhenConfirmedAndBackIsAFreshSignIn) {
  reachChallenge();
  const ui::Route* signInRoute = nav().stack().front();
  // Kept for comparing addresses at the end and not read through later, as the widget may be gone
  // by then.
  const Gtk::Widget* firstSignIn = signInRoute->view();
  auto* view = top<ui::TwoFactorChallengeView>();
  ASSERT_NE(view, nullptr);

  press("twoStepChallengeLostAction");
  ASSERT_TRUE(pumpUntil([&] { return find("twoStepRemovalDialog") != nullptr; }));
  waitForFrame();
  expectCleanLayout();
  press("twoStepRemovalDialog-cancel");
  ASSERT_TRUE(pumpUntil([&] { return find("twoStepRemovalDialog") == nullptr; }));
  // A request that should not happen gives nothing to wait for, so the loop runs a little longer
  // to let a stray one show up.
  pumpFor(50ms);
  EXPECT_EQ(service->log().count("POST /auth/two-factor/removal"), 0u);
  EXPECT_FALSE(view->hasOwnClient());

  press("twoStepChallengeLostAction");
  ASSERT_TRUE(pumpUntil([&] { return find("twoStepRemovalDialog") != nullptr; }));
  waitForFrame();
  press("twoStepRemovalDialog-confirm");
  ASSERT_TRUE(pumpUntil([&] { return labelText("authInfoLine") == english().twoStepRemovalRequestedMessage(); }));
  EXPECT_EQ(service->log().count("POST /auth/two-factor/removal"), 1u);
  const auto removal = service->log().calls("POST /auth/two-factor/removal").front();
  EXPECT_FALSE(removal.hasHeader("Authorization")) << "outside the session";
  EXPECT_EQ(names(), (Names{"/", "/login/two-factor"}));

  // A later submit clears the error line and keeps the info line.
  type("twoStepCodePromptLabel", "111111");
  press("twoStepChallengeConfirmAction");
  // The line was empty until now, so any text marks the answer to this submit.
  ASSERT_TRUE(pumpUntil([&] { return !labelText("authErrorLine").empty(); }));
  EXPECT_EQ(labelText("authInfoLine"), english().twoStepRemovalRequestedMessage());
  service->faults().add(test_service::InjectedFault::failWith("POST", "/auth/two-factor/challenge", 429));
  press("twoStepChallengeConfirmAction");
  // The earlier error would satisfy a check for non-empty text, so this waits for the injected
  // message itself.
  ASSERT_TRUE(pumpUntil([&] { return labelText("authErrorLine") == "Injected failure."; }));
  EXPECT_EQ(labelText("authInfoLine"), english().twoStepRemovalRequestedMessage());

  press("backButtonLabel");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  ASSERT_TRUE(pumpUntil([&] { return top<ui::LoginView>() != nullptr; }));
  // The stack reads "/" as it did at the start, so the route name cannot tell a new screen from
  // the old one; the view's address can.
  EXPECT_NE(nav().top()->view(), firstSignIn) << "a fresh sign-in screen";
  EXPECT_EQ(entry("emailLabel").get_text(), "");
}

}  // namespace
}  // namespace lumarex::testing
