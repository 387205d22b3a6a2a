#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// One entry of a pop-up menu of the home chrome: an icon and a label.
struct IconMenuEntry {
  std::string name;  // widget name
  std::string iconName;
  TextSource label;
  bool enabled = true;
  std::function<void()> onChosen;
};

// A pop-up menu of icon entries in the root's menu layer, below (or above)
// its anchor, end edges aligned. One open at a time per owner; a choice
// closes it before its action runs.
class IconEntryMenu {
 public:
  IconEntryMenu(LocaleScope& scope, int entryHeight);
  ~IconEntryMenu();
  IconEntryMenu(const IconEntryMenu&) = delete;
  IconEntryMenu& operator=(const IconEntryMenu&) = delete;

  // False when it could not open (no root, anchor not laid out).
  bool open(Gtk::Widget& anchor, const std::string& name, std::vector<IconMenuEntry> entries,
            std::function<void()> onClosed = {});
  void close();
  bool isOpen() const { return menu_ != nullptr; }
  Gtk::Widget* menu() const { return menu_; }

 private:
  LocaleScope& scope_;
  int entryHeight_;
  Gtk::Widget* menu_ = nullptr;
  Gtk::Widget* anchor_ = nullptr;
  LifeGuard life_;
};

}  // namespace lumarex::ui
