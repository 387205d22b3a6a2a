// The lock gate and the lock screen over a real lock on the manual clock.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/spinner.h>

#include <chrono>

#include "app_lock_fixture.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

// Drives the lock screen by keyboard and by its on-screen pad. Each test prepares the stored
// record first, then starts the lock, then shows the app, because what the lock finds at its start
// decides which face appears.
class AppLockScreenTest : public AppLockFixture {
 protected:
  // A key held down: GDK sees presses without releases in between.
  void hold(guint keyval, int presses) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window().gobj()));
    for (int i = 0; i < presses; ++i) {
      gdk_test_simulate_key(gdk, -1, -1, keyval, GdkModifierType(0), GDK_KEY_PRESS);
      // Lets the screen handle each press before the next, so that every repeat counts as a press
      // of its own.
      flush();
    }
    gdk_test_simulate_key(gdk, -1, -1, keyval, GdkModifierType(0), GDK_KEY_RELEASE);
    flush();
  }
  // Needs no confirming click: the sixth digit starts the check by itself, and `settle()` lets it
  // end before the test looks at the result.
  void typeOnPad(const std::string& pin) {
    for (char digit : pin) {
      click(*find(std::string("pin-key-") + digit));
      flush();
    }
    ASSERT_TRUE(settle());
  }
  std::string messageShown() { return findAs<Gtk::Label>("app-lock-message")->get_text(); }
  // One key stands for the whole pad. `is_sensitive()` also takes the parents into account, so it
  // is false too when a container around the key is switched off.
  bool padActive() { return find("pin-key-5")->is_sensitive(); }
  Gtk::Widget* focused() { return window().get_focus(); }
};

TEST_F(AppLockScreenTest, AnEnabledLockAtStartTakesEveryKeyAndSixDigitsUnlock) {
  enableEarlier("123456");
  startLock();
  ASSERT_TRUE(lock_->locked());
  showApp();
  ASSERT_TRUE(screenShown());
  EXPECT_FALSE(pageField_->is_sensitive()) << "nothing under the gate takes input";
  EXPECT_EQ(messageShown(), en().appLockEnterPin());
  ASSERT_TRUE(pumpUntil([&] { return screen().has_focus(); }));

  // A null focus is accepted along with the screen and its children. What must not happen is that
  // Tab reaches a widget of the page below.
  for (int i = 0; i < 6; ++i) {
    key(GDK_KEY_Tab);
    Gtk::Widget* now = focused();
    ASSERT_TRUE(now == nullptr || now == &screen() || now->is_ancestor(screen())) << "Tab left the lock screen";
  }
  // Tab may have left the focus on one of the screen's buttons, where Space would press that
  // button instead of reaching the screen as a key.
  screen().grab_focus();
  key(GDK_KEY_a);
  key(GDK_KEY_space);
  EXPECT_EQ(screen().state().entry, "");
  EXPECT_EQ(pageField_->get_text(), "");

  // Digits type on the key going down only; Backspace erases on every repeat.
  key(GDK_KEY_1);
  key(GDK_KEY_2);
  // Four presses without a release add a single 3, so the entry is "123" and not "123333".
  hold(GDK_KEY_3, 4);
  EXPECT_EQ(screen().state().entry.size(), 3u);
  EXPECT_EQ(findAs<ui::PinDots>("pin-dots")->filled(), 3);
  // Three presses, three digits erased: here the repeats do count.
  hold(GDK_KEY_BackSpace, 3);
  EXPECT_EQ(screen().state().entry, "");

  // A key whose release went elsewhere types again on its next press.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window().gobj()));
  gdk_test_simulate_key(gdk, -1, -1, GDK_KEY_9, GdkModifierType(0), GDK_KEY_PRESS);
  flush();
  // The 9 has typed once and its release has not been sent. Losing the focus must make the screen
  // forget that the key is down; otherwise the next press would pass for a repeat and the entry
  // would stay at "9".
  window().unset_focus();
  flush();
  screen().grab_focus();
  key(GDK_KEY_9);
  EXPECT_EQ(screen().state().entry, "99");
  // Empties "99", so that the six digits below make up exactly the PIN.
  hold(GDK_KEY_BackSpace, 2);

  for (guint digit : {GDK_KEY_1, GDK_KEY_2, GDK_KEY_3, GDK_KEY_4, GDK_KEY_5, GDK_KEY_6}) key(digit);
  ASSERT_TRUE(pumpUntil([&] { return !lock_->locked(); }));
  flush();
  EXPECT_EQ(root_->lockGate(), nullptr);
  EXPECT_TRUE(pageField_->is_sensitive());
  EXPECT_EQ(screen().state().entry, "") << "the typed digits go with the screen";
  // The field under the gate must be usable again, not just look enabled, so a real key is typed
  // into it.
  pageField_->grab_focus();
  key(GDK_KEY_x);
  EXPECT_EQ(pageField_->get_text(), "x");
}

