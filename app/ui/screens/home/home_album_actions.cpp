/*
 * Carries out the home screen's album commands: it asks the user through dialog ports, calls the
 * albums or settings provider and reports the outcome as a message, often with the album
 * highlighted. A port that is not set ends its command quietly, as does a cancelled dialog.
 * Single-album changes and the adding of albums run as separate steps inside `tasks_`, while the
 * menus, sharing and file import check a token from `life_` after waiting, before they touch this
 * object again. Errors are mostly stored in the `catch` block and reported after it, since a
 * coroutine cannot await inside a handler.
 */
#include "ui/screens/home/home_album_actions.hpp"

#include <utility>

#include "core/trim_white_space.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/neighbours/app_lock_access.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_errors.hpp"

namespace lumarex::home {

// Lower case and without dots. The list is built on the first call and lives until the program
// ends, so the reference may be kept.
const std::vector<std::string>& importFileExtensions() {
  static const std::vector<std::string> extensions{"jpg",  "jpeg", "png", "gif", "webp", "heic", "heif", "bmp", "tif",
                                                   "tiff", "mp4",  "mov", "m4v", "avi",  "mkv",  "webm", "3gp", "mts"};
  return extensions;
}

// Throws the stored error again to learn its type, so `error` must not be null.
// `StorageUnsupportedError` gets its own text; whatever else was thrown, standard exception or
// not, gets the general one.
std::string storageFailureMessage(const AppLocalizations& l10n, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const StorageUnsupportedError&) {
    return l10n.storageActionUnavailableMessage();
  } catch (...) {
    return l10n.storageOperationFailedMessage();
  }
}

namespace {

// Awaits `make` and keeps its answer in `out`. A plain coroutine, so the
// dialog runs from this frame's own copy of `make` and no closure of the
// caller has to outlive the wait.
template <typename T>
Task<void> awaitInto(std::optional<T>& out, std::function<Task<std::optional<T>>()> make) {
  // If the dialog throws, the error passes on to whoever awaits this and `out` keeps its former
  // value. `out` is only a reference, so its owner must stay alive until the wait is over.
  out = co_await make();
}

}  // namespace

HomeAlbumActions::HomeAlbumActions(Services services) : services_(std::move(services)) {}

void HomeAlbumActions::message(std::string text) {
  if (services_.ports.showMessage) services_.ports.showMessage(std::move(text));
}

void HomeAlbumActions::failed(std::exception_ptr error) {
  message(storageFailureMessage(l10n(), error));
}

// `album` is taken by value because the caller's object may be gone by the time the dialog
// answers.
Task<void> HomeAlbumActions::showAlbumActions(Album album) {
  if (!services_.ports.albumActionsDialog) co_return;
  auto alive = life_.token();
  auto chosen = co_await services_.ports.albumActionsDialog(album, services_.settings.isAlbumHidden(album.id));
  // The token is tested first: once the screen is gone, no member may be used, whatever was
  // chosen.
  if (!alive || !chosen) co_return;
  co_await handleAlbumMenuAction(std::move(album), *chosen);
}

// Not a coroutine itself: it hands back the chosen command's task for the caller to await.
Task<void> HomeAlbumActions::handleAlbumMenuAction(Album album, SidebarAlbumMenuAction action) {
  switch (action) {
    case SidebarAlbumMenuAction::rename:
      return renameAlbum(std::move(album));
    case SidebarAlbumMenuAction::share:
      return shareAlbum(std::move(album));
    case SidebarAlbumMenuAction::shareLink:
      return shareAlbumLink(std::move(album));
    case SidebarAlbumMenuAction::deleteAlbum:
      return deleteAlbum(std::move(album));
    case SidebarAlbumMenuAction::toggleHidden:
      return toggleAlbumHidden(std::move(album));
    case SidebarAlbumMenuAction::togglePin:
      return togglePinned(std::move(album));
    case SidebarAlbumMenuAction::toggleFavorite:
      return toggleFavorite(std::move(album));
    case SidebarAlbumMenuAction::details:
      return showAlbumDetails(std::move(album));
  }
  // Reached only by a value that matches none of the cases. There is no `default`, so compilers
  // can still warn when a new action is not handled.
  return showAlbumDetails(std::move(album));
}

