#pragma once

#include <gtkmm/eventbox.h>

#include <functional>

namespace lumarex::ui {

// Holds the keyboard focus over the host's content once shown. The left and
// right arrows (pressed or repeating) call `onPrevious` and `onNext` and go
// no further, so GTK's focus movement never sees them; every other key and
// every release is left to others.
class MediaKeyboardNavigation : public Gtk::EventBox {
 public:
  MediaKeyboardNavigation(Gtk::Widget& child, std::function<void()> onPrevious, std::function<void()> onNext);

  void setActions(std::function<void()> onPrevious, std::function<void()> onNext);

 protected:
  void on_map() override;

 private:
  bool onKey(GdkEventKey* event);

  std::function<void()> onPrevious_;
  std::function<void()> onNext_;
};

}  // namespace lumarex::ui
