#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "l10n/app_localizations.hpp"
#include "screen_logic/home/sidebar_utility_action.hpp"

namespace lumarex {

class SettingsProvider;

namespace home {

// What the prompts after start read of the library's intelligence. A loader
// that is missing or fails ends its prompt silently.
struct HomePromptLoaders {
  // How many items the on-this-day selection holds for now.
  std::function<Task<std::int64_t>()> onThisDayCount;
  // The trips found in the library, from the occasions cache.
  std::function<Task<std::vector<std::string>>()> cachedTripIds;
};

// A prompt to show: its text, its action's label and the view the action
// opens.
struct HomePrompt {
  std::string text;
  std::string actionLabel;
  SidebarUtilityAction opens = SidebarUtilityAction::onThisDay;
  bool operator==(const HomePrompt&) const = default;
};

// When due and something is there to see: records the prompt as shown and
// answers it.
Task<std::optional<HomePrompt>> offerOnThisDay(SettingsProvider& settings, HomePromptLoaders loaders,
                                               const AppLocalizations& l10n);
// When due: the trips not seen before, remembered from now on. The first
// time it counts every trip; once shown, a first list is only remembered.
Task<std::optional<HomePrompt>> offerTrips(SettingsProvider& settings, HomePromptLoaders loaders,
                                           const AppLocalizations& l10n);

}  // namespace home
}  // namespace lumarex