Task<void> HomeAlbumActions::openAddDialog() {
  if (!services_.ports.addDialog) co_return;
  auto alive = life_.token();
  auto chosen = co_await services_.ports.addDialog();
  if (!alive || !chosen) co_return;
  switch (*chosen) {
    case AddLibraryAction::createEmptyAlbum:
      co_await createEmptyAlbum();
      break;
    case AddLibraryAction::addExistingFolder:
      co_await linkExistingFolder();
      break;
    case AddLibraryAction::importFolder:
      co_await importFolder();
      break;
    case AddLibraryAction::importFilesToAlbum:
      co_await importFilesToAlbum();
      break;
    case AddLibraryAction::capturePhoto:
    case AddLibraryAction::captureVideo:
      // The desktop's add dialog offers no camera.
      break;
  }
}

// The toggles, delete, rename, the empty album and both folder commands pass through here. Their
// inner steps take no life token of their own.
Task<void> HomeAlbumActions::inScope(Task<void> work) {
  co_await tasks_.run(std::move(work), "Album action failed");
}

Task<void> HomeAlbumActions::toggleFavorite(Album album) {
  return inScope(toggleFavoriteNow(std::move(album)));
}

Task<void> HomeAlbumActions::togglePinned(Album album) {
  return inScope(togglePinnedNow(std::move(album)));
}

Task<void> HomeAlbumActions::deleteAlbum(Album album) {
  return inScope(deleteAlbumNow(std::move(album)));
}

Task<void> HomeAlbumActions::renameAlbum(Album album) {
  return inScope(renameAlbumNow(std::move(album)));
}

Task<void> HomeAlbumActions::createEmptyAlbum() {
  return inScope(createEmptyAlbumNow());
}

// The flag decides three things in `addFolder`: the picker's title, the provider call and the
// closing message. True links the folder, false imports it.
Task<void> HomeAlbumActions::linkExistingFolder() {
  return inScope(addFolder(true));
}

Task<void> HomeAlbumActions::importFolder() {
  return inScope(addFolder(false));
}

Task<void> HomeAlbumActions::toggleFavoriteNow(Album album) {
  std::exception_ptr error;
  std::optional<Album> updated;
  try {
    updated = co_await services_.albums.toggleFavorite(album.id);
  } catch (...) {
    error = std::current_exception();
  }
  // Every failure here is the generic one.
  if (error) co_return message(l10n().storageOperationFailedMessage());
  // The flag and title come from the provider's answer, since `album` is a copy from before the
  // toggle. A true flag here means the album has just become a favourite.
  message(updated->isFavorite ? l10n().albumFavoritedMessage(updated->title)
                              : l10n().albumUnfavoritedMessage(updated->title));
}

Task<void> HomeAlbumActions::togglePinnedNow(Album album) {
  std::exception_ptr error;
  std::optional<Album> updated;
  try {
    updated = co_await services_.albums.togglePinned(album.id);
  } catch (...) {
    error = std::current_exception();
  }
  // As with favourites, this goes around `failed`, so an unsupported storage error gets the
  // general text too.
  if (error) co_return message(l10n().storageOperationFailedMessage());
  message(updated->isPinned ? l10n().albumPinnedMessage(updated->title) : l10n().albumUnpinnedMessage(updated->title));
}

Task<void> HomeAlbumActions::toggleAlbumHidden(Album album) {
  return inScope(toggleAlbumHiddenNow(std::move(album)));
}

Task<void> HomeAlbumActions::toggleAlbumHiddenNow(Album album) {
  try {
    // The present state is read when the step runs, not when the menu was opened, so the switch
    // flips what holds now. Success shows no message.
    co_await services_.settings.setAlbumHidden(album.id, !services_.settings.isAlbumHidden(album.id));
  } catch (...) {
    failed(std::current_exception());
  }
}

