// The on-this-day and privacy sections' rows against the real settings
// store over preferences in memory.
#include "screen_logic/settings/library_settings_choices.hpp"

#include <gtest/gtest.h>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"

namespace lumarex::testing {
namespace {

// Checks the on-this-day choices, the hidden-album texts and the stored form of both settings.
// Values are set through a FakeSettings and read back as raw preferences, so the stored names and
// counts are pinned as well as the labels. Write and change-signal counts show that repeating the
// current choice does nothing. For hidden albums, the key must disappear once none is left.
TEST(OnThisDayChoicesTest, EachChoiceStoresItsNameOrCountAndTheShownOneNothing) {
  const auto frequencies = onThisDayFrequencyChoices(lookupAppLocalizations("en"));
  ASSERT_EQ(frequencies.size(), 4u);
  EXPECT_EQ(frequencies[0].label, "Any day");
  EXPECT_EQ(frequencies[1].label, "No more than once a week");
  EXPECT_EQ(frequencies[3].label, "Never");
  FakeSettings fake;
  // Nothing stored: weekly and twenty.
  EXPECT_EQ(fake->onThisDayFrequency(), OnThisDayFrequency::weekly);
  EXPECT_EQ(fake->onThisDaySlideshowSize(), OnThisDaySlideshowSize::twenty);
  // Weekly comes last because it is also the value when nothing is stored. After never it is a
  // real change, so its text has to reach the store.
  const std::pair<OnThisDayFrequency, const char*> names[] = {{OnThisDayFrequency::daily, "daily"},
                                                              {OnThisDayFrequency::monthly, "monthly"},
                                                              {OnThisDayFrequency::never, "never"},
                                                              {OnThisDayFrequency::weekly, "weekly"}};
  for (const auto& [value, name] : names) {
    runUntilComplete(fake->setOnThisDayFrequency(value));
    EXPECT_EQ(fake.store->get("settings.on_this_day.frequency"), PreferenceValue(std::string(name)));
  }
  // Sizes are stored as integers, unlike the frequencies, which are stored as text. Twenty is left
  // out because it is the default checked above.
  const std::pair<OnThisDaySlideshowSize, std::int64_t> counts[] = {{OnThisDaySlideshowSize::ten, 10},
                                                                    {OnThisDaySlideshowSize::fifty, 50}};
  for (const auto& [value, count] : counts) {
    runUntilComplete(fake->setOnThisDaySlideshowSize(value));
    EXPECT_EQ(fake.store->get("settings.on_this_day.slideshow_size"), PreferenceValue(count));
  }
  // Connected after the loops, so the changes made there aren't counted.
  int notified = 0;
  sigc::connection connection = fake->signal_changed().connect([&] { ++notified; });
  fake.store->clearWriteLog();
  // The loops ended on weekly and fifty, so both calls repeat what is already stored.
  runUntilComplete(fake->setOnThisDayFrequency(OnThisDayFrequency::weekly));
  runUntilComplete(fake->setOnThisDaySlideshowSize(OnThisDaySlideshowSize::fifty));
  EXPECT_EQ(fake.store->writes(), 0);
  EXPECT_EQ(notified, 0);
  // The slot refers to the local counter, which is destroyed before fake, so the connection is cut
  // while both still exist.
  connection.disconnect();
}

TEST(OnThisDayChoicesTest, SizeLabelsAreDigitsInEveryLanguage) {
  // The function takes no localizations, so its labels can't vary with the language.
  const auto sizes = onThisDaySlideshowSizeChoices();
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0].label, "10");
  EXPECT_EQ(sizes[1].label, "20");
  EXPECT_EQ(sizes[2].label, "50");
}

TEST(PrivacyTextsTest, TheCountReadsInThePluralForms) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  // Zero has a sentence of its own instead of "0 albums are hidden".
  EXPECT_EQ(english.hiddenAlbumsDescription(0), "No albums are hidden on this device.");
  EXPECT_EQ(english.hiddenAlbumsDescription(1), "1 album is hidden on this device.");
  EXPECT_EQ(english.hiddenAlbumsDescription(3), "3 albums are hidden on this device.");
}

TEST(PrivacyTextsTest, UnhideAllRemovesTheKeyAndAnEmptySetWritesNothing) {
  FakeSettings fake;
  runUntilComplete(fake->unhideAllAlbums());
  EXPECT_EQ(fake.store->writes(), 0);
  runUntilComplete(fake->setAlbumHidden("a", true));
  runUntilComplete(fake->setAlbumHidden("b", true));
  EXPECT_EQ(fake->hiddenAlbumCount(), 2u);
  ASSERT_TRUE(fake.store->get("settings.hidden_album_ids").has_value());
  runUntilComplete(fake->unhideAllAlbums());
  EXPECT_EQ(fake->hiddenAlbumCount(), 0u);
  // The key itself must be gone; an empty set stored under it would fail here.
  EXPECT_FALSE(fake.store->get("settings.hidden_album_ids").has_value());
}

}  // namespace
}  // namespace lumarex::testing
