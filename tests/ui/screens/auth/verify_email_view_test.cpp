// The address check against the loopback service: the start check after
// the first frame, the minute's wait between codes on manual time, the
// code, and where each session change leads.
#include "ui/screens/auth/verify_email_view.hpp"

#include <gtest/gtest.h>

#include "core/testing/manual_time.hpp"
#include "ui/screens/auth/auth_screen_fixture.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;
using test_service::InjectedFault;

constexpr const char* kEmail = "ana@example.org";
// Method and path in the form the service's log uses as its key. The injected fault takes the same
// two parts separately, so a change of route has to be made in both places.
constexpr const char* kSendCall = "POST /auth/email/verification/request";
constexpr const char* kConfirmCall = "POST /auth/email/verification/confirm";

class VerifyEmailViewTest : public AuthScreenTest {
 protected:
  // The flags are set before any test mounts a screen. With screenTimers on the manual clock, the
  // countdown moves only when a test calls time.advance().
  void SetUp() override {
    AuthScreenTest::SetUp();
    realLaterScreens = true;
    screenTimers = &time;
  }

  // Opens the screen and waits for its start check to end.
  void open() {
    mount("/verify-email");
    ASSERT_NE(top<ui::VerifyEmailView>(), nullptr);
    // The start check may replace the screen, so the wait also ends when the view is gone from the
    // top. Callers tell the two outcomes apart by names().
    ASSERT_TRUE(pumpUntil([&] { return top<ui::VerifyEmailView>() == nullptr || checked(); }));
  }

  bool checked() {
    auto* view = top<ui::VerifyEmailView>();
    return view != nullptr && view->started() && service->log().count("GET /auth/me") >= 1 && !pendingCheck();
  }
  bool pendingCheck() { return service->log().count("GET /auth/me") == 0; }

  Gtk::Button* sendButton() { return findAs<Gtk::Button>("sendAuthCodeButton", onTop()); }
  // The placeholder keeps a missing button distinct from one with an empty label when a comparison
  // fails.
  std::string sendLabel() { return sendButton() != nullptr ? sendButton()->get_label().raw() : "<none>"; }

  // screenTimers points at this object, so it has to outlive the timers of the mounted screen.
  ManualTime time;
};

TEST_F(VerifyEmailViewTest, ASentCodeHoldsTheButtonForExactlyAMinute) {
  const auto& en = english();
  // The false leaves the address unverified, which is what keeps the screen open after its start
  // check.
  startSignedIn(kEmail, false);
  open();
  EXPECT_EQ(names(), Names{"/verify-email"});
  EXPECT_EQ(labelText("accountEmailCurrentLabel"), en.accountEmailCurrentLabel(kEmail));
  EXPECT_EQ(service->log().count(kSendCall), 0u) << "no code goes out by itself";

  // A failed send starts no wait.
  service->faults().add(InjectedFault::failWith("POST", "/auth/email/verification/request", 500).forCalls(1));
  // The injected 500 covers one call and is used up here, so the second press below gets a normal
  // answer.
  press("sendAuthCodeButton");
  ASSERT_TRUE(pumpUntil([&] { return !labelText("authErrorLine").empty(); }));
  // The error line alone does not show that the request is over, so the button is looked at only
  // once the state is no longer busy.
  ASSERT_TRUE(pumpUntil([&] { return !top<ui::VerifyEmailView>()->state().busy(); }));
  EXPECT_EQ(top<ui::VerifyEmailView>()->secondsLeft(), 0);
  EXPECT_EQ(sendLabel(), en.sendAuthCodeButton());
  EXPECT_TRUE(sendButton()->is_sensitive());

  press("sendAuthCodeButton");
  ASSERT_TRUE(pumpUntil([&] { return labelText("authInfoLine") == en.verifyEmailCodeSentMessage(); }));
  EXPECT_EQ(labelText("authErrorLine"), "");
  // Each label is read before the clock moves. The loop advances 59 steps of 1000 ms and a last
  // one of 999 ms, 59,999 ms in all, so the label must still say 1 afterwards and change with the
  // single millisecond that follows.
  for (int left = 60; left >= 1; --left) {
    SCOPED_TRACE(left);
    EXPECT_EQ(sendLabel(), en.verifyEmailResendCountdown(left));
    EXPECT_FALSE(sendButton()->is_sensitive());
    time.advance(left == 1 ? 999ms : 1000ms);
  }
  EXPECT_EQ(sendLabel(), en.verifyEmailResendCountdown(1)) << "not before 60 s";
  time.advance(1ms);
  EXPECT_EQ(sendLabel(), en.sendAuthCodeButton());
  EXPECT_TRUE(sendButton()->is_sensitive());
  EXPECT_EQ(time.pendingTimers(), 0u) << "the wait's timer ended itself";

  // The code with spaces around it goes out without them.
  const auto mail = service->state().lastMail(kEmail, "email_verification");
  ASSERT_TRUE(mail);
  type("authCodeLabel", "  " + mail->code + " ");
  press("appLockConfirmAction");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/home"}; }));
  EXPECT_EQ(sent(kConfirmCall, "code"), mail->code);
  // The message is read after the screen has given way to /home, so it has to live in the
  // messenger and not in the closed view.
  const ui::SnackBar* bar = key_.messenger()->current();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text, en.verifyEmailConfirmedMessage());
}

