/*
 * Assembles the service structs that the viewer, the photo book and the item actions take from the
 * app's objects. mediaViewerServices and photoBookServices both build on mediaActionContext, and
 * the book's viewer callback goes through openViewerOver, which uses mediaViewerServices in turn.
 * The structs carry pointers, references and callbacks into `services` and `ui`, so these must
 * outlive the screens that use them. Two coroutines do the waiting work: one resolves a picture's
 * display path, the other pushes a viewer and awaits its result.
 */
#include "ui/screens/viewer/viewer_route_services.hpp"

#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "services/export/media_export_service.hpp"
#include "services/media_player/video_player_services.hpp"
#include "services/viewer/media_viewer_holds.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_services.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/features/start/startup_facts.hpp"
#include "ui/screens/viewer/media_viewer_view.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

namespace {

// The result is optional because video depends on the playback engine; photos need none of this.
std::optional<AlbumVideoServices> videoServices(AppServices& services, const UiServices& ui) {
  const VideoPlayerServices& player = services.media.videoPlayer;
  // Without the playback engine a video page shows its failure view.
  if (!player.engineUsable()) return std::nullopt;
  // The pointers lead to objects owned by `services`, while the player options and tuning come
  // from the media services' player settings.
  return AlbumVideoServices{
      .screenAwake = &services.media.viewerHolds.screenAwake,
      .appLock = &services.neighbours.appLock,
      .appLockChanges = &services.account.appLock,
      .playerOptions = player.playerOptions,
      .tuning = player.tuning,
      .drawing = ui.videoDrawing,
  };
}

// The coroutines take what they use as parameters: the functions that start
// them may be gone before they end.
Task<std::optional<std::string>> displayPathOf(LocalImageThumbnailCache* thumbnails, std::string path) {
  // Every exception ends here, including one thrown while the cache's work is awaited, so the book
  // receives an empty path and no error.
  try {
    co_return co_await thumbnails->resolveDisplayPath(std::move(path));
  } catch (...) {
    // A picture without a display copy shows the page's fallback.
    co_return std::nullopt;
  }
}

// Title and items are taken by value, so they live in the coroutine frame even if the book page
// that asked goes away. It answers nothing when there is no navigator, no item, or no viewer
// result.
Task<std::optional<MediaViewerRouteResult>> openViewerOver(AppServices& services, UiServices& ui, LocaleScope& scope,
                                                           std::string title, std::vector<AlbumMediaItem> items,
                                                           std::size_t index, BookRect source) {
  Navigator* navigator = services.navigatorKey.navigator();
  if (navigator == nullptr || items.empty()) co_return std::nullopt;
  // The slideshow flag is false: a viewer opened from the book starts on the chosen item and stays
  // there.
  RouteResult result = co_await navigator->push(
      createMediaViewerRoute(mediaViewerServices(services, ui, scope), std::move(title), static_cast<int>(index),
                             std::move(items), false, ViewerRect{source.x, source.y, source.width, source.height}));
  co_return resultAs<MediaViewerRouteResult>(result);
}

}  // namespace

LocalImageViewServices localImageViewServices(AppServices& services, UiServices& ui) {
  return LocalImageViewServices{services.media.thumbnailCache, ui.decodedImages};
}

// Most fields refer to app-wide objects; `host` is the one that belongs to a screen. Callers that
// leave it out, as the two functions below do, pass a default token.
MediaActionContext mediaActionContext(AppServices& services, UiServices& ui, LifeToken host) {
  // The callback captures this reference and not the parameter `services`, so it depends on the
  // repository's lifetime alone.
  AlbumRepository& albums = services.library.albums;
  return MediaActionContext{
      .key = services.navigatorKey,
      .albums = services.library.albumsState,
      .isInsideLibrary = [&albums](std::string folder) { return albums.isInsideLibrary(std::move(folder)); },
      .exportService = services.desktop.exports,
      .timers = services.desktop.timers,
      .host = std::move(host),
      .wallpaper = &services.desktop.wallpaper,
      .decodedImages = &ui.decodedImages,
  };
}

// Used both for the viewer route of the utility views and for the one opened from a book. `video`
// is evaluated at this moment, so a viewer keeps the playback state found when it was set up.
MediaViewerContentServices mediaViewerServices(AppServices& services, UiServices& ui, LocaleScope& scope) {
  return MediaViewerContentServices{
      .scope = scope,
      .settings = services.desktop.settings,
      .timers = services.desktop.timers,
      .images = localImageViewServices(services, ui),
      .holds = services.media.viewerHolds,
      .viewCounts = services.neighbours.viewCounts,
      .actions = mediaActionContext(services, ui),
      .video = videoServices(services, ui),
      .appLock = &services.neighbours.appLock,
      .startRoute = [&services] { return startupRouteFor(startupFacts(services)); },
  };
}

PhotoBookServices photoBookServices(AppServices& services, UiServices& ui, LocaleScope& scope) {
  // Plain pointers are taken so that the callbacks can copy them. A reference to these locals
  // would dangle once this function returns.
  LocalImageThumbnailCache* thumbnails = &services.media.thumbnailCache;
  AppLockAccess* lock = &services.neighbours.appLock;
  return PhotoBookServices{
      .actions = mediaActionContext(services, ui),
      .settings = services.desktop.settings,
      .images = ui.decodedImages,
      .displayPath = [thumbnails](std::string path) { return displayPathOf(thumbnails, std::move(path)); },
      .share = MediaActionsService(),
      .noteActivity = [lock] { noteAppActivity(lock); },
      .openViewer =
          [&services, &ui, &scope](std::string title, std::vector<AlbumMediaItem> items, std::size_t index,
                                   BookRect source) {
            // `scope` is handed on by reference into the coroutine, so it has to live until the
            // viewer opened from the book has closed.
            return openViewerOver(services, ui, scope, std::move(title), std::move(items), index, source);
          },
      .close = {},
  };
}

}  // namespace lumarex::ui
