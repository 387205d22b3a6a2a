// The appearance section's rows against the real settings store over
// preferences in memory: what each choice stores, that the shown choice
// stores nothing, and how stored values that the app does not know read.
#include "screen_logic/settings/appearance_choices.hpp"

#include <gtest/gtest.h>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"

namespace lumarex::testing {
namespace {

// A value of another type comes back as a marker text, so a comparison fails visibly and the value
// is not mistaken for a missing key.
std::optional<std::string> stored(FakeSettings& fake, const std::string& key) {
  auto value = fake.store->get(key);
  if (!value) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&*value)) return *text;
  return "(not text)";
}

TEST(AppearanceChoicesTest, EveryThemeChoiceStoresItsNameAndReadsBack) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  // Stored names do not always match the enumerators: darker is stored as "black" and black as
  // "true_black". Swapping or tidying these names would make settings already stored select
  // another theme.
  const std::pair<AppThemeVariant, const char*> expected[] = {{AppThemeVariant::light, "light"},
                                                              {AppThemeVariant::dark, "dark"},
                                                              {AppThemeVariant::midnight, "midnight"},
                                                              {AppThemeVariant::cream, "cream"},
                                                              {AppThemeVariant::darker, "black"},
                                                              {AppThemeVariant::black, "true_black"},
                                                              {AppThemeVariant::highContrast, "high_contrast"},
                                                              {AppThemeVariant::system, "system"}};
  const auto choices = themeChoices(english);
  // Stops the test here on a wrong size, since the next lines index into the list.
  ASSERT_EQ(choices.size(), 8u);
  EXPECT_EQ(choices[5].label, "Darker");
  EXPECT_EQ(choices[6].label, "Black");
  for (const auto& [variant, name] : expected) {
    SCOPED_TRACE(name);
    // Each variant gets its own store, so each one starts from the default and no earlier write
    // can stand in for a missing one.
    FakeSettings fake;
    runUntilComplete(fake->setThemeVariant(variant));
    if (variant == AppThemeVariant::system) {
      // The default is already set: nothing to write.
      EXPECT_EQ(fake.store->writes(), 0);
      // No key was written for the default, so there is nothing to read back.
      continue;
    }
    EXPECT_EQ(stored(fake, "settings.theme"), name);
    // A fresh store over what was written selects the same entry.
    FakeSettings reread({{"settings.theme", std::string(name)}});
    EXPECT_EQ(reread->themeVariant(), variant);
  }
}

TEST(AppearanceChoicesTest, TheShownChoiceWritesNothingAndNotifiesNoOne) {
  // Seeds the three settings with the very values chosen below, so each setter meets a choice that
  // is already in force.
  FakeSettings fake({{"settings.theme", std::string("midnight")},
                     {"settings.language", std::string("de")},
                     {"settings.media_viewer_background", std::string("grey")}});
  int notified = 0;
  sigc::connection connection = fake->signal_changed().connect([&] { ++notified; });
  // From here on only the three setters can add to the log.
  fake.store->clearWriteLog();
  runUntilComplete(fake->setThemeVariant(AppThemeVariant::midnight));
  runUntilComplete(fake->setLanguageCode(std::string("de")));
  runUntilComplete(fake->setMediaViewerBackground(MediaViewerBackground::grey));
  EXPECT_EQ(fake.store->writes(), 0);
  EXPECT_EQ(notified, 0);
  // The slot refers to notified, which is destroyed before fake, so the connection is cut while
  // the counter still exists.
  connection.disconnect();
}

