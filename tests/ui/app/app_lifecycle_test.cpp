/*
 * Drives ui::AppLifecycle with real GTK windows and checks the states it reports as windows lose
 * focus, are iconified or are destroyed. Focus and window state change only once the main loop has
 * handled the events, so tests pump until the expected state is there rather than read it straight
 * after the call. The fixture starts one window manager for the suite and collects the reported
 * states in seen_. The last test hands the lifecycle to a DeviceAppLockProvider as its source of
 * activity, so that a loss and return of focus becomes a lock.
 */
#include "ui/app/app_lifecycle.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <vector>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/memory_app_lock_store.hpp"
#include "services/app_lock/pin_hash.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/support/window_manager.hpp"

namespace lumarex {
namespace {

using State = AppLifecycleState;

// Real windows on the test's own display, with openbox managing them: focus
// moves between X windows and iconifying works as on a desktop.
class AppLifecycleTest : public testing::UiTest {
 protected:
  static void SetUpTestSuite() {
    testing::initUiEnvironment();
    testing::WindowManager::start();
  }
  static void TearDownTestSuite() { testing::WindowManager::stop(); }
  void SetUp() override {
    UiTest::SetUp();
    // The manager was started once for the suite, but may still be coming up when the first test
    // begins; toFront() relies on it. A failed ASSERT in SetUp() also keeps the test body from
    // running.
    ASSERT_TRUE(pumpUntil(testing::WindowManager::runs, std::chrono::seconds(10))) << "no window manager";
  }

  static void toFront(Gtk::Window& window) { testing::WindowManager::toFront(window); }

  // Follows the lifecycle and keeps every change.
  void follow(ui::AppLifecycle& lifecycle) {
    // The slot captures the fixture. The lifecycles followed are locals of a test body, so they
    // are gone before seen_ is.
    lifecycle.signalChanged().connect([this](State state) { seen_.push_back(state); });
  }

  std::vector<State> seen_;
};

TEST_F(AppLifecycleTest, FollowsTheMainWindowsFocusIconifyingAndDestroy) {
  Gtk::Box root;
  Gtk::Entry entry;
  entry.set_name("entry");
  root.add(entry);
  Gtk::Window& window = show(root, 320, 200);
  ui::AppLifecycle lifecycle;
  // Connected before watchRoot(), so a change made while the watching begins is recorded too.
  follow(lifecycle);
  lifecycle.watchRoot(root);
  toFront(window);
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == State::resumed; }));

  // Another X window takes the focus, then the main window gets it back.
  Gtk::Window other;
  other.set_default_size(200, 100);
  other.show_all();
  other.present();
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == State::inactive; }));
  other.hide();
  toFront(window);
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == State::resumed; }));

  // Iconified: hidden, then paused; back in front: resumed.
  seen_.clear();
  window.iconify();
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == State::paused; }));
  // The wait ended on paused, so hidden is looked for one place before the end: with {hidden,
  // paused} that is index 2 - 2 = 0. The size must be asserted first, since size() - 2 is unsigned
  // and would wrap round for a shorter list.
  ASSERT_GE(seen_.size(), 2u);
  EXPECT_EQ(seen_[seen_.size() - 2], State::hidden);
  window.deiconify();
  toFront(window);
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == State::resumed; }));
}

TEST_F(AppLifecycleTest, ADestroyedWindowIsDetached) {
  // Made with new so that the test chooses the moment of destruction while the lifecycle is still
  // alive.
  auto* window = new Gtk::Window();
  window->show();
  ui::AppLifecycle lifecycle;
  follow(lifecycle);
  lifecycle.watchWindow(window->gobj());
  delete window;
  // No pumping here: the state has to be detached by the time delete returns.
  EXPECT_EQ(lifecycle.state(), State::detached);
  EXPECT_EQ(seen_.back(), State::detached);
}

