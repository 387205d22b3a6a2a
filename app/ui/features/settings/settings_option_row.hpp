#pragma once

#include <gtkmm/box.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace lumarex::ui {

// How a settings row places its control beside or under its texts.
enum class SettingsControlKind { dropdown, toggle, inline_, block };

// The text block and the control of one row, side by side or stacked by the
// control's kind and the width the row gets: a row is wide from 560 on.
// Side by side, a toggle keeps its own size, an inline control gets at most
// 0.45 of the width and a dropdown a box 280 wide (or the width its row
// asks), at most half the row; stacked, a dropdown takes the full width and
// the others their own.
class SettingsRowArrangement : public Gtk::Container {
 public:
  static constexpr int kWideFrom = 560;
  static constexpr int kDropdownWidth = 280;

  // Either may be null; both are managed by the caller and added here.
  SettingsRowArrangement(Gtk::Widget* text, Gtk::Widget* control, SettingsControlKind kind,
                         int dropdownWidth = kDropdownWidth);
  ~SettingsRowArrangement() override;

  // Whether the texts and the control sit side by side at `width`.
  bool sideBySideAt(int width) const;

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
  struct Placement {
    Gtk::Allocation text;
    Gtk::Allocation control;
    int height = 0;
  };
  Placement place(int width) const;
  int gap() const;
  bool shown(Gtk::Widget* child) const { return child != nullptr && child->get_visible(); }

  Gtk::Widget* text_;
  Gtk::Widget* control_;
  SettingsControlKind kind_;
  int dropdownWidth_;
};

struct SettingsOptionRowParams {
  std::string title;
  // Shown instead of the title when set; takes the title style.
  Gtk::Widget* titleView = nullptr;
  std::string description;
  Gtk::Widget* control = nullptr;
  SettingsControlKind kind = SettingsControlKind::dropdown;
  // The dropdown's width beside the texts.
  int dropdownWidth = SettingsRowArrangement::kDropdownWidth;
  // Under the texts, or under the whole row for toggle rows.
  Gtk::Widget* details = nullptr;
  // Under the whole row.
  Gtk::Widget* footer = nullptr;
  bool enabled = true;
  // Applied to the arranged part of toggle rows only.
  std::function<Gtk::Widget*(Gtk::Widget& arranged)> rowWrapper;
};

// The generic settings row: a text block (title, description, details) and
// one control arranged by its kind. A disabled row dims only its texts; the
// control shows its own disabled state. The widgets given are managed and
// become the row's.
class SettingsOptionRow : public Gtk::Box {
 public:
  explicit SettingsOptionRow(SettingsOptionRowParams params);

  Gtk::Label* titleLabel() const { return title_; }
  Gtk::Label* descriptionLabel() const { return description_; }
  Gtk::Widget* textBlock() const { return text_; }
  SettingsRowArrangement& arrangement() const { return *arrangement_; }
  void setEnabled(bool enabled);

 private:
  Gtk::Label* title_ = nullptr;
  Gtk::Label* description_ = nullptr;
  Gtk::Box* text_ = nullptr;
  SettingsRowArrangement* arrangement_ = nullptr;
};

}  // namespace lumarex::ui
