/*
 * Maps the home screen's state to one content kind and an identity string by testing cases in
 * order of priority, where the first match returns. An active utility view comes before an open
 * album, and the library's load state counts only when neither applies.
 */
#include "screen_logic/home/home_browser.hpp"

namespace lumarex::home {

HomeBrowserChoice buildBrowser(const HomeViewState& state, const HomeLibraryFacts& library) {
  using Kind = HomeContentKind;
  if (const auto& utility = state.activeUtility()) {
    switch (*utility) {
      case SidebarUtilityAction::occasions:
        if (const auto& occasion = state.selectedOccasion()) {
          // The id is part of the identity, so moving from one occasion to another counts as a
          // different view.
          return {Kind::occasionItems, "occasion:" + occasion->occasionId};
        }
        return {Kind::occasionsList, "occasions"};
      case SidebarUtilityAction::tagView:
        if (const auto& tag = state.selectedTag()) return {Kind::tagItems, "tag:" + *tag};
        return {Kind::tagList, "tagBrowse"};
      case SidebarUtilityAction::viewFavorites:
        return {Kind::favorites, "favorites"};
      case SidebarUtilityAction::allPhotos:
        return {Kind::allPhotos, "allPhotos"};
      case SidebarUtilityAction::allVideos:
        return {Kind::allVideos, "allVideos"};
      case SidebarUtilityAction::map:
        return {Kind::map, "map"};
      case SidebarUtilityAction::onThisDay:
        return {Kind::onThisDay, "onThisDay"};
      case SidebarUtilityAction::search:
        return {Kind::search, "search"};
      case SidebarUtilityAction::recycleBin:
        return {Kind::trash, "trash"};
    }
  }
  // An open id the library does not know falls through, to the spinner before the first load is
  // done and to the later cases after it.
  if (state.openAlbumId() && library.openAlbumKnown) return {Kind::album, "album:" + *state.openAlbumId()};
  if (!library.firstLoadDone) return {Kind::loading, "loading"};
  // A failed load with albums still visible goes on to the grid.
  if (library.loadFailed && library.visibleAlbumsEmpty) return {Kind::loadFailed, "loadFailed"};
  return {Kind::albumGrid, "albums"};
}

}  // namespace lumarex::home
