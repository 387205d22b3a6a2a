// The e-mail address change on the settings screen against the loopback
// service: what the request sends, a change that waits and one that applies
// at once, the 2-step code, and a waiting date that does not parse.
#include "ui/screens/account/security/email_change_panel.hpp"

#include <gtkmm/label.h>

#include <nlohmann/json.hpp>

#include "l10n/app_localizations.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/settings/settings_category_view.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::testing {
namespace {

using test_service::dataReply;

// The first test types this address with spaces around it and still expects exactly this text in
// the request.
constexpr const char* kNewEmail = "new@example.org";

class EmailChangePanelTest : public SecurityFixture {
 protected:
  // The builder holds its own copy of `services`, because the route may call it after this
  // function has returned. `root_` is read through `this` at build time, when showPage has already
  // set up the root and its locale.
  void showSettings(ui::SecuritySectionServices services) {
    showPage([this, services](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      return std::make_unique<ui::SettingsCategoryView>(SettingsCategory::security, settingsServices(services),
                                                        root_->localeScope());
    });
    // The panel comes once the 2-step status is known and then reads the
    // address; the rebuild after it comes at the next idle step.
    pumpUntil([&] { return find("EmailChangePanel") != nullptr && service->log().count("GET /account/email") > 0; },
              5000ms);
    // The logged GET shows only that the request reached the service. The extra time lets the
    // answer arrive and the queued rebuild run, so that later lookups find the final widgets.
    pumpFor(150ms);
  }
  // Asks for the change through the dialog; the code only when given.
  void requestChange(const std::string& email, const std::string& password,
                     const std::optional<std::string>& code = std::nullopt) {
    clickNamed("email-change-start");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(wait<Gtk::Widget>("EmailChangeDialog"), nullptr);
    // An empty string counts as a given code: the field has to be there, but nothing is typed into
    // it. Without a code the field must be absent.
    EXPECT_EQ(find("email-change-code") != nullptr, code.has_value());
    type(*entry("email-change-new"), email);
    type(*entry("email-change-password"), password);
    if (code && !code->empty()) type(*entry("email-change-code"), *code);
    clickNamed("email-change-submit");
    ASSERT_TRUE(pumpUntil([&] { return find("EmailChangeDialog") == nullptr; }));
  }
  // Gives JSON null when the call was never made, and a discarded value when the body is not JSON,
  // without throwing. `contains` is false on both, so tests that check for a missing key first
  // wait until the call has been counted.
  nlohmann::json lastBody(const char* call) {
    const auto calls = service->log().calls(call);
    if (calls.empty()) return nullptr;
    return nlohmann::json::parse(calls.back().body, nullptr, false);
  }
  // An empty string means that no mail of this kind went to `to`.
  std::string mailedCode(const std::string& to, const char* kind) {
    const auto mail = service->state().lastMail(to, kind);
    return mail ? mail->code : std::string();
  }
  Gtk::Label* message() { return wait<Gtk::Label>("email-change-message"); }
  // Copies the text, since the current message may be gone at the next turn of the loop. Without a
  // message it is empty, so polls on it simply go on.
  std::string snackText() {
    const auto* current = root_->messages().current();
    return current ? current->text : std::string();
  }
};

TEST_F(EmailChangePanelTest, AChangeConfirmedWithoutTheOldCodeWaitsAndDoesNotReReadTheUser) {
  signIn();
  showSettings(sectionServices());
  ASSERT_NE(wait<Gtk::Widget>("EmailChangePanel"), nullptr);
  // The panel was built and rebuilt by now, yet the address was read once.
  EXPECT_EQ(count("GET /account/email"), 1u);
  checkLooks("email-change-idle");

  // The spaces must be gone from the request body checked below.
  requestChange("  new@example.org  ", kPassword);
  ASSERT_TRUE(pumpUntil([&] { return count("POST /account/email") == 1; }));
  const auto request = lastBody("POST /account/email");
  EXPECT_EQ(request["email"], kNewEmail);
  EXPECT_EQ(request["password"], kPassword);
  EXPECT_FALSE(request.contains("code"));

  ASSERT_NE(wait<Gtk::Widget>("email-change-confirm-code"), nullptr);
  checkLooks("email-change-pending");
  // Spaces around the code must not stop the confirmation either.
  type(*entry("email-change-confirm-code"), " " + mailedCode(kNewEmail, "email_change_new") + " ");
  clickNamed("email-change-confirm");
  ASSERT_TRUE(pumpUntil([&] { return count("POST /account/email/confirm") == 1; }));
  const auto confirm = lastBody("POST /account/email/confirm");
  EXPECT_TRUE(confirm.contains("code"));
  EXPECT_FALSE(confirm.contains("oldCode"));

  // `rfind` with position 0 can match only at the start, so this is a prefix test; the date after
  // it depends on the day of the run.
  ASSERT_TRUE(pumpUntil([&] { return snackText().rfind("Confirmed. Your address will change on ", 0) == 0; }));
  // The literal is the whole sentence with an empty date, so a longer text means that some date
  // was filled in.
  EXPECT_GT(snackText().size(), std::string("Confirmed. Your address will change on .").size());
  ASSERT_TRUE(pumpUntil([&] { return find("email-change-confirm-code") == nullptr; }));
  EXPECT_NE(message()->get_text().find(kNewEmail), std::string::npos);
  // signIn clears the log at its end, so this counts only reads made since then. The session keeps
  // the old address while the change waits.
  EXPECT_EQ(count("GET /auth/me"), 0u);
  EXPECT_EQ(auth->email(), std::optional<std::string>(kEmail));
  checkLooks("email-change-waiting");
}

TEST_F(EmailChangePanelTest, AChangeConfirmedWithTheOldCodeAppliesAndReReadsTheUser) {
  signIn();
  showSettings(sectionServices());
  requestChange(kNewEmail, kPassword);
  ASSERT_NE(wait<Gtk::Widget>("email-change-confirm-code"), nullptr);
  type(*entry("email-change-confirm-code"), mailedCode(kNewEmail, "email_change_new"));
  // The code mailed to the old address is the only difference from the waiting change: with it the
  // service applies the new address at once.
  type(*entry("email-change-old-code"), mailedCode(kEmail, "email_change_old"));
  clickNamed("email-change-confirm");

  ASSERT_TRUE(pumpUntil([&] { return snackText() == "Your address has been changed."; }, 5000ms)) << snackText();
  EXPECT_TRUE(lastBody("POST /account/email/confirm").contains("oldCode"));
  // One read of the user brings the new address into the session, which the next check relies on.
  EXPECT_EQ(count("GET /auth/me"), 1u);
  EXPECT_EQ(auth->email(), std::optional<std::string>(kNewEmail));
  auto* current = wait<Gtk::Label>("email-current");
  ASSERT_TRUE(pumpUntil([&] { return current->get_text().find(kNewEmail) != std::string::npos; }));
  EXPECT_NE(find("email-change-start"), nullptr);
}

TEST_F(EmailChangePanelTest, With2StepOnTheDialogAsksForACodeAndAnEmptyOneIsNotSent) {
  signIn(true, /*twoStep=*/true);
  showSettings(sectionServices());
  // The panel comes once the 2-step status is known.
  ASSERT_NE(wait<Gtk::Widget>("EmailChangePanel"), nullptr);
  // The empty string makes requestChange expect the code field and leave it blank.
  requestChange(kNewEmail, kPassword, std::string());
  ASSERT_TRUE(pumpUntil([&] { return count("POST /account/email") == 1; }));
  EXPECT_FALSE(lastBody("POST /account/email").contains("code"));
  // requestChange returned after the dialog had closed, so this error stands outside the dialog.
  auto* error = wait<Gtk::Label>("email-change-error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->get_text(), "Enter a code from your authenticator app.");
}

TEST_F(EmailChangePanelTest, AWaitingDateThatDoesNotParseShowsAnEmptyDate) {
  signIn();
  // Set before the page is shown, so that the first read of the address already gets this answer.
  script(dataReply(nlohmann::ordered_json{{"email", kEmail},
                                          {"pendingEmail", kNewEmail},
                                          {"status", "confirmed_waiting"},
                                          {"effectiveAt", "next tuesday"}}));
  auto services = sectionServices();
  const auto origin = originOf(service->origin());
  const ServiceEndpoint scripted(service->origin() + "/script", TrustedTestOrigin{*origin, service->caFile()});
  // Only clients made through this factory go to the scripted routes; the session and the 2-step
  // state keep talking to the real service.
  services.makeApiClient = [scripted] { return std::make_unique<OwnedApiClient>(scripted); };
  showSettings(services);
  auto* text = message();
  ASSERT_NE(text, nullptr);
  // The expected text comes from the same localized message with an empty date, so a change of
  // wording does not break the test.
  EXPECT_EQ(text->get_text(), lookupAppLocalizations("en").accountEmailChangeWaitingMessage(kNewEmail, ""));
}

}  // namespace
}  // namespace lumarex::testing