Task<void> HomeAlbumActions::deleteAlbumNow(Album album) {
  // Albums that are not shared pass whatever `canManageShare` says; the flag counts only for
  // shared ones.
  if (album.shared && !album.canManageShare) co_return message(l10n().sharedAlbumDeleteOwnerOnlyMessage());
  std::exception_ptr error;
  try {
    // `co_await` binds tighter than `!=`, so the awaited fate is what is compared. Any fate other
    // than `deleted` makes `inPlace` true, and the confirmation gets to know it.
    const bool inPlace = co_await services_.albums.folderFate(album) != AlbumFolderFate::deleted;
    if (!services_.ports.confirmDelete) co_return;
    const bool confirmed = co_await services_.ports.confirmDelete(album, inPlace);
    if (!confirmed) co_return;
    co_await services_.albums.deleteAlbum(album.id);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) co_return failed(error);
  // Runs only after the provider has deleted the album; a refusal or an error leaves the state
  // untouched. The message then takes the title from this frame's copy.
  services_.state.albumDeleted(album.id);
  message(l10n().albumDeletedMessage(album.title));
}

Task<void> HomeAlbumActions::renameAlbumNow(Album album) {
  // Renaming a shared album asks for `canEditMedia`, where deleting one asks for `canManageShare`.
  if (album.shared && !album.canEditMedia) co_return message(l10n().sharedAlbumReadOnlyMessage());
  std::exception_ptr error;
  std::optional<Album> renamed;
  try {
    const bool inPlace = co_await services_.albums.keepsFolderInPlace(album);
    // Checked before the dialog opens, so nobody types a name that cannot be used.
    if (inPlace) co_return message(l10n().linkedFolderRenameUnavailableMessage());
    if (!services_.ports.renameDialog) co_return;
    auto name = co_await services_.ports.renameDialog(album);
    // Trimming serves only this test. A name of three spaces ends the command quietly, while "
    // Trip " goes to the provider with its spaces.
    if (!name || trimWhiteSpace(*name).empty()) co_return;
    renamed = co_await services_.albums.renameAlbum(album.id, *name);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) co_return failed(error);
  services_.state.highlightAlbum(renamed->id);
  message(l10n().albumRenamedMessage(renamed->title));
}

Task<void> HomeAlbumActions::showAlbumDetails(Album album) {
  if (services_.ports.detailsDialog) co_await services_.ports.detailsDialog(std::move(album));
}

Task<void> HomeAlbumActions::shareAlbum(Album album) {
  co_await shareGuarded(std::move(album), l10n().shareAlbumAction(), false);
}

// Differs from `shareAlbum` only in the title of the refusal dialogs and in which dialog opens at
// the end.
Task<void> HomeAlbumActions::shareAlbumLink(Album album) {
  co_await shareGuarded(std::move(album), l10n().shareLinkAction(), true);
}

// Both share actions need an account and an album whose sharing this
// account manages; a menu opened before the album's role changed must not
// reach the link dialog either.
Task<void> HomeAlbumActions::shareGuarded(Album album, std::string title, bool link) {
  // `title` is captured by reference, which holds because it is a parameter kept in this
  // coroutine's frame. Both uses come before the first wait.
  auto info = [this, &title](std::string text) {
    if (services_.ports.showInfoDialog) services_.ports.showInfoDialog("lock", std::move(text), title);
  };
  // The account is checked first, so a signed-out user reads about the account even when the album
  // could not be shared either.
  if (!services_.signedIn.signedIn()) co_return info(l10n().shareAlbumRequiresAccountMessage());
  if (!album.canManageShare) co_return info(l10n().sharedAlbumShareOwnerOnlyMessage());
  if (!services_.ports.ensureStorageAllowsSharing) co_return;
  auto alive = life_.token();
  // The first wait of this method; after it the token must be tested before `services_` is used
  // again.
  const bool allowed = co_await services_.ports.ensureStorageAllowsSharing(album);
  if (!alive || !allowed) co_return;
  if (link) {
    if (services_.ports.shareLinkDialog) co_await services_.ports.shareLinkDialog(album.id);
  } else if (services_.ports.shareDialog) {
    co_await services_.ports.shareDialog(album);
  }
}

Task<void> HomeAlbumActions::createEmptyAlbumNow() {
  if (!services_.ports.createEmptyAlbumDialog) co_return;
  std::exception_ptr error;
  std::optional<AlbumOperationResult> created;
  try {
    // The dialog runs inside the `try`, so its own failure is reported like one of the provider's.
    // No name or a blank one creates nothing.
    auto name = co_await services_.ports.createEmptyAlbumDialog();
    if (!name || trimWhiteSpace(*name).empty()) co_return;
    created = co_await services_.albums.createEmptyAlbum(*name);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) co_return failed(error);
  services_.state.highlightAlbum(created->album.id);
  message(l10n().emptyAlbumCreatedMessage(created->album.title));
}