TEST_F(AppLockScreenTest, AWrongPinClearsTheDotsAndShowsTheErrorUntilTheNextDigit) {
  enableEarlier("123456");
  startLock();
  showApp();
  // The sixth digit has the PIN checked, and the wrong result empties the entry, so the next digit
  // starts a new one.
  typeOnPad("654321");
  EXPECT_TRUE(lock_->locked());
  EXPECT_EQ(screen().state().entry, "");
  EXPECT_EQ(messageShown(), en().appLockWrongPin());
  EXPECT_TRUE(findAs<ui::PinDots>("pin-dots")->failed());
  EXPECT_TRUE(find("app-lock-message")->get_style_context()->has_class(ui::component_class::errorText));
  click(*find("pin-key-1"));
  EXPECT_EQ(messageShown(), en().appLockEnterPin());
  EXPECT_FALSE(findAs<ui::PinDots>("pin-dots")->failed());
}

// Whether someone is signed in changes how the tenth wrong PIN is announced: a sign-out for a
// signed-in user, a reset otherwise.
struct WaitCase {
  bool signedIn;
  const char* name;
};
void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class FifthWrongPin : public AppLockScreenTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(FifthWrongPin, StartsACountdownInWholeSecondsThenWarnsOfTheEnd) {
  // Signed in before the lock starts and the screen is built, so both find the account from the
  // beginning.
  if (GetParam().signedIn) facts_.signIn({.email = "ana@example.org", .name = "Ana"});
  enableEarlier("123456");
  startLock();
  showApp();
  // The first four wrong PINs bring no wait, so they can be typed one after another. The message
  // then says that one attempt is left before the fifth starts the countdown.
  for (int i = 0; i < 4; ++i) typeOnPad("000000");
  EXPECT_EQ(messageShown(), en().appLockWrongPinAttemptsLeft(1));
  typeOnPad("000000");

  // The manual clock stands still; a real one has moved on by the time the
  // text is read.
  time_.advance(1ms);
  // 30 s less 1 ms leaves 29.999 s, shown as "0:29". The text is asked of the screen here and not
  // read from the label.
  EXPECT_EQ(screen().message(), en().appLockWaitMessage("0:29")) << "a fresh 30 s wait, fractions dropped";
  EXPECT_FALSE(padActive());
  EXPECT_TRUE(screen().tickerRuns());
  // Tries the keyboard as well as the pad, since switching off the pad's buttons would not stop
  // typed digits.
  key(GDK_KEY_7);
  click(*find("pin-key-7"));
  EXPECT_EQ(screen().state().entry, "") << "nothing types during the wait";

  // Exactly 1 s has passed now and 29 s remain, so the text is unchanged. After 28 s more, 1 s
  // remains and the pad is still off: it opens at zero, not at the last second shown.
  time_.advance(999ms);
  EXPECT_EQ(messageShown(), en().appLockWaitMessage("0:29"));
  time_.advance(28s);
  EXPECT_EQ(messageShown(), en().appLockWaitMessage("0:01"));
  EXPECT_FALSE(padActive());
  time_.advance(1s);
  flush();
  // Five failures are on record and the tenth ends it, so five tries are left.
  EXPECT_EQ(messageShown(),
            GetParam().signedIn ? en().appLockWrongPinSignOutLeft(5) : en().appLockWrongPinResetLeft(5));
  EXPECT_TRUE(padActive());
  // The ticker must stop with the wait, as there is no countdown left to redraw.
  EXPECT_FALSE(screen().tickerRuns());
  click(*find("pin-key-7"));
  EXPECT_EQ(screen().state().entry, "7");
}

