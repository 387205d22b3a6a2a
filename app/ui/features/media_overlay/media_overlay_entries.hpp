#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "l10n/app_localizations.hpp"

namespace lumarex::ui {

// Which bottom chrome a viewer shows: the action bar, or the position pill
// with the corner menu (the viewer embedded in another screen).
enum class MediaViewerChromeLayout { bar, cornerMenu };

// The entries of the action bar's overflow menu, in menu order.
enum class MediaOverflowAction { tags, albumCover, copy, move, exportMedia, edit, setAsWallpaper, deleteMedia };

// The entries of the corner menu, in menu order.
enum class MediaCornerMenuAction {
  share,
  favorite,
  slideshow,
  info,
  copy,
  move,
  exportMedia,
  edit,
  setAsWallpaper,
  tags,
  albumCover,
  deleteMedia,
};

// The name a corner menu entry carries in its widget name.
std::string_view actionName(MediaCornerMenuAction action);
std::string_view actionName(MediaOverflowAction action);

// What the host says of the shown item; both menus and the action bar read
// the same flags.
struct MediaOverlayFlags {
  bool isFavorite = false;
  bool slideshowRunning = false;
  bool showFavorite = false;
  bool showSlideshow = false;
  bool canMove = false;
  bool canEdit = false;
  bool canSetWallpaper = false;
  bool canExport = false;
  bool canTag = false;
  bool showAlbumCover = false;
  bool isAlbumCover = false;
  bool canDelete = false;

  bool operator==(const MediaOverlayFlags&) const = default;
};

using CatalogueText = std::string (AppLocalizations::*)() const;

// One menu entry: its value, its text, its icon, whether it is drawn in the
// danger colour and whether a divider comes before it.
template <typename Action>
struct MediaMenuEntry {
  Action action;
  CatalogueText text = nullptr;
  std::string_view icon;
  bool danger = false;
  bool dividerBefore = false;

  bool operator==(const MediaMenuEntry&) const = default;
};

std::vector<MediaMenuEntry<MediaOverflowAction>> overflowEntries(const MediaOverlayFlags& flags);
std::vector<MediaMenuEntry<MediaCornerMenuAction>> cornerMenuEntries(const MediaOverlayFlags& flags);

// The texts of the favourite and slideshow toggles for the current flags.
CatalogueText favoriteText(bool isFavorite);
CatalogueText slideshowText(bool running);

// The corner menu panel's size limits; unbounded until the first opening.
struct CornerMenuLimits {
  static constexpr double kUnbounded = std::numeric_limits<double>::infinity();
  double maxWidth = kUnbounded;
  double maxHeight = kUnbounded;

  bool operator==(const CornerMenuLimits&) const = default;
};

// Where the corner menu's button sits on the screen, and the screen's own
// insets. The surroundings' insets are those of the view around the button.
struct CornerMenuGeometry {
  double buttonTop = 0;
  double buttonBottom = 0;
  double screenWidth = 0;
  double screenHeight = 0;
  double systemLeft = 0;
  double systemTop = 0;
  double systemRight = 0;
  double systemBottom = 0;
  double surroundingTop = 0;
  double surroundingBottom = 0;
  // The button is drawn turned or mirrored relative to the screen: the
  // surroundings' insets do not apply.
  bool turned = false;
};

inline constexpr double kCornerMenuMinHeight = 44;
inline constexpr double kCornerMenuMinWidth = 160;
inline constexpr double kCornerMenuMaxWidth = 320;

// The limits for an opening with the button at `geometry`: at least 44
// high, the larger of the room above and below the button (30 pixels kept
// clear); the screen's width less its insets and 32, within 160 to 320.
CornerMenuLimits cornerMenuLimits(const CornerMenuGeometry& geometry);

}  // namespace lumarex::ui
