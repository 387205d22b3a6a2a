// The three PIN dialogs over a real lock.
#include "ui/features/app_lock/app_lock_pin_dialogs.hpp"

#include <gdk/gdkkeysyms.h>

#include <chrono>

#include "app_lock_fixture.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

// The result of a dialog task once it ends on the loop.
template <typename T>
class Pending {
 public:
  // `state_` is declared before `task_`, so it already exists when this initializer hands it to
  // `drive()`. Swapping the two members would pass on a pointer that is not built yet.
  explicit Pending(Task<T> task) : task_(drive(std::move(task), state_)) { task_.start(); }
  bool done() const { return state_->value.has_value(); }
  // Dereferences the optional unchecked, so call it after `done()` has returned true.
  const T& value() const { return *state_->value; }

 private:
  // Shared by the Pending and the coroutine. `value` stays empty until the awaited task returns; a
  // task that throws never sets it, and a `pumpUntil` on `done()` then runs out of time.
  struct State {
    std::optional<T> value;
  };
  // Static, with both parameters by value: they are kept in the coroutine frame, which therefore
  // needs no `this` and holds the State alive by itself.
  static Task<void> drive(Task<T> task, std::shared_ptr<State> state) { state->value = co_await std::move(task); }
  std::shared_ptr<State> state_ = std::make_shared<State>();
  Task<void> task_;
};

// Opens each dialog over an unlocked app. A test keeps the dialog's task in a Pending, fills the
// fields by their names, and pumps the loop until either `error()` has text or the task is done.
class AppLockPinDialogsTest : public AppLockFixture {
 protected:
  // An unlocked app with the lock on, PIN 123456.
  void SetUp() override {
    AppLockFixture::SetUp();
    // The order matters: the PIN is stored before the lock starts, and the lock is opened before
    // the app is shown. Otherwise the lock screen would cover the page and take the keys meant for
    // the dialogs.
    enableEarlier("123456");
    startLock();
    runUntilComplete(lock_->unlockWithPin("123456"));
    showApp();
    ASSERT_FALSE(screenShown());
  }
  ui::AppLockDialogServices services() { return {*lock_, facts_, time_}; }

  // The name is the field's without its "-entry" suffix. The lookup is dereferenced unchecked, so
  // the dialog holding the field must be open.
  Gtk::Entry& field(const std::string& name) { return *findAs<Gtk::Entry>(name + "-entry"); }
  void typeInto(const std::string& name, const std::string& text) {
    Gtk::Entry& entry = field(name);
    entry.grab_focus();
    entry.set_position(-1);  // focusing selects everything; type after it instead
    // Sends one key per char, so the text has to be ASCII: a multi-byte UTF-8 character would be
    // split into several wrong keys.
    for (char c : text) key(gdk_unicode_to_keyval(static_cast<guint32>(c)));
  }
  // A missing label and a hidden one both give the empty string, so waiting for `!error().empty()`
  // means waiting for text the user can see.
  std::string error() {
    auto* label = findAs<Gtk::Label>("app-lock-dialog-error");
    return label != nullptr && label->get_visible() ? std::string(label->get_text()) : std::string();
  }
  bool dialogOpen(const std::string& name) { return find(name) != nullptr; }
  // Wrong PINs checked straight at the lock, each after any wait is over.
  void wrongPins(int count) {
    for (int i = 0; i < count; ++i) {
      // 16 minutes is longer than the longest wait of 15. Advancing before each check lets it
      // really count as a failure, and the advance after the loop leaves no wait for the dialog a
      // test opens next.
      time_.advance(16min);
      ASSERT_NE(runUntilComplete(lock_->checkPin("000000")), PinCheckOutcome::accepted);
    }
    time_.advance(16min);
  }
};