INSTANTIATE_TEST_SUITE_P(Session, FifthWrongPin,
                         ::testing::Values(WaitCase{true, "SignedIn"}, WaitCase{false, "SignedOut"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A wait found in the store at start, as seconds from now, and the countdown text it must give.
struct RestartCase {
  std::chrono::seconds stored;
  const char* shown;
  const char* name;
};
void PrintTo(const RestartCase& c, std::ostream* os) {
  *os << c.name;
}

class RestartDuringAWait : public AppLockScreenTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartDuringAWait, ContinuesTheCountdownAtMostFifteenMinutes) {
  enableEarlier("123456");
  // Written straight into the stored record, after the PIN is set and before the lock starts, as
  // an earlier run would have left it. `waitUntil` is a point in time, not a length, so it is
  // built from the manual clock.
  store_->record.failures = 5;
  store_->record.waitUntil = time_.now() + GetParam().stored;
  startLock();
  showApp();
  EXPECT_EQ(messageShown(), en().appLockWaitMessage(GetParam().shown));
  EXPECT_FALSE(padActive());
  EXPECT_TRUE(screen().tickerRuns());
}

// With the clock standing still, 20 s shows as exactly "0:20". An hour is cut to 900 s, "15:00",
// so a stored time far ahead cannot shut the user out for longer than the longest wait.
INSTANTIATE_TEST_SUITE_P(Stored, RestartDuringAWait,
                         ::testing::Values(RestartCase{20s, "0:20", "TwentySecondsLeft"},
                                           RestartCase{3600s, "15:00", "AnHourCappedAtTheLongestWait"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppLockScreenTest, ALostLockOffersOnlyTheResetWhichLeadsToTheForgottenPinFace) {
  // No PIN is set up here: the lost flag alone must be enough for the lock to start locked.
  store_->lost = true;
  startLock();
  ASSERT_TRUE(lock_->locked());
  showApp();
  ASSERT_TRUE(screenShown());
  EXPECT_TRUE(find("app-lock-lost-face")->get_visible());
  EXPECT_FALSE(find("app-lock-pin-face")->get_visible());
  EXPECT_EQ(findAs<Gtk::Label>("app-lock-lost-message")->get_text(), en().appLockLostNoDeviceMessage());
  EXPECT_FALSE(find("app-lock-lost-device")->get_visible());
  checkLayouts("app-lock-lost");

  click(*find("app-lock-lost-reset"));
  // Nobody is signed in, so the face offers the reset and hides the sign-out.
  ASSERT_TRUE(find("app-lock-forgot-face")->get_visible());
  EXPECT_EQ(findAs<Gtk::Label>("app-lock-forgot-message")->get_text(), en().appLockForgotSignedOutMessage());
  EXPECT_TRUE(find("app-lock-forget-reset")->get_visible());
  EXPECT_FALSE(find("app-lock-forget-sign-out")->get_visible());
  key(GDK_KEY_1);
  EXPECT_EQ(screen().state().entry, "") << "no digits while the forgotten-PIN face is open";

  // A failed reset must leave the lock closed and bring the button back, or the user would have no
  // way to try again.
  session_.failing = true;
  click(*find("app-lock-forget-reset"));
  ASSERT_TRUE(pumpUntil([&] { return find("app-lock-forget-failed")->get_visible(); }));
  EXPECT_TRUE(find("app-lock-forget-reset")->is_visible());
  EXPECT_FALSE(find("app-lock-forgetting")->get_visible());
  EXPECT_TRUE(lock_->locked());
  checkLayouts("app-lock-forgot-failed");

  session_.failing = false;
  click(*find("app-lock-forget-reset"));
  ASSERT_TRUE(pumpUntil([&] { return !lock_->locked(); }));
  flush();
  EXPECT_EQ(root_->lockGate(), nullptr);
  // The reset turns the lock off altogether; merely unlocking would leave a PIN that the user does
  // not know.
  EXPECT_FALSE(lock_->enabled());
}

// A record the keyring does not give (locked) is not a lost lock: the PIN
// face says the keyring is locked, and only the user's press offers it to
// the keyring's unlock prompt.
TEST_F(AppLockScreenTest, AnUnreadableRecordSaysTheKeyringIsLockedAndUnlocksOnlyWhenAsked) {
  enableEarlier("123456");
  store_->unreadable = true;
  startLock();
  ASSERT_TRUE(lock_->unreadable());
  showApp();
  ASSERT_TRUE(screenShown());
  EXPECT_TRUE(find("app-lock-pin-face")->get_visible());
  EXPECT_FALSE(find("app-lock-lost-face")->get_visible());
  EXPECT_EQ(messageShown(), en().appLockKeyringLockedMessage());
  ASSERT_TRUE(find("app-lock-unlock-keyring")->get_visible());
  checkLayouts("app-lock-keyring-locked");

  // The messages below are compared with `en()`, so the locale has to be English after the layout
  // check.
  root_->localeScope().setLocale("en");
  // This is the right PIN, but without its record the lock cannot compare it, so the message stays
  // and no wrong PIN is reported.
  typeOnPad("123456");
  EXPECT_EQ(messageShown(), en().appLockKeyringLockedMessage()) << "not a connection problem";
  // Plays the user leaving the window and coming back.
  lock_->didChangeAppLifecycleState(AppLifecycleState::inactive);
  lock_->didChangeAppLifecycleState(AppLifecycleState::resumed);
  flush();
  EXPECT_EQ(store_->keyringUnlocks, 0) << "coming back to the window never prompts";

  // The store is still unreadable, so this press counts one unlock attempt and ends in the "still
  // locked" text. The button stays for another try.
  click(*find("app-lock-unlock-keyring"));
  ASSERT_TRUE(pumpUntil([&] { return messageShown() == en().appLockKeyringStillLocked(); }));
  EXPECT_EQ(store_->keyringUnlocks, 1);
  EXPECT_TRUE(find("app-lock-unlock-keyring")->get_visible());
  checkLayouts("app-lock-keyring-still-locked");

  root_->localeScope().setLocale("en");
  // Stands for the keyring opening: the second press can now read the record, and the PIN that was
  // no use before unlocks.
  store_->unreadable = false;
  click(*find("app-lock-unlock-keyring"));
  ASSERT_TRUE(pumpUntil([&] { return !lock_->unreadable(); }));
  EXPECT_EQ(store_->keyringUnlocks, 2);
  EXPECT_FALSE(find("app-lock-unlock-keyring")->get_visible());
  EXPECT_EQ(messageShown(), en().appLockEnterPin());
  typeOnPad("123456");
  ASSERT_TRUE(pumpUntil([&] { return !lock_->locked(); }));
  EXPECT_EQ(session_.signOuts, 0);
}

TEST_F(AppLockScreenTest, SignedInTheForgottenPinFaceOffersTheSignOutAndCancelGoesBack) {
  facts_.signIn({.email = "ana@example.org", .name = "Ana"});
  enableEarlier("123456");
  startLock();
  showApp();
  click(*find("app-lock-forgot"));
  ASSERT_TRUE(find("app-lock-forgot-face")->get_visible());
  EXPECT_EQ(findAs<Gtk::Label>("app-lock-forgot-message")->get_text(), en().appLockForgotSignedInMessage());
  EXPECT_TRUE(find("app-lock-forget-sign-out")->get_visible());
  EXPECT_FALSE(find("app-lock-forget-reset")->get_visible());
  checkLayouts("app-lock-forgot");
  // Going back to the PIN must cost nothing, hence the check that no sign-out was started.
  click(*find("app-lock-forgot-cancel"));
  EXPECT_TRUE(find("app-lock-pin-face")->get_visible());
  EXPECT_EQ(session_.signOuts, 0);
}

TEST_F(AppLockScreenTest, ThePinFacePassesTheLayoutCheckWithAndWithoutAWait) {
  enableEarlier("123456");
  startLock();
  showApp();
  // Two digits leave the dots partly filled, so the layout is checked with both kinds of dot.
  click(*find("pin-key-1"));
  click(*find("pin-key-2"));
  checkLayouts("app-lock-pin");
  for (int i = 0; i < 5; ++i) {
    screen().erase();
    typeOnPad("000000");
  }
  // Makes sure the wrong PINs have started the wait; without it the second check would look at the
  // ordinary PIN face again.
  ASSERT_FALSE(padActive());
  checkLayouts("app-lock-wait");
}

TEST_F(AppLockScreenTest, DialogsOpenWhenTheLockCameStayUnderTheGate) {
  enableEarlier("123456");
  startLock();
  // Unlocking before the app is shown leaves the dialog free to open with no gate above it.
  runUntilComplete(lock_->unlockWithPin("123456"));
  showApp();
  ASSERT_FALSE(screenShown());
  PendingResult result(nav().push(dialog("question")));
  flush();
  // The same pointer is used again after the unlock, so the dialog has to live on under the gate
  // and not be built anew.
  auto* inDialog = find("question-button");
  ASSERT_NE(inDialog, nullptr);
  lock_->lock();
  flush();
  ASSERT_TRUE(screenShown());
  EXPECT_FALSE(inDialog->is_sensitive());
  key(GDK_KEY_Escape);
  key(GDK_KEY_Return);
  // Either key could have ended the dialog had it arrived there, so the loop gets time to deliver
  // such a result before the check.
  pumpFor(20ms);
  EXPECT_FALSE(result.done()) << "the dialog under the gate heard nothing";
  typeOnPad("123456");
  ASSERT_FALSE(lock_->locked());
  EXPECT_TRUE(inDialog->is_sensitive());
  key(GDK_KEY_Escape);
  EXPECT_TRUE(pumpUntil([&] { return result.done(); })) << "the dialog is back as it was";
}

}  // namespace
}  // namespace lumarex::testing
