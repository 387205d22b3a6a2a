#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include <functional>

namespace lumarex::ui {

// A modal dialog drawn inside the window: a scrim over everything below and
// the dialog's view centred on it. A press on the scrim outside the view asks
// `onDismiss` (when the dialog is dismissible).
class DialogFrame : public Gtk::EventBox {
 public:
  DialogFrame(Gtk::Widget& view, bool dismissible, std::function<void()> onDismiss);
  ~DialogFrame() override;

  Gtk::Widget& view() { return view_; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  Gtk::Widget& view_;
  Gtk::EventBox panel_;  // swallows presses on the view so they never reach the scrim
  bool dismissible_;
  std::function<void()> onDismiss_;
};

}  // namespace lumarex::ui