TEST_F(AppLockPinDialogsTest, APinFieldTakesDigitsOnlyAndAtMostSixteen) {
  Pending<std::optional<std::string>> result(ui::showAppLockNewPinDialog(key_, services(), false));
  flush();
  ASSERT_TRUE(dialogOpen("app-lock-new-pin-dialog"));
  EXPECT_TRUE(pumpUntil([&] { return field("app-lock-new-pin").has_focus(); })) << "the new PIN field has autofocus";
  typeInto("app-lock-new-pin", "1a2b-3 ");
  EXPECT_EQ(field("app-lock-new-pin").get_text(), "123");
  // Goes round the key events, as a paste does, so it is the insertion itself that must filter. At
  // position 3, after "123", "4x5" leaves "45" and makes "12345".
  int position = 3;
  field("app-lock-new-pin").insert_text("4x5", 3, position);
  EXPECT_EQ(field("app-lock-new-pin").get_text(), "12345") << "pasted text keeps its digits only";
  // Five digits are there and twelve are typed, 17 in all. The last one, the 7, is dropped and the
  // first 16 stay as they were.
  typeInto("app-lock-new-pin", "678901234567");
  EXPECT_EQ(field("app-lock-new-pin").get_text(), "1234567890123456") << "the 17th digit is refused";
  EXPECT_FALSE(field("app-lock-new-pin").get_visibility());
  EXPECT_EQ(field("app-lock-new-pin").get_invisible_char(), gunichar(0x2022));
  EXPECT_EQ(field("app-lock-new-pin").get_input_purpose(), Gtk::INPUT_PURPOSE_PIN);

  clickAt(*root_, 5, 5);
  key(GDK_KEY_Escape);
  // Something that must not happen cannot be waited for, so the loop gets a short fixed time in
  // which a dismissal would show.
  pumpFor(20ms);
  EXPECT_FALSE(result.done()) << "neither a click outside nor Escape dismisses it";
  click(*find("app-lock-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
  EXPECT_EQ(result.value(), std::nullopt);
}

// One filling of the new PIN dialog and how it must end. `current` is typed only when `changing`
// is true, as the first-PIN form is not asked for it. `error` is a function because its text comes
// from the localizations, which the test passes in when it runs.
struct NewPinCase {
  const char* name;
  bool changing;
  const char* current;
  const char* next;
  const char* repeat;
  // The error shown; none: the dialog closes with `next`.
  std::optional<std::string> (*error)(const AppLocalizations&);
  // True when the lock refused the current PIN. The test then expects that field to be empty and
  // one more failure at the lock; when false, the field keeps its text and the count stands still.
  bool currentEmptied;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const NewPinCase& c, std::ostream* os) {
  *os << c.name;
}

class NewPinDialog : public AppLockPinDialogsTest, public ::testing::WithParamInterface<NewPinCase> {};

TEST_P(NewPinDialog, ChecksInOrderAndCallsTheLockOnlyForAChange) {
  const NewPinCase& c = GetParam();
  Pending<std::optional<std::string>> result(ui::showAppLockNewPinDialog(key_, services(), c.changing));
  flush();
  if (c.changing) typeInto("app-lock-current-pin", c.current);
  typeInto("app-lock-new-pin", c.next);
  typeInto("app-lock-repeat-pin", c.repeat);
  // Read before Return is pressed, so the later comparison covers this one submission and not what
  // SetUp did.
  const auto failuresBefore = lock_->lockState().failures;
  key(GDK_KEY_Return);
  const std::optional<std::string> expected = c.error(en());
  if (!expected) {
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
    EXPECT_EQ(result.value(), std::optional<std::string>(c.next));
    // With `changing` the dialog itself has changed the PIN at the lock, so the new one must be
    // accepted now. For a first PIN it merely hands the digits back to its caller.
    if (c.changing) EXPECT_EQ(runUntilComplete(lock_->checkPin(c.next)), PinCheckOutcome::accepted);
    return;
  }
  ASSERT_TRUE(pumpUntil([&] { return !error().empty(); }));
  EXPECT_EQ(error(), *expected);
  EXPECT_FALSE(result.done());
  if (c.changing) {
    EXPECT_EQ(field("app-lock-current-pin").get_text(), c.currentEmptied ? "" : c.current);
    EXPECT_EQ(lock_->lockState().failures, failuresBefore + (c.currentEmptied ? 1 : 0))
        << "only a check of the current PIN reaches the lock";
  }
  // An error leaves the new PIN and its repeat in place, so the user has to correct just the field
  // that was wrong.
  EXPECT_EQ(field("app-lock-new-pin").get_text(), c.next);
  EXPECT_EQ(field("app-lock-repeat-pin").get_text(), c.repeat);
  // Ends the dialog's task before the Pending and the fixture's objects it uses go away.
  click(*find("app-lock-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
}

// The first case breaks two rules at once, five digits and a different repeat, and expects the
// length error, which fixes the order of the checks. In the changing cases the new PIN and its
// repeat are valid, so the outcome depends on the current PIN alone: empty, wrong or right.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewPinDialog,
    ::testing::Values(NewPinCase{"FiveDigitsTooShortBeforeTheRepeat", false, "", "12345", "99999",
                                 [](const AppLocalizations& t) { return std::optional(t.appLockPinTooShort()); },
                                 false},
                      NewPinCase{"RepeatDiffers", false, "", "246810", "246811",
                                 [](const AppLocalizations& t) { return std::optional(t.appLockPinMismatch()); },
                                 false},
                      NewPinCase{"FirstPinCloses", false, "", "246810", "246810",
                                 [](const AppLocalizations&) { return std::optional<std::string>(); }, false},
                      NewPinCase{"EmptyCurrentPinNeverReachesTheLock", true, "", "246810", "246810",
                                 [](const AppLocalizations& t) { return std::optional(t.appLockEnterPin()); }, false},
                      NewPinCase{"WrongCurrentPinEmptiesOnlyThatField", true, "999999", "246810", "246810",
                                 [](const AppLocalizations& t) { return std::optional(t.appLockWrongPin()); }, true},
                      NewPinCase{"RightCurrentPinChangesIt", true, "123456", "246810", "246810",
                                 [](const AppLocalizations&) { return std::optional<std::string>(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppLockPinDialogsTest, TheTenthWrongPinClosesTheDisableDialogWithFalse) {
  // Nine failures are on record and no wait is running, so the one PIN typed into the dialog is
  // the tenth. It ends the session, and the dialog closes by itself instead of showing an error.
  wrongPins(9);
  Pending<bool> result(ui::showAppLockDisableDialog(key_, services()));
  flush();
  typeInto("app-lock-pin", "000000");
  click(*find("app-lock-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
  EXPECT_FALSE(result.value());
  EXPECT_GE(session_.signOuts, 1);
}

TEST_F(AppLockPinDialogsTest, EnterPressedTwiceRunsOneCheck) {
  Pending<bool> result(ui::showAppLockDisableDialog(key_, services()));
  flush();
  typeInto("app-lock-pin", "000000");
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window().gobj()));
  // Both presses are sent with no pump in between, so the second arrives without the test having
  // waited for the first one's check. Two checks would leave two failures at the lock.
  for (int i = 0; i < 2; ++i) {
    gdk_test_simulate_key(gdk, -1, -1, GDK_KEY_Return, GdkModifierType(0), GDK_KEY_PRESS);
    gdk_test_simulate_key(gdk, -1, -1, GDK_KEY_Return, GdkModifierType(0), GDK_KEY_RELEASE);
  }
  ASSERT_TRUE(pumpUntil([&] { return !error().empty(); }));
  flush();
  EXPECT_EQ(lock_->lockState().failures, 1);
  EXPECT_EQ(field("app-lock-pin").get_text(), "") << "the field is emptied for the next try";

  typeInto("app-lock-pin", "123456");
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
  EXPECT_TRUE(result.value());
  // The dialog turns the lock off itself once the PIN is right; the test makes no call of its own
  // for it.
  EXPECT_FALSE(lock_->enabled());
}

TEST_F(AppLockPinDialogsTest, TheProofDialogShowsTheCallersTextForAnUnavailableCheck) {
  int checks = 0;
  // Stands in for the caller's own proof. The count is captured by reference, so it shows whether
  // the dialog ran the check at all.
  auto check = [&checks](std::string) -> Task<PinCheckOutcome> {
    ++checks;
    co_return PinCheckOutcome::unavailable;
  };
  Pending<bool> result(
      ui::showAppLockProofDialog(key_, services(), "Prove it", "Enter your PIN first.", check, "No keyring"));
  flush();
  click(*find("app-lock-confirm"));
  // Read straight after the click, without pumping: an empty field is answered at once, before any
  // task is involved.
  EXPECT_EQ(error(), en().appLockEnterPin());
  EXPECT_EQ(checks, 0) << "an empty PIN never reaches the check";
  typeInto("app-lock-pin", "123456");
  click(*find("app-lock-confirm"));
  // Waits for the exact text, because the label still shows the empty-PIN error from before and a
  // test for any text would pass too early.
  ASSERT_TRUE(pumpUntil([&] { return error() == "No keyring"; }));
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(field("app-lock-pin").get_text(), "");
  click(*find("app-lock-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
  EXPECT_FALSE(result.value());
}

TEST_F(AppLockPinDialogsTest, TheDialogsPassTheLayoutCheck) {
  {
    // The change form with a wrong current PIN has all three fields and the error line, so the
    // layout is checked at its fullest. Each block closes its dialog before the next opens, since
    // the dialogs share names such as "app-lock-cancel".
    Pending<std::optional<std::string>> result(ui::showAppLockNewPinDialog(key_, services(), true));
    flush();
    typeInto("app-lock-current-pin", "999999");
    typeInto("app-lock-new-pin", "246810");
    typeInto("app-lock-repeat-pin", "246810");
    key(GDK_KEY_Return);
    ASSERT_TRUE(pumpUntil([&] { return !error().empty(); }));
    checkLayouts("app-lock-change-pin");
    click(*find("app-lock-cancel"));
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
  }
  {
    Pending<bool> result(ui::showAppLockDisableDialog(key_, services()));
    flush();
    checkLayouts("app-lock-disable");
    click(*find("app-lock-cancel"));
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
  }
  {
    // Leaves out the text for an unavailable check, which has a default. The check goes to the
    // real lock, though nothing is submitted here.
    Pending<bool> result(
        ui::showAppLockProofDialog(key_, services(), en().appLockTitle(), en().appLockAfterProofMessage(),
                                   [this](std::string pin) { return lock_->checkPin(std::move(pin)); }));
    flush();
    checkLayouts("app-lock-proof");
    click(*find("app-lock-cancel"));
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
  }
}

}  // namespace
}  // namespace lumarex::testing
