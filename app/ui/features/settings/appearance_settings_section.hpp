#pragma once

#include "ui/features/settings/settings_store_section.hpp"

namespace lumarex::ui {

// The app's language, its theme and the colour behind media in the
// fullscreen viewer: one group of three dropdown rows.
class AppearanceSettingsSection : public SettingsStoreSection {
 public:
  AppearanceSettingsSection(SettingsProvider& settings, LocaleScope& scope);

 protected:
  Gtk::Widget* build() override;
};

}  // namespace lumarex::ui
