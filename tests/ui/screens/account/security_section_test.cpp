// The security settings on the settings screen, against the loopback
// service: what shows signed out, the lock delay and the PIN it asks for,
// the recovery-code count, the buttons while a 2-step operation runs, and
// the removal notice's date in two languages and both clock forms.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <coroutine>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "core/main_context.hpp"
#include "service/fault_table.hpp"
#include "ui/features/settings/settings_text.hpp"
#include "ui/screens/account/security/app_lock_settings_block.hpp"
#include "ui/screens/account/security/security_settings_section.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/settings/settings_category_view.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::testing {
namespace {

using test_service::Account;
using test_service::FaultKind;
using test_service::InjectedFault;

class SecuritySectionTest : public SecurityFixture {
 protected:
  void showSettings(const std::string& language = "en") {
    showPage(
        [this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
          return std::make_unique<ui::SettingsCategoryView>(SettingsCategory::security, settingsServices(),
                                                            root_->localeScope());
        },
        language);
    // The section is in place before its status has loaded. Signed out there is no status to wait
    // for, so the next wait is skipped rather than left to time out.
    ASSERT_NE(wait<Gtk::Widget>("SecuritySettingsSection"), nullptr);
    // The status load after the first frame and the rebuild after it.
    if (auth->isAuthenticated()) pumpUntil([&] { return twoFactor->loadAttempted() && !twoFactor->busy(); });
    // Leaves time for the rebuild that follows the load; a widget looked up earlier could be
    // replaced.
    pumpFor(100ms);
  }
  // Pushes the settings over a page named "page-beneath"; the caller keeps
  // the returned task while the settings show.
  Task<ui::RouteResult> pushSettingsOverAPage() {
    // showPage names its route "/page", which is the name a test finds on top again once the
    // settings have closed.
    showPage([](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto page = std::make_unique<Gtk::Box>();
      page->set_name("page-beneath");
      page->show();
      return page;
    });
    ui::RouteConfig settings;
    settings.name = "/settings";
    settings.build = [this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      return std::make_unique<ui::SettingsCategoryView>(SettingsCategory::security, settingsServices(),
                                                        root_->localeScope());
    };
    // The task ends with the route's result, so a test holds it in a local for as long as the
    // settings may be open.
    return nav().push(std::move(settings));
  }
  // The template argument has to match the dropdown's value type exactly, or the cast inside
  // `wait` gives null.
  ui::BaseDropdown<std::chrono::microseconds>* delay() {
    return wait<ui::BaseDropdown<std::chrono::microseconds>>("app-lock-delay");
  }
  // Picks the `index`-th delay from the open menu.
  void pickDelay(int index) {
    // A queued rebuild would replace the dropdown, so it gets time to run before the pointer is
    // taken.
    pumpFor(30ms);
    auto* dropdown = delay();
    ASSERT_NE(dropdown, nullptr);
    click(*dropdown);
    // An open menu can still be unmapped, and a click needs entries that are on screen and laid
    // out; hence both conditions and the extra frame.
    ASSERT_TRUE(pumpUntil([&] { return dropdown->isOpen() && dropdown->menu()->get_mapped(); }));
    waitForFrame();
    click(*dropdown->menuEntries().at(static_cast<std::size_t>(index)));
  }
  // Reads the lock's own state rather than the dropdown, so a choice that was shown but not
  // accepted is noticed.
  std::chrono::microseconds storedDelay() { return lock->lockState().lockAfter; }
};

// Without signIn only the lock, which belongs to the device, can be set up. The waits come first,
// so the missing groups are looked for on a finished page.
TEST_F(SecuritySectionTest, SignedOutShowsTheLockAndTheAccountNoteOnly) {
  showSettings();
  EXPECT_NE(wait<Gtk::Widget>("app-lock-group"), nullptr);
  EXPECT_NE(wait<Gtk::Widget>("security-account-note"), nullptr);
  EXPECT_EQ(find("two-step-group"), nullptr);
  EXPECT_EQ(find("EmailChangePanel"), nullptr);
  EXPECT_NE(find("app-lock-enable"), nullptr);
  checkLooks("security-signed-out");
}

// Back leaves the settings for the page beneath.
TEST_F(SecuritySectionTest, BackLeavesForThePageBeneath) {
  // Held until the test ends, although its result is not used.
  auto pushed = pushSettingsOverAPage();
  ASSERT_NE(wait<Gtk::Widget>("SecuritySettingsSection"), nullptr);
  clickNamed("backButtonLabel");
  // The route below must be on top before its page is looked for, and the section may leave the
  // tree a little later, which the last wait allows for.
  ASSERT_TRUE(pumpUntil([&] { return nav().top() != nullptr && nav().top()->name() == "/page"; }));
  EXPECT_NE(wait<Gtk::Widget>("page-beneath"), nullptr);
  EXPECT_TRUE(pumpUntil([&] { return find("SecuritySettingsSection") == nullptr; }));
}

// The settings close while the lock is being turned on, and turning it on
// fails: the closed settings are left alone (the sanitizer build sees any
// touch).
TEST_F(SecuritySectionTest, SettingsClosedWhileTheLockTurnsOnAreLeftAlone) {
  // Holds the lock's write until the test lets it fail.
  struct Gate {
    // Doubles as a signal: it is set once the write has reached the gate, which is what the test
    // polls for.
    std::coroutine_handle<> waiting;
    // Not being ready forces a suspension, so the write cannot finish before the test resumes it.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiting = handle; }
    // Thrown at the `co_await` on resumption, so the store's write fails from inside.
    void await_resume() const { throw std::runtime_error("the lock's store went away"); }
  } gate;
  // The gate is captured by reference and has to outlive the write; as a local of the test it
  // does.
  lockStore->beforeWrite = [&gate]() -> Task<void> { co_await gate; };
  auto pushed = pushSettingsOverAPage();
  clickNamed("app-lock-enable");
  type(*entry("app-lock-new-pin-entry"), "246810");
  // The same PIN twice, so that the dialog accepts it and Return goes on to the write.
  type(*entry("app-lock-repeat-pin-entry"), "246810");
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return bool(gate.waiting); }));

  // The settings close while turning on the lock is still suspended in the gate.
  nav().pop();
  ASSERT_TRUE(pumpUntil([&] { return find("SecuritySettingsSection") == nullptr; }));
  // Clearing the handle before resuming makes sure that it is resumed once only. The failure then
  // runs on into code whose widgets are already gone.
  std::exchange(gate.waiting, {}).resume();
  EXPECT_TRUE(settle());
  EXPECT_NE(find("page-beneath"), nullptr);
}

