#pragma once

#include "models/display_enumerations.hpp"
#include "ui/features/settings/settings_store_section.hpp"

namespace lumarex::ui {

// The photo book's page tone, layout and page margin for one device class.
class PhotoBookSettingsSection : public SettingsStoreSection {
 public:
  PhotoBookSettingsSection(SettingsProvider& settings, LocaleScope& scope, DeviceClass device);

 protected:
  Gtk::Widget* build() override;

 private:
  DeviceClass device_;
};

}  // namespace lumarex::ui
