/*
 * Builds an album's menu from a few facts about it. Each entry pairs an action with a picture and
 * a pointer to a localization method, so the list itself holds no translated text and the label is
 * read by calling that method on an AppLocalizations.
 */
#include "screen_logic/home/album_menu_items.hpp"

namespace lumarex {

std::string_view sidebarAlbumMenuActionName(SidebarAlbumMenuAction action) {
  switch (action) {
    case SidebarAlbumMenuAction::rename:
      return "rename";
    case SidebarAlbumMenuAction::share:
      return "share";
    case SidebarAlbumMenuAction::shareLink:
      return "share-link";
    case SidebarAlbumMenuAction::deleteAlbum:
      return "delete";
    case SidebarAlbumMenuAction::toggleHidden:
      return "hide";
    case SidebarAlbumMenuAction::togglePin:
      return "pin";
    case SidebarAlbumMenuAction::toggleFavorite:
      return "favorite";
    case SidebarAlbumMenuAction::details:
      return "details";
  }
  return "";
}

// The push order is the menu order. An album with the default facts gets all eight entries; a
// shared one with neither right gets only pin, favourite, details and hide.
std::vector<AlbumMenuItem> albumMenuItems(const AlbumMenuFacts& facts) {
  using A = SidebarAlbumMenuAction;
  using L = AppLocalizations;
  std::vector<AlbumMenuItem> items;
  // canEditMedia matters only for a shared album; an unshared one can be renamed whatever it says.
  if (!facts.shared || facts.canEditMedia) items.push_back({A::rename, &L::renameAlbumAction, AlbumMenuIcon::rename});
  if (facts.canManageShare) {
    items.push_back({A::share, &L::shareAlbumAction, AlbumMenuIcon::share});
    items.push_back({A::shareLink, &L::shareLinkAction, AlbumMenuIcon::link});
  }
  if (!facts.shared || facts.canManageShare)
    items.push_back({A::deleteAlbum, &L::deleteAlbumAction, AlbumMenuIcon::deleteAlbum});
  // Both branches carry the same action; the label names what a click will do, while the filled
  // pin shows the present state.
  items.push_back(facts.isPinned ? AlbumMenuItem{A::togglePin, &L::unpinAlbumAction, AlbumMenuIcon::pinFilled}
                                 : AlbumMenuItem{A::togglePin, &L::pinAlbumAction, AlbumMenuIcon::pinOutlined});
  items.push_back(facts.isFavorite
                      ? AlbumMenuItem{A::toggleFavorite, &L::unfavoriteAlbumAction, AlbumMenuIcon::starFilled}
                      : AlbumMenuItem{A::toggleFavorite, &L::favoriteAlbumAction, AlbumMenuIcon::starOutlined});
  items.push_back({A::details, &L::albumDetailsAction, AlbumMenuIcon::details});
  items.push_back(facts.hidden ? AlbumMenuItem{A::toggleHidden, &L::unhideAlbumAction, AlbumMenuIcon::eyeOpen}
                               : AlbumMenuItem{A::toggleHidden, &L::hideAlbumAction, AlbumMenuIcon::eyeStruck});
  return items;
}

}  // namespace lumarex
