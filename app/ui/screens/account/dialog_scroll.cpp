/*
 * Wraps a dialog body in a vertical scroller that reports its column's height for the width given.
 */
#include "ui/screens/account/dialog_scroll.hpp"

#include <algorithm>

namespace lumarex::ui {

DialogScroll::DialogScroll(int spacing) : column_(Gtk::ORIENTATION_VERTICAL, spacing) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  add(column_);
}

Gtk::SizeRequestMode DialogScroll::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void DialogScroll::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  int columnMinimum = 0;
  int columnNatural = 0;
  column_.get_preferred_height_for_width(width, columnMinimum, columnNatural);
  natural = columnNatural;
  // A column of 300 may shrink to 120; one of 80 keeps 80, so the minimum never exceeds the
  // natural height.
  minimum = std::min(columnNatural, kMinHeight);
}

}  // namespace lumarex::ui
