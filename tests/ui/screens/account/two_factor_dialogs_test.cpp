// The 2-step dialogs and the suggestion host in a real window against the
// loopback service: the password step of the set-up, the QR code read back
// by a real reader, confirming with the authenticator's current code while
// Escape is pressed, the codes shown once, the key's blocks and what the
// clipboard keeps after the dialog closed, and when the host speaks up.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/main_context.hpp"
#include "service/fault_table.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/account/two_factor/two_factor_flows.hpp"
#include "ui/screens/account/two_factor/two_factor_setup_dialog.hpp"
#include "ui/screens/account/two_factor/two_factor_suggestion_host.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::testing {
namespace {

using test_service::Account;
using test_service::dataReply;
using test_service::FaultKind;
using test_service::InjectedFault;

// Sixteen characters, so the dialog shows it as four full blocks of four.
constexpr const char* kShortSecret = "JBFHX9CSUMMI2IFV";

ui::RouteBuilder emptyPage() {
  return [](ui::Route&) { return makePage("page"); };
}

// What `zbarimg` reads from an image; empty when it reads nothing.
std::string readQrCode(const std::string& png) {
  // --raw leaves the symbology name off the output and -q drops the summary, so only the decoded
  // text comes back. Without the program the output is empty, and the comparison in the test
  // fails.
  const std::string command = "zbarimg --raw -q '" + png + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  // Joined from reads of at most 511 characters, so a long URI comes out whole. The line end is
  // trimmed afterwards because the caller compares for exact equality.
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Adds a second provider beside the base fixture's `twoFactor`. It shares the real session but
// gets its answers from script(), for states that a test wants to dictate.
class TwoFactorDialogsTest : public SecurityFixture {
 protected:
  // Looks without waiting and gives null when the dialog is absent, which suits checks of the
  // present moment.
  Gtk::Widget* setupDialog() { return find("TwoFactorSetupDialog"); }
  // A provider whose every call gets the scripted answer, over the real session.
  void useScriptedProvider() {
    // Built from the bottom up: the provider keeps to the repository made here, and the repository
    // sends through the scripted client.
    scriptedRepository = std::make_unique<TwoFactorRepository>(*scriptedApi);
    scriptedProvider = std::make_unique<TwoFactorProvider>(*scriptedRepository, *auth);
  }
  ui::TwoFactorUiServices scriptedServices() { return ui::TwoFactorUiServices{key_, *scriptedProvider, platform}; }
  void TearDown() override {
    // The provider was built over `auth`, so it goes before the base fixture is torn down.
    scriptedProvider.reset();
    SecurityFixture::TearDown();
  }

  // Declared before the provider that is built over it, so that it is destroyed after it.
  std::unique_ptr<TwoFactorRepository> scriptedRepository;
  std::unique_ptr<TwoFactorProvider> scriptedProvider;
};

TEST_F(TwoFactorDialogsTest, ThePasswordStepThenTheQrCodeThatAReaderReadsBack) {
  // An account with a password gets the password step first. The tests that sign in without one
  // start at the QR code.
  signIn(/*password=*/true);
  showPage(emptyPage());
  Running<bool> setup(ui::showTwoFactorSetupDialog(twoStepServices()));

  ASSERT_NE(wait<Gtk::Label>("two-step-setup-password-prompt"), nullptr);
  ASSERT_TRUE(settle());
  auto* passwordError = findAs<Gtk::Label>("two-step-setup-password-error");
  ASSERT_NE(passwordError, nullptr);
  // The error labels exist from the start and are only hidden, so visibility is checked rather
  // than presence.
  EXPECT_FALSE(passwordError->get_visible());
  EXPECT_FALSE(find("two-step-setup-error")->get_visible());
  checkLooks("two-step-setup-password");

  Gtk::Entry* password = entry("two-step-setup-password");
  type(*password, "wrong password");
  clickNamed("two-step-setup-primary");
  ASSERT_TRUE(pumpUntil([&] { return passwordError->get_visible(); }));
  EXPECT_EQ(passwordError->get_text(), "The password is incorrect.");

  // Clears whatever the failed try left in the field, so the right password is not typed onto the
  // wrong one.
  password->set_text("");
  type(*password, kPassword);
  clickNamed("two-step-setup-primary");
  auto* qr = wait<Gtk::Widget>("two-step-qr-code");
  ASSERT_NE(qr, nullptr);
  // The entry outlives its step, but the password must not stay in it once it was accepted.
  EXPECT_EQ(password->get_text(), "");
  ASSERT_TRUE(twoFactor->enrolment());
  // The code has to be drawn before the picture is taken, or the reader would get an unpainted
  // widget.
  waitForFrame();
  const std::string png = savePng(snapshot(qr), "two-step-qr-code");
  // Covers the whole way from the provider's URI through the drawn modules and the PNG back to
  // text; one wrong character fails it.
  EXPECT_EQ(readQrCode(png), twoFactor->enrolment()->provisioningUri);
  checkLooks("two-step-setup-enrolment");
  // Showing the key completes nothing: the dialog stays open until a code is confirmed or the user
  // cancels.
  EXPECT_FALSE(setup.done());
}

TEST_F(TwoFactorDialogsTest, ConfirmingWithTheCurrentCodeWhileEscapeIsPressedShowsTheCodesOnce) {
  signIn(/*password=*/false);
  showPage(emptyPage());
  RunningFlow flow(ui::startSetup(twoStepServices()));
  ASSERT_NE(wait<Gtk::Widget>("two-step-qr-code"), nullptr);
  // The password prompt is part of the dialog here too, so the check is that it is not mapped, not
  // that it is missing.
  ASSERT_FALSE(find("two-step-setup-password-prompt")->get_mapped());

  // Holds the first confirm request at the service, so that Escape surely comes while it runs. The
  // test waits for it to be parked before pressing the key.
  const int parked =
      service->faults().add(InjectedFault::of(FaultKind::park, "POST", "/auth/two-factor/confirm").forCalls(1));
  type(*entry("two-step-setup-code"), service->state().currentTotp(kEmail));
  clickNamed("two-step-setup-primary");
  while (!service->faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  // A request runs: Escape leaves the dialog where it is.
  key(GDK_KEY_Escape);
  pumpFor(100ms);
  EXPECT_NE(setupDialog(), nullptr);
  // Lets the held request finish. The dialog can close only now, and the codes follow.
  service->faults().release(parked);

  auto* codes = wait<Gtk::Label>("recovery-codes-list");
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(setupDialog(), nullptr);
  ASSERT_TRUE(twoFactor->recoveryCodes());
  // The codes joined by line breaks with none at the end: two codes "a" and "b" give "a", a break,
  // then "b".
  std::string expected;
  for (const auto& code : *twoFactor->recoveryCodes()) expected += (expected.empty() ? "" : "\n") + code;
  EXPECT_EQ(codes->get_text(), expected);
  checkLooks("recovery-codes");
  // Only done closes it.
  key(GDK_KEY_Escape);
  pumpFor(100ms);
  ASSERT_NE(find("RecoveryCodesDialog"), nullptr);
  clickNamed("recovery-codes-done");
  ASSERT_TRUE(pumpUntil([&] { return flow.done(); }));
  // Once done is clicked the provider has dropped the codes, so they cannot be shown a second
  // time.
  EXPECT_FALSE(twoFactor->recoveryCodes());
  EXPECT_EQ(find("RecoveryCodesDialog"), nullptr);
  ASSERT_TRUE(twoFactor->status());
  EXPECT_TRUE(twoFactor->status()->enabled);
}

TEST_F(TwoFactorDialogsTest, EscapeWithoutARequestCancelsAndDropsTheSetUp) {
  signIn(/*password=*/false);
  showPage(emptyPage());
  Running<bool> setup(ui::showTwoFactorSetupDialog(twoStepServices()));
  ASSERT_NE(wait<Gtk::Widget>("two-step-qr-code"), nullptr);
  // The request for the key must have ended first, because Escape does nothing while one is
  // running.
  ASSERT_TRUE(settle());
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return setup.done(); }));
  EXPECT_FALSE(setup.value());
  // Cancelling also clears the key held by the provider, not just the dialog.
  EXPECT_FALSE(twoFactor->enrolment());
  EXPECT_EQ(setupDialog(), nullptr);
}

