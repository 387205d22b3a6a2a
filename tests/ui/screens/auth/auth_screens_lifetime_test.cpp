// A screen that goes away while its request waits in the service: the late
// answer finds nothing to change and nothing breaks.
#include <gtest/gtest.h>

#include "ui/screens/auth/auth_screen_fixture.hpp"
#include "ui/screens/auth/login_code_view.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultKind;
using test_service::InjectedFault;
using test_service::SeededAccount;

// Takes an account screen away while its request is held in the loopback service, then lets the
// answer through and checks that the app stays at home. Each table row names a screen, the fields
// to fill, the button that sends and the service path to park. The fault is added before the
// button is pressed, the request is parked before the screen goes, and the release waits until the
// screen's widgets are gone. The second test does the same with a request sent from a dialog.
struct ParkedCase {
  const char* name;
  const char* route;
  std::function<std::any()> arguments;
  std::vector<std::pair<const char*, const char*>> fields;  // filled in before the request
  const char* button;
  const char* path;
};

class AuthScreensLifetimeTest : public AuthScreenTest {};

TEST_F(AuthScreensLifetimeTest, ALateAnswerChangesNothing) {
  service->state().createAccount(SeededAccount{.email = "ana@example.org"});
  const std::vector<ParkedCase> cases = {
      {"sign-in",
       "/",
       [] { return std::any(); },
       {{"emailLabel", "ana@example.org"}, {"passwordLabel", kPassword}},
       "signInButton",
       "/auth/login"},
      {"code request",
       "/login/code",
       [] { return std::any(); },
       {{"emailLabel", "ana@example.org"}},
       "sendAuthCodeButton",
       "/auth/login/code/request"},
      {"code check",
       "/login/code",
       [] {
         return std::any(ui::LoginCodeArguments{"ana@example.org", ui::LoginCodeMode::afterPassword});
       },
       {{"authCodeLabel", "123456"}},
       "twoStepChallengeConfirmAction",
       "/auth/login/code/validate"},
      {"2-step code",
       "/login/two-factor",
       [] { return std::any(std::string("challenge-gone")); },
       {{"twoStepCodePromptLabel", "123456"}},
       "twoStepChallengeConfirmAction",
       "/auth/two-factor/challenge"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    service->faults().clear();
    const int parked = service->faults().add(InjectedFault::of(FaultKind::park, "POST", each.path));
    mount(each.route, each.arguments());
    for (const auto& [field, text] : each.fields) entry(field).set_text(text);
    press(each.button);
    // Without this wait the screen could go before its request reached the service, and there
    // would be no late answer to test.
    ASSERT_TRUE(service->faults().waitForParked(1, 3s));
    // The screen goes while its request waits.
    nav().pushNamedAndRemoveUntil("/home", [](const ui::Route&) { return false; }).start();
    ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/home"}; }));
    // The stack can already read /home while the old page is still in the tree, so its error line
    // has to be gone too.
    ASSERT_TRUE(pumpUntil([&] { return find("authErrorLine") == nullptr; }));
    service->faults().release(parked);
    pumpFor(300ms);
    EXPECT_EQ(names(), Names{"/home"}) << "nothing navigates for a screen that is gone";
    // A released sign-in may still succeed in the provider, which outlives the screen; the next
    // case has to start signed out.
    if (auth->isAuthenticated()) runUntilComplete(auth->logout(true));
    // Called by its class name, so only the toolkit part is taken down; the fixture's own TearDown
    // would also stop the service the next case needs.
    ToolkitTest::TearDown();
  }
}

TEST_F(AuthScreensLifetimeTest, TheRemovalRequestEndsWithItsScreen) {
  service->state().createAccount(SeededAccount{.email = "two@example.org", .twoStep = true});
  // Only the removal path is parked, so the sign-in before it is answered and leads to the 2-step
  // challenge.
  const int parked = service->faults().add(InjectedFault::of(FaultKind::park, "POST", "/auth/two-factor/removal"));
  mount("/");
  type("emailLabel", "two@example.org");
  type("passwordLabel", kPassword);
  press("signInButton");
  ASSERT_TRUE(pumpUntil([&] { return find("twoStepChallengeLostAction") != nullptr; }));
  waitForFrame();
  press("twoStepChallengeLostAction");
  ASSERT_TRUE(pumpUntil([&] { return find("twoStepRemovalDialog") != nullptr; }));
  waitForFrame();
  press("twoStepRemovalDialog-confirm");
  ASSERT_TRUE(service->faults().waitForParked(1, 3s));
  nav().pushNamedAndRemoveUntil("/home", [](const ui::Route&) { return false; }).start();
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/home"}; }));
  ASSERT_TRUE(pumpUntil([&] { return find("authErrorLine") == nullptr; }));
  service->faults().release(parked);
  pumpFor(300ms);
  EXPECT_EQ(names(), Names{"/home"});
}

}  // namespace
}  // namespace lumarex::testing
