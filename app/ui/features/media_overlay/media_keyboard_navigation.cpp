#include "ui/features/media_overlay/media_keyboard_navigation.hpp"

#include <gdk/gdkkeysyms.h>

namespace lumarex::ui {

MediaKeyboardNavigation::MediaKeyboardNavigation(Gtk::Widget& child, std::function<void()> onPrevious,
                                                 std::function<void()> onNext)
    : onPrevious_(std::move(onPrevious)), onNext_(std::move(onNext)) {
  set_name("media-keyboard-navigation");
  set_visible_window(false);
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK);
  add(child);
  child.show();
  // Before the default handler: the arrows never reach a child's own use.
  signal_key_press_event().connect(sigc::mem_fun(*this, &MediaKeyboardNavigation::onKey), false);
}

void MediaKeyboardNavigation::setActions(std::function<void()> onPrevious, std::function<void()> onNext) {
  onPrevious_ = std::move(onPrevious);
  onNext_ = std::move(onNext);
}

void MediaKeyboardNavigation::on_map() {
  Gtk::EventBox::on_map();
  grab_focus();
}

bool MediaKeyboardNavigation::onKey(GdkEventKey* event) {
  // X sends a held key as repeated presses: each one moves.
  switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      if (onPrevious_) onPrevious_();
      return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      if (onNext_) onNext_();
      return true;
    default:
      return false;
  }
}

}  // namespace lumarex::ui
