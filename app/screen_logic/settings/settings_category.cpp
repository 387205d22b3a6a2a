/*
 * Maps each settings category to its widget name, title, subtitle and icon, and decides which
 * categories are offered, which edit a device class's preferences and which one is shown. The
 * functions keep no state and answer from their arguments and the fixed category list, with titles
 * and subtitles drawn from the catalogue passed in. availableSettingsCategories filters that fixed
 * list through settingsCategoryIsAvailable, and shownSettingsCategory settles a selection against
 * such a filtered list.
 */
#include "screen_logic/settings/settings_category.hpp"

#include <algorithm>

namespace lumarex {

// The switch has no default case, so a compiler that warns about unhandled enumerators can point
// here when a category is added. The names are string literals, so the returned view stays valid
// for the whole run.
std::string_view settingsCategoryName(SettingsCategory category) {
  switch (category) {
    case SettingsCategory::appearance:
      return "appearance";
    case SettingsCategory::albums:
      return "albums";
    case SettingsCategory::photoBook:
      return "photoBook";
    case SettingsCategory::mediaViewer:
      return "mediaViewer";
    case SettingsCategory::onThisDay:
      return "onThisDay";
    case SettingsCategory::camera:
      return "camera";
    case SettingsCategory::sync:
      return "sync";
    case SettingsCategory::storage:
      return "storage";
    case SettingsCategory::privacy:
      return "privacy";
    case SettingsCategory::security:
      return "security";
  }
  // Reached only by a value outside the enumeration; without it the function would run off its
  // end, which is undefined behaviour.
  return "appearance";
}

std::string settingsCategoryTitle(const AppLocalizations& texts, SettingsCategory category) {
  switch (category) {
    case SettingsCategory::appearance:
      return texts.appearanceSectionTitle();
    case SettingsCategory::albums:
      return texts.settingsCategoryAlbumsTitle();
    case SettingsCategory::photoBook:
      // The photo book shares its title with the view action, so rewording that text changes both
      // places.
      return texts.photoBookViewAction();
    case SettingsCategory::mediaViewer:
      return texts.mediaViewerSectionTitle();
    case SettingsCategory::onThisDay:
      return texts.onThisDayTitle();
    case SettingsCategory::camera:
      return texts.cameraSectionTitle();
    case SettingsCategory::sync:
      return texts.settingsSyncSectionTitle();
    case SettingsCategory::storage:
      return texts.settingsCategoryStorageTitle();
    case SettingsCategory::privacy:
      return texts.settingsCategoryPrivacyTitle();
    case SettingsCategory::security:
      return texts.settingsCategorySecurityTitle();
  }
  // An unlisted value gets an empty title, unlike the name and the icon, which fall back to those
  // of appearance.
  return {};
}

std::string settingsCategorySubtitle(const AppLocalizations& texts, SettingsCategory category) {
  switch (category) {
    case SettingsCategory::appearance:
      return texts.settingsCategoryAppearanceSubtitle();
    case SettingsCategory::albums:
      return texts.settingsCategoryAlbumsSubtitle();
    case SettingsCategory::photoBook:
      return texts.settingsCategoryPhotoBookSubtitle();
    case SettingsCategory::mediaViewer:
      return texts.settingsCategoryMediaViewerSubtitle();
    case SettingsCategory::onThisDay:
      return texts.settingsCategoryOnThisDaySubtitle();
    case SettingsCategory::camera:
      return texts.settingsCategoryCameraSubtitle();
    case SettingsCategory::sync:
      return texts.settingsCategorySyncSubtitle();
    case SettingsCategory::storage:
      return texts.settingsCategoryStorageSubtitle();
    case SettingsCategory::privacy:
      return texts.settingsCategoryPrivacySubtitle();
    case SettingsCategory::security:
      return texts.settingsCategorySecuritySubtitle();
  }
  return {};
}

// Every name is in the Adwaita theme that the app ships against.
std::string_view settingsCategoryIcon(SettingsCategory category) {
  switch (category) {
    case SettingsCategory::appearance:
      return "applications-graphics-symbolic";  // palette
    case SettingsCategory::albums:
      return "view-grid-symbolic";
    case SettingsCategory::photoBook:
      return "accessories-dictionary-symbolic";  // open book
    case SettingsCategory::mediaViewer:
      return "x-office-presentation-symbolic";  // slideshow
    case SettingsCategory::onThisDay:
      return "x-office-calendar-symbolic";
    case SettingsCategory::camera:
      return "camera-photo-symbolic";
    case SettingsCategory::sync:
      return "emblem-synchronizing-symbolic";
    case SettingsCategory::storage:
      return "media-flash-symbolic";  // storage card
    case SettingsCategory::privacy:
      return "view-conceal-symbolic";  // eye crossed out
    case SettingsCategory::security:
      return "system-lock-screen-symbolic";  // padlock
  }
  return "applications-graphics-symbolic";
}

bool settingsCategoryIsAvailable(SettingsCategory category, const SettingsCategoryContext& context) {
  // The context is read for the camera alone; the other categories pass on the first test.
  return category != SettingsCategory::camera || context.cameraImportPublished;
}

std::vector<SettingsCategory> availableSettingsCategories(const SettingsCategoryContext& context) {
  std::vector<SettingsCategory> available;
  // Walking the fixed array keeps its order: without the camera import the result holds 9 of the
  // 10 entries, with sync directly after onThisDay. A category missing from that array would not
  // be offered even if its texts and icon were in place.
  for (SettingsCategory category : kSettingsCategories) {
    if (settingsCategoryIsAvailable(category, context)) available.push_back(category);
  }
  return available;
}

bool settingsCategoryEditsDeviceProfile(SettingsCategory category) {
  return category == SettingsCategory::albums || category == SettingsCategory::photoBook ||
         category == SettingsCategory::mediaViewer;
}

std::optional<SettingsCategory> shownSettingsCategory(std::optional<SettingsCategory> selected,
                                                      const std::vector<SettingsCategory>& available) {
  // The optional is tested before it is dereferenced. If camera was selected and is no longer
  // offered, it is not found here and the first offered entry, appearance, is shown instead.
  if (selected && std::ranges::find(available, *selected) != available.end()) return selected;
  // Calling front() on an empty vector is undefined, so the empty list has to be answered first.
  if (available.empty()) return std::nullopt;
  return available.front();
}

std::string deviceClassLabel(const AppLocalizations& texts, DeviceClass deviceClass) {
  switch (deviceClass) {
    case DeviceClass::desktop:
      return texts.deviceDesktop();
    case DeviceClass::tablet:
      return texts.deviceTablet();
    case DeviceClass::mobile:
      return texts.deviceMobile();
  }
  // A value outside the three classes reads as desktop.
  return texts.deviceDesktop();
}

}  // namespace lumarex
