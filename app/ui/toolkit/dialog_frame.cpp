#include "ui/toolkit/dialog_frame.hpp"

#include "themes/theme_css.hpp"

namespace lumarex::ui {

DialogFrame::DialogFrame(Gtk::Widget& view, bool dismissible, std::function<void()> onDismiss)
    : view_(view), dismissible_(dismissible), onDismiss_(std::move(onDismiss)) {
  set_name("dialog-scrim");
  get_style_context()->add_class(css_class::scrim);
  set_visible_window(true);
  set_above_child(false);
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);

  panel_.set_name("dialog-panel");
  panel_.set_visible_window(false);
  panel_.set_halign(Gtk::ALIGN_CENTER);
  panel_.set_valign(Gtk::ALIGN_CENTER);
  panel_.set_margin_start(16);
  panel_.set_margin_end(16);
  panel_.set_margin_top(24);
  panel_.set_margin_bottom(24);
  panel_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  panel_.signal_button_press_event().connect([](GdkEventButton*) { return true; }, false);
  panel_.add(view_);
  add(panel_);
  view_.show();
  panel_.show();
}

// The view belongs to its route, which releases it after the frame.
DialogFrame::~DialogFrame() {
  panel_.remove();
}

// Focus moves among the view's widgets; a view without any keeps it on the
// frame, so keys still reach the root and never the page below.
bool DialogFrame::on_focus(Gtk::DirectionType direction) {
  if (panel_.child_focus(direction)) return true;
  if (get_focus_child() == nullptr && !has_focus()) {
    grab_focus();
    return true;
  }
  return false;
}

bool DialogFrame::on_button_press_event(GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS) return true;
  // Presses on the view's own widgets never arrive here; those that do are
  // outside it, unless they fall inside its area (a windowless view).
  const Gtk::Allocation panel = panel_.get_allocation();
  const Gtk::Allocation self = get_allocation();
  const double x = event->x + (get_has_window() ? 0 : self.get_x());
  const double y = event->y + (get_has_window() ? 0 : self.get_y());
  const double px = panel.get_x() - (get_has_window() ? self.get_x() : 0);
  const double py = panel.get_y() - (get_has_window() ? self.get_y() : 0);
  const bool inside = x >= px && y >= py && x < px + panel.get_width() && y < py + panel.get_height();
  if (!inside && dismissible_ && onDismiss_) onDismiss_();
  return true;
}

}  // namespace lumarex::ui