TEST_F(SecuritySectionTest, ALongerDelayAsksForThePinAndAShorterOneDoesNot) {
  enableLock();
  // Both halves of the test rest on this starting delay: 900 s is longer than it, 0 s is shorter.
  ASSERT_EQ(storedDelay(), std::chrono::seconds(60));
  showSettings();
  checkLooks("security-lock-on");

  // 900 s after 60 s: the PIN first; cancelled, the delay stays.
  pickDelay(3);
  ASSERT_NE(wait<Gtk::Widget>("app-lock-proof-message"), nullptr);
  // Cancelling must leave the delay untouched, so the check waits for the prompt to close first.
  clickNamed("app-lock-cancel");
  ASSERT_TRUE(pumpUntil([&] { return find("app-lock-proof-message") == nullptr; }));
  EXPECT_EQ(storedDelay(), std::chrono::seconds(60));

  // 0 s: no PIN.
  pickDelay(0);
  // The new delay is stored without a prompt; the pause after it gives a prompt that came late the
  // chance to show up.
  ASSERT_TRUE(pumpUntil([&] { return storedDelay() == std::chrono::seconds(0); }));
  pumpFor(100ms);
  EXPECT_EQ(find("app-lock-proof-message"), nullptr);
}

TEST_F(SecuritySectionTest, AStoredDelayOutsideTheChoicesShowsItsMinutes) {
  enableLock();
  // 120 s is longer than the 60 s in force, so the PIN is needed; it is the default one of
  // enableLock.
  ASSERT_EQ(runUntilComplete(lock->setLockAfter(std::chrono::seconds(120), std::string("123456"))),
            PinCheckOutcome::accepted);
  showSettings();
  auto* dropdown = delay();
  ASSERT_NE(dropdown, nullptr);
  // No entry stands for 120 s, so none is selected, and the label has to come from the value
  // itself: 120 / 60 gives "After 2 minutes".
  EXPECT_EQ(dropdown->selectedIndex(), -1);
  bool shown = false;
  // A std::function rather than plain `auto`, because the lambda calls itself through the captured
  // name.
  std::function<void(Gtk::Widget&)> look = [&](Gtk::Widget& widget) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) shown = shown || label->get_text() == "After 2 minutes";
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (Gtk::Widget* child : container->get_children()) look(*child);
  };
  look(*dropdown);
  EXPECT_TRUE(shown);
}

