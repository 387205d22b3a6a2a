// The settings screen's category table: the texts and icons of every
// category, which are offered, which carry the device-profile note, and the
// category a remembered selection falls back to.
#include "screen_logic/settings/settings_category.hpp"

#include <gtest/gtest.h>

#include <set>

namespace lumarex {
namespace {

// Compares the settings categories with a table of expected English texts, then checks that names,
// icons and German titles don't repeat. The later tests follow a selection:
// availableSettingsCategories builds the offered list from what the device can do, and
// shownSettingsCategory picks from that list. A remembered category that isn't offered gives way
// to the first one that is.
struct CategoryCase {
  SettingsCategory category;
  const char* title;
  const char* subtitle;
  bool deviceProfile;
};

// The rows must stand in the order of kSettingsCategories, because the test compares the two by
// index. A new category needs its row at the same position.
const CategoryCase kEnglish[] = {
    {SettingsCategory::appearance, "Appearance", "Theme and colours.", false},
    {SettingsCategory::albums, "Albums & grid", "Layout, columns, and thumbnail captions.", true},
    {SettingsCategory::photoBook, "Photo book", "Page tone, spreads, and margins.", true},
    {SettingsCategory::mediaViewer, "Fullscreen viewer", "Controls, slideshow, screen and rotation.", true},
    {SettingsCategory::onThisDay, "On this day", "How often anniversaries are offered, and how many they show", false},
    {SettingsCategory::camera, "Camera", "Where captures land and how they are imported.", false},
    {SettingsCategory::sync, "Sync", "How eagerly this device syncs.", false},
    {SettingsCategory::storage, "Storage & cache", "Library folder, image cache, own storage and place names.", false},
    {SettingsCategory::privacy, "Privacy", "Hidden albums.", false},
    {SettingsCategory::security, "Security",
     "App lock, two-step verification, and the address your account is reached at.", false},
};

TEST(SettingsCategoryTest, EveryCategoryHasItsTitleSubtitleAndNote) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  // Stops the test on a mismatch, since the loop takes its bound from kSettingsCategories and
  // would otherwise read past the end of a shorter table.
  ASSERT_EQ(std::size(kEnglish), kSettingsCategories.size());
  for (std::size_t i = 0; i < kSettingsCategories.size(); ++i) {
    const CategoryCase& expected = kEnglish[i];
    SCOPED_TRACE(std::string(settingsCategoryName(expected.category)));
    EXPECT_EQ(kSettingsCategories[i], expected.category);
    EXPECT_EQ(settingsCategoryTitle(english, expected.category), expected.title);
    EXPECT_EQ(settingsCategorySubtitle(english, expected.category), expected.subtitle);
    EXPECT_EQ(settingsCategoryEditsDeviceProfile(expected.category), expected.deviceProfile);
  }
}

TEST(SettingsCategoryTest, TextsFollowTheLanguageAndNamesAndIconsAreDistinct) {
  const AppLocalizations& german = lookupAppLocalizations("de");
  const AppLocalizations& english = lookupAppLocalizations("en");
  // A set drops duplicates, so two categories sharing a name, icon or German title leave it
  // smaller than the category list.
  std::set<std::string> names, icons, germanTitles;
  for (SettingsCategory category : kSettingsCategories) {
    names.insert(std::string(settingsCategoryName(category)));
    icons.insert(std::string(settingsCategoryIcon(category)));
    germanTitles.insert(settingsCategoryTitle(german, category));
    EXPECT_FALSE(settingsCategorySubtitle(german, category).empty());
  }
  EXPECT_EQ(names.size(), kSettingsCategories.size());
  EXPECT_EQ(icons.size(), kSettingsCategories.size());
  EXPECT_EQ(germanTitles.size(), kSettingsCategories.size());
  // Non-empty text alone would also pass if German fell back to English, so one subtitle is
  // compared across the two languages.
  EXPECT_NE(settingsCategorySubtitle(german, SettingsCategory::sync),
            settingsCategorySubtitle(english, SettingsCategory::sync));
}

TEST(SettingsCategoryTest, CameraIsOfferedOnlyWithTheCameraImport) {
  const auto withImport = availableSettingsCategories({.cameraImportPublished = true});
  // With the import published, the offer is the whole list in its own order.
  EXPECT_EQ(withImport, std::vector<SettingsCategory>(kSettingsCategories.begin(), kSettingsCategories.end()));
  const auto without = availableSettingsCategories({.cameraImportPublished = false});
  // Ten categories less the camera. The checks on both ends show that the rest keep their places.
  ASSERT_EQ(without.size(), 9u);
  EXPECT_EQ(std::ranges::count(without, SettingsCategory::camera), 0);
  EXPECT_EQ(without.front(), SettingsCategory::appearance);
  EXPECT_EQ(without.back(), SettingsCategory::security);
}

TEST(SettingsCategoryTest, TheShownCategoryFallsBackToTheFirstOffered) {
  const auto without = availableSettingsCategories({.cameraImportPublished = false});
  struct Case {
    std::optional<SettingsCategory> selected;
    std::vector<SettingsCategory> available;
    // Empty when nothing is offered, as in the last case: security is remembered, but the list has
    // no first entry to fall back to.
    std::optional<SettingsCategory> shown;
  } cases[] = {
      {std::nullopt, without, SettingsCategory::appearance},
      {SettingsCategory::privacy, without, SettingsCategory::privacy},
      {SettingsCategory::camera, without, SettingsCategory::appearance},
      {SettingsCategory::camera, {SettingsCategory::sync, SettingsCategory::camera}, SettingsCategory::camera},
      {SettingsCategory::security, {}, std::nullopt},
  };
  // The fourth case tells keeping from falling back: camera is offered second, and it must be kept
  // instead of giving way to sync.
  for (const Case& each : cases) EXPECT_EQ(shownSettingsCategory(each.selected, each.available), each.shown);
}

TEST(SettingsCategoryTest, DeviceLabelsNameTheClass) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  EXPECT_EQ(deviceClassLabel(english, DeviceClass::desktop), "Desktop");
  EXPECT_EQ(deviceClassLabel(english, DeviceClass::tablet), "Tablet");
  EXPECT_EQ(deviceClassLabel(english, DeviceClass::mobile), "Mobile");
  // Compared with the German text's own accessor, so rewording the translation doesn't break the
  // test.
  EXPECT_EQ(deviceClassLabel(lookupAppLocalizations("de"), DeviceClass::desktop),
            lookupAppLocalizations("de").deviceDesktop());
}

}  // namespace
}  // namespace lumarex
