/*
 * Carries out the menu actions and picture edits for one media item. perform copies the object and
 * hands the work to runUiAction, and run picks the method; crop, resize and rotateOrFlip are not
 * reached through run. A typical method opens its dialog inside withDialogHold, checks after the
 * await that the host still exists, and then lets the albums provider or the wallpaper service do
 * the work. Results go back through optional callbacks for messages, changed items, removed items
 * and new files. The three picture edits share reportEdit as their last step.
 */
#include "ui/features/media_actions/media_item_actions.hpp"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "core/log.hpp"
#include "core/on_worker.hpp"
#include "media/image/image_byte_transforms.hpp"
#include "media/image/media_too_large_exception.hpp"
#include "media/image/media_transform.hpp"
#include "media/image/wallpaper_render.hpp"
#include "media/library/local_files.hpp"
#include "media/thumbnails/decoded_image_memory.hpp"
#include "models/imported_asset.hpp"
#include "providers/albums/albums_provider.hpp"
#include "screen_logic/crop/picture_edit_rules.hpp"
#include "services/media_details/local_media_details_loader.hpp"
#include "services/wallpaper/wallpaper_service.hpp"
#include "ui/features/media_actions/crop/crop_media_dialog.hpp"
#include "ui/features/media_actions/crop/resize_media_dialog.hpp"
#include "ui/features/media_actions/crop/rotate_flip_dialog.hpp"
#include "ui/features/media_actions/crop/wallpaper_crop_dialog.hpp"
#include "ui/features/media_actions/media_action_dialogs.hpp"
#include "ui/features/media_actions/media_export_flow.hpp"
#include "ui/features/media_actions/media_info_dialog.hpp"
#include "ui/features/media_actions/media_tag_editor_dialog.hpp"
#include "ui/features/media_actions/media_transfer_target_dialog.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/ui_action.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// Gives the name under which perform starts the action. These are string literals, so the pointer
// stays valid however long the action runs.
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
    case MediaItemMenuAction::setAsWallpaper:
      return texts.wallpaperFailedMessage();
    default:
      return texts.accountDeletionFailedMessage();
  }
}

// Call it inside a catch block: elsewhere there is no current exception to log.
void logFailure(const char* what) {
  log::failure(what, std::current_exception());
}

}  // namespace

// A file opened from outside is not judged by its album id, so it counts as writable here.
bool MediaItemActions::isReadOnly() const {
  if (openedFromOutside) return false;
  return context.albums.isReadOnlyAlbum(item.albumId);
}

// True only for a picture whose path is the album's custom cover. An album without a custom cover,
// or one that is not found, answers false.
bool MediaItemActions::isAlbumCover() const {
  if (item.type != AlbumMediaType::image) return false;
  auto album = context.albums.albumById(item.albumId);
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

// Answers true when the caller must stop, and has then already told the user why. Callers run it
// before they open a dialog, so nobody fills in a choice that would be refused.
bool MediaItemActions::refuseReadOnly() {
  if (!isReadOnly()) return false;
  say(context.texts().sharedAlbumReadOnlyMessage());
  return true;
}

// Brackets a dialog with beginHold and endHold, and releases the hold when the work throws as
// well. endHold is skipped once the host is gone, since there is no screen left to release. The
// work may capture its caller's locals by reference, because callers await this task and their
// frames stay alive until it ends.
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
  // A copy, because the prompt function keeps the name and builds the text again when the language
  // changes.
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
  // Covers both a cancel (false) and a dismissal (no value): only a clear yes deletes.
  if (answer != true || !context.hostExists()) co_return;
  // Both texts are made before the delete, so nothing after that await has to read the catalogue.
  const std::string done = texts.mediaDeletedMessage(fileName);
  const std::string failed = texts.mediaDeleteFailedMessage();
  try {
    co_await context.albums.deleteMediaItem(item);
  } catch (...) {
    logFailure("MediaItemActions: delete failed");
    if (context.hostExists()) say(failed);
    co_return;
  }
  // The message travels with the removal instead of through say, which leaves it to the receiver
  // to show it.
  if (context.hostExists() && onItemRemoved) onItemRemoved(item, done);
}

