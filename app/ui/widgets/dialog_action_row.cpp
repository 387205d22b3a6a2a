/*
 * Lays out its visible children as one line flush with the right edge, or as a column when that
 * line does not fit. lineWidth() is the switch: the height request and the allocation both compare
 * the given width with it, so the height asked for matches the layout that follows. Hidden
 * children count for neither size nor spacing. GTK reaches the children through forall_vfunc(), in
 * the order they were added.
 */
#include "ui/widgets/dialog_action_row.hpp"

#include <algorithm>

namespace lumarex::ui {

DialogActionRow::DialogActionRow(int spacing) : spacing_(spacing) {
  // Without a window of its own the row works in its parent window's coordinates, which is why
  // on_size_allocate() adds the allocation's x and y to each child's place.
  set_has_window(false);
  set_redraw_on_allocate(false);
}

DialogActionRow::~DialogActionRow() {
  // Children still attached lose their parent (and, when managed, their
  // life) here, as in any GTK container.
  auto children = std::move(children_);
  // A moved-from vector need not be empty, hence the clear. It comes before unparent(), so that a
  // call back into the row finds no children.
  children_.clear();
  for (Gtk::Widget* child : children) child->unparent();
}

void DialogActionRow::on_add(Gtk::Widget* child) {
  children_.push_back(child);
  child->set_parent(*this);
}

void DialogActionRow::on_remove(Gtk::Widget* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Read while the child is still attached; only a visible child took up room that the row must
  // now lay out again.
  const bool wasVisible = child->get_visible();
  children_.erase(it);
  child->unparent();
  if (wasVisible && get_visible()) queue_resize();
}

void DialogActionRow::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove the child it is given.
  const auto children = children_;
  for (Gtk::Widget* child : children) callback(child->gobj(), data);
}

GType DialogActionRow::child_type_vfunc() const {
  return Gtk::Widget::get_type();
}

Gtk::SizeRequestMode DialogActionRow::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

std::vector<Gtk::Widget*> DialogActionRow::visibleChildren() const {
  std::vector<Gtk::Widget*> shown;
  for (Gtk::Widget* child : children_)
    if (child->get_visible()) shown.push_back(child);
  return shown;
}

int DialogActionRow::lineWidth() const {
  const auto shown = visibleChildren();
  int width = 0;
  for (Gtk::Widget* child : shown) {
    int minimum = 0, natural = 0;
    child->get_preferred_width(minimum, natural);
    width += natural;
  }
  // Actions 80, 60 and 100 wide with spacing 8 need 240 + 16 = 256. With nothing shown, max()
  // keeps the number of gaps at 0 instead of -1.
  return width + spacing_ * std::max(0, static_cast<int>(shown.size()) - 1);
}

void DialogActionRow::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // At the least the widest action (the column); at best the whole line.
  minimum = 0;
  for (Gtk::Widget* child : visibleChildren()) {
    int childMinimum = 0, childNatural = 0;
    child->get_preferred_width(childMinimum, childNatural);
    // The natural width feeds the minimum, so the column keeps each action at full width: 80, 60
    // and 100 give a minimum of 100.
    minimum = std::max(minimum, childNatural);
  }
  natural = std::max(minimum, lineWidth());
}

void DialogActionRow::heightFor(bool line, int width, int& minimum, int& natural) const {
  const auto shown = visibleChildren();
  minimum = natural = 0;
  for (Gtk::Widget* child : shown) {
    int childMinimum = 0, childNatural = 0;
    if (line) {
      int widthMinimum = 0, widthNatural = 0;
      child->get_preferred_width(widthMinimum, widthNatural);
      child->get_preferred_height_for_width(widthNatural, childMinimum, childNatural);
      minimum = std::max(minimum, childMinimum);
      natural = std::max(natural, childNatural);
    } else {
      int widthMinimum = 0, widthNatural = 0;
      child->get_preferred_width(widthMinimum, widthNatural);
      // The height is asked for at the width the child will get in on_size_allocate(), since a
      // narrower child may need more height.
      child->get_preferred_height_for_width(std::min(width, widthNatural), childMinimum, childNatural);
      minimum += childMinimum;
      natural += childNatural;
    }
  }
  if (!line && !shown.empty()) {
    // Three actions 30 high with spacing 8 make a column of 90 + 16 = 106.
    minimum += spacing_ * (static_cast<int>(shown.size()) - 1);
    natural += spacing_ * (static_cast<int>(shown.size()) - 1);
  }
}

void DialogActionRow::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0, unused = 0;
  // With no width given, the natural one is assumed. It is at least lineWidth(), so the line's
  // height is the right answer.
  get_preferred_width_vfunc(unused, width);
  heightFor(true, width, minimum, natural);
}

void DialogActionRow::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // Must stay the same test as in on_size_allocate(). If the line needs 256, a width of 256 gives
  // a line and 255 a column.
  heightFor(width >= lineWidth(), width, minimum, natural);
}

void DialogActionRow::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void DialogActionRow::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  const auto shown = visibleChildren();
  if (allocation.get_width() >= lineWidth()) {
    // One line, flush with the end.
    int x = allocation.get_x() + allocation.get_width() - lineWidth();
    for (Gtk::Widget* child : shown) {
      int minimum = 0, natural = 0;
      child->get_preferred_width(minimum, natural);
      Gtk::Allocation place(x, allocation.get_y(), natural, allocation.get_height());
      child->size_allocate(place);
      x += natural + spacing_;
    }
    return;
  }
  // A column, each action flush with the end at its natural width (no wider
  // than the row, which is at least as wide as the widest action).
  int y = allocation.get_y();
  for (Gtk::Widget* child : shown) {
    int widthMinimum = 0, widthNatural = 0;
    child->get_preferred_width(widthMinimum, widthNatural);
    const int width = std::min(widthNatural, allocation.get_width());
    int minimum = 0, natural = 0;
    child->get_preferred_height_for_width(width, minimum, natural);
    // In a row at x 10 and 200 wide, an action 80 wide starts at 10 + 200 - 80 = 130.
    Gtk::Allocation place(allocation.get_x() + allocation.get_width() - width, y, width, natural);
    child->size_allocate(place);
    y += natural + spacing_;
  }
}

}  // namespace lumarex::ui
