#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace lumarex::ui {

enum class SettingsCalloutTone { neutral, danger };

// A boxed note holding one view: tinted and outlined by its tone.
class SettingsCallout : public Gtk::Box {
 public:
  SettingsCallout(Gtk::Widget& child, SettingsCalloutTone tone);
  SettingsCalloutTone tone() const { return tone_; }

 private:
  SettingsCalloutTone tone_;
};

// A row that leads to a sub-page: icon, title, subtitle and a chevron, one
// click target.
class SettingsHubRow : public Gtk::Button {
 public:
  SettingsHubRow(const std::string& iconName, const std::string& title, const std::string& subtitle,
                 std::function<void()> onTap);

 protected:
  void on_clicked() override;

 private:
  std::function<void()> onTap_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Image icon_;
  Gtk::Image chevron_;
};

}  // namespace lumarex::ui