// Moves or copies the item to an album picked in a dialog. Only a move is refused for a read-only
// album, since a copy leaves the source as it is. A file opened from outside is imported into the
// target and, for a move, deleted afterwards; an item of the library is copied or moved by the
// provider.
Task<void> MediaItemActions::transfer(MediaTransferAction action) {
  const bool moving = action == MediaTransferAction::move;
  if (moving && refuseReadOnly()) co_return;
  const auto& texts = context.texts();
  std::optional<std::string> target;
  co_await withDialogHold([&]() -> Task<void> {
    target = co_await MediaTransferTargetDialog::show(context.key, context.albums.albums(), item.albumId, moving);
  });
  if (!target || !context.hostExists()) co_return;
  const auto album = context.albums.albumById(*target);
  // The target can be missing from the provider's albums by now, and its id then stands in for the
  // title.
  const std::string albumTitle = album ? album->title : *target;
  const std::string movedText = texts.mediaMovedMessage(item.fileName, albumTitle);
  const std::string copiedText = texts.mediaCopiedMessage(item.fileName, albumTitle);
  const std::string failed = texts.mediaTransferFailedMessage();
  try {
    if (openedFromOutside) {
      // The source goes only once the library holds the copy: the import
      // throws when the file could not be added.
      co_await context.albums.importFiles({ImportedAsset{.name = item.fileName, .path = item.path}}, *target);
      if (!context.hostExists()) co_return;
      // Comes after the import has returned, so a failed import jumps to the catch block and
      // leaves the source file in place.
      if (moving) {
        co_await context.albums.deleteMediaItem(item);
        if (!context.hostExists()) co_return;
      }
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
  // The same test as isAlbumCover, made on the album already at hand because its id is needed
  // below.
  const bool isCover = album->customCoverPath && *album->customCoverPath == item.path;
  const std::string done = isCover ? texts.albumCoverRemovedMessage() : texts.albumCoverSetMessage();
  const std::string failed = texts.albumCoverUpdateFailedMessage();
  try {
    // Passing no path clears the custom cover, so one call serves both directions of the toggle.
    co_await context.albums.setAlbumCoverImage(album->id,
                                               isCover ? std::nullopt : std::optional<std::string>(item.path));
  } catch (...) {
    logFailure("MediaItemActions: album cover failed");
    if (context.hostExists()) say(failed);
    co_return;
  }
  if (context.hostExists()) say(done);
}

// Loads the defined tags and those stored for this item, lets the user edit them, and saves the
// choice. It catches nothing itself: a failed load or save leaves through run to whoever awaits
// it.
Task<void> MediaItemActions::manageTags() {
  std::optional<std::vector<std::string>> chosen;
  co_await withDialogHold([&]() -> Task<void> {
    auto defined = co_await context.albums.getAllDefinedTags();
    auto stored = co_await context.albums.loadStoredTags({item.id});
    // Ends only the inner task. chosen stays unset, and the check after the hold then ends the
    // action.
    if (!context.hostExists()) co_return;
    // An item without stored tags is absent from the map and starts with an empty list.
    auto found = stored.find(item.id);
    std::vector<std::string> tags = found == stored.end() ? std::vector<std::string>{} : found->second;
    chosen = co_await MediaTagEditorDialog::show(context.key, std::move(tags), std::move(defined));
  });
  // No value means that the dialog was dismissed. An empty list is a choice too and goes on to be
  // saved.
  if (!chosen || !context.hostExists()) co_return;
  AlbumMediaItem changed = co_await context.albums.updateMediaItemTags(item, *chosen);
  if (context.hostExists() && onItemChanged) onItemChanged(std::move(changed));
}

// The provider returns the updated item, and that one is passed on; the item held here keeps its
// old state.
Task<void> MediaItemActions::toggleFavorite() {
  AlbumMediaItem changed = co_await context.albums.toggleMediaItemFavorite(item);
  if (context.hostExists() && onItemChanged) onItemChanged(std::move(changed));
}

Task<void> MediaItemActions::showInfo() {
  co_await withDialogHold([&]() -> Task<void> {
    // Hands over two loaders instead of loaded data, so the dialog can open before the file has
    // been read.
    co_await MediaInfoDialog::show(context.key, item, loadLocalMediaSummaryDetails, loadLocalMediaMetadataSections);
  });
}

Task<void> MediaItemActions::exportItem() {
  if (!exportAvailableFor(item)) co_return;
  co_await withDialogHold([&]() -> Task<void> {
    // The flow must outlive the export it runs. As a local of this coroutine it stays alive until
    // the await below has finished.
    MediaExportFlow flow(context, showMessage);
    co_await flow.exportItem(item);
  });
}

std::optional<std::string> MediaItemActions::mustCopyFormat() const {
  // The qualified name reaches the free function; without it the call would find this method
  // again.
  return lumarex::mustCopyFormat(item.fileName);
}

// Throws the stored exception again to sort it by type. A picture that is too large and a
// transform that is not allowed have messages of their own. Any other error, another transform
// failure or a null pointer gives the fallback.
std::string MediaItemActions::transformFailureMessage(const AppLocalizations& texts, std::exception_ptr error,
                                                      const std::string& fallback) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const MediaTransformException& e) {
    if (e.failure() == MediaTransformFailure::tooLarge) return texts.mediaTransformTooLargeMessage();
    if (e.failure() == MediaTransformFailure::notAllowed) return texts.mediaTransformNotAllowedMessage();
  } catch (const MediaTooLargeException&) {
    return texts.mediaTransformTooLargeMessage();
  } catch (...) {
  }
  return fallback;
}

