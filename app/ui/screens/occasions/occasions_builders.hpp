#pragma once

#include "screen_logic/home/sidebar_utility_action.hpp"
#include "ui/screens/home/home_prompts.hpp"
#include "ui/screens/home/home_utility_request.hpp"

namespace lumarex {
struct AppServices;
class AlbumsProvider;
class MediaOccasionCache;
}  // namespace lumarex

namespace lumarex::ui {

struct UiServices;

// The occasions view over the app's objects: the list, or the chosen
// occasion's items, whose back returns to the list.
HomeUtilityBuilder occasionsViewBuilder(AppServices& services, UiServices& ui);

// On-this-day over the library, the view counts and the settings.
HomeUtilityBuilder onThisDayViewBuilder(AppServices& services, UiServices& ui);

// What the home screen's offers read: the size of today's on-this-day
// selection, and the trips of the occasions cache.
home::HomePromptLoaders homePromptLoaders(AlbumsProvider& albums, MediaOccasionCache& cache);

}  // namespace lumarex::ui
