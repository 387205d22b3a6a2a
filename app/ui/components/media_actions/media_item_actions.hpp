#pragma once

#include <functional>
#include <string>

#include "core/task.hpp"
#include "models/album_media_item.hpp"
#include "ui/components/media_actions/media_action_context.hpp"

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
  // The desktop background and the picture edits come with the edit dialogs;
  // until then they do nothing.
  Task<void> setAsWallpaper();
  Task<void> crop();
  Task<void> resize();
  Task<void> rotateOrFlip();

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
  void say(const std::string& text) const;
};

}  // namespace lumarex::ui