// Empty both when no picker is set and when the user picks nothing; `addFolder` treats the two
// alike.
Task<std::optional<std::string>> HomeAlbumActions::pickFolderAway(std::string title) {
  std::optional<std::string> picked;
  auto pick = services_.ports.pickFolder;
  if (!pick) co_return picked;
  // `picked` may be captured by reference because this frame stays suspended until the wait ends.
  // `pick` and `title` are copied, so the closures do not depend on `services_`.
  co_await whileAwayFromApp(services_.appLock, [&picked, pick, title] {
    return awaitInto<std::string>(picked, [pick, title] { return pick(title); });
  });
  co_return picked;
}

Task<void> HomeAlbumActions::addFolder(bool linked) {
  std::exception_ptr error;
  std::optional<AlbumOperationResult> added;
  try {
    auto path = co_await pickFolderAway(linked ? l10n().addExistingFolderTitle() : l10n().importFolderTitle());
    if (!path || path->empty()) co_return;
    // Only the chosen branch is evaluated, so exactly one of the two provider calls is made.
    added = linked ? co_await services_.albums.addLinkedFolder(*path) : co_await services_.albums.importFolder(*path);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // The error is thrown again to single out a folder that overlaps the library, which has its
    // own message. Anything else goes on to `failed`, which sorts it further.
    try {
      std::rethrow_exception(error);
    } catch (const FolderOverlapsLibraryException&) {
      message(l10n().folderOverlapsLibraryMessage());
    } catch (...) {
      failed(error);
    }
    co_return;
  }
  services_.state.highlightAlbum(added->album.id);
  message(linked ? l10n().folderLinkedMessage(added->album.title) : l10n().folderImportedMessage(added->album.title));
}

Task<void> HomeAlbumActions::importFilesToAlbum() {
  // Both ports are checked up front, so the user is never asked for a target without a file picker
  // to follow.
  if (!services_.ports.importTargetDialog || !services_.ports.pickMediaFiles) co_return;
  auto alive = life_.token();
  auto target = co_await services_.ports.importTargetDialog(services_.albums.albums());
  if (!alive || !target) co_return;
  std::optional<std::vector<PickedMediaFile>> picked;
  {
    auto pick = services_.ports.pickMediaFiles;
    std::exception_ptr error;
    try {
      co_await whileAwayFromApp(services_.appLock, [&picked, pick] {
        return awaitInto<std::vector<PickedMediaFile>>(picked, [pick] { return pick(importFileExtensions()); });
      });
    } catch (...) {
      error = std::current_exception();
    }
    // Comes before the error check because `failed` uses this object, which may be gone after the
    // picker.
    if (!alive) co_return;
    if (error) co_return failed(error);
  }
  if (!picked || picked->empty()) co_return;
  std::vector<ImportedAsset> assets;
  // Files without a usable path are left out. Of three picked files with one lacking a path, two
  // are imported and the message counts two; if none is left, the general failure shows.
  for (const auto& file : *picked) {
    if (file.path && !file.path->empty()) assets.push_back(ImportedAsset{.name = file.name, .path = file.path});
  }
  if (assets.empty()) co_return message(l10n().storageOperationFailedMessage());

  // The picker's copies go whatever the import does, also when the screen
  // went away meanwhile.
  auto clearCache = services_.ports.clearImportPickerCache;
  // Counted now, because the import moves `assets` away and its size could not be relied on
  // afterwards.
  const auto count = static_cast<std::int64_t>(assets.size());
  std::exception_ptr error;
  std::optional<AlbumOperationResult> imported;
  try {
    imported =
        co_await services_.albums.importFiles(std::move(assets), target->albumId.value_or(""), target->newAlbumTitle);
  } catch (...) {
    error = std::current_exception();
  }
  // Stands ahead of both checks below, so neither a failed import nor a closed screen skips it.
  if (clearCache) co_await clearCache();
  if (!alive) co_return;
  if (error) co_return failed(error);
  services_.state.highlightAlbum(imported->album.id);
  message(l10n().filesImportedMessage(count, imported->album.title));
}

}  // namespace lumarex::home