// Asks the wallpaper service how this desktop takes a picture and follows that mode. With
// inAppCrop the user frames the picture in the app first. The systemCrop and photosLibrary modes
// pass the file on as it is and then act on the answer.
Task<void> MediaItemActions::setAsWallpaper() {
  if (!wallpaperAvailableFor(item)) co_return;
  const auto& texts = context.texts();
  if (context.wallpaper == nullptr) {
    say(texts.wallpaperUnsupportedMessage());
    co_return;
  }
  const WallpaperTarget target = co_await context.wallpaper->describe();
  if (!context.hostExists()) co_return;
  switch (target.mode) {
    case WallpaperMode::inAppCrop:
      co_await frameAndApplyWallpaper(target);
      co_return;
    case WallpaperMode::systemCrop:
    case WallpaperMode::photosLibrary: {
      // The two modes share the call but read some answers differently. needsCrop leads to the
      // app's own framing only for systemCrop, and savedToPhotos is a success only for
      // photosLibrary; the other way round, each ends in the failure message.
      const bool photos = target.mode == WallpaperMode::photosLibrary;
      const WallpaperApplyResult result = co_await context.wallpaper->apply(item.path, false);
      if (!context.hostExists()) co_return;
      switch (result) {
        case WallpaperApplyResult::applied:
          say(texts.wallpaperSetMessage());
          break;
        case WallpaperApplyResult::cancelled:
          // The user backed out, so there is nothing to report.
          break;
        case WallpaperApplyResult::needsCrop:
          if (photos) {
            say(texts.wallpaperFailedMessage());
          } else {
            co_await frameAndApplyWallpaper(target);
          }
          break;
        case WallpaperApplyResult::savedToPhotos:
          if (photos) {
            co_await explainWallpaperInPhotos();
          } else {
            say(texts.wallpaperFailedMessage());
          }
          break;
        case WallpaperApplyResult::unavailable:
          say(photos ? texts.wallpaperPhotosDeniedMessage() : texts.wallpaperFailedMessage());
          break;
        case WallpaperApplyResult::failed:
          say(texts.wallpaperFailedMessage());
          break;
      }
      co_return;
    }
    case WallpaperMode::unsupported:
      say(texts.wallpaperUnsupportedMessage());
      co_return;
  }
}