TEST_F(TwoFactorDialogsTest, TheKeyShowsInBlocksAndTheClipboardIsEmptiedOnlyWhileItHoldsTheKey) {
  signIn();
  useScriptedProvider();
  showPage(emptyPage());
  nlohmann::ordered_json enrolment = {
      {"secret", kShortSecret},
      {"provisioningUri", std::string("otpauth://totp/Lumarex:ana?secret=") + kShortSecret + "&issuer=Lumarex"}};
  // Set once for both rounds, since every call gets the same scripted answer. Each round opens a
  // new dialog with the same key.
  script(dataReply(enrolment));

  // heldAfterClose serves twice: it is the text the user copies in the second round and what the
  // clipboard must hold at the end of either round.
  struct Round {
    const char* name;
    bool userCopiesAfter;
    std::string heldAfterClose;
  };
  for (const Round& round : {Round{"only the key", false, ""}, Round{"then the user's copy", true, "a line of mine"}}) {
    SCOPED_TRACE(round.name);
    Running<bool> setup(ui::showTwoFactorSetupDialog(scriptedServices()));
    auto* secret = wait<Gtk::Label>("two-step-secret");
    ASSERT_NE(secret, nullptr);
    // The blocks are for reading only; the copy checked below has no spaces.
    EXPECT_EQ(secret->get_text(), "JBSW Y3DP EHPK 3PXP");
    clickNamed("two-step-copy-key");
    ASSERT_TRUE(pumpUntil([&] { return clipboardText() == kShortSecret; }));
    ASSERT_NE(root_->messages().current(), nullptr);
    // Replaces the key while the dialog is still open, so closing it meets a clipboard that holds
    // something else.
    if (round.userCopiesAfter) Gtk::Clipboard::get()->set_text(round.heldAfterClose);
    clickNamed("two-step-setup-cancel");
    ASSERT_TRUE(pumpUntil([&] { return setup.done(); }));
    EXPECT_TRUE(pumpUntil([&] { return clipboardText() == round.heldAfterClose; }));
    // In the second round the wait above is met at once. Looking again after a pause catches a
    // clearing that comes late.
    pumpFor(100ms);
    EXPECT_EQ(clipboardText(), round.heldAfterClose);
  }
}

