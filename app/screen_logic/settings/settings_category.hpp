#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/display_enumerations.hpp"

namespace lumarex {

// The categories of the settings screen, in the order of its list.
enum class SettingsCategory {
  appearance,
  albums,
  photoBook,
  mediaViewer,
  onThisDay,
  camera,
  sync,
  storage,
  privacy,
  security,
};

inline constexpr std::array<SettingsCategory, 10> kSettingsCategories{
    SettingsCategory::appearance, SettingsCategory::albums,  SettingsCategory::photoBook, SettingsCategory::mediaViewer,
    SettingsCategory::onThisDay,  SettingsCategory::camera,  SettingsCategory::sync,      SettingsCategory::storage,
    SettingsCategory::privacy,    SettingsCategory::security};

// What the UI publishes that decides which categories are offered.
struct SettingsCategoryContext {
  bool cameraImportPublished = false;
};

// "appearance", "photoBook", ...: part of widget names, never shown.
std::string_view settingsCategoryName(SettingsCategory category);
std::string settingsCategoryTitle(const AppLocalizations& texts, SettingsCategory category);
std::string settingsCategorySubtitle(const AppLocalizations& texts, SettingsCategory category);
// The theme icon of the category's list entry.
std::string_view settingsCategoryIcon(SettingsCategory category);
// Only the camera category depends on what is published: it needs the
// camera import.
bool settingsCategoryIsAvailable(SettingsCategory category, const SettingsCategoryContext& context);
std::vector<SettingsCategory> availableSettingsCategories(const SettingsCategoryContext& context);
// Albums, photo book and viewer edit the preferences of one device class and
// say which.
bool settingsCategoryEditsDeviceProfile(SettingsCategory category);
// The selected category while it is offered, else the first offered one;
// none when nothing is offered.
std::optional<SettingsCategory> shownSettingsCategory(std::optional<SettingsCategory> selected,
                                                      const std::vector<SettingsCategory>& available);
// "Desktop", "Tablet" or "Mobile" in the catalogue's language.
std::string deviceClassLabel(const AppLocalizations& texts, DeviceClass deviceClass);

}  // namespace lumarex