// Tells the user in a dialog with a single close button that the picture was saved to the photo
// library.
Task<void> MediaItemActions::explainWallpaperInPhotos() {
  co_await withDialogHold([&]() -> Task<void> {
    NavigatorKey key = context.key;
    Navigator* navigator = key.navigator();
    if (navigator == nullptr) co_return;
    co_await showDialog(key, [key, navigator](Route& route) -> std::unique_ptr<Gtk::Widget> {
      LocaleScope& scope = navigator->root().localeScope();
      auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
      // Kept as a pointer to identify this dialog's route when the button is clicked later.
      Route* self = &route;
      auto* body = Gtk::manage(new Gtk::Label());
      body->set_name("wallpaper-photos-body");
      body->set_xalign(0);
      body->set_line_wrap(true);
      body->set_max_width_chars(48);
      bindLabel(scope, *body, [texts] { return texts().wallpaperSavedToPhotosBody(); });
      auto* close = Gtk::manage(new BaseButton(
          scope, [texts] { return texts().closeAction(); }, BaseButtonTone::primary,
          [navigator, self] {
            // The route may have been closed some other way before the click arrives.
            if (navigator->contains(self)) navigator->removeRoute(*self, {});
          }));
      close->set_name("wallpaper-photos-close");
      auto dialog = std::make_unique<BaseDialog>(
          key, scope, [texts] { return texts().wallpaperSavedToPhotosTitle(); }, *body,
          std::vector<Gtk::Widget*>{close});
      dialog->set_name("wallpaper-photos-dialog");
      return dialog;
    });
  });
}

// Lets the user frame the picture for the screen, renders that part at the screen's size and has
// the service apply it. It ends quietly when the dialog is dismissed or the host closes before the
// framing is done.
Task<void> MediaItemActions::frameAndApplyWallpaper(WallpaperTarget target) {
  const auto& texts = context.texts();
  const std::string failed = texts.wallpaperFailedMessage();
  const std::string tooLarge = texts.mediaTransformTooLargeMessage();
  // Without a real screen size there is no shape to frame for, so this is settled before the
  // picture is read.
  if (target.screenWidth < 1 || target.screenHeight < 1) {
    say(failed);
    co_return;
  }
  auto picture = co_await readPicture();
  if (!context.hostExists()) co_return;
  if (!picture) {
    say(texts.mediaCropUnreadableMessage());
    co_return;
  }
  std::optional<WallpaperCropChoice> choice;
  co_await withDialogHold([&]() -> Task<void> {
    choice = co_await WallpaperCropDialog::show(context.key, picture->bounds, *picture->bytes, target.screenHeight,
                                                target.screenWidth);
  });
  if (!choice || !context.hostExists()) co_return;

  // From here on the work goes to its end even when the host closes: a
  // wallpaper half set is worse than one set behind a closed screen. Only the
  // messages need the host.
  std::optional<std::string> rendered;
  try {
    // Moves the bytes out of the picture instead of copying them, as the dialog is finished with
    // them. Do not read picture->bytes after this line.
    rendered = co_await renderWallpaperBytes(std::move(*picture->bytes), choice->left, choice->top, choice->width,
                                             choice->height, target.screenWidth, target.screenHeight);
  } catch (const MediaTooLargeException&) {
    if (context.hostExists()) say(tooLarge);
    co_return;
  }
  // Starts as failed, so a render without a result needs no branch of its own: the apply step is
  // skipped and the last branch shows the failure message.
  WallpaperApplyResult result = WallpaperApplyResult::failed;
  if (rendered && context.wallpaper != nullptr) {
    // Writes the copy, applies it, and keeps it only when it was applied.
    result = co_await context.wallpaper->applyFramedPicture(std::move(*rendered));
  }
  if (!context.hostExists()) co_return;
  if (result == WallpaperApplyResult::applied) {
    say(texts.wallpaperSetMessage());
  } else if (result == WallpaperApplyResult::unavailable) {
    say(texts.wallpaperUnsupportedMessage());
  } else {
    say(failed);
  }
}

