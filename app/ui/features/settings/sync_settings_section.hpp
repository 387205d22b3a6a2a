#pragma once

#include "ui/features/settings/settings_store_section.hpp"

namespace lumarex::ui {

// How eagerly the sync engine works and whether pinned albums travel with
// the account.
class SyncSettingsSection : public SettingsStoreSection {
 public:
  SyncSettingsSection(SettingsProvider& settings, LocaleScope& scope);

 protected:
  Gtk::Widget* build() override;
};

}  // namespace lumarex::ui
