#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "themes/color.hpp"
#include "ui/widgets/menu_placement.hpp"
#include "ui/widgets/type_ahead.hpp"

namespace lumarex::ui {

class AppRoot;

// Makes a fresh view for an item's leading place (the field and the menu
// each get their own).
using LeadingFactory = std::function<Gtk::Widget*()>;

// A colour swatch for dropdown items: a filled circle outlined in the
// theme's outline colour.
class BaseDropdownSwatch : public Gtk::DrawingArea {
 public:
  explicit BaseDropdownSwatch(Color color, int size = 18);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Color color_;
};

LeadingFactory swatchLeading(Color color);

// The dropdown without its value type: items by label, selection by index.
class DropdownField : public Gtk::Button {
 public:
  static constexpr double kMinMenuWidth = 240;

  struct Entry {
    std::string label;
    LeadingFactory leading;
  };

  DropdownField();
  ~DropdownField() override;

  bool isOpen() const { return open_; }
  void openMenu();
  void closeMenu();
  // The menu's entry buttons while it is open, in order.
  const std::vector<Gtk::Button*>& menuEntries() const { return entryButtons_; }
  Gtk::Widget* menu() const { return menu_; }

 protected:
  // Set by the typed owner.
  void setEntries(std::vector<Entry> entries, int selected, const std::string& placeholder, bool enabled);
  void setAccessibleLabel(const std::string& label);
  virtual void picked(int index) = 0;

  void on_clicked() override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void on_hierarchy_changed(Gtk::Widget* previous) override;
  void on_unmap() override;

 private:
  void refresh();
  void updateFocusLook();
  AppRoot* root() const;
  std::unique_ptr<Gtk::Widget> buildMenu(double width);
  bool onMenuKey(GdkEventKey* event);
  int focusedEntry() const;
  void moveTo(int index);
  void reveal(int index, bool centred);
  void onMenuClosed();

  std::vector<Entry> entries_;
  int selected_ = -1;
  std::string placeholder_;
  bool enabled_ = false;
  bool open_ = false;
  bool menuHadFocus_ = false;
  // A press on the field that closed the open menu only closes it.
  bool justClosed_ = false;
  bool swallowClick_ = false;

  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box leadingSlot_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label label_;
  Gtk::Image chevron_;

  Gtk::Widget* menu_ = nullptr;  // owned by the menu layer while open
  Gtk::ScrolledWindow* menuScroll_ = nullptr;
  Gtk::Box* menuColumn_ = nullptr;
  std::vector<Gtk::Button*> entryButtons_;
  TypeAhead typeAhead_;
  sigc::connection focusVisible_;
  LifeGuard life_;
};

template <typename T>
struct BaseDropdownItem {
  T value;
  std::string label;
  LeadingFactory leading;
};

// The one drop-down selector: a field showing the current choice that opens
// a menu of the choices in the app root's menu layer. Without `onChanged` it
// is disabled.
template <typename T>
class BaseDropdown : public DropdownField {
 public:
  BaseDropdown(std::vector<BaseDropdownItem<T>> items, std::optional<T> value, std::function<void(const T&)> onChanged,
               std::string label = {}, std::string placeholder = {})
      : items_(std::move(items)),
        value_(std::move(value)),
        onChanged_(std::move(onChanged)),
        placeholder_(std::move(placeholder)) {
    setAccessibleLabel(label);
    apply();
  }

  void setValue(std::optional<T> value) {
    value_ = std::move(value);
    apply();
  }
  void setItems(std::vector<BaseDropdownItem<T>> items) {
    items_ = std::move(items);
    apply();
  }
  void setOnChanged(std::function<void(const T&)> onChanged) {
    onChanged_ = std::move(onChanged);
    apply();
  }
  int selectedIndex() const {
    if (!value_) return -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].value == *value_) return static_cast<int>(i);
    return -1;
  }

 protected:
  void picked(int index) override {
    if (!onChanged_ || index == selectedIndex() || index < 0 || index >= static_cast<int>(items_.size())) return;
    auto changed = onChanged_;
    changed(items_[static_cast<std::size_t>(index)].value);
  }

 private:
  void apply() {
    std::vector<Entry> entries;
    entries.reserve(items_.size());
    for (const auto& item : items_) entries.push_back({item.label, item.leading});
    setEntries(std::move(entries), selectedIndex(), placeholder_, static_cast<bool>(onChanged_));
  }

  std::vector<BaseDropdownItem<T>> items_;
  std::optional<T> value_;
  std::function<void(const T&)> onChanged_;
  std::string placeholder_;
};

}  // namespace lumarex::ui