// Reads the file's bytes and its pixel size together. The answer is none when the bytes cannot be
// read, when the size cannot be found, or when a side is below 1, so callers can rely on bounds of
// at least 1 by 1.
Task<std::optional<MediaItemActions::Picture>> MediaItemActions::readPicture() {
  auto bytes = co_await context.albums.readMediaBytes(item);
  if (!bytes) co_return std::nullopt;
  // Shared between the worker's function and the returned picture, so a large file is held in
  // memory once.
  auto shared = std::make_shared<std::string>(std::move(*bytes));
  // The size may need a decode (HEIF, RAW): never on the UI thread.
  auto size = co_await onWorker([shared] { return readImageSize(*shared); });
  if (!size || size->width < 1 || size->height < 1) co_return std::nullopt;
  co_return Picture{std::move(shared), CropBounds{int(size->width), int(size->height)}};
}

// Crops the picture to a frame chosen in a dialog, in place or into a new image. Everything that
// can fail sits in one try block, so an error while reading, in the dialog or while writing ends
// in a single message.
Task<void> MediaItemActions::crop() {
  if (item.type != AlbumMediaType::image) co_return;
  if (refuseReadOnly()) co_return;
  const auto& texts = context.texts();
  const std::string failed = texts.mediaCropFailedMessage();
  try {
    auto picture = co_await readPicture();
    if (!context.hostExists()) co_return;
    if (!picture) {
      say(texts.mediaCropUnreadableMessage());
      co_return;
    }
    std::optional<CropMediaChoice> choice;
    co_await withDialogHold([&]() -> Task<void> {
      choice = co_await CropMediaDialog::show(context.key, picture->bounds, *picture->bytes, mustCopyFormat());
    });
    if (!choice || !context.hostExists()) co_return;
    // Copied out because the picture is released before the crop is written.
    const CropBounds bounds = picture->bounds;
    // A frame that covers the whole picture would change nothing, so nothing is written. For 4000
    // by 3000, the frame 0, 0, 4000, 3000 ends here, while 0, 0, 4000, 2999 goes on.
    if (choice->left == 0 && choice->top == 0 && choice->width == bounds.width && choice->height == bounds.height)
      co_return;
    // Gives up this hold on the file's bytes before the provider starts its own work on the
    // picture, which keeps memory use down.
    picture.reset();
    auto outcome = co_await context.albums.cropMediaItem(item, choice->left, choice->top, choice->width, choice->height,
                                                         choice->intoNewImage);
    if (!context.hostExists()) co_return;
    co_await reportEdit(std::move(outcome), texts.mediaCropDoneMessage(choice->width, choice->height),
                        aspectRatioOf(choice->width, choice->height, item.aspectRatio));
  } catch (...) {
    logFailure("MediaItemActions: crop failed");
    if (context.hostExists()) say(transformFailureMessage(texts, std::current_exception(), failed));
  }
}

// Follows the same path as crop but asks only for the pixel size, as the dialog needs numbers and
// not the picture.
Task<void> MediaItemActions::resize() {
  if (item.type != AlbumMediaType::image) co_return;
  if (refuseReadOnly()) co_return;
  const auto& texts = context.texts();
  const std::string failed = texts.mediaResizeFailedMessage();
  try {
    auto size = co_await context.albums.readMediaPixelSize(item);
    if (!context.hostExists()) co_return;
    if (!size) {
      say(texts.mediaResizeUnreadableMessage());
      co_return;
    }
    std::optional<ResizeMediaChoice> choice;
    co_await withDialogHold(
        [&]() -> Task<void> { choice = co_await ResizeMediaDialog::show(context.key, mustCopyFormat(), *size); });
    if (!choice || !context.hostExists()) co_return;
    // The current size is written all the same: the user asked for it.
    auto outcome = co_await context.albums.resizeMediaItem(item, choice->width, choice->height, choice->intoNewImage);
    if (!context.hostExists()) co_return;
    co_await reportEdit(std::move(outcome), texts.mediaResizeDoneMessage(choice->width, choice->height),
                        aspectRatioOf(choice->width, choice->height, item.aspectRatio));
  } catch (...) {
    logFailure("MediaItemActions: resize failed");
    if (context.hostExists()) say(transformFailureMessage(texts, std::current_exception(), failed));
  }
}

