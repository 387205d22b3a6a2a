/*
 * Turns the GTK signals of one window into lifecycle states, and the input events of the process
 * into activity reports. The window's handlers record what changed and call update(), which
 * derives the state; moveTo() drops repeats and announces the rest. Input takes a separate path
 * through the GDK event handler that start() installs.
 */
#include "ui/app/app_lifecycle.hpp"

#include <gtkmm/window.h>

namespace lumarex::ui {

namespace {

// Mere pointer movement counts as input; events such as redraws or focus changes do not.
bool isInput(GdkEventType type) {
  switch (type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
      return true;
    default:
      return false;
  }
}

}  // namespace

// GDK and the window hold a raw pointer to this object, so both links must be cut here. GTK's own
// dispatcher goes back in as the event handler.
AppLifecycle::~AppLifecycle() {
  rootWatch_.disconnect();
  if (handlerInstalled_) gdk_event_handler_set(reinterpret_cast<GdkEventFunc>(gtk_main_do_event), nullptr, nullptr);
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

void AppLifecycle::watchRoot(Gtk::Widget& root) {
  auto attach = [this, &root] {
    // Outside a window, get_toplevel() returns the topmost widget there is, hence the second test;
    // the signal below tries again once the root is moved.
    if (auto* top = root.get_toplevel(); top && top->get_is_toplevel()) watchWindow(GTK_WINDOW(top->gobj()));
  };
  rootWatch_.disconnect();
  rootWatch_ = root.signal_hierarchy_changed().connect([attach](Gtk::Widget*) { attach(); });
  attach();
}

void AppLifecycle::watchWindow(GtkWindow* window) {
  if (window == window_ || window == nullptr) return;
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
  window_ = window;
  destroyed_ = false;
  // An unrealized window has no GdkWindow yet and counts as not hidden.
  const GdkWindowState flags = gtk_widget_get_window(GTK_WIDGET(window))
                                   ? gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window)))
                                   : GdkWindowState(0);
  hidden_ = (flags & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
  g_signal_connect(window, "notify::is-active", G_CALLBACK(&AppLifecycle::onActive), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&AppLifecycle::onWindowState), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&AppLifecycle::onDestroy), this);
  update();
}

void AppLifecycle::start(Observer observer) {
  observer_ = std::move(observer);
  // A later call only swaps the observer.
  if (!handlerInstalled_) {
    gdk_event_handler_set(&AppLifecycle::onEvent, this, nullptr);
    handlerInstalled_ = true;
  }
}

void AppLifecycle::onEvent(GdkEvent* event, gpointer self) {
  auto* lifecycle = static_cast<AppLifecycle*>(self);
  if (isInput(event->type) && lifecycle->observer_.activity) lifecycle->observer_.activity();
  // Never consumed: the event goes on to its normal target.
  gtk_main_do_event(event);
}

void AppLifecycle::onActive(GObject*, GParamSpec*, gpointer self) {
  static_cast<AppLifecycle*>(self)->update();
}

gboolean AppLifecycle::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* lifecycle = static_cast<AppLifecycle*>(self);
  lifecycle->hidden_ = (event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
  lifecycle->update();
  // False lets the window's other handlers see the event.
  return false;
}

void AppLifecycle::onDestroy(GtkWidget* window, gpointer self) {
  auto* lifecycle = static_cast<AppLifecycle*>(self);
  g_signal_handlers_disconnect_by_data(window, self);
  // Cleared so that the destructor does not touch a dead window.
  lifecycle->window_ = nullptr;
  lifecycle->destroyed_ = true;
  lifecycle->update();
}

void AppLifecycle::update() {
  // Tested first, as window_ is null after a destroy too.
  if (destroyed_) {
    moveTo(AppLifecycleState::detached);
  } else if (window_ == nullptr) {
    return;
  } else if (hidden_) {
    // Resumed goes to hidden, then paused; a further event while paused announces nothing.
    if (state_ != AppLifecycleState::hidden && state_ != AppLifecycleState::paused) moveTo(AppLifecycleState::hidden);
    moveTo(AppLifecycleState::paused);
  } else {
    moveTo(gtk_window_is_active(window_) ? AppLifecycleState::resumed : AppLifecycleState::inactive);
  }
}

void AppLifecycle::moveTo(AppLifecycleState next) {
  if (next == state_) return;
  // Set before announcing, so listeners that call state() read the new value.
  state_ = next;
  changed_.emit(next);
  if (observer_.lifecycle) observer_.lifecycle(next);
}

}  // namespace lumarex::ui
