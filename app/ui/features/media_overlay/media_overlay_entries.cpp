/*
 * Turns one set of flags into the contents of the two media menus and computes how large the
 * corner menu may grow. The builders append entries in display order, so moving a push_back moves
 * the entry on screen. Texts are kept as pointers to AppLocalizations members, so an entry holds
 * no translated string, only the means to fetch one. The functions keep no state: a changed flag
 * shows only once the list is built again.
 */
#include "ui/features/media_overlay/media_overlay_entries.hpp"

#include <algorithm>

namespace lumarex::ui {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new action without a name. Two names differ from their enumerators: exportMedia gives "export"
// and deleteMedia gives "delete".
std::string_view actionName(MediaCornerMenuAction action) {
  switch (action) {
    case MediaCornerMenuAction::share:
      return "share";
    case MediaCornerMenuAction::favorite:
      return "favorite";
    case MediaCornerMenuAction::slideshow:
      return "slideshow";
    case MediaCornerMenuAction::info:
      return "info";
    case MediaCornerMenuAction::copy:
      return "copy";
    case MediaCornerMenuAction::move:
      return "move";
    case MediaCornerMenuAction::exportMedia:
      return "export";
    case MediaCornerMenuAction::edit:
      return "edit";
    case MediaCornerMenuAction::setAsWallpaper:
      return "setAsWallpaper";
    case MediaCornerMenuAction::tags:
      return "tags";
    case MediaCornerMenuAction::albumCover:
      return "albumCover";
    case MediaCornerMenuAction::deleteMedia:
      return "delete";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// An action found in both menus has the same name in both overloads, so a rename has to be made in
// each.
std::string_view actionName(MediaOverflowAction action) {
  switch (action) {
    case MediaOverflowAction::tags:
      return "tags";
    case MediaOverflowAction::albumCover:
      return "albumCover";
    case MediaOverflowAction::copy:
      return "copy";
    case MediaOverflowAction::move:
      return "move";
    case MediaOverflowAction::exportMedia:
      return "export";
    case MediaOverflowAction::edit:
      return "edit";
    case MediaOverflowAction::setAsWallpaper:
      return "setAsWallpaper";
    case MediaOverflowAction::deleteMedia:
      return "delete";
  }
  return "";
}

// The text tells what a press will do, not the present state: true picks the unfavorite text.
CatalogueText favoriteText(bool isFavorite) {
  return isFavorite ? &AppLocalizations::unfavoriteMediaAction : &AppLocalizations::favoriteMediaAction;
}

CatalogueText slideshowText(bool running) {
  return running ? &AppLocalizations::stopSlideshowAction : &AppLocalizations::startSlideshowAction;
}

namespace {

CatalogueText albumCoverText(bool isAlbumCover) {
  return isAlbumCover ? &AppLocalizations::removeAlbumCoverAction : &AppLocalizations::setAlbumCoverAction;
}

}  // namespace

std::vector<MediaMenuEntry<MediaOverflowAction>> overflowEntries(const MediaOverlayFlags& flags) {
  using A = MediaOverflowAction;
  using L = AppLocalizations;
  std::vector<MediaMenuEntry<A>> entries;
  if (flags.canTag) entries.push_back({A::tags, &L::mediaTagsMenuLabel, "bookmark-new-symbolic"});
  if (flags.showAlbumCover)
    entries.push_back({A::albumCover, albumCoverText(flags.isAlbumCover), "folder-pictures-symbolic"});
  // Copy depends on no flag, so the list is never empty and the divider before delete always has
  // an entry above it.
  entries.push_back({A::copy, &L::copyToAlbumAction, "edit-copy-symbolic"});
  if (flags.canMove) entries.push_back({A::move, &L::moveToAlbumAction, "go-jump-symbolic"});
  if (flags.canExport) entries.push_back({A::exportMedia, &L::exportMediaAction, "document-save-symbolic"});
  if (flags.canEdit) entries.push_back({A::edit, &L::editMediaAction, "document-edit-symbolic"});
  if (flags.canSetWallpaper)
    entries.push_back({A::setAsWallpaper, &L::setAsWallpaperAction, "preferences-desktop-wallpaper-symbolic"});
  // The two trailing values are danger and dividerBefore.
  if (flags.canDelete) entries.push_back({A::deleteMedia, &L::deleteMediaAction, "user-trash-symbolic", true, true});
  return entries;
}

// With every flag false this still gives share, info and copy. Tags and album cover come late
// here, while the overflow menu starts with them.
std::vector<MediaMenuEntry<MediaCornerMenuAction>> cornerMenuEntries(const MediaOverlayFlags& flags) {
  using A = MediaCornerMenuAction;
  using L = AppLocalizations;
  std::vector<MediaMenuEntry<A>> entries;
  entries.push_back({A::share, &L::shareMediaAction, "emblem-shared-symbolic"});
  if (flags.showFavorite) {
    // The heart names must match those makeOverlayIcon tests for; any other name is looked up in
    // the icon theme.
    entries.push_back(
        {A::favorite, favoriteText(flags.isFavorite), flags.isFavorite ? "heart-filled" : "heart-outline"});
  }
  if (flags.showSlideshow) {
    entries.push_back({A::slideshow, slideshowText(flags.slideshowRunning),
                       flags.slideshowRunning ? "media-playback-pause-symbolic" : "x-office-presentation-symbolic"});
  }
  entries.push_back({A::info, &L::showMediaInfoAction, "dialog-information-symbolic"});
  entries.push_back({A::copy, &L::copyToAlbumAction, "edit-copy-symbolic"});
  if (flags.canMove) entries.push_back({A::move, &L::moveToAlbumAction, "go-jump-symbolic"});
  if (flags.canExport) entries.push_back({A::exportMedia, &L::exportMediaAction, "document-save-symbolic"});
  if (flags.canEdit) entries.push_back({A::edit, &L::editMediaAction, "document-edit-symbolic"});
  if (flags.canSetWallpaper)
    entries.push_back({A::setAsWallpaper, &L::setAsWallpaperAction, "preferences-desktop-wallpaper-symbolic"});
  if (flags.canTag) entries.push_back({A::tags, &L::mediaTagsMenuLabel, "bookmark-new-symbolic"});
  if (flags.showAlbumCover)
    entries.push_back({A::albumCover, albumCoverText(flags.isAlbumCover), "folder-pictures-symbolic"});
  if (flags.canDelete) entries.push_back({A::deleteMedia, &L::deleteMediaAction, "user-trash-symbolic", true, true});
  return entries;
}

CornerMenuLimits cornerMenuLimits(const CornerMenuGeometry& g) {
  const double aroundTop = g.turned ? 0 : g.surroundingTop;
  const double aroundBottom = g.turned ? 0 : g.surroundingBottom;
  // The insets overlap rather than add up, so only the larger counts: 24 and 40 give 40.
  const double topInset = std::max(g.systemTop, aroundTop);
  const double bottomInset = std::max(g.systemBottom, aroundBottom);
  // With the button from 700 to 740 on a screen 800 high, a top inset of 40 and no bottom inset,
  // there is 630 above and 30 below, so 630 is used. Both can be negative on a tiny screen; the
  // minimum height below then takes over.
  const double space = std::max(g.buttonTop - topInset - 30, g.screenHeight - bottomInset - g.buttonBottom - 30);
  CornerMenuLimits limits;
  limits.maxHeight = std::max(kCornerMenuMinHeight, space);
  // Without side insets, a screen 360 wide gives 328, cut to 320, and one 180 wide gives 148,
  // raised to 160.
  limits.maxWidth =
      std::clamp(g.screenWidth - g.systemLeft - g.systemRight - 32, kCornerMenuMinWidth, kCornerMenuMaxWidth);
  return limits;
}

}  // namespace lumarex::ui
