/*
 * Turns pointer input on title areas into window actions and lays out the space those areas need.
 * Inset data reaches the widgets through their watchers: it switches the gestures on, pads the
 * header's child and decides whether a screen shows its strip. A left press only arms a drag;
 * motion past the threshold starts it, while a release or double click disarms it. A screen
 * detaches its widgets before packing them for new data.
 */
#include "ui/widgets/chrome/window_drag_area.hpp"

#include <gtkmm/settings.h>

#include <cmath>

#include "core/async.hpp"
#include "themes/lumarex_theme.hpp"

namespace lumarex::ui {

namespace {

int dragThreshold(Gtk::Widget& widget) {
  // Stays 8 when there is no settings object to ask.
  int threshold = 8;
  if (auto settings = Gtk::Settings::get_for_screen(widget.get_screen())) {
    g_object_get(settings->gobj(), "gtk-dnd-drag-threshold", &threshold, nullptr);
  }
  return threshold;
}

}  // namespace

WindowDragArea::WindowDragArea() : watcher_(*this, [this](const WindowChromeInsetData& data) { onInsets(data); }) {
  set_name("window-drag-area");
  set_visible_window(false);
  // The event window sits below the child, so controls inside the title get their own clicks
  // first.
  set_above_child(false);
  set_hexpand(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
}

void WindowDragArea::onInsets(const WindowChromeInsetData&) {}

bool WindowDragArea::on_button_press_event(GdkEventButton* event) {
  if (!enabled()) return false;
  WindowChrome& chrome = WindowChromeInsets::chromeOf(*this);
  if (event->button == 1 && event->type == GDK_2BUTTON_PRESS) {
    // GTK delivers a plain press before GDK_2BUTTON_PRESS, so the second click has armed a drag
    // that must be dropped here.
    armed_ = false;
    spawn(chrome.titleBarDoubleClick(), "The title bar action failed");
    return true;
  }
  if (event->button == 1 && event->type == GDK_BUTTON_PRESS) {
    armed_ = true;
    pressX_ = event->x_root;
    pressY_ = event->y_root;
    return true;
  }
  if (event->button == 3 && event->type == GDK_BUTTON_PRESS) {
    // The lambda captures nothing: its arguments are copied into the coroutine's frame, so the
    // coordinates outlive the event.
    spawn([](WindowChrome& c, double x, double y) -> Task<void> { co_await c.showSystemMenu(x, y); }(
                                                      chrome, event->x_root, event->y_root),
          "The window menu could not be opened");
    return true;
  }
  return false;
}

bool WindowDragArea::on_button_release_event(GdkEventButton* event) {
  if (event->button == 1) armed_ = false;
  return enabled();
}

bool WindowDragArea::on_motion_notify_event(GdkEventMotion* event) {
  if (!armed_ || !enabled()) return false;
  const int threshold = dragThreshold(*this);
  // Either axis alone can pass the threshold: with 8, a move of 8 px does nothing and 9 px starts
  // the drag. Disarming then limits one press to one drag.
  if (std::abs(event->x_root - pressX_) > threshold || std::abs(event->y_root - pressY_) > threshold) {
    armed_ = false;
    spawn(WindowChromeInsets::chromeOf(*this).startDrag(), "The window could not be moved");
  }
  return true;
}

WindowHeaderContent::WindowHeaderContent(Gtk::Widget& child) : child_(child) {
  set_name("window-header-content");
  add(child_);
  child_.show();
  // The base constructor cannot reach this class's onInsets(), so the starting margins are set
  // here.
  onInsets(watcher_.data());
}

void WindowHeaderContent::onInsets(const WindowChromeInsetData& data) {
  child_.set_margin_start(data.enabled ? static_cast<int>(std::lround(data.left)) : 0);
  child_.set_margin_end(data.enabled ? static_cast<int>(std::lround(data.right)) : 0);
}

WindowChromeScreen::WindowChromeScreen(bool reserveTitleBar, Gtk::Widget& child, ThemeHost* theme)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      reserveTitleBar_(reserveTitleBar),
      child_(child),
      theme_(theme),
      watcher_(*this, [this](const WindowChromeInsetData& data) { arrange(data); }) {
  set_name("window-chrome-screen");
  set_hexpand(true);
  set_vexpand(true);
  strip_.set_name("window-title-strip");
  strip_.set_valign(Gtk::ALIGN_START);
  overlay_.show();
  if (theme_ != nullptr) theme_->signal_changed().connect(sigc::mem_fun(*this, &Gtk::Widget::queue_draw));
  arrange(watcher_.data());
}

void WindowChromeScreen::detachAll() {
  // A GTK widget can have only one parent, and child_ and strip_ may sit in this box or in
  // overlay_.
  if (child_.get_parent() != nullptr) child_.get_parent()->remove(child_);
  if (strip_.get_parent() != nullptr) strip_.get_parent()->remove(strip_);
  if (overlay_.get_parent() != nullptr) remove(overlay_);
}

void WindowChromeScreen::arrange(const WindowChromeInsetData& data) {
  detachAll();
  stripShown_ = data.enabled && data.top > 0;
  paintsBackground_ = stripShown_ && reserveTitleBar_;
  child_.set_hexpand(true);
  child_.set_vexpand(true);
  if (!stripShown_) {
    pack_start(child_, true, true);
  } else {
    strip_.set_size_request(-1, static_cast<int>(std::lround(data.top)));
    if (reserveTitleBar_) {
      pack_start(strip_, false, false);
      pack_start(child_, true, true);
    } else {
      overlay_.add(child_);
      overlay_.add_overlay(strip_);
      pack_start(overlay_, true, true);
    }
    strip_.show();
  }
  child_.show();
  queue_draw();
}

bool WindowChromeScreen::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Painted before the base class draws, so the children land on top of it.
  if (paintsBackground_) {
    static const ThemeData fallback = buildLightTheme();
    setSourceColor(cr, theme_ ? theme_->theme().scaffoldBackground : fallback.scaffoldBackground);
    cr->paint();
  }
  return Gtk::Box::on_draw(cr);
}

}  // namespace lumarex::ui
