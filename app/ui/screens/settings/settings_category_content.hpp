#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "models/display_enumerations.hpp"
#include "screen_logic/settings/settings_category.hpp"
#include "ui/screens/settings/settings_screen_services.hpp"

namespace lumarex::ui {

// The section of `category`, managed, for the preferences of `device` where
// the category edits one device class.
Gtk::Widget* buildSettingsSection(SettingsCategory category, DeviceClass device, SettingsScreenServices& services,
                                  LocaleScope& scope);

// One category's page: its title, subtitle, the device-profile note where
// the category edits one device class, and its section, in a column at most
// 760 wide.
class SettingsCategoryContent : public Gtk::Box {
 public:
  static constexpr int kMaxWidth = 760;

  SettingsCategoryContent(SettingsCategory category, DeviceClass device, SettingsScreenServices& services,
                          LocaleScope& scope);

  SettingsCategory category() const { return category_; }
  DeviceClass device() const { return device_; }
  Gtk::Widget* section() const { return section_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  SettingsCategory category_;
  DeviceClass device_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Label note_;
  Gtk::Widget* section_ = nullptr;
};

}  // namespace lumarex::ui
