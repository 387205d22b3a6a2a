// The e-mailed code screen in its three modes against the loopback service.
#include "ui/screens/auth/login_code_view.hpp"

#include <gtest/gtest.h>

#include "ui/screens/auth/auth_screen_fixture.hpp"

namespace lumarex::testing {
namespace {

using test_service::SeededAccount;

// Drives the code screen from its opening to a signed-in home page, once for each mode. A table
// row holds what differs: the route argument, the buttons before and after a code is sent, the
// service calls and the kind of mail. The loop prepares the account or the waiting registration,
// asks for a code, reads it from the service's mail and types it in. A second test sends a wrong
// code and then goes back.
struct ModeCase {
  const char* name;
  std::optional<ui::LoginCodeMode> mode;  // none: opened without arguments
  bool codeFieldAtOnce;
  const char* primaryBefore;  // the primary button before a code is sent
  const char* primaryAfter;
  bool resendButton;
  const char* sendCall;
  const char* mailKind;
  const char* checkCall;
  bool registerSuccess;
};

class LoginCodeViewTest : public AuthScreenTest {
 protected:
  // A registration waiting for its code, as the registration screen leaves it.
  void pendingRegistration(const std::string& email) {
    // The registration and its code are written in one access to the service's data. The map key
    // is the normalised address, while the record keeps the address as given.
    service->state().with([&](test_service::ServiceData& data) {
      data.registrations[test_service::normaliseEmail(email)] =
          test_service::PendingRegistration{"Nia", email, test_service::hashPassword(kPassword), data.now()};
      data.issueCode("registration", email);
    });
  }

  std::string buttonLabel(const std::string& name) {
    auto* button = findAs<Gtk::Button>(name);
    return button != nullptr ? button->get_label().raw() : "<none>";
  }
};

TEST_F(LoginCodeViewTest, OneScreenForThreeModes) {
  const auto& en = english();
  const std::vector<ModeCase> cases = {
      {"sign-in", std::nullopt, false, "sendAuthCodeButton", "validateAuthCodeButton", false,
       "POST /auth/login/code/request", "login_code", "POST /auth/login/code/validate", false},
      {"registration", ui::LoginCodeMode::registration, true, "twoStepChallengeConfirmAction",
       "twoStepChallengeConfirmAction", true, "POST /auth/register/resend", "registration",
       "POST /auth/register/confirm", true},
      {"after the password", ui::LoginCodeMode::afterPassword, true, "twoStepChallengeConfirmAction",
       "twoStepChallengeConfirmAction", true, "POST /auth/login/code/request", "login_code",
       "POST /auth/login/code/validate", false},
  };
  // Turns a button's name from the table into its English text. Names other than the first two
  // fall through to the confirm text, which fits the one other name the table uses.
  auto labelOf = [&](const std::string& key) {
    if (key == "sendAuthCodeButton") return en.sendAuthCodeButton();
    if (key == "validateAuthCodeButton") return en.validateAuthCodeButton();
    return en.twoStepChallengeConfirmAction();
  };
  int n = 0;
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // The first and third cases share a send call and each waits for a count of exactly 1, so the
    // service starts over for each case.
    service->reset();
    const std::string email = "user" + std::to_string(++n) + "@example.org";
    if (each.mode == ui::LoginCodeMode::registration) {
      pendingRegistration(email);
    } else {
      // An unset mode also differs from afterPassword, so the plain sign-in case gets a verified
      // account and only the case after the password an unverified one.
      service->state().createAccount(
          SeededAccount{.email = email, .verified = each.mode != ui::LoginCodeMode::afterPassword});
    }
    std::any arguments;
    if (each.mode) arguments = ui::LoginCodeArguments{email, *each.mode};
    mount("/login/code", arguments);
    auto* view = top<ui::LoginCodeView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->mode(), each.mode.value_or(ui::LoginCodeMode::signIn));
    // The field is expected in the tree in each mode; what differs is whether it is mapped.
    EXPECT_EQ(find("authCodeLabel")->get_mapped(), each.codeFieldAtOnce);
    EXPECT_EQ(buttonLabel(each.primaryBefore), labelOf(each.primaryBefore));
    Gtk::Widget* resend = find("accountDeletionResendAction");
    EXPECT_EQ(resend != nullptr && resend->get_mapped(), each.resendButton);

    // Ask for a code: the primary button in the sign-in mode, else "resend".
    if (!each.mode) type("emailLabel", "  " + email + " ");
    press(each.resendButton ? "accountDeletionResendAction" : each.primaryBefore);
    // The call is awaited before the busy state: a screen that has not started its request is not
    // busy either, and would pass the second wait too early.
    ASSERT_TRUE(pumpUntil([&] { return service->log().count(each.sendCall) == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return !view->state().busy(); }));
    EXPECT_EQ(sent(each.sendCall, "email"), email);
    const std::string message =
        each.mode == ui::LoginCodeMode::registration ? en.registrationCodeResentMessage() : en.loginCodeSentMessage();
    EXPECT_EQ(labelText("authInfoLine"), message);
    ASSERT_NE(key_.messenger()->current(), nullptr);
    EXPECT_EQ(key_.messenger()->current()->text, message);
    EXPECT_TRUE(find("authCodeLabel")->get_mapped());
    EXPECT_EQ(buttonLabel(each.primaryAfter), labelOf(each.primaryAfter));
    expectCleanLayout();

    // The code, with spaces around it, goes out without them.
    const auto mail = service->state().lastMail(email, each.mailKind);
    ASSERT_TRUE(mail);
    type("authCodeLabel", " " + mail->code + "  ");
    press(each.primaryAfter);
    ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/home"}; }));
    EXPECT_EQ(sent(each.checkCall, "code"), mail->code);
    EXPECT_EQ(sent(each.checkCall, "deviceName"), "linux");
    EXPECT_TRUE(auth->isAuthenticated());
    // Outside registration there may be no snack bar or one with another text; both count as no
    // success message.
    const ui::SnackBar* shown = key_.messenger()->current();
    EXPECT_EQ(shown != nullptr && shown->text == en.registerSuccessMessage(), each.registerSuccess);
    runUntilComplete(auth->logout(true));
  }
}

TEST_F(LoginCodeViewTest, AWrongCodeKeepsTheScreenAndBackGoesToSignIn) {
  service->state().createAccount(SeededAccount{.email = "ana@example.org", .verified = false});
  mount("/login/code", ui::LoginCodeArguments{"ana@example.org", ui::LoginCodeMode::afterPassword});
  type("authCodeLabel", "000000");
  press("twoStepChallengeConfirmAction");
  ASSERT_TRUE(pumpUntil([&] { return !labelText("authErrorLine").empty(); }));
  EXPECT_EQ(labelText("authErrorLine"), "The code is invalid or has expired.");
  // The rejected code stays in the field, so the user can correct it instead of typing it again.
  EXPECT_EQ(entry("authCodeLabel").get_text(), "000000");
  EXPECT_EQ(top<ui::LoginCodeView>()->mode(), ui::LoginCodeMode::afterPassword);

  // The only screen: back builds the sign-in screen.
  press("backButtonLabel");
  ASSERT_TRUE(pumpUntil([&] { return names() == Names{"/"}; }));
}

}  // namespace
}  // namespace lumarex::testing