// Places the suggestion host around a fresh app root. The account's state is set up before
// showHost(), so the first status the host gets already carries the removal or the offer.
class SuggestionHostTest : public TwoFactorDialogsTest {
 protected:
  void showHost(TwoFactorProvider& provider) {
    root_ = std::make_unique<ui::AppRoot>(key_);
    // Built over the new root, so the root must exist first. The host, not the root, is then put
    // in the window.
    host =
        std::make_unique<ui::TwoFactorSuggestionHost>(*root_, *auth, ui::TwoFactorUiServices{key_, provider, platform});
    root_->localeScope().setLocale("en");
    nav().setInitialRoute(page("/home"));
    show(*host, 1000, 900);
    flush();
  }
  void TearDown() override {
    TwoFactorDialogsTest::TearDown();
    host.reset();
  }
  // Waits long enough for a dialog that should not come.
  void expectNoDialog(const char* name) {
    pumpFor(300ms);
    EXPECT_EQ(find(name), nullptr) << name;
  }
  void signInAgain() {
    runUntilComplete(auth->logout(/*keepLocalLibrary=*/true));
    // A code of the authenticator counts once: the next one comes later.
    service->state().advanceClock(std::chrono::seconds(30));
    const auto result = runUntilComplete(auth->login("linux", kEmail, kPassword));
    // With 2-step on, the password alone gives a challenge token and no session;
    // completeSecondStep turns that token and a code into one.
    ASSERT_TRUE(result.requiresSecondStep());
    runUntilComplete(auth->completeSecondStep(*result.challengeToken, service->state().currentTotp(kEmail)));
    ASSERT_TRUE(auth->isAuthenticated());
  }

  std::unique_ptr<ui::TwoFactorSuggestionHost> host;
};

TEST_F(SuggestionHostTest, TheRemovalAlertComesOncePerSessionToken) {
  signIn(true, /*twoStep=*/true);
  // Taken from the service's clock, which signInAgain moves forward by itself, rather than from
  // the system's.
  const auto now = service->state().with([](test_service::ServiceData& data) { return data.now(); });
  // After the 30 seconds that signInAgain adds, 47 h 59 min 30 s are left, so the removal is still
  // pending for the second session.
  onService([now](Account& account) { account.twoStep.removalScheduledFor = now + std::chrono::hours(48); });
  showHost(*twoFactor);

  ASSERT_NE(wait<Gtk::Widget>("TwoFactorRemovalAlert"), nullptr);
  EXPECT_EQ(count("GET /auth/two-factor"), 1u);
  checkLooks("two-step-removal-alert");
  clickNamed("two-step-removal-it-was-me");
  ASSERT_TRUE(pumpUntil([&] { return find("TwoFactorRemovalAlert") == nullptr; }));
  // Brings the same pending removal once more. The alert stays away because this session has
  // already shown it, not because the removal is gone.
  runUntilComplete(twoFactor->load(true));
  expectNoDialog("TwoFactorRemovalAlert");

  // A new session hears about it again; a dismissal counts as seen too.
  signInAgain();
  ASSERT_NE(wait<Gtk::Widget>("TwoFactorRemovalAlert"), nullptr);
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return find("TwoFactorRemovalAlert") == nullptr; }));
  runUntilComplete(twoFactor->load(true));
  expectNoDialog("TwoFactorRemovalAlert");
  // Neither the button nor Escape cancels the removal; both only close the alert.
  EXPECT_EQ(count("DELETE /auth/two-factor/removal"), 0u);
}