// Needs nothing from the file before its dialog opens, so a file that cannot be read shows up only
// when the transform runs.
Task<void> MediaItemActions::rotateOrFlip() {
  if (item.type != AlbumMediaType::image) co_return;
  if (refuseReadOnly()) co_return;
  const auto& texts = context.texts();
  const std::string failed = texts.mediaTransformFailedMessage();
  try {
    std::optional<RotateFlipChoice> choice;
    co_await withDialogHold(
        [&]() -> Task<void> { choice = co_await RotateFlipDialog::show(context.key, mustCopyFormat()); });
    if (!choice || !context.hostExists()) co_return;
    auto outcome = co_await context.albums.transformMediaItem(item, choice->transform, choice->intoNewImage);
    if (!context.hostExists()) co_return;
    // Chosen before the call below, which moves outcome away. Arguments have no fixed order of
    // evaluation, so reading outcome.method within the call could come too late.
    const std::string done = outcome.method == MediaTransformMethod::reencoded ? texts.mediaTransformRedrawnMessage()
                                                                               : texts.mediaTransformDoneMessage();
    co_await reportEdit(std::move(outcome), done, aspectRatioAfter(choice->transform, item.aspectRatio));
  } catch (...) {
    logFailure("MediaItemActions: rotate or flip failed");
    if (context.hostExists()) say(transformFailureMessage(texts, std::current_exception(), failed));
  }
}

// Ends an edit in one of two ways. When the result is a new file or has another format, the host
// hears of a new file and the message names it. Otherwise the item was changed in place, and the
// host gets a copy of it with the new time, size and aspect ratio.
Task<void> MediaItemActions::reportEdit(AlbumMediaTransformOutcome outcome, std::string inPlaceMessage,
                                        double aspectRatio) {
  const auto& texts = context.texts();
  if (outcome.isNewFile || outcome.formatChanged) {
    if (onNewFile) onNewFile();
    // Shows the last part of the path only: "/pictures/trip/beach.png" becomes "beach.png".
    const std::string name = std::filesystem::path(outcome.path).filename().string();
    say(outcome.formatChanged ? texts.mediaTransformFormatChangedMessage(name)
                              : texts.mediaTransformDoneNewImageMessage(name));
    co_return;
  }
  // The file's own new version, so the viewer and the info dialog show the
  // real time and size at once instead of after a reload.
  const std::string path = outcome.path.empty() ? item.path : outcome.path;
  const auto version = co_await readLocalFileVersion(path);
  if (!context.hostExists()) co_return;
  say(inPlaceMessage);
  // Has to come before onItemChanged: a view that redraws on that call would otherwise find the
  // old picture still in memory.
  if (context.decodedImages != nullptr) context.decodedImages->evictDecodedImages();
  AlbumMediaItem changed = item;
  if (version) {
    changed.modifiedAt = version->modifiedAt;
    changed.sizeBytes = version->sizeBytes;
  } else {
    // The new version could not be read, so the present time stands in for the file's. The size
    // stays as it was.
    changed.modifiedAt = localtime::fromClock(std::chrono::system_clock::now());
  }
  changed.aspectRatio = aspectRatio;
  if (onItemChanged) onItemChanged(std::move(changed));
}

// Not a coroutine itself: it returns the chosen method's task, which perform awaits.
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

// Starts the action on a shared copy, so the object it was called on may go away while a dialog is
// open or a file is being written. What the action changes in its object stays in that copy.
void MediaItemActions::perform(MediaItemMenuAction action) const {
  auto self = std::make_shared<MediaItemActions>(*this);
  // The lambda captures nothing and takes both values as parameters. Parameters are copied into
  // the coroutine's frame, while captures would be lost with the lambda object when perform
  // returns.
  auto work = [](std::shared_ptr<MediaItemActions> actions, MediaItemMenuAction chosen) -> Task<void> {
    co_await actions->run(chosen);
  };
  runUiAction(context.key, nameOf(action), fallbackFor(context.texts(), action), work(self, action));
}

}  // namespace lumarex::ui