TEST_F(VerifyEmailViewTest, TheStartCheckFollowsTheSession) {
  // An empty elsewhere means that nothing changes on the service between signing in and opening
  // the screen.
  struct Case {
    const char* label;
    bool signedIn;
    std::function<void(test_service::ServiceData&)> elsewhere;
    Names endsOn;
  };
  const std::vector<Case> cases = {
      {"still unverified", true, {}, Names{"/verify-email"}},
      {"verified on another device", true,
       [](test_service::ServiceData& data) {
         for (auto& [id, account] : data.accounts) account.verifiedAt = data.now();
       },
       Names{"/home"}},
      {"session ended by the service", true,
       [](test_service::ServiceData& data) {
         for (auto& session : data.sessions) session.revoked = true;
       },
       Names{"/"}},
      {"signed out", false, {}, Names{"/"}},
  };
  int n = 0;
  for (const auto& each : cases) {
    SCOPED_TRACE(each.label);
    service->reset();
    // A fresh device each time.
    auth.reset();
    preferences = std::make_shared<MemoryPreferencesStore>();
    tokenStore = std::make_unique<LockableTokenStore>(source());
    makeProvider();
    // The counter rises only for signed-in cases, giving user1 to user3, so no case meets an
    // account of an earlier one.
    if (each.signedIn) startSignedIn("user" + std::to_string(++n) + "@example.org", false);
    // The change is made after signing in and before mounting, so the device still holds the old
    // state and can learn of the new one only through the check.
    if (each.elsewhere) service->state().with(each.elsewhere);
    mount("/verify-email");
    // The signed-out case does not have to send a check, so it passes this wait at once and is
    // judged by its end screen alone.
    ASSERT_TRUE(pumpUntil([&] { return service->log().count("GET /auth/me") >= 1 || !each.signedIn; }));
    ASSERT_TRUE(pumpUntil([&] { return names() == each.endsOn; }));
    if (each.endsOn == Names{"/verify-email"}) {
      // Nothing more happens once the check is through.
      ASSERT_TRUE(pumpUntil([&] { return top<ui::VerifyEmailView>()->started(); }));
      pumpFor(20ms);
      EXPECT_EQ(names(), each.endsOn);
    }
    // Takes the mounted screen down between cases. The test framework still runs the fixture's own
    // TearDown after the last one, so this level is torn down twice.
    ToolkitTest::TearDown();
  }
}

TEST_F(VerifyEmailViewTest, SigningOutEndsOnTheSignInScreenAndKeepsTheLibrary) {
  startSignedIn(kEmail, false);
  open();
  press("logoutAction");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_EQ(service->log().count("POST /auth/logout"), 1u);
  EXPECT_TRUE(auth->libraryRetainedForUserId().has_value()) << "the library stays for the next account";
}

}  // namespace
}  // namespace lumarex::testing
