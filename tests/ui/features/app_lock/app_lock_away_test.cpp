// Leaving the main window for another X window locks at once with no delay;
// the app's own menus and dialogs, all inside the window, never do.
#include <gdk/gdkkeysyms.h>

#include "app_lock_fixture.hpp"
#include "ui/app/app_lifecycle.hpp"
#include "ui/support/window_manager.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::testing {
namespace {

// Uses a running window manager, the system clock and GLib timers, since what is tested is the X
// focus moving between real windows.
class AppLockAwayTest : public ToolkitTest {
 protected:
  // GoogleTest calls this one in place of a suite set-up in a base class, so the UI environment
  // has to be started here as well.
  static void SetUpTestSuite() {
    initUiEnvironment();
    WindowManager::start();
  }
  static void TearDownTestSuite() { WindowManager::stop(); }
  void SetUp() override {
    ToolkitTest::SetUp();
    // The window manager may still be starting, and without it toFront could not be relied on to
    // move the focus.
    ASSERT_TRUE(pumpUntil(WindowManager::runs, std::chrono::seconds(10))) << "no window manager";
  }
  // The gate leaves the root's lock layer as it goes, before the root does.
  void TearDown() override {
    gate_.reset();
    ToolkitTest::TearDown();
    lock_.reset();
  }

  // The provider is given pointers to the clock, the timers and the session, and the gate is built
  // on the provider, so these are declared first and destroyed last.
  SystemClock clock_;
  GLibTimers timers_;
  LockSession session_;
  FakeSession facts_;
  std::unique_ptr<DeviceAppLockProvider> lock_;
  std::unique_ptr<ui::AppLockGate> gate_;
};

TEST_F(AppLockAwayTest, WithNoDelayAnotherWindowLocksButMenusAndDialogsInsideDoNot) {
  showRoot(480, 360);
  root_->localeScope().setLocale("en");
  // Filled in by the page's builder, so it is null until the route has been built.
  ui::BaseDropdown<std::string>* dropdown = nullptr;
  ui::RouteConfig page;
  page.name = "/home";
  page.build = [&dropdown](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    dropdown = Gtk::manage(new ui::BaseDropdown<std::string>(
        {{"one", "One", {}}, {"two", "Two", {}}}, std::string("one"), [](const std::string&) {}, "Choice"));
    dropdown->set_name("choice");
    box->pack_start(*dropdown, false, false);
    box->show_all();
    return box;
  };
  nav().setInitialRoute(page);
  flush();
  ui::AppLifecycle lifecycle;
  lifecycle.watchRoot(*root_);

  auto store = std::make_shared<MemoryAppLockStore>();
  // Zero seconds means that leaving the window is enough to lock, with no time to wait out.
  store->record.lockAfter = std::chrono::seconds(0);
  DeviceAppLockProvider::Services services;
  services.store = store;
  services.platform = std::make_shared<AppLockPlatform>(nullptr);
  services.session = &session_;
  services.onForget = []() -> Task<void> { co_return; };
  services.clock = &clock_;
  services.derive = [](Pbkdf2Input input) -> Task<PinBytes> {
    // A single round keeps hashing the PIN quick.
    input.iterations = 1;
    co_return pbkdf2(input);
  };
  services.activity = &lifecycle;
  services.timers = &timers_;
  lock_ = std::make_unique<DeviceAppLockProvider>(std::move(services));
  runUntilComplete(lock_->load());
  runUntilComplete(lock_->enable("123456", false));
  gate_ = std::make_unique<ui::AppLockGate>(*root_, ui::AppLockScreen::Services{*lock_, facts_, clock_, timers_, {}});
  // The test must begin resumed, or the later wait for inactive could pass without the window ever
  // being left.
  WindowManager::toFront(window());
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == AppLifecycleState::resumed; }));
  ASSERT_FALSE(lock_->locked());

  // The dropdown's menu and a dialog open and close inside the window.
  ASSERT_NE(dropdown, nullptr);
  dropdown->grab_focus();
  dropdown->openMenu();
  ASSERT_TRUE(pumpUntil([&] { return dropdown->isOpen(); }));
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return !dropdown->isOpen(); }));
  PendingResult dialogResult(nav().push(dialog("question")));
  flush();
  ASSERT_NE(find("question-button"), nullptr);
  find("question-button")->grab_focus();
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return dialogResult.done(); }));
  flush();
  EXPECT_EQ(lifecycle.state(), AppLifecycleState::resumed);
  EXPECT_FALSE(lock_->locked()) << "menus and dialogs inside the window are not leaving the app";
  EXPECT_EQ(root_->lockGate(), nullptr);

  // Another X window takes the focus; coming back shows the lock screen.
  Gtk::Window other;
  other.set_default_size(200, 100);
  other.show_all();
  WindowManager::toFront(other);
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == AppLifecycleState::inactive; }));
  // Hiding comes only after inactive is seen, otherwise the focus could return before the app
  // noticed the loss.
  other.hide();
  WindowManager::toFront(window());
  ASSERT_TRUE(pumpUntil([&] { return lock_->locked(); }));
  flush();
  EXPECT_EQ(root_->lockGate(), &gate_->screen());
  // The page stays in place under the lock screen, but its widgets take no input.
  EXPECT_FALSE(dropdown->is_sensitive());
}

}  // namespace
}  // namespace lumarex::testing
