#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "models/album_media_item.hpp"
#include "repositories/albums/album_media_transform_outcome.hpp"
#include "screen_logic/crop/crop_rect.hpp"
#include "services/wallpaper/wallpaper_types.hpp"
#include "ui/features/media_actions/media_action_context.hpp"

namespace lumarex::ui {

// The choices of an item's action sheet, in the sheet's order.
enum class MediaItemMenuAction {
  toggleFavorite,
  move,
  copy,
  exportItem,
  manageTags,
  toggleAlbumCover,
  setAsWallpaper,
  showInfo,
  deleteItem,
};

enum class MediaTransferAction { move, copy };

// Every action on one media item, carried out in one place. Built for one
// item when a host needs it and dropped afterwards; it keeps nothing between
// operations and tells the host what happened only through its callbacks.
// After each await an operation ends silently when the host is gone.
struct MediaItemActions {
  // An edit wrote its result into a new file.
  std::function<void()> onNewFile;
  MediaActionContext context;
  AlbumMediaItem item;
  std::function<void(AlbumMediaItem)> onItemChanged;
  // The item left the host's listing; the text is the host's to show.
  std::function<void(AlbumMediaItem, std::string)> onItemRemoved;
  std::function<void(std::string)> showMessage;
  // Around a dialog of an operation (and the whole export).
  std::function<void()> beginHold;
  std::function<void()> endHold;
  // The item is a file handed to the app from outside the library.
  bool openedFromOutside = false;

  bool isReadOnly() const;
  bool isAlbumCover() const;
  static bool exportAvailableFor(const AlbumMediaItem& item);
  static bool wallpaperAvailableFor(const AlbumMediaItem& item);

  Task<void> deleteItem();
  Task<void> transfer(MediaTransferAction action);
  Task<void> toggleAlbumCover();
  Task<void> manageTags();
  Task<void> toggleFavorite();
  Task<void> showInfo();
  Task<void> exportItem();
  // The desktop background, framed in the app and applied by the wallpaper
  // service; the picture edits, written by the library (in place or into a
  // new image), never by these operations themselves.
  Task<void> setAsWallpaper();
  Task<void> crop();
  Task<void> resize();
  Task<void> rotateOrFlip();
  Task<void> frameAndApplyWallpaper(WallpaperTarget target);

  // The format the item must be copied out of to be edited, or none.
  std::optional<std::string> mustCopyFormat() const;
  // The message for an edit that failed: too large and not allowed have
  // their own, everything else is `fallback`.
  static std::string transformFailureMessage(const AppLocalizations& texts, std::exception_ptr error,
                                             const std::string& fallback);

  // The operation for a choice of the action sheet.
  Task<void> run(MediaItemMenuAction action);
  // Runs the choice as a user action on a copy of this object: whatever
  // escapes it ends as one message.
  void perform(MediaItemMenuAction action) const;

  // Runs `work` between `beginHold` and `endHold`; `endHold` only while the
  // host exists, also when `work` throws (the error then goes on).
  Task<void> withDialogHold(std::function<Task<void>()> work);
  // Shows the view-only message and answers true for a read-only album.
  bool refuseReadOnly();

 private:
  // The item's bytes with their displayed size.
  struct Picture {
    std::shared_ptr<std::string> bytes;
    CropBounds bounds;
  };

  void say(const std::string& text) const;
  Task<std::optional<Picture>> readPicture();
  Task<void> explainWallpaperInPhotos();
  // Tells the host what an edit wrote: a new file, or the item changed in
  // place with its real new version and `aspectRatio`.
  Task<void> reportEdit(AlbumMediaTransformOutcome outcome, std::string inPlaceMessage, double aspectRatio);
};

}  // namespace lumarex::ui
