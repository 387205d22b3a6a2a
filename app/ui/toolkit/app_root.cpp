/*
 * Builds the app's overlay stack and steers placement, focus and Escape among its layers. Overlays
 * stack in the order the constructor adds them, so that order decides what covers what. The
 * navigator is created last, on top of finished layers, and hands its dialog frames to addDialog
 * and removeDialog. The lock gate pointer, the menu layer's open state and the list of dialog
 * frames are the shared state that on_focus and the key handler consult, the gate first.
 */
#include "ui/toolkit/app_root.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "themes/theme_css.hpp"

namespace lumarex::ui {

AppRoot::AppRoot(NavigatorKey key, Timers* timers) {
  set_name("app-root");
  get_style_context()->add_class(css_class::root);
  if (timers == nullptr) {
    ownTimers_ = std::make_unique<GLibTimers>();
    timers = ownTimers_.get();
  }

  pages_.set_name("page-layer");
  pages_.set_hhomogeneous(false);
  pages_.set_vhomogeneous(false);
  pages_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  add(pages_);
  pages_.show();

  messages_ = std::make_unique<SnackBarHost>(*timers, &localeScope_);
  add_overlay(*messages_);
  // Connected ahead of GTK's default handler (the false), so a true answer from placeMessageBar
  // ends the emission and its rectangle stands.
  signal_get_child_position().connect(sigc::mem_fun(*this, &AppRoot::placeMessageBar), false);

  dialogs_.set_name("dialog-layer");
  dialogs_.add(dialogBase_);
  dialogBase_.show();
  // Keeps a show_all() on the window from revealing an empty layer, which would lie over the
  // pages; addDialog shows it when there is a frame.
  dialogs_.set_no_show_all(true);
  add_overlay(dialogs_);

  add_overlay(menus_);

  lockSlot_.set_name("lock-layer");
  lockSlot_.set_no_show_all(true);
  add_overlay(lockSlot_);

  captionSlot_.set_name("caption-layer");
  captionSlot_.set_valign(Gtk::ALIGN_START);
  captionSlot_.set_halign(Gtk::ALIGN_END);
  captionSlot_.set_no_show_all(true);
  add_overlay(captionSlot_);

  navigator_ = std::make_unique<Navigator>(*this, std::move(key));
  menus_.attach(*navigator_);
}

// Menus close while the navigator they are attached to still exists, and the navigator goes while
// the layers it works on still stand. The gate and caption widgets are then taken out of their
// slots.
AppRoot::~AppRoot() {
  menus_.close();
  navigator_.reset();
  setLockGate(nullptr);
  setCaptionButtons(nullptr, Gtk::ALIGN_END);
}

// Only a raw pointer is kept, so the buttons must stay alive until they are replaced or cleared
// with null.
void AppRoot::setCaptionButtons(Gtk::Widget* buttons, Gtk::Align side) {
  if (captionButtons_ != nullptr) captionSlot_.remove(*captionButtons_);
  captionButtons_ = buttons;
  captionSlot_.set_halign(side);
  if (buttons == nullptr) {
    captionSlot_.hide();
    return;
  }
  captionSlot_.pack_start(*buttons, false, false);
  buttons->show();
  captionSlot_.show();
}

void AppRoot::setLockGate(Gtk::Widget* gate) {
  if (lockGate_ != nullptr) lockSlot_.remove(*lockGate_);
  lockGate_ = gate;
  // Comes before the focus move below: with lockGate_ already null and the layers sensitive again,
  // child_focus can reach them through on_focus.
  shutLayersBelowGate(gate != nullptr);
  if (gate == nullptr) {
    lockSlot_.hide();
    // The keyboard goes back to the top-most layer below.
    if (get_toplevel()->get_is_toplevel()) child_focus(Gtk::DIR_TAB_FORWARD);
    return;
  }
  gate->set_hexpand(true);
  gate->set_vexpand(true);
  lockSlot_.pack_start(*gate, true, true);
  gate->show();
  lockSlot_.show();
  // Nothing behind the gate keeps the keyboard.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    // A gate without a focusable widget would leave focus on something behind it, so the window's
    // focus is cleared instead.
    if (!gate->child_focus(Gtk::DIR_TAB_FORWARD)) window->unset_focus();
  }
}

