#pragma once

#include "ui/features/settings/settings_store_section.hpp"

namespace lumarex::ui {

// How many albums are hidden on this device, and one button that shows them
// all again.
class PrivacySettingsSection : public SettingsStoreSection {
 public:
  PrivacySettingsSection(SettingsProvider& settings, LocaleScope& scope);

 protected:
  Gtk::Widget* build() override;
};

}  // namespace lumarex::ui
