#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>

#include <memory>

#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/chrome/window_chrome_insets.hpp"

namespace lumarex::ui {

// The gesture surface of a title area, while the insets in scope are
// enabled: a primary-button drag past the desktop's drag threshold moves the
// window, a double click runs the desktop's title-bar action and a
// secondary press opens the window menu. Otherwise it takes no input.
// Named "window-drag-area".
class WindowDragArea : public Gtk::EventBox {
 public:
  WindowDragArea();

  bool enabled() const { return watcher_.data().enabled; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  virtual void onInsets(const WindowChromeInsetData& data);

  InsetsWatcher watcher_;

 private:
  bool armed_ = false;
  double pressX_ = 0;
  double pressY_ = 0;
};

// Title content padded clear of the caption buttons, over a drag area. With
// the insets disabled the child shows unchanged.
class WindowHeaderContent : public WindowDragArea {
 public:
  explicit WindowHeaderContent(Gtk::Widget& child);

 protected:
  void onInsets(const WindowChromeInsetData& data) override;

 private:
  Gtk::Widget& child_;
};

// A stand-alone screen's draggable title strip, `top` high: above the child
// in a column on the page background (`reserveTitleBar`), or laid over the
// child's top edge. With the insets disabled, or no title height, the child
// shows unchanged.
class WindowChromeScreen : public Gtk::Box {
 public:
  WindowChromeScreen(bool reserveTitleBar, Gtk::Widget& child, ThemeHost* theme = nullptr);

  // The strip, or null while none is shown. Named "window-title-strip".
  Gtk::Widget* strip() const { return stripShown_ ? const_cast<WindowDragArea*>(&strip_) : nullptr; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void arrange(const WindowChromeInsetData& data);
  void detachAll();

  bool reserveTitleBar_;
  Gtk::Widget& child_;
  ThemeHost* theme_;
  Gtk::Overlay overlay_;
  WindowDragArea strip_;
  bool stripShown_ = false;
  bool paintsBackground_ = false;
  InsetsWatcher watcher_;
};

}  // namespace lumarex::ui
