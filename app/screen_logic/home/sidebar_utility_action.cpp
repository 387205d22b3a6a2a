/*
 * Maps each utility view to a fixed name held in a string literal, so the returned view stays
 * valid for the whole run.
 */
#include "screen_logic/home/sidebar_utility_action.hpp"

namespace lumarex {

std::string_view sidebarUtilityActionName(SidebarUtilityAction action) {
  switch (action) {
    case SidebarUtilityAction::viewFavorites:
      return "favorites";
    case SidebarUtilityAction::tagView:
      return "tags";
    case SidebarUtilityAction::allPhotos:
      return "all-photos";
    case SidebarUtilityAction::allVideos:
      return "all-videos";
    case SidebarUtilityAction::recycleBin:
      return "trash";
    case SidebarUtilityAction::occasions:
      return "occasions";
    case SidebarUtilityAction::search:
      return "search";
    case SidebarUtilityAction::onThisDay:
      return "on-this-day";
    case SidebarUtilityAction::map:
      return "map";
  }
  // Reached only by a value that is no enumerator, as every enumerator returns above.
  return "";
}

}  // namespace lumarex
