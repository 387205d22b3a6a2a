/*
 * Holds the appearance values in memory: the constructor fills them with the table's defaults, a
 * load reads the stored ones through the same table, and each setter hands the values and one
 * setting to change.
 */
#include "providers/settings/appearance_section.hpp"

namespace lumarex::settings {

AppearanceSection::AppearanceSection(SettingsLink& link)
    : SettingsSection(link), values_(defaultsOf<AppearanceValues>(kTable)) {}

void AppearanceSection::load(const std::shared_ptr<PreferencesStore>& store) {
  loadSettings(store, "", values_, kTable);
}

Task<void> AppearanceSection::setThemeVariant(AppThemeVariant variant) {
  return change(values_, kTheme, variant);
}

Task<void> AppearanceSection::setLanguageCode(std::optional<std::string> code) {
  return change(values_, kLanguage, std::move(code));
}

Task<void> AppearanceSection::setMediaViewerBackground(MediaViewerBackground background) {
  return change(values_, kMediaViewerBackground, background);
}

}  // namespace lumarex::settings
