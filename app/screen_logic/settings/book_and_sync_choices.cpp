/*
 * Lists the photo-book and sync options for the settings dropdowns and brings a stored sync level
 * into the range those options cover.
 */
#include "screen_logic/settings/book_and_sync_choices.hpp"

#include <algorithm>
#include <string>

namespace lumarex {

std::vector<SettingsChoice<PhotoBookPageTone>> photoBookPageToneChoices(const AppLocalizations& texts) {
  return {{PhotoBookPageTone::light, texts.photoBookPageToneLight()},
          {PhotoBookPageTone::dark, texts.photoBookPageToneDark()}};
}

std::vector<SettingsChoice<PhotoBookLayoutMode>> photoBookLayoutModeChoices(const AppLocalizations& texts) {
  return {{PhotoBookLayoutMode::automatic, texts.photoBookLayoutModeAuto()},
          {PhotoBookLayoutMode::singlePage, texts.photoBookLayoutModeSinglePage()}};
}

std::vector<SettingsChoice<PhotoBookPagePadding>> photoBookPagePaddingChoices() {
  std::vector<SettingsChoice<PhotoBookPagePadding>> choices;
  for (int level = 1; level <= 5; ++level) {
    // Labels count from 1 but the enumeration's values from 0, so "1" stands for value 0 and "5"
    // for value 4. Reordering the enumerators would silently change what each label means.
    choices.push_back({static_cast<PhotoBookPagePadding>(level - 1), std::to_string(level)});
  }
  return choices;
}

std::vector<SettingsChoice<int>> syncAggressivenessChoices(const AppLocalizations& texts) {
  return {{1, texts.settingsSyncAggressivenessLevel1()},
          {2, texts.settingsSyncAggressivenessLevel2()},
          {3, texts.settingsSyncAggressivenessLevel3()},
          {4, texts.settingsSyncAggressivenessLevel4()},
          {5, texts.settingsSyncAggressivenessLevel5()}};
}

int shownSyncAggressiveness(int stored) {
  // A stored 0 shows as 1 and a 9 as 5, so the result matches an entry of
  // syncAggressivenessChoices.
  return std::clamp(stored, 1, 5);
}

}  // namespace lumarex