TEST_F(AppLifecycleTest, EveryPointerAndKeyEventCountsAndStillReachesItsWidget) {
  Gtk::Entry entry;
  entry.set_name("entry");
  show(entry, 320, 60);
  ui::AppLifecycle lifecycle;
  int activity = 0;
  std::vector<State> reported;
  lifecycle.start({.lifecycle = [&](State state) { reported.push_back(state); }, .activity = [&] { ++activity; }});
  lifecycle.watchRoot(entry);
  toFront(window());
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == State::resumed; }));
  EXPECT_EQ(reported.back(), State::resumed);

  click(entry);
  ASSERT_TRUE(pumpUntil([&] { return entry.has_focus(); }));
  EXPECT_GT(activity, 0) << "a click is activity";
  const int afterClick = activity;
  key(GDK_KEY_a);
  key(GDK_KEY_b);
  ASSERT_TRUE(pumpUntil([&] { return entry.get_text() == "ab"; })) << "the keys reached the entry";
  // Two keys with a press and a release each make 2 * 2 = 4 events. At least, because other input
  // events may be counted as well.
  EXPECT_GE(activity, afterClick + 4) << "each press and release is activity";
}

class NoSession final : public AppLockSession {
 public:
  Task<void> signOutOverAppLock() override { co_return; }
};

TEST_F(AppLifecycleTest, WithNoDelayLeavingTheWindowLocksButOverlaysInsideItDoNot) {
  Gtk::Overlay root;
  Gtk::Entry content;
  content.set_name("content");
  root.add(content);
  Gtk::Window& window = show(root, 320, 200);
  ui::AppLifecycle lifecycle;
  lifecycle.watchRoot(root);

  SystemClock clock;
  GLibTimers timers;
  NoSession session;
  auto store = std::make_shared<testing::MemoryAppLockStore>();
  // With a limit of zero any absence is long enough, so the test needs no waiting. It is set
  // before load(), which runs against this record.
  store->record.lockAfter = std::chrono::seconds(0);
  DeviceAppLockProvider::Services services;
  services.store = store;
  services.platform = std::make_shared<AppLockPlatform>(nullptr);
  services.session = &session;
  services.onForget = []() -> Task<void> { co_return; };
  services.clock = &clock;
  services.derive = [](Pbkdf2Input input) -> Task<PinBytes> {
    // One iteration keeps the derivation quick. The input is taken by value, so the change stays
    // in this coroutine.
    input.iterations = 1;
    co_return pbkdf2(input);
  };
  services.activity = &lifecycle;
  services.timers = &timers;
  // The provider gets plain pointers to session, clock, lifecycle and timers. It is declared after
  // them and so is destroyed first.
  DeviceAppLockProvider lock(std::move(services));
  runUntilComplete(lock.load());
  runUntilComplete(lock.enable("123456", false));
  toFront(window);
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == State::resumed; }));

  // A dialog-like overlay inside the window takes the focus and input.
  Gtk::Entry dialogField;
  dialogField.set_name("dialog-field");
  root.add_overlay(dialogField);
  dialogField.show();
  dialogField.grab_focus();
  key(GDK_KEY_1);
  ASSERT_TRUE(pumpUntil([&] { return dialogField.get_text() == "1"; }));
  // dialogField is a local that the overlay does not own, so it is taken out by hand before the
  // focus goes back.
  static_cast<Gtk::Container&>(root).remove(dialogField);
  content.grab_focus();
  flush();
  EXPECT_FALSE(lock.locked()) << "an overlay inside the window is not leaving the app";

  // Another X window takes the focus; coming back locks.
  Gtk::Window other;
  other.set_default_size(200, 100);
  other.show_all();
  toFront(other);
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == State::inactive; }));
  // Checked while the window is still away: losing the focus alone must not lock, even with a
  // limit of zero.
  EXPECT_FALSE(lock.locked()) << "the lock comes on the return";
  other.hide();
  toFront(window);
  ASSERT_TRUE(pumpUntil([&] { return lock.locked(); }));
}

}  // namespace
}  // namespace lumarex
