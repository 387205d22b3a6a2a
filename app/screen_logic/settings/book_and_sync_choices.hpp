#pragma once

#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/display_enumerations.hpp"
#include "screen_logic/settings/appearance_choices.hpp"

namespace lumarex {

std::vector<SettingsChoice<PhotoBookPageTone>> photoBookPageToneChoices(const AppLocalizations& texts);
std::vector<SettingsChoice<PhotoBookLayoutMode>> photoBookLayoutModeChoices(const AppLocalizations& texts);
// "1" to "5" in every language.
std::vector<SettingsChoice<PhotoBookPagePadding>> photoBookPagePaddingChoices();

// Levels 1 to 5, "Very gentle" to "Unlimited".
std::vector<SettingsChoice<int>> syncAggressivenessChoices(const AppLocalizations& texts);
// A stored level as the row shows and applies it: within 1 to 5.
int shownSyncAggressiveness(int stored);

}  // namespace lumarex
