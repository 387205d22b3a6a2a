#include "ui/app/app_lifecycle.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <vector>

#include "ui/support/ui_test.hpp"

// Last: Xlib's macros clash with the C++ headers above.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// clang-format on

namespace lumarex {
namespace {

using State = AppLifecycleState;

// True once a window manager has announced itself on the display.
bool windowManagerRuns() {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool found = status == Success && count == 1;
  if (data) XFree(data);
  return found;
}

// Real windows on the test's own display, with openbox managing them: focus
// moves between X windows and iconifying works as on a desktop.
class AppLifecycleTest : public testing::UiTest {
 protected:
  static void SetUpTestSuite() {
    testing::initUiEnvironment();
    gchar* argv[] = {const_cast<gchar*>("openbox"), const_cast<gchar*>("--sm-disable"), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &windowManager_, &error)) {
      ADD_FAILURE() << "openbox: " << error->message;
      g_error_free(error);
    }
  }
  static void TearDownTestSuite() {
    if (windowManager_ > 0) {
      kill(windowManager_, SIGTERM);
      waitpid(windowManager_, nullptr, 0);
      windowManager_ = 0;
    }
  }
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(pumpUntil(windowManagerRuns, std::chrono::seconds(10))) << "no window manager";
  }

  // Asks the window manager to activate `window`, as a click on it would.
  static void toFront(Gtk::Window& window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
    gtk_window_present_with_time(window.gobj(), gdk_x11_get_server_time(gdk));
  }

  // Follows the lifecycle and keeps every change.
  void follow(ui::AppLifecycle& lifecycle) {
    lifecycle.signalChanged().connect([this](State state) { seen_.push_back(state); });
  }

  static inline GPid windowManager_ = 0;
  std::vector<State> seen_;
};

TEST_F(AppLifecycleTest, FollowsTheMainWindowsFocusIconifyingAndDestroy) {
  Gtk::Box root;
  Gtk::Entry entry;
  entry.set_name("entry");
  root.add(entry);
  Gtk::Window& window = show(root, 320, 200);
  ui::AppLifecycle lifecycle;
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
  ASSERT_GE(seen_.size(), 2u);
  EXPECT_EQ(seen_[seen_.size() - 2], State::hidden);
  window.deiconify();
  toFront(window);
  ASSERT_TRUE(pumpUntil([&] { return lifecycle.state() == State::resumed; }));
}

TEST_F(AppLifecycleTest, ADestroyedWindowIsDetached) {
  auto* window = new Gtk::Window();
  window->show();
  ui::AppLifecycle lifecycle;
  follow(lifecycle);
  lifecycle.watchWindow(window->gobj());
  delete window;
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
  EXPECT_GE(activity, afterClick + 4) << "each press and release is activity";
}

}  // namespace
}  // namespace lumarex