TEST(AppearanceChoicesTest, LanguagesStoreTheirCodeAndTheDeviceLanguageRemovesIt) {
  const auto choices = languageChoices(lookupAppLocalizations("en"));
  // Six languages with a code, and the device language at the front, which has none.
  ASSERT_EQ(choices.size(), 7u);
  EXPECT_EQ(choices.front().value, std::nullopt);
  FakeSettings fake;
  for (const auto& choice : choices) {
    // The device language is left for the end, once a code is stored that it can remove.
    if (!choice.value) continue;
    runUntilComplete(fake->setLanguageCode(choice.value));
    EXPECT_EQ(stored(fake, "settings.language"), choice.value);
  }
  // Following the device is stored as the absence of the key, not as a special value, and so the
  // key itself must be gone.
  runUntilComplete(fake->setLanguageCode(std::nullopt));
  EXPECT_FALSE(fake.store->get("settings.language").has_value());
  EXPECT_EQ(fake->languageCode(), std::nullopt);
}

TEST(AppearanceChoicesTest, LanguageNamesReadTheSameInEveryLanguage) {
  const auto english = languageChoices(lookupAppLocalizations("en"));
  for (const char* locale : {"de", "fr", "it", "es", "ro"}) {
    const auto other = languageChoices(lookupAppLocalizations(locale));
    // Starts at 1 because entry 0 is the device language, whose label is translated. The other
    // labels are each language's own name, such as "Français" in the German list too.
    for (std::size_t i = 1; i < english.size(); ++i) EXPECT_EQ(other[i].label, english[i].label) << locale;
  }
  const AppLocalizations& german = lookupAppLocalizations("de");
  EXPECT_EQ(languageLabel(german, std::string("fr")), "Français");
  // A code the app does not know reads as English.
  EXPECT_EQ(languageLabel(german, std::string("pt")), "English");
  EXPECT_EQ(languageLabel(german, std::nullopt), german.languageSystemDefault());
}

TEST(AppearanceChoicesTest, UnknownStoredNamesReadAsTheDefaults) {
  FakeSettings fake(
      {{"settings.theme", std::string("neon")}, {"settings.media_viewer_background", std::string("plaid")}});
  EXPECT_EQ(fake->themeVariant(), AppThemeVariant::system);
  // Takes the expected background from an untouched store instead of naming it, so the test holds
  // whichever background is the default.
  EXPECT_EQ(fake->mediaViewerBackground(), FakeSettings()->mediaViewerBackground());
}

TEST(AppearanceChoicesTest, BackgroundsCarryTheirSwatchAndStoreTheirName) {
  const auto choices = mediaViewerBackgroundChoices(lookupAppLocalizations("en"));
  // Row i is compared with choices[i], so the rows must stay in the order in which the choices are
  // offered.
  const std::tuple<MediaViewerBackground, const char*, std::uint32_t, const char*> expected[] = {
      {MediaViewerBackground::white, "White", 0xFFFFFFFF, "white"},
      {MediaViewerBackground::cream, "Cream", 0xFFF4EFE4, "cream"},
      {MediaViewerBackground::grey, "Grey", 0xFF9AA0A6, "grey"},
      {MediaViewerBackground::darkGrey, "Dark grey", 0xFF3C4043, "dark_grey"},
      {MediaViewerBackground::black, "Black", 0xFF000000, "black"}};
  ASSERT_EQ(choices.size(), std::size(expected));
  // One store serves the whole loop, so each background replaces the one before it.
  FakeSettings fake;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto& [value, label, swatch, name] = expected[i];
    EXPECT_EQ(choices[i].value, value);
    EXPECT_EQ(choices[i].label, label);
    EXPECT_EQ(choices[i].swatch, swatch);
    runUntilComplete(fake->setMediaViewerBackground(value));
    // Choosing the background already in force writes nothing, so the key can be absent while the
    // loop is at the default. The name is compared only once a key exists.
    if (fake.store->get("settings.media_viewer_background")) {
      EXPECT_EQ(stored(fake, "settings.media_viewer_background"), name);
    }
  }
  // Makes up for the condition in the loop: after the last choice the key has to exist and hold
  // "black", so a store that never wrote anything would fail here.
  EXPECT_EQ(stored(fake, "settings.media_viewer_background"), "black");
}

}  // namespace
}  // namespace lumarex::testing
