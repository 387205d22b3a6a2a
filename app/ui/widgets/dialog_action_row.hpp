#pragma once

#include <gtkmm/container.h>

#include <vector>

namespace lumarex::ui {

// The actions at the end of a dialog: on one line, right-aligned, each at
// its natural width. When the width given is less than that line needs, the
// actions stack in a column, still flush with the end, so no action is ever
// cut off or squeezed below its text.
class DialogActionRow : public Gtk::Container {
 public:
  explicit DialogActionRow(int spacing = 8);
  ~DialogActionRow() override;

  // The width the actions need on one line.
  int lineWidth() const;

 protected:
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  GType child_type_vfunc() const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::vector<Gtk::Widget*> visibleChildren() const;
  // The line's height (the tallest action) or the column's (all of them).
  void heightFor(bool line, int width, int& minimum, int& natural) const;

  int spacing_;
  std::vector<Gtk::Widget*> children_;
};

}  // namespace lumarex::ui
