#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "l10n/app_localizations.hpp"

namespace lumarex {

// The actions on one album offered by the sidebar's album menu and the album
// actions sheet, in declaration order. Never stored.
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

// A short English name for logs and widget names ("rename", "delete", ...).
std::string_view sidebarAlbumMenuActionName(SidebarAlbumMenuAction action);

// What of an album decides its menu.
struct AlbumMenuFacts {
  bool shared = false;
  bool canEditMedia = true;
  bool canManageShare = true;
  bool isPinned = false;
  bool isFavorite = false;
  // The album is among the hidden ones.
  bool hidden = false;
  bool operator==(const AlbumMenuFacts&) const = default;
};

// The picture beside an entry's label; the views map it to an icon.
enum class AlbumMenuIcon {
  rename,
  share,
  link,
  deleteAlbum,
  pinFilled,
  pinOutlined,
  starFilled,
  starOutlined,
  details,
  eyeOpen,
  eyeStruck,
};

using AlbumMenuLabel = std::string (AppLocalizations::*)() const;

struct AlbumMenuItem {
  SidebarAlbumMenuAction action = SidebarAlbumMenuAction::details;
  AlbumMenuLabel label = nullptr;
  AlbumMenuIcon icon = AlbumMenuIcon::details;
  bool operator==(const AlbumMenuItem&) const = default;
};

// The entries of an album's menu, in menu order: rename (not shared, or may
// edit media), share and share as link (may manage the share), delete (not
// shared, or may manage the share), then pin, favourite, details and hide,
// which every album offers.
std::vector<AlbumMenuItem> albumMenuItems(const AlbumMenuFacts& facts);

}  // namespace lumarex
