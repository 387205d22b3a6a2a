/*
 * Moves the home screen between the albums list, an open album and a utility view. A transition
 * writes its fields first and runs changed() last, so a listener that reads the state from
 * onChanged sees the finished result. Entering a utility view remembers the open album, and
 * closing that view brings the album back if it is still known. Opening an album or the albums
 * list drops that memory.
 */
#include "screen_logic/home/home_view_state.hpp"

#include <utility>

namespace lumarex::home {

HomeViewState::HomeViewState(std::optional<std::string> initialAlbumId) : openAlbumId_(std::move(initialAlbumId)) {
  // An empty id counts as no album, so albumsEntrySelected() holds for it as it does for nullopt.
  if (openAlbumId_ && openAlbumId_->empty()) openAlbumId_.reset();
}

void HomeViewState::changed() {
  if (onChanged) onChanged();
}

void HomeViewState::openAlbumView(const std::string& albumId, std::optional<TileRect> sourceRect) {
  openAlbumId_ = albumId;
  openAlbumSourceRect_ = sourceRect;
  activeUtility_.reset();
  albumBeforeUtility_.reset();
  selectedTag_.reset();
  selectedOccasion_.reset();
  changed();
}

void HomeViewState::closeAlbumView() {
  openAlbumId_.reset();
  openAlbumSourceRect_.reset();
  changed();
}

void HomeViewState::openAlbumsList() {
  openAlbumId_.reset();
  openAlbumSourceRect_.reset();
  activeUtility_.reset();
  albumBeforeUtility_.reset();
  selectedTag_.reset();
  selectedOccasion_.reset();
  highlightedAlbumId_.clear();
  changed();
}

void HomeViewState::handleSidebarUtilityAction(SidebarUtilityAction action) {
  // Only the first utility view entered records the album. Going from tags to search finds
  // openAlbumId_ already empty, and recording again would lose the album to return to.
  if (!activeUtility_) albumBeforeUtility_ = openAlbumId_;
  activeUtility_ = action;
  selectedTag_.reset();
  selectedOccasion_.reset();
  openAlbumId_.reset();
  openAlbumSourceRect_.reset();
  changed();
}

void HomeViewState::closeUtilityView(const AlbumKnown& known) {
  auto remembered = std::exchange(albumBeforeUtility_, std::nullopt);
  activeUtility_.reset();
  selectedTag_.reset();
  selectedOccasion_.reset();
  // Without a `known` callback, or with an album that is gone, openAlbumId_ stays empty as
  // handleSidebarUtilityAction left it, and the albums list shows.
  if (remembered && known && known(*remembered)) {
    openAlbumId_ = std::move(remembered);
    openAlbumSourceRect_.reset();
  }
  changed();
}

// Undoes one level per call: the drawer first, then the chosen tag or occasion, then the utility
// view itself.
HomeBackOutcome HomeViewState::handleUtilityBack(bool drawerOpen, const AlbumKnown& known) {
  if (drawerOpen) return HomeBackOutcome::closeDrawer;
  if (activeUtility_ == SidebarUtilityAction::tagView && selectedTag_) {
    selectedTag_.reset();
    changed();
    return HomeBackOutcome::tagListShown;
  }
  if (activeUtility_ == SidebarUtilityAction::occasions && selectedOccasion_) {
    selectedOccasion_.reset();
    changed();
    return HomeBackOutcome::occasionsListShown;
  }
  closeUtilityView(known);
  return HomeBackOutcome::utilityClosed;
}

void HomeViewState::toggleDesktopSidebar() {
  desktopSidebarOpen_ = !desktopSidebarOpen_;
  changed();
}

void HomeViewState::selectSidebarAlbum(const std::string& albumId, const AlbumKnown& known) {
  if (!known || !known(albumId)) return;
  // Set before openAlbumView, whose single notification then covers the highlight too.
  highlightedAlbumId_ = albumId;
  openAlbumView(albumId);
}

void HomeViewState::openGridAlbum(const std::string& albumId, TileRect cardRect) {
  highlightedAlbumId_ = albumId;
  openAlbumView(albumId, cardRect);
}

void HomeViewState::chooseTag(std::string tag) {
  selectedTag_ = std::move(tag);
  changed();
}

void HomeViewState::chooseOccasion(OccasionSelection occasion) {
  selectedOccasion_ = std::move(occasion);
  changed();
}

void HomeViewState::highlightAlbum(std::string albumId) {
  highlightedAlbumId_ = std::move(albumId);
  changed();
}

// albumBeforeUtility_ may go on naming the deleted album; closeUtilityView asks `known` before it
// reopens one.
void HomeViewState::albumDeleted(const std::string& albumId) {
  if (highlightedAlbumId_ == albumId) highlightedAlbumId_.clear();
  if (openAlbumId_ == albumId) {
    openAlbumId_.reset();
    openAlbumSourceRect_.reset();
  }
  changed();
}

}  // namespace lumarex::home
