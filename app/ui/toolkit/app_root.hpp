#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <memory>
#include <vector>

#include "core/timers.hpp"
#include "ui/toolkit/menu_layer.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/page_transition_layer.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// The root of the app's widgets, placed in the runner's view. Layers from the
// bottom: the navigator's pages, the message bar, modal dialogs, menus, the
// lock gate, the caption buttons. A layer that shows nothing takes no input.
class AppRoot : public Gtk::Overlay {
 public:
  // `timers` drives the message bar; the process's GLib timers when null.
  explicit AppRoot(NavigatorKey key = {}, Timers* timers = nullptr);
  ~AppRoot() override;

  Navigator& navigator() { return *navigator_; }
  LocaleScope& localeScope() { return localeScope_; }
  SnackBarHost& messages() { return *messages_; }
  MenuLayer& menus() { return menus_; }

  // Places the caption buttons at the top edge, flush to `side`
  // (Gtk::ALIGN_START or Gtk::ALIGN_END); null removes them.
  void setCaptionButtons(Gtk::Widget* buttons, Gtk::Align side);
  // Covers everything but the caption buttons with `gate`; null removes it.
  // While a gate is set, nothing below it takes input or shows.
  void setLockGate(Gtk::Widget* gate);
  Gtk::Widget* lockGate() const { return lockGate_; }

  // Used by the navigator.
  PageTransitionLayer& pageLayer() { return pages_; }
  void addDialog(Gtk::Widget& frame);
  void removeDialog(Gtk::Widget& frame);
  bool hasDialogs() const { return !dialogFrames_.empty(); }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  // Keyboard focus stays inside the top-most layer that takes input: the
  // lock gate, else the open menu, else the top dialog, else the pages.
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  void shutLayersBelowGate(bool shut);
  // Where the message bar goes: centred at the bottom, as tall as its text
  // is at the width it gets. GTK's own placement takes the height a
  // wrapping text has at its narrowest, and the bar's input window then
  // reaches far above the bar and takes the page's clicks.
  bool placeMessageBar(Gtk::Widget* child, Gdk::Rectangle& where);

  std::unique_ptr<Timers> ownTimers_;
  PageTransitionLayer pages_;
  Gtk::Overlay dialogs_;
  Gtk::Box dialogBase_;
  std::vector<Gtk::Widget*> dialogFrames_;  // bottom first
  MenuLayer menus_;
  Gtk::Box lockSlot_;
  Gtk::Widget* lockGate_ = nullptr;
  Gtk::Box captionSlot_;
  Gtk::Widget* captionButtons_ = nullptr;
  LocaleScope localeScope_;
  std::unique_ptr<SnackBarHost> messages_;
  std::unique_ptr<Navigator> navigator_;
};

}  // namespace lumarex::ui
