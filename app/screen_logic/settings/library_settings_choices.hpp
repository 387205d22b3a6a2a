#pragma once

#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/intelligence/on_this_day_settings.hpp"
#include "screen_logic/settings/appearance_choices.hpp"

namespace lumarex {

// "Show me": any day, at most weekly, at most monthly, never.
std::vector<SettingsChoice<OnThisDayFrequency>> onThisDayFrequencyChoices(const AppLocalizations& texts);
// 10, 20 and 50, labelled with their digits in every language.
std::vector<SettingsChoice<OnThisDaySlideshowSize>> onThisDaySlideshowSizeChoices();

}  // namespace lumarex
