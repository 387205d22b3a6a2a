/*
 * Turns the app's long-lived services into the home screen's widget. The route builder reads the
 * album to open from the route's arguments, has dialogPorts() wrap the dialogs as callbacks, and
 * moves the whole bundle into a HomeView. The callbacks keep their own copy of the navigator key
 * but refer to the services, so the services must outlive the screens built here.
 */
#include "ui/screens/home/home_route.hpp"

#include <gtkmm/box.h>

#include <memory>

#include "startup/desktop_services.hpp"
#include "startup/intelligence_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/features/album_dialogs/add_content_dialog.hpp"
#include "ui/features/album_dialogs/album_actions_dialog.hpp"
#include "ui/features/album_dialogs/album_delete_dialog.hpp"
#include "ui/features/album_dialogs/album_details_dialog.hpp"
#include "ui/features/album_dialogs/album_rename_dialog.hpp"
#include "ui/features/album_dialogs/create_empty_album_dialog.hpp"
#include "ui/features/album_dialogs/import_files_target_dialog.hpp"
#include "ui/features/storage/sharing_guard.hpp"
#include "ui/screens/album/build_album_view.hpp"
#include "ui/screens/home/home_desktop_pickers.hpp"
#include "ui/screens/home/home_view.hpp"
#include "ui/screens/occasions/occasions_builders.hpp"
#include "ui/screens/utility/utility_view_builders.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/desktop/dialog_parent.hpp"

namespace lumarex::ui {

namespace {

// A dismissed delete dialog keeps the album.
Task<bool> confirmDelete(NavigatorKey key, Album album, bool keepsFolder) {
  auto answer = co_await showAlbumDeleteDialog(std::move(key), std::move(album), keepsFolder);
  co_return answer.value_or(false);
}

// The album dialogs over the navigator and the desktop's folder and file
// dialogs, and the storage's sharing guard. The sharing dialogs are not
// there yet: their actions end as cancelled.
home::HomeAlbumActionPorts dialogPorts(AppServices& services, LocaleScope& scope) {
  // The callbacks below capture this key by value because they run long after this function has
  // returned.
  NavigatorKey key = services.navigatorKey;
  SettingsProvider& settings = services.desktop.settings;
  home::HomeAlbumActionPorts ports;
  ports.albumActionsDialog = [key](Album album, bool hidden) {
    return showAlbumActionsDialog(key, std::move(album), hidden);
  };
  ports.confirmDelete = [key](Album album, bool keepsFolder) {
    return confirmDelete(key, std::move(album), keepsFolder);
  };
  ports.renameDialog = [key](Album album) { return showAlbumRenameDialog(key, std::move(album)); };
  ports.detailsDialog = [key](Album album) { return showAlbumDetailsDialog(key, std::move(album)); };
  // settings is itself a reference, so capturing it by reference reaches the settings object in
  // the services and not a local that ends with this function.
  ports.addDialog = [key, &settings] { return showAddContentDialog(key, settings); };
  ports.createEmptyAlbumDialog = [key] { return showCreateEmptyAlbumDialog(key); };
  // Sharing goes ahead only where the account's storage allows it.
  ports.ensureStorageAllowsSharing = [key, &sync = services.neighbours.sync](Album) {
    // The album is not passed on: the check depends on the account's sync state and is the same
    // for whichever album is being shared.
    return ensureStorageAllowsSharing(key, sync);
  };
  ports.importTargetDialog = [key](std::vector<Album> albums) {
    return showImportFilesTargetDialog(key, std::move(albums));
  };
  // The album actions run each dialog away from the app themselves.
  home::useDesktopPickers(
      ports,
      std::make_shared<const FileOpenDialogs>(dialogParentOf(key), &services.neighbours.appLock, AwayFromAppBy::caller),
      [&scope] { return catalogueOf(scope).importFilesDialogTitle(); });
  // showMessage and showInfoDialog are left empty here on purpose of the split: HomeView fills
  // both with its own message bar, which does not exist yet at this point.
  return ports;
}

}  // namespace

RouteBuilder homeRouteBuilder(AppServices& services, UiServices& ui) {
  // The builder runs whenever the route is built, so it holds references to both service bundles
  // and both must outlive it.
  return [&services, &ui](Route& route) -> std::unique_ptr<Gtk::Widget> {
    Navigator* navigator = services.navigatorKey.navigator();
    // The locale scope and the dialog callbacks hang on the navigator's root, so without a
    // navigator an empty box stands in for the screen.
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    std::optional<std::string> initialAlbumId;
    // The pointer form of any_cast gives null for a missing or different argument type instead of
    // throwing, so a route without arguments opens with no album chosen.
    if (const auto* arguments = std::any_cast<HomeRouteArguments>(&route.arguments())) {
      initialAlbumId = arguments->initialAlbumId;
    }
    // The locale scope is taken from the navigator's root, and an empty showMessage makes HomeView
    // use the messenger of the navigator key. Much of the bundle is references or pointers into
    // the services, so building a second screen shares the same library and settings.
    HomeViewServices home{
        .albums = services.library.albumsState,
        .settings = services.desktop.settings,
        .signedIn = services.neighbours.signedIn,
        .appLock = &services.neighbours.appLock,
        .sync = services.neighbours.sync,
        .scope = navigator->root().localeScope(),
        .images = {services.media.thumbnailCache, ui.decodedImages},
        .albumView = albumViewBuilder(services, ui),
        .key = services.navigatorKey,
        .syncIndicator = SyncStatusIndicatorServices{.key = services.navigatorKey,
                                                     .sync = services.neighbours.sync,
                                                     .signedIn = &services.neighbours.signedIn},
        .actionPorts = dialogPorts(services, navigator->root().localeScope()),
        .promptLoaders = homePromptLoaders(services.library.albumsState, services.intelligence.occasions),
        .utilityViews = homeUtilityViews(services, ui),
        .showMessage = {},
        .profilePhotos = &services.media.profilePhotoCache,
    };
    // The bundle is moved, so the view holds the ports and builders itself and nothing here needs
    // to live on.
    return std::make_unique<HomeView>(std::move(home), std::move(initialAlbumId));
  };
}

}  // namespace lumarex::ui
