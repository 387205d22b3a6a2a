#pragma once

namespace lumarex {

// What a sidebar entry or the top bar's utilities menu opens in place of
// the albums.
enum class SidebarUtilityAction {
  allPhotos,
  allVideos,
  viewFavorites,
  tagView,
  recycleBin,
  occasions,
  search,
  onThisDay,
  map,
};

// The entries of an album's menu, in menu order.
enum class SidebarAlbumMenuAction {
  rename,
  share,
  shareLink,
  deleteAlbum,
  toggleHidden,
  togglePin,
  toggleFavorite,
  details,
};

}  // namespace lumarex