TEST_F(SuggestionHostTest, DismissingTheOfferAsksToBeRemindedLater) {
  // Created by hand rather than through signIn, so that the offer is switched on before the login.
  service->state().createAccount(test_service::SeededAccount{.email = kEmail});
  onService([](Account& account) { account.twoStep.suggestEnabling = true; });
  ASSERT_TRUE(runUntilComplete(auth->login("linux", kEmail, kPassword)).session);
  showHost(*twoFactor);

  ASSERT_NE(wait<Gtk::Widget>("TwoFactorSuggestion"), nullptr);
  // The button that stops the reminders belongs to a repeated offer; the first one has just the
  // other two.
  EXPECT_EQ(find("two-step-suggestion-stop"), nullptr);
  EXPECT_NE(find("two-step-suggestion-later"), nullptr);
  EXPECT_NE(find("two-step-suggestion-set-up"), nullptr);
  key(GDK_KEY_Escape);
  // Escape is sent on to the service as "later", so it has the same effect as an answer and not
  // merely a closed window.
  ASSERT_TRUE(pumpUntil([&] { return count("POST /auth/two-factor/remind-later") == 1; }));
  EXPECT_TRUE(settle());
  expectNoDialog("TwoFactorSuggestion");
}

TEST_F(SuggestionHostTest, AReminderOfferHasThreeActions) {
  service->state().createAccount(test_service::SeededAccount{.email = kEmail});
  onService([](Account& account) {
    // Both flags are needed: the first brings the offer, the second makes it a reminder with the
    // stop button.
    account.twoStep.suggestEnabling = true;
    account.twoStep.suggestionIsReminder = true;
  });
  ASSERT_TRUE(runUntilComplete(auth->login("linux", kEmail, kPassword)).session);
  showHost(*twoFactor);

  ASSERT_NE(wait<Gtk::Widget>("TwoFactorSuggestion"), nullptr);
  EXPECT_NE(find("two-step-suggestion-stop"), nullptr);
  checkLooks("two-step-offer-reminder");
  clickNamed("two-step-suggestion-stop");
  ASSERT_TRUE(pumpUntil([&] { return count("POST /auth/two-factor/stop-reminders") == 1; }));
}

// The host goes while the codes of the set-up it offered are shown: they are
// forgotten all the same once their dialog closes, and the host is left alone
// (the sanitizer build sees any touch).
TEST_F(SuggestionHostTest, CodesShownWhenTheHostWentAreForgottenAllTheSame) {
  signIn(/*password=*/false);
  onService([](Account& account) { account.twoStep.suggestEnabling = true; });
  showHost(*twoFactor);
  ASSERT_NE(wait<Gtk::Widget>("TwoFactorSuggestion"), nullptr);
  clickNamed("two-step-suggestion-set-up");
  ASSERT_NE(wait<Gtk::Widget>("two-step-qr-code"), nullptr);
  type(*entry("two-step-setup-code"), service->state().currentTotp(kEmail));
  clickNamed("two-step-setup-primary");
  ASSERT_NE(wait<Gtk::Label>("recovery-codes-list"), nullptr);
  // The codes must be there before the host goes, or finding none at the end would prove nothing.
  ASSERT_TRUE(twoFactor->recoveryCodes());

  host.reset();
  // The root was shown inside the host, so it is put in the window on its own for the codes dialog
  // to stay usable.
  show(*root_, 1000, 900);
  clickNamed("recovery-codes-done");
  ASSERT_TRUE(pumpUntil([&] { return find("RecoveryCodesDialog") == nullptr; }));
  EXPECT_TRUE(pumpUntil([&] { return !twoFactor->recoveryCodes(); }));
}

TEST_F(SuggestionHostTest, ASuggestionWhile2StepIsOnShowsNothing) {
  signIn();
  useScriptedProvider();
  // Says both that 2-step is on and that it should be suggested, so the test shows which of the
  // two wins.
  script(dataReply(nlohmann::ordered_json{
      {"enabled", true}, {"recoveryCodesRemaining", 5}, {"suggestEnabling", true}, {"suggestionIsReminder", true}}));
  showHost(*scriptedProvider);
  // Waits until the status has arrived; before that, the lack of a dialog would say nothing.
  ASSERT_TRUE(pumpUntil([&] { return scriptedProvider->status().has_value(); }));
  expectNoDialog("TwoFactorSuggestion");
}

}  // namespace
}  // namespace lumarex::testing
