#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "l10n/app_localizations.hpp"
#include "models/album.hpp"
#include "models/imported_asset.hpp"
#include "screen_logic/home/album_dialog_answers.hpp"
#include "screen_logic/home/album_menu_items.hpp"
#include "screen_logic/home/home_view_state.hpp"

namespace lumarex {

class AlbumsProvider;
class AppLockAccess;
class SettingsProvider;
class SignedInFacts;

namespace home {

// A file the desktop's file dialog picked; a path may be missing.
struct PickedMediaFile {
  std::string name;
  std::optional<std::string> path;
  bool operator==(const PickedMediaFile&) const = default;
};

// The file types the import offers, lower case, in the file dialog's order.
const std::vector<std::string>& importFileExtensions();

// The one-line message for a failed storage call.
std::string storageFailureMessage(const AppLocalizations& l10n, std::exception_ptr error);

// The dialogs, pickers and message bar the home screen's album actions go
// through. A dialog that is missing counts as dismissed.
struct HomeAlbumActionPorts {
  std::function<Task<std::optional<SidebarAlbumMenuAction>>(Album album, bool hidden)> albumActionsDialog;
  std::function<Task<bool>(Album album, bool keepsFolderInPlace)> confirmDelete;
  std::function<Task<std::optional<std::string>>(Album album)> renameDialog;
  std::function<Task<void>(Album album)> detailsDialog;
  std::function<Task<std::optional<AddLibraryAction>>()> addDialog;
  std::function<Task<std::optional<std::string>>()> createEmptyAlbumDialog;
  std::function<Task<std::optional<ImportFilesTargetSelection>>(std::vector<Album> albums)> importTargetDialog;
  // The system folder dialog with its title; none when cancelled.
  std::function<Task<std::optional<std::string>>(std::string title)> pickFolder;
  // The system file dialog, several files of the import types; none when
  // cancelled.
  std::function<Task<std::optional<std::vector<PickedMediaFile>>>(std::vector<std::string> extensions)> pickMediaFiles;
  std::function<Task<void>()> clearImportPickerCache;
  // Whether the account's storage allows sharing now (it explains itself
  // when not).
  std::function<Task<bool>(Album album)> ensureStorageAllowsSharing;
  std::function<Task<void>(Album album)> shareDialog;
  std::function<Task<void>(std::string albumId)> shareLinkDialog;
  // A dialog with an icon name, a message and a title, and no buttons.
  std::function<void(std::string icon, std::string message, std::string title)> showInfoDialog;
  // Replaces the message on screen.
  std::function<void(std::string text)> showMessage;
};

// The home screen's actions on whole albums and its add flow: each is a
// guard, a dialog, one call into the albums state or the settings store and
// a one-line message. Failures end in a message and never escape. The
// actions whose one call goes to the albums state run in this object's own
// scope and end with it (the albums state finishes that call on its own);
// the others, whose settings write, picked files or sharing flow must end
// in any case, check after each await that the screen still exists.
class HomeAlbumActions {
 public:
  struct Services {
    AlbumsProvider& albums;
    SettingsProvider& settings;
    SignedInFacts& signedIn;
    AppLockAccess* appLock = nullptr;
    HomeViewState& state;
    HomeAlbumActionPorts ports;
    // The language in force when the action runs.
    std::function<const AppLocalizations&()> localizations;
  };

  explicit HomeAlbumActions(Services services);

  Task<void> showAlbumActions(Album album);
  Task<void> handleAlbumMenuAction(Album album, SidebarAlbumMenuAction action);
  Task<void> openAddDialog();

  Task<void> toggleFavorite(Album album);
  Task<void> togglePinned(Album album);
  Task<void> toggleAlbumHidden(Album album);
  Task<void> deleteAlbum(Album album);
  Task<void> renameAlbum(Album album);
  Task<void> showAlbumDetails(Album album);
  Task<void> shareAlbum(Album album);
  Task<void> shareAlbumLink(Album album);

  Task<void> createEmptyAlbum();
  Task<void> linkExistingFolder();
  Task<void> importFolder();
  Task<void> importFilesToAlbum();

 private:
  const AppLocalizations& l10n() const { return services_.localizations(); }
  void message(std::string text);
  void failed(std::exception_ptr error);
  Task<std::optional<std::string>> pickFolderAway(std::string title);
  Task<void> addFolder(bool linked);
  Task<void> shareGuarded(Album album, std::string title, bool link);
  // Runs `work` in `tasks_` once awaited: it ends with this object, not
  // with its waiter.
  Task<void> inScope(Task<void> work);
  Task<void> toggleFavoriteNow(Album album);
  Task<void> togglePinnedNow(Album album);
  Task<void> toggleAlbumHiddenNow(Album album);
  Task<void> deleteAlbumNow(Album album);
  Task<void> renameAlbumNow(Album album);
  Task<void> createEmptyAlbumNow();

  Services services_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace home
}  // namespace lumarex
