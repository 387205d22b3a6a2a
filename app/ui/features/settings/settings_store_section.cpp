/*
 * Replaces the section's whole content after the settings or the locale signal a change. The
 * signals schedule the rebuild instead of running it inside their own emission.
 */
#include "ui/features/settings/settings_store_section.hpp"

#include "providers/settings_provider.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

SettingsStoreSection::SettingsStoreSection(SettingsProvider& settings, LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), settings_(settings), scope_(scope) {
  settingsChanged_ = settings_.signal_changed().connect([this] { rebuild_.schedule(); });
  localeChanged_ = scope_.signal_changed().connect([this] { rebuild_.schedule(); });
}

// The handlers hold a bare this, and a sigc::connection does not disconnect itself.
SettingsStoreSection::~SettingsStoreSection() {
  settingsChanged_.disconnect();
  localeChanged_.disconnect();
}

std::string SettingsStoreSection::unlistedText() const {
  return catalogueOf(scope_).settingsUnlistedValue();
}

void SettingsStoreSection::rebuild() {
  if (content_ != nullptr) remove(*content_);
  content_ = build();
  pack_start(*content_, false, false);
  content_->show_all();
}

}  // namespace lumarex::ui
