#pragma once

#include "ui/features/settings/settings_store_section.hpp"

namespace lumarex::ui {

// How often on-this-day is offered and how many photographs its slideshow
// holds.
class OnThisDaySettingsSection : public SettingsStoreSection {
 public:
  OnThisDaySettingsSection(SettingsProvider& settings, LocaleScope& scope);

 protected:
  Gtk::Widget* build() override;
};

}  // namespace lumarex::ui
