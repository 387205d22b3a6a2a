#pragma once

#include "models/display_enumerations.hpp"
#include "ui/features/settings/settings_store_section.hpp"

namespace lumarex::ui {

// How the fullscreen viewer starts and hides its controls, how its
// slideshow runs, and for narrow windows how it turns: the preferences of
// one device class.
class MediaViewerSettingsSection : public SettingsStoreSection {
 public:
  MediaViewerSettingsSection(SettingsProvider& settings, LocaleScope& scope, DeviceClass device);

 protected:
  Gtk::Widget* build() override;

 private:
  DeviceClass device_;
};

}  // namespace lumarex::ui
