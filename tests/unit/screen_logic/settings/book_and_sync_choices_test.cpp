// The photo book and sync sections' rows against the real settings store
// over preferences in memory.
#include "screen_logic/settings/book_and_sync_choices.hpp"

#include <gtest/gtest.h>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"

namespace lumarex::testing {
namespace {

// Checks that a choice picked in the photo book and sync rows ends up as the right text, number or
// flag in the preference store. A test builds its own FakeSettings, writes through the setter,
// drives the returned task with runUntilComplete, and reads the raw key back from the same fake's
// store. Stored values the rows can't show are covered too: they are clamped for display while the
// stored number stays as it was. Write counts show when a choice must not touch the store.
TEST(PhotoBookChoicesTest, ChoicesStoreTheirTextForTheEditedClassOnly) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  FakeSettings fake;
  const GalleryPreferences defaults = fake->albumPreferencesForDevice(DeviceClass::desktop);
  // Nothing stored: "Light page", "Fit screen" and "3".
  EXPECT_EQ(photoBookPageToneChoices(english)[static_cast<int>(defaults.photoBookPageTone)].label, "Light page");
  // The enum value serves as the index, so this holds only while the list keeps the enumerators'
  // order, counting from zero.
  EXPECT_EQ(photoBookLayoutModeChoices(english)[static_cast<int>(defaults.photoBookLayoutMode)].label, "Fit screen");
  EXPECT_EQ(photoBookPagePaddingChoices()[static_cast<int>(defaults.photoBookPagePadding)].label, "3");
  EXPECT_EQ(photoBookPagePaddingChoices().front().label, "1");
  EXPECT_EQ(photoBookPagePaddingChoices().back().label, "5");

  runUntilComplete(fake->setPhotoBookLayoutMode(DeviceClass::desktop, PhotoBookLayoutMode::singlePage));
  EXPECT_EQ(fake.store->get("albums.desktop.photo_book_layout_mode"), PreferenceValue(std::string("single")));
  runUntilComplete(fake->setPhotoBookPageTone(DeviceClass::desktop, PhotoBookPageTone::dark));
  EXPECT_EQ(fake.store->get("albums.desktop.photo_book_page_tone"), PreferenceValue(std::string("dark")));
  runUntilComplete(fake->setPhotoBookPagePadding(DeviceClass::desktop, photoBookPagePaddingChoices()[4].value));
  EXPECT_EQ(fake.store->get("albums.desktop.photo_book_page_padding"), PreferenceValue(std::string("5")));
  // The three writes above were for desktop, so the other classes must still equal a default-built
  // GalleryPreferences.
  EXPECT_EQ(fake->albumPreferencesForDevice(DeviceClass::tablet), GalleryPreferences{});
  EXPECT_EQ(fake->albumPreferencesForDevice(DeviceClass::mobile), GalleryPreferences{});
}

TEST(SyncChoicesTest, LevelsStoreTheirNumberAndOutOfRangeLevelsShowClamped) {
  const auto levels = syncAggressivenessChoices(lookupAppLocalizations("en"));
  ASSERT_EQ(levels.size(), 5u);
  EXPECT_EQ(levels.front().label, "Very gentle");
  EXPECT_EQ(levels.back().label, "Unlimited");
  struct Case {
    int stored;
    int shown;
  } cases[] = {{0, 1}, {-4, 1}, {1, 1}, {3, 3}, {5, 5}, {9, 5}};
  // Values below 1 show as 1 and values above 5 as 5, so -4 gives 1 and 9 gives 5.
  for (const Case& each : cases) EXPECT_EQ(shownSyncAggressiveness(each.stored), each.shown) << each.stored;

  for (std::int64_t stored : {std::int64_t{0}, std::int64_t{9}}) {
    SCOPED_TRACE(stored);
    FakeSettings fake({{"settings.sync_aggressiveness", stored}});
    const int shown = shownSyncAggressiveness(fake->syncAggressiveness());
    EXPECT_EQ(shown, stored == 0 ? 1 : 5);
    // Choosing the shown level writes nothing.
    fake.store->clearWriteLog();
    auto set = [&](int level) { return fake->setSyncAggressiveness(level); };
    // The comparison is with the shown level, not the stored one: with 0 stored and 1 shown,
    // choosing 1 gives no task and the 0 stays in the store.
    EXPECT_FALSE(writeForChoice(shown, shown, set));
    EXPECT_EQ(fake.store->writes(), 0);
    auto other = writeForChoice(shown, 3, set);
    ASSERT_TRUE(other);
    runUntilComplete(std::move(*other));
    EXPECT_EQ(fake.store->get("settings.sync_aggressiveness"), PreferenceValue(std::int64_t{3}));
  }
}

TEST(SyncChoicesTest, PinnedAlbumsDefaultOnAndStoreTheirFlag) {
  FakeSettings fake;
  EXPECT_TRUE(fake->syncPinnedAlbums());
  // On is already the value when nothing is stored, so setting it again leaves the store without a
  // write.
  runUntilComplete(fake->setSyncPinnedAlbums(true));
  EXPECT_EQ(fake.store->writes(), 0);
  runUntilComplete(fake->setSyncPinnedAlbums(false));
  EXPECT_EQ(fake.store->get("settings.sync_pinned_albums"), PreferenceValue(false));
}

}  // namespace
}  // namespace lumarex::testing
