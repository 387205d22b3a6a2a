// The albums section's rows against the real settings store over
// preferences in memory: the column options of each device class, what a
// column choice stores for the class being edited, and stored counts the
// class does not offer.
#include "screen_logic/settings/albums_settings_choices.hpp"

#include <gtest/gtest.h>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"

namespace lumarex::testing {
namespace {

// Reads the raw key, made of "albums.", the class name and the field, so the tests see what was
// written rather than a default filled in on reading. An empty result means that the key is
// absent.
std::optional<PreferenceValue> stored(FakeSettings& fake, DeviceClass device, const std::string& field) {
  return fake.store->get("albums." + std::string(deviceClassName(device)) + "." + field);
}

// Keeps the order of the choices, so comparing the result checks their sequence as well as their
// values.
std::vector<std::string> values(const std::vector<SettingsChoice<std::string>>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.value);
  return out;
}

TEST(AlbumsChoicesTest, ColumnOptionsByDeviceClass) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  // Every class offers these five first, in this order, and then its own counts.
  const std::vector<std::string> automatic{"auto_small", "auto_medium_small", "auto_medium", "auto_medium_large",
                                           "auto_big"};
  struct Case {
    DeviceClass device;
    std::vector<std::string> counts;
  } cases[] = {{DeviceClass::desktop, {"3", "4", "5", "6"}},
               {DeviceClass::tablet, {"2", "3", "4", "5"}},
               {DeviceClass::mobile, {"1", "2", "3"}}};
  for (const Case& each : cases) {
    auto expected = automatic;
    expected.insert(expected.end(), each.counts.begin(), each.counts.end());
    EXPECT_EQ(values(columnSelectionItems(english, each.device)), expected);
  }
  EXPECT_EQ(columnSelectionItems(english, DeviceClass::desktop).front().label, "Automatic small");
  // Index 4 is the last automatic size; the counts start at index 5.
  EXPECT_EQ(columnSelectionItems(english, DeviceClass::desktop)[4].label, "Automatic big");
}

TEST(AlbumsChoicesTest, SelectionValuesLabelsAndSizes) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  EXPECT_EQ(columnSelectionValue(AutomaticColumnSize::big, std::nullopt), "auto_big");
  // A fixed count takes precedence over the automatic size, even a count such as 7 that no class
  // offers.
  EXPECT_EQ(columnSelectionValue(AutomaticColumnSize::big, 7), "7");
  // A count the class does not offer still shows as that number.
  EXPECT_EQ(columnSelectionLabel(english, AutomaticColumnSize::medium, 1), "1");
  EXPECT_EQ(columnSelectionLabel(english, AutomaticColumnSize::medium, std::nullopt), "Automatic medium");
  EXPECT_EQ(autoColumnSizeForSelection("auto_medium_large"), AutomaticColumnSize::mediumLarge);
  // An unknown automatic name falls back to medium small, but a plain number gives no size at all,
  // which tells a count from an automatic choice.
  EXPECT_EQ(autoColumnSizeForSelection("auto_huge"), AutomaticColumnSize::mediumSmall);
  EXPECT_EQ(autoColumnSizeForSelection("4"), std::nullopt);
}

TEST(AlbumsChoicesTest, ACountThenAnAutomaticSizeForTheEditedClassOnly) {
  FakeSettings fake;
  const DeviceClass desktop = DeviceClass::desktop;
  // Works out the current selection anew at each call. The second write is therefore compared with
  // the "4" just stored, not with the value from the start.
  const auto shown = [&] {
    const auto prefs = fake->albumPreferencesForDevice(desktop);
    return columnSelectionValue(prefs.autoColumnSize, prefs.columns);
  };
  // The optional holds a write only if the selection changes something. It is moved out and run to
  // completion before the store is read, and the variable is filled again for the next step.
  auto write = columnSelectionWrite(*fake, desktop, ColumnTarget::mediaGrid, shown(), "4");
  ASSERT_TRUE(write);
  runUntilComplete(std::move(*write));
  EXPECT_EQ(stored(fake, desktop, "columns"), PreferenceValue(std::int64_t{4}));
  write = columnSelectionWrite(*fake, desktop, ColumnTarget::mediaGrid, shown(), "auto_big");
  ASSERT_TRUE(write);
  runUntilComplete(std::move(*write));
  EXPECT_EQ(stored(fake, desktop, "auto_column_size"), PreferenceValue(std::string("big")));
  // The count has to go, because it would win over the automatic size and "4" would still be
  // shown.
  EXPECT_FALSE(stored(fake, desktop, "columns").has_value());
  // The shown value is given by hand, as shown() reads the media grid's columns and the album list
  // keeps its count under a key of its own.
  write = columnSelectionWrite(*fake, desktop, ColumnTarget::albumList, "auto_medium_small", "5");
  ASSERT_TRUE(write);
  runUntilComplete(std::move(*write));
  EXPECT_EQ(stored(fake, desktop, "album_list_columns"), PreferenceValue(std::int64_t{5}));
  // The three writes were for desktop, so the other two classes must still equal untouched
  // defaults.
  EXPECT_EQ(fake->albumPreferencesForDevice(DeviceClass::tablet), GalleryPreferences{});
  EXPECT_EQ(fake->albumPreferencesForDevice(DeviceClass::mobile), GalleryPreferences{});
}

TEST(AlbumsChoicesTest, TheShownValueAndNonsenseWriteNothing) {
  FakeSettings fake;
  // Starts the count at zero, so that anything written while setting up is left out.
  fake.store->clearWriteLog();
  // The first selection equals the shown value. The others are no usable choice: zero, a negative
  // number, digits followed by a letter, empty text, and "auto" without a size.
  for (const char* selection : {"auto_medium_small", "0", "-2", "4x", "", "auto"}) {
    SCOPED_TRACE(selection);
    auto write =
        columnSelectionWrite(*fake, DeviceClass::tablet, ColumnTarget::mediaGrid, "auto_medium_small", selection);
    EXPECT_FALSE(write);
  }
  EXPECT_EQ(fake.store->writes(), 0);
}

TEST(AlbumsChoicesTest, OverlayFlagsStayWhileTheOverlayIsOff) {
  FakeSettings fake;
  const DeviceClass tablet = DeviceClass::tablet;
  // The order matters: the flag is changed while the overlay is custom, and only then is the
  // overlay turned off.
  runUntilComplete(fake->setAlbumThumbnailOverlayMode(tablet, AlbumThumbnailOverlayMode::custom));
  runUntilComplete(fake->setAlbumThumbnailOverlayShowSize(tablet, false));
  runUntilComplete(fake->setAlbumThumbnailOverlayMode(tablet, AlbumThumbnailOverlayMode::none));
  EXPECT_EQ(stored(fake, tablet, "album_thumbnail_overlay_mode"), PreferenceValue(std::string("none")));
  EXPECT_EQ(stored(fake, tablet, "album_thumbnail_overlay_size"), PreferenceValue(false));
  // Turning the overlay off touched only its mode, so going back to custom brings back the earlier
  // false instead of resetting it.
  runUntilComplete(fake->setAlbumThumbnailOverlayMode(tablet, AlbumThumbnailOverlayMode::custom));
  EXPECT_FALSE(fake->albumPreferencesForDevice(tablet).albumThumbnailOverlayShowSize);
}

}  // namespace
}  // namespace lumarex::testing
