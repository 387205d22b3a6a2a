#pragma once

#include <string>
#include <vector>

#include "screen_logic/home/home_view_state.hpp"
#include "ui/screens/home/home_utility_request.hpp"
#include "ui/screens/utility/utility_media_view_content.hpp"

namespace lumarex::ui {

// The utility media views the home screen shows, each with its title,
// loader, filter and empty texts, its key, and the request's back action,
// sidebar toggle and padding.
UtilityMediaViewConfig favoritesViewConfig(LocaleScope& scope, const HomeUtilityRequest& request);
UtilityMediaViewConfig allPhotosViewConfig(LocaleScope& scope, const HomeUtilityRequest& request);
UtilityMediaViewConfig allVideosViewConfig(LocaleScope& scope, const HomeUtilityRequest& request);
// The items carrying `tag` exactly as stored, titled with the tag; its back
// action returns to the tag list.
UtilityMediaViewConfig tagItemsViewConfig(LocaleScope& scope, const HomeUtilityRequest& request, std::string tag);
// The library's items whose ids the occasion holds, in the occasion's
// order, titled with the occasion's title; its back action returns to the
// occasions.
UtilityMediaViewConfig occasionItemsViewConfig(LocaleScope& scope, const HomeUtilityRequest& request,
                                               home::OccasionSelection occasion, std::vector<std::string> itemIds);

}  // namespace lumarex::ui
