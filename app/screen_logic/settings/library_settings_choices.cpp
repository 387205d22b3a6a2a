/*
 * Builds the option lists for two settings by pairing each enum value with its label: the
 * frequency labels come from the localized texts, while the slideshow sizes keep the order of
 * kOnThisDaySlideshowSizes and show their count as digits.
 */
#include "screen_logic/settings/library_settings_choices.hpp"

namespace lumarex {

std::vector<SettingsChoice<OnThisDayFrequency>> onThisDayFrequencyChoices(const AppLocalizations& texts) {
  return {{OnThisDayFrequency::daily, texts.settingsOnThisDayFrequencyDaily()},
          {OnThisDayFrequency::weekly, texts.settingsOnThisDayFrequencyWeekly()},
          {OnThisDayFrequency::monthly, texts.settingsOnThisDayFrequencyMonthly()},
          {OnThisDayFrequency::never, texts.settingsOnThisDayFrequencyNever()}};
}

std::vector<SettingsChoice<OnThisDaySlideshowSize>> onThisDaySlideshowSizeChoices() {
  std::vector<SettingsChoice<OnThisDaySlideshowSize>> choices;
  for (OnThisDaySlideshowSize size : kOnThisDaySlideshowSizes) {
    choices.push_back({size, std::to_string(onThisDaySlideshowCount(size))});
  }
  return choices;
}

}  // namespace lumarex
