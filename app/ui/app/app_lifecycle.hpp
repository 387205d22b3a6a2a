#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include "core/app_lifecycle_state.hpp"
#include "providers/device_app_lock_provider.hpp"

namespace lumarex::ui {

// The main window's lifecycle: its toplevel's `is-active` gives resumed or
// inactive, iconified or withdrawn gives hidden then paused, and its destroy
// gives detached. The app's menus, dropdowns and dialogs are overlays inside
// the root, and tooltips never take the toplevel's activity, so none of them
// changes the state. (A GtkMenu popup would: its keyboard grab takes the
// activity away while it shows.) As the app lock's watch it also reports every pointer and
// key event of the process, through GDK's event handler, and passes each one
// on to GTK untouched.
class AppLifecycle final : public AppLockActivityWatch {
 public:
  AppLifecycle() = default;
  ~AppLifecycle() override;
  AppLifecycle(const AppLifecycle&) = delete;
  AppLifecycle& operator=(const AppLifecycle&) = delete;

  // Follows the toplevel window `root` is in, or will be put in.
  void watchRoot(Gtk::Widget& root);
  // Follows `window` directly.
  void watchWindow(GtkWindow* window);

  AppLifecycleState state() const { return state_; }
  // Every change, in order; hidden always comes before paused.
  sigc::signal<void(AppLifecycleState)>& signalChanged() { return changed_; }

  // The app lock's observer, from now on for the rest of the process.
  void start(Observer observer) override;

 private:
  static void onActive(GObject* window, GParamSpec*, gpointer self);
  static gboolean onWindowState(GtkWidget* window, GdkEventWindowState* event, gpointer self);
  static void onDestroy(GtkWidget* window, gpointer self);
  static void onEvent(GdkEvent* event, gpointer self);
  void update();
  void moveTo(AppLifecycleState next);

  GtkWindow* window_ = nullptr;
  bool hidden_ = false;
  bool destroyed_ = false;
  bool handlerInstalled_ = false;
  AppLifecycleState state_ = AppLifecycleState::inactive;
  sigc::signal<void(AppLifecycleState)> changed_;
  Observer observer_;
  sigc::connection rootWatch_;
};

}  // namespace lumarex::ui