TEST_F(SecuritySectionTest, TwoCodesLeftShowInTheErrorColourThreeDoNot) {
  signIn(true, /*twoStep=*/true);
  showSettings();
  for (const std::size_t left : {std::size_t{2}, std::size_t{3}}) {
    SCOPED_TRACE(left);
    // `resize` cuts the list or fills it up with a placeholder code; only the number of codes
    // matters here.
    onService([left](Account& account) { account.twoStep.recoveryCodes.resize(left, "zzzz-zzzz"); });
    runUntilComplete(twoFactor->load(true));
    auto* count = wait<Gtk::Label>("two-step-codes-remaining");
    ASSERT_NE(count, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
      // Looked up anew on every poll, since a rebuild replaces the label and the earlier pointer
      // would be left hanging. The style check below uses the label found last.
      count = findAs<Gtk::Label>("two-step-codes-remaining");
      return count != nullptr && count->get_text() == std::to_string(left) + " recovery codes left";
    }));
    // True for 2 and false for 3, so the test pins both sides of the limit.
    EXPECT_EQ(count->get_style_context()->has_class(ui::settings_class::error), left <= 2);
  }
  checkLooks("security-two-step-on");
}

TEST_F(SecuritySectionTest, ARunningOperationDisablesThe2StepButtonsButNotTheLock) {
  enableLock();
  signIn(true, /*twoStep=*/true);
  // Taken from the service's clock, so that the removal lies 48 hours ahead by the time that the
  // service itself goes by.
  const auto now = service->state().with([](test_service::ServiceData& data) { return data.now(); });
  onService([now](Account& account) { account.twoStep.removalScheduledFor = now + std::chrono::hours(48); });
  showSettings();
  ASSERT_NE(wait<Gtk::Widget>("two-step-keep-on"), nullptr);
  ASSERT_TRUE(settle());
  checkLooks("security-removal-pending");

  // Holds back the next status request only, which keeps the 2-step state busy for as long as the
  // test needs.
  const int parked = service->faults().add(InjectedFault::of(FaultKind::park, "GET", "/auth/two-factor").forCalls(1));
  // Spawned and not waited for: the load cannot end before the fault is released.
  spawn(twoFactor->load(true));
  while (!service->faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  // Lets the section redraw itself with the operation running before its buttons are read.
  pumpFor(50ms);
  for (const char* name : {"two-step-regenerate", "two-step-disable", "two-step-keep-on"}) {
    ASSERT_NE(find(name), nullptr) << name;
    EXPECT_FALSE(find(name)->get_sensitive()) << name;
  }
  // The lock works on the device and does not depend on the 2-step request, so its buttons stay
  // usable.
  for (const char* name : {"app-lock-change-pin", "app-lock-disable"}) {
    ASSERT_NE(find(name), nullptr) << name;
    EXPECT_TRUE(find(name)->get_sensitive()) << name;
  }
  // Once the answer is let through, the load ends and the buttons must come back.
  service->faults().release(parked);
  ASSERT_TRUE(settle());
  pumpFor(50ms);
  EXPECT_TRUE(find("two-step-regenerate")->get_sensitive());

  // With 2-step off, the one button to turn it on.
  onService([](Account& account) { account.twoStep = test_service::TwoFactor{}; });
  // Completes before the second fault is added, so the section already knows that 2-step is off
  // while the next load hangs.
  runUntilComplete(twoFactor->load(true));
  const int parkedAgain =
      service->faults().add(InjectedFault::of(FaultKind::park, "GET", "/auth/two-factor").forCalls(1));
  spawn(twoFactor->load(true));
  while (!service->faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  ASSERT_NE(wait<Gtk::Widget>("two-step-enable"), nullptr);
  pumpFor(50ms);
  EXPECT_FALSE(find("two-step-enable")->get_sensitive());
  // Released before the test ends, so that no request is left parked when the service stops.
  service->faults().release(parkedAgain);
  ASSERT_TRUE(settle());
}

struct RemovalCase {
  const char* language;
  std::optional<bool> use24;
  const char* text;
};
// Serves for failure messages and, through the generator at the instantiation, for the test names:
// "en" with true gives "en_24h". Test names allow only letters, digits and underscores and must be
// unique.
void PrintTo(const RemovalCase& c, std::ostream* os) {
  *os << c.language << (c.use24 ? (*c.use24 ? "_24h" : "_12h") : "_default");
}

class RemovalNotice : public SecuritySectionTest, public ::testing::WithParamInterface<RemovalCase> {
 protected:
  void SetUp() override {
    // An empty `oldZone_` means that TZ was unset or empty; in both cases TearDown unsets it.
    if (const char* old = std::getenv("TZ")) oldZone_ = old;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    SecuritySectionTest::SetUp();
  }
  void TearDown() override {
    // The widgets go first, while the zone is still the one they were drawn with.
    SecuritySectionTest::TearDown();
    if (oldZone_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", oldZone_.c_str(), 1);
    ::tzset();
  }
  std::string oldZone_;
};

TEST_P(RemovalNotice, ShowsTheMediumDateAndTheTimeInTheClockForm) {
  use24 = GetParam().use24;
  // The service's day, so that the removal is still ahead.
  service->state().with([](test_service::ServiceData& data) {
    // Midnight UTC on 1 December 2027, twelve days before the removal. It is frozen before the
    // sign-in, so the account and its session belong to the same day as the notice.
    data.clock.freezeAt(std::chrono::sys_days(std::chrono::year(2027) / 12 / 1));
    return 0;
  });
  signIn(true, /*twoStep=*/true);
  // 13:05 UTC on 13 December is 14:05 in Berlin; a Monday in 2027.
  const auto at =
      std::chrono::sys_days(std::chrono::year(2027) / 12 / 13) + std::chrono::hours(13) + std::chrono::minutes(5);
  // Berlin is one hour ahead of UTC in December, which turns 13:05 into 14:05, or 2:05 PM.
  onService([at](Account& account) { account.twoStep.removalScheduledFor = at; });
  showSettings(GetParam().language);
  auto* notice = wait<Gtk::Label>("two-step-removal-pending");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->get_text(), GetParam().text);
}

// The clock form changes only the English text: both German cases expect 14:05, even with the
// 24-hour clock switched off.
INSTANTIATE_TEST_SUITE_P(
    SecuritySection, RemovalNotice,
    ::testing::Values(
        RemovalCase{"en", true, "Two-step verification comes off on Mon, Dec 13 14:05 unless you stop it."},
        RemovalCase{"en", false, "Two-step verification comes off on Mon, Dec 13 2:05 PM unless you stop it."},
        RemovalCase{"de", true,
                    "Die Bestätigung in zwei Schritten wird am Mo., 13. Dez. 14:05 deaktiviert, wenn Sie das nicht "
                    "verhindern."},
        RemovalCase{"de", false,
                    "Die Bestätigung in zwei Schritten wird am Mo., 13. Dez. 14:05 deaktiviert, wenn Sie das nicht "
                    "verhindern."}),
    [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(SecuritySectionTest, AnEmptyCodeInThePromptShowsTheServiceError) {
  signIn(true, /*twoStep=*/true);
  showSettings();
  clickNamed("two-step-disable");
  ASSERT_NE(wait<Gtk::Widget>("CodePromptDialog"), nullptr);
  checkLooks("two-step-code-prompt");
  // Confirmed with nothing typed. The prompt still sends the request, unlike a check made in the
  // dialog alone.
  clickNamed("code-prompt-confirm");
  auto* error = wait<Gtk::Label>("two-step-error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->get_text(), "The code is invalid.");
  // One DELETE in the log shows that the error is the service's answer to the empty code.
  EXPECT_EQ(count("DELETE /auth/two-factor"), 1u);
}

}  // namespace
}  // namespace lumarex::testing
