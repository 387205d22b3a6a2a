/*
 * Carries out the menu actions on one media item and reports how they ended. perform copies the
 * object and starts run on the copy, which picks the method for the action. Methods that open a
 * dialog do so inside withDialogHold, and changes to the library go through context.albums.
 * Results return to the host through showMessage, onItemRemoved or onItemChanged; since the host
 * can vanish during an await, its existence is tested before those calls.
 */
#include "ui/components/media_actions/media_item_actions.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "core/log.hpp"
#include "models/imported_asset.hpp"
#include "providers/albums_provider.hpp"
#include "services/media_details/local_media_details_loader.hpp"
#include "ui/components/media_actions/media_action_dialogs.hpp"
#include "ui/components/media_actions/media_export_flow.hpp"
#include "ui/components/media_actions/media_info_dialog.hpp"
#include "ui/components/media_actions/media_tag_editor_dialog.hpp"
#include "ui/components/media_actions/media_transfer_target_dialog.hpp"
#include "ui/toolkit/ui_action.hpp"

namespace lumarex::ui {
namespace {

// The label under which perform hands the action to runUiAction. The switch has no default label,
// so compilers can warn when a new action is missing here.
const char* nameOf(MediaItemMenuAction action) {
  switch (action) {
    case MediaItemMenuAction::toggleFavorite:
      return "MediaItemActions.toggleFavorite";
    case MediaItemMenuAction::move:
      return "MediaItemActions.move";
    case MediaItemMenuAction::copy:
      return "MediaItemActions.copy";
    case MediaItemMenuAction::exportItem:
      return "MediaItemActions.export";
    case MediaItemMenuAction::manageTags:
      return "MediaItemActions.manageTags";
    case MediaItemMenuAction::toggleAlbumCover:
      return "MediaItemActions.toggleAlbumCover";
    case MediaItemMenuAction::setAsWallpaper:
      return "MediaItemActions.setAsWallpaper";
    case MediaItemMenuAction::showInfo:
      return "MediaItemActions.showInfo";
    case MediaItemMenuAction::deleteItem:
      return "MediaItemActions.delete";
  }
  return "MediaItemActions";
}

// The one message a user action that failed unexpectedly ends with.
std::string fallbackFor(const AppLocalizations& texts, MediaItemMenuAction action) {
  switch (action) {
    case MediaItemMenuAction::move:
    case MediaItemMenuAction::copy:
      return texts.mediaTransferFailedMessage();
    case MediaItemMenuAction::exportItem:
      return texts.exportMediaFileFailedMessage();
    case MediaItemMenuAction::toggleAlbumCover:
      return texts.albumCoverUpdateFailedMessage();
    case MediaItemMenuAction::deleteItem:
      return texts.mediaDeleteFailedMessage();
    default:
      return texts.accountDeletionFailedMessage();
  }
}

// Call it only inside a catch block: elsewhere std::current_exception() is null and there is
// nothing to log.
void logFailure(const char* what) {
  log::failure(what, std::current_exception());
}

}  // namespace

bool MediaItemActions::isReadOnly() const {
  // An item opened from outside is not held back by an album, so its albumId is not looked up.
  if (openedFromOutside) return false;
  return context.albums.isReadOnlyAlbum(item.albumId);
}

bool MediaItemActions::isAlbumCover() const {
  if (item.type != AlbumMediaType::image) return false;
  auto album = context.albums.albumById(item.albumId);
  // The cover is recognised by its path, so an album without a custom cover, or an unknown album,
  // gives false.
  return album && album->customCoverPath && *album->customCoverPath == item.path;
}

bool MediaItemActions::exportAvailableFor(const AlbumMediaItem& item) {
  return !item.path.empty();
}

bool MediaItemActions::wallpaperAvailableFor(const AlbumMediaItem& item) {
  // The desktop can always be given a background here.
  return item.type == AlbumMediaType::image && !item.path.empty();
}

void MediaItemActions::say(const std::string& text) const {
  if (showMessage) showMessage(text);
}

// Returns true when the action must stop, and has then already told the user why. Callers only
// need to return.
bool MediaItemActions::refuseReadOnly() {
  if (!isReadOnly()) return false;
  say(context.texts().sharedAlbumReadOnlyMessage());
  return true;
}

// Runs work between beginHold and endHold, also when work throws, so that the host's hold does not
// stay on after a failed dialog. endHold is left out once the host is gone. The lambdas passed in
// capture their caller's locals by reference, which holds because each caller awaits this task.
Task<void> MediaItemActions::withDialogHold(std::function<Task<void>()> work) {
  if (beginHold) beginHold();
  try {
    co_await work();
  } catch (...) {
    if (context.hostExists() && endHold) endHold();
    throw;
  }
  if (context.hostExists() && endHold) endHold();
}

Task<void> MediaItemActions::deleteItem() {
  if (refuseReadOnly()) co_return;
  const auto& texts = context.texts();
  const std::string fileName = item.fileName;
  std::optional<bool> answer;
  co_await withDialogHold([&]() -> Task<void> {
    answer = co_await askWithDialog(
        context.key, [](const AppLocalizations& t) { return t.deleteMediaAction(); },
        [fileName](const AppLocalizations& t) { return t.deleteMediaConfirmationPrompt(fileName); },
        [](const AppLocalizations& t) { return t.cancelButton(); },
        [](const AppLocalizations& t) { return t.deleteMediaConfirmAction(); }, BaseButtonTone::ghost,
        BaseButtonTone::danger, "media-delete-dialog");
  });
  // Closing the dialog gives nullopt, which differs from true just as a no does.
  if (answer != true || !context.hostExists()) co_return;
  // Both texts are worded before the delete, so the outcome can be reported without going back to
  // the context for them.
  const std::string done = texts.mediaDeletedMessage(fileName);
  const std::string failed = texts.mediaDeleteFailedMessage();
  try {
    co_await context.albums.deleteMediaItem(item);
  } catch (...) {
    logFailure("MediaItemActions: delete failed");
    if (context.hostExists()) say(failed);
    co_return;
  }
  // The finished text travels with the removed item to onItemRemoved and is not shown through say
  // here.
  if (context.hostExists() && onItemRemoved) onItemRemoved(item, done);
}

Task<void> MediaItemActions::transfer(MediaTransferAction action) {
  const bool moving = action == MediaTransferAction::move;
  // Only a move takes something away from the source album, so copying out of a read-only album is
  // allowed.
  if (moving && refuseReadOnly()) co_return;
  const auto& texts = context.texts();
  std::optional<std::string> target;
  co_await withDialogHold([&]() -> Task<void> {
    target = co_await MediaTransferTargetDialog::show(context.key, context.albums.albums(), item.albumId, moving);
  });
  if (!target || !context.hostExists()) co_return;
  const auto album = context.albums.albumById(*target);
  // The album may no longer be found after the dialog; its id then stands in for the title in the
  // messages.
  const std::string albumTitle = album ? album->title : *target;
  const std::string movedText = texts.mediaMovedMessage(item.fileName, albumTitle);
  const std::string copiedText = texts.mediaCopiedMessage(item.fileName, albumTitle);
  const std::string failed = texts.mediaTransferFailedMessage();
  try {
    if (openedFromOutside) {
      // The source goes only once the library holds the copy: the import
      // throws when the file could not be added.
      co_await context.albums.importFiles({ImportedAsset{.name = item.fileName, .path = item.path}}, *target);
      // If the host is gone by now, a move ends as a copy: the file has been imported and the
      // source is left in place.
      if (!context.hostExists()) co_return;
      if (moving) {
        co_await context.albums.deleteMediaItem(item);
        if (!context.hostExists()) co_return;
      }
      // For an item from outside, a copy is reported through onItemRemoved too, just like a move.
      // Inside the library a copy only shows its message, as the item stays where it was.
      if (onItemRemoved) onItemRemoved(item, moving ? movedText : copiedText);
    } else if (!moving) {
      co_await context.albums.copyMediaItemToAlbum(item, *target);
      if (context.hostExists()) say(copiedText);
    } else {
      co_await context.albums.moveMediaItemToAlbum(item, *target);
      if (context.hostExists() && onItemRemoved) onItemRemoved(item, movedText);
    }
  } catch (...) {
    logFailure("MediaItemActions: transfer failed");
    if (context.hostExists()) say(failed);
  }
}

Task<void> MediaItemActions::toggleAlbumCover() {
  if (item.type != AlbumMediaType::image) co_return;
  const auto album = context.albums.albumById(item.albumId);
  if (!album) co_return;
  const auto& texts = context.texts();
  // Decided before the change, as it selects both the message and the new value: nullopt takes the
  // cover away when this item is the cover, otherwise the item's path is set.
  const bool isCover = album->customCoverPath && *album->customCoverPath == item.path;
  const std::string done = isCover ? texts.albumCoverRemovedMessage() : texts.albumCoverSetMessage();
  const std::string failed = texts.albumCoverUpdateFailedMessage();
  try {
    co_await context.albums.setAlbumCoverImage(album->id,
                                               isCover ? std::nullopt : std::optional<std::string>(item.path));
  } catch (...) {
    logFailure("MediaItemActions: album cover failed");
    if (context.hostExists()) say(failed);
    co_return;
  }
  if (context.hostExists()) say(done);
}

// Nothing is caught here, so a failed load or update leaves through run to the task that perform
// gave to runUiAction.
Task<void> MediaItemActions::manageTags() {
  std::optional<std::vector<std::string>> chosen;
  co_await withDialogHold([&]() -> Task<void> {
    auto defined = co_await context.albums.getAllDefinedTags();
    auto stored = co_await context.albums.loadStoredTags({item.id});
    // Leaves only the inner task. chosen is still empty then, so the outer method stops as well.
    if (!context.hostExists()) co_return;
    auto found = stored.find(item.id);
    // An item without stored tags has no entry in the map and starts with an empty list.
    std::vector<std::string> tags = found == stored.end() ? std::vector<std::string>{} : found->second;
    chosen = co_await MediaTagEditorDialog::show(context.key, std::move(tags), std::move(defined));
  });
  // Only a missing answer stops here. An empty list is an answer too and is passed on, leaving the
  // item with no tags.
  if (!chosen || !context.hostExists()) co_return;
  AlbumMediaItem changed = co_await context.albums.updateMediaItemTags(item, *chosen);
  if (context.hostExists() && onItemChanged) onItemChanged(std::move(changed));
}

Task<void> MediaItemActions::toggleFavorite() {
  AlbumMediaItem changed = co_await context.albums.toggleMediaItemFavorite(item);
  // The provider's updated item goes to the host; this object's own item stays as it was.
  if (context.hostExists() && onItemChanged) onItemChanged(std::move(changed));
}

Task<void> MediaItemActions::showInfo() {
  co_await withDialogHold([&]() -> Task<void> {
    co_await MediaInfoDialog::show(context.key, item, loadLocalMediaSummaryDetails, loadLocalMediaMetadataSections);
  });
}

Task<void> MediaItemActions::exportItem() {
  if (!exportAvailableFor(item)) co_return;
  co_await withDialogHold([&]() -> Task<void> {
    // The flow lives in this inner coroutine's frame, so it outlasts the export that is awaited on
    // it.
    MediaExportFlow flow(context, showMessage);
    co_await flow.exportItem(item);
  });
}

Task<void> MediaItemActions::setAsWallpaper() {
  co_return;
}
Task<void> MediaItemActions::crop() {
  co_return;
}
Task<void> MediaItemActions::resize() {
  co_return;
}
Task<void> MediaItemActions::rotateOrFlip() {
  co_return;
}

// Not a coroutine itself: it returns the chosen method's task, which works on this object. The
// object must therefore live until that task has ended, which perform sees to.
Task<void> MediaItemActions::run(MediaItemMenuAction action) {
  switch (action) {
    case MediaItemMenuAction::toggleFavorite:
      return toggleFavorite();
    case MediaItemMenuAction::move:
      return transfer(MediaTransferAction::move);
    case MediaItemMenuAction::copy:
      return transfer(MediaTransferAction::copy);
    case MediaItemMenuAction::exportItem:
      return exportItem();
    case MediaItemMenuAction::manageTags:
      return manageTags();
    case MediaItemMenuAction::toggleAlbumCover:
      return toggleAlbumCover();
    case MediaItemMenuAction::setAsWallpaper:
      return setAsWallpaper();
    case MediaItemMenuAction::showInfo:
      return showInfo();
    case MediaItemMenuAction::deleteItem:
      return deleteItem();
  }
  return toggleFavorite();
}

void MediaItemActions::perform(MediaItemMenuAction action) const {
  // The action can outlive the object perform was called on, so it works on a shared copy.
  auto self = std::make_shared<MediaItemActions>(*this);
  // The lambda captures nothing on purpose: the closure is gone when perform returns, whereas
  // parameters are kept in the coroutine's frame. Capturing self instead would leave the running
  // task with a dangling closure.
  auto work = [](std::shared_ptr<MediaItemActions> actions, MediaItemMenuAction chosen) -> Task<void> {
    co_await actions->run(chosen);
  };
  runUiAction(context.key, nameOf(action), fallbackFor(context.texts(), action), work(self, action));
}

}  // namespace lumarex::ui
