#pragma once

#include <string_view>

namespace lumarex {

// The views the home screen shows in place of an album. The sidebar offers
// the first five; the top bar's utilities menu the last four. Never stored.
enum class SidebarUtilityAction {
  viewFavorites,
  tagView,
  allPhotos,
  allVideos,
  recycleBin,
  occasions,
  search,
  onThisDay,
  map,
};

// A short English name for logs and widget names ("favorites", "tags", ...).
std::string_view sidebarUtilityActionName(SidebarUtilityAction action);

}  // namespace lumarex
