#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <string>
#include <vector>

namespace lumarex::ui {

// A view that belongs to the row above it: a group draws no divider before it.
class SettingsAttached : public Gtk::Box {
 public:
  explicit SettingsAttached(Gtk::Widget& child);
};

// A line one pixel high in the theme's divider colour.
class SettingsDivider : public Gtk::Box {
 public:
  SettingsDivider();
};

// The heading line of a settings group; read out as a heading.
class SettingsGroupHeading : public Gtk::Label {
 public:
  explicit SettingsGroupHeading(const std::string& text);
};

// One group: the heading, a hint under it, and the rows with a divider
// between each two (none before an attached view). Null rows are dropped.
// The rows are managed and become the group's.
class SettingsGroup : public Gtk::Box {
 public:
  SettingsGroup(const std::string& title, const std::string& hint, std::vector<Gtk::Widget*> children);

  SettingsGroupHeading* heading() const { return heading_; }
  Gtk::Label* hint() const { return hint_; }

 private:
  SettingsGroupHeading* heading_ = nullptr;
  Gtk::Label* hint_ = nullptr;
};

// The groups of a page, 24 apart; null entries are dropped.
class SettingsGroupStack : public Gtk::Box {
 public:
  explicit SettingsGroupStack(std::vector<Gtk::Widget*> children);
};

}  // namespace lumarex::ui