bool AppRoot::placeMessageBar(Gtk::Widget* child, Gdk::Rectangle& where) {
  if (child != messages_.get()) return false;
  const int width = std::max(1, get_allocated_width());
  const int height = std::max(1, get_allocated_height());
  int minimumWidth = 0;
  int naturalWidth = 0;
  child->get_preferred_width(minimumWidth, naturalWidth);
  // Never wider than the root. In an 800 by 600 root, a bar 300 wide and 48 tall lands at x 250, y
  // 552.
  const int barWidth = std::clamp(naturalWidth, 1, width);
  int minimumHeight = 0;
  int naturalHeight = 0;
  child->get_preferred_height_for_width(barWidth, minimumHeight, naturalHeight);
  const int barHeight = std::clamp(naturalHeight, 1, height);
  where.set_x((width - barWidth) / 2);
  where.set_y(height - barHeight);
  where.set_width(barWidth);
  where.set_height(barHeight);
  return true;
}

void AppRoot::shutLayersBelowGate(bool shut) {
  // Insensitive takes no click or key, unmapped draws nothing and is no
  // longer showing for screen readers; every layer keeps its state, so open
  // dialogs are back as they were once the gate goes.
  for (Gtk::Widget* layer : {static_cast<Gtk::Widget*>(&pages_), static_cast<Gtk::Widget*>(messages_.get()),
                             static_cast<Gtk::Widget*>(&dialogs_), static_cast<Gtk::Widget*>(&menus_)}) {
    if (layer == nullptr) continue;
    layer->set_sensitive(!shut);
    layer->set_child_visible(!shut);
  }
}

void AppRoot::addDialog(Gtk::Widget& frame) {
  dialogs_.add_overlay(frame);
  frame.show();
  dialogFrames_.push_back(&frame);
  dialogs_.show();
}

void AppRoot::removeDialog(Gtk::Widget& frame) {
  // A frame that is not in the layer is ignored, so removing one twice does no harm.
  if (frame.get_parent() != &dialogs_) return;
  static_cast<Gtk::Container&>(dialogs_).remove(frame);
  dialogFrames_.erase(std::remove(dialogFrames_.begin(), dialogFrames_.end(), &frame), dialogFrames_.end());
  if (dialogFrames_.empty()) dialogs_.hide();
}

bool AppRoot::on_focus(Gtk::DirectionType direction) {
  Gtk::Widget* layer = nullptr;
  if (lockGate_ != nullptr)
    layer = lockGate_;
  else if (menus_.isOpen())
    layer = menus_.menu();
  else if (!dialogFrames_.empty())
    layer = dialogFrames_.back();
  // No modal layer is up, or the open menu layer gave no menu: the overlay's own focus order
  // applies.
  if (layer == nullptr) return Gtk::Overlay::on_focus(direction);
  // Moving out of the layer is refused: the window then wraps around to its start.
  return layer->child_focus(direction);
}

bool AppRoot::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The page background of the theme behind every layer.
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Overlay::on_draw(cr);
}

bool AppRoot::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape && lockGate_ == nullptr) {
    if (menus_.isOpen()) {
      menus_.close();
      return true;
    }
    const Route* top = navigator_->top();
    if (top != nullptr && top->kind() == RouteKind::dialog) {
      // Escape is consumed even when the dialog may not be dismissed, so it goes no further.
      if (top->config().dismissible) navigator_->maybePop();
      return true;
    }
  }
  return Gtk::Overlay::on_key_press_event(event);
}

}  // namespace lumarex::ui
