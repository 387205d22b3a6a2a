#include "ui/screens/viewer/viewer_route_services.hpp"

#include <stdexcept>

#include "providers/albums/albums_provider.hpp"
#include "providers/app_lock_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "services/export/media_export_service.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/library_services.hpp"
#include "startup/media_area.hpp"
#include "startup/screen_neighbours.hpp"
#include "ui/features/start/startup_facts.hpp"
#include "ui/screens/viewer/media_viewer_view.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

namespace {

Timers& uiTimers(AppServices& services) {
  if (services.desktop.timers == nullptr) throw std::logic_error("the desktop area has no timers");
  return *services.desktop.timers;
}

std::optional<AlbumVideoServices> videoServices(AppServices& services) {
  const VideoPlayerServices& player = services.media.videoPlayer;
  // Without the playback engine a video page shows its failure view.
  if (!player.engineReady) return std::nullopt;
  return AlbumVideoServices{
      .screenAwake = &services.media.viewerHolds.screenAwake,
      .appLock = services.neighbours.appLock,
      .appLockChanges = services.account.appLock,
      .playerOptions = player.playerOptions,
      .tuning = player.tuning,
  };
}

// The coroutines take what they use as parameters: the functions that start
// them may be gone before they end.
Task<std::optional<std::string>> displayPathOf(LocalImageThumbnailCache* thumbnails, std::string path) {
  try {
    co_return co_await thumbnails->resolveDisplayPath(std::move(path));
  } catch (...) {
    // A picture without a display copy shows the page's fallback.
    co_return std::nullopt;
  }
}

Task<std::optional<MediaViewerRouteResult>> openViewerOver(AppServices& services, LocaleScope& scope, std::string title,
                                                           std::vector<AlbumMediaItem> items, std::size_t index,
                                                           BookRect source) {
  Navigator* navigator = services.navigatorKey.navigator();
  if (navigator == nullptr || items.empty()) co_return std::nullopt;
  RouteResult result = co_await navigator->push(
      createMediaViewerRoute(mediaViewerServices(services, scope), std::move(title), static_cast<int>(index),
                             std::move(items), false, ViewerRect{source.x, source.y, source.width, source.height}));
  co_return resultAs<MediaViewerRouteResult>(result);
}

}  // namespace

DecodedImageCache& decodedImageCache(AppServices& services) {
  auto* cache = dynamic_cast<DecodedImageCache*>(services.media.decodedImages);
  if (cache == nullptr) throw std::logic_error("the app was started without a decoded-image cache");
  return *cache;
}

LocalImageViewServices localImageViewServices(AppServices& services) {
  return LocalImageViewServices{services.media.thumbnailCache, decodedImageCache(services)};
}

MediaActionContext mediaActionContext(AppServices& services, LifeToken host) {
  AlbumRepository& albums = services.library.albums;
  return MediaActionContext{
      .key = services.navigatorKey,
      .albums = services.library.albumsState,
      .isInsideLibrary = [&albums](std::string folder) { return albums.isInsideLibrary(std::move(folder)); },
      .exportService = mediaExportService(),
      .timers = uiTimers(services),
      .host = std::move(host),
      .wallpaper = services.desktop.wallpaper,
      .decodedImages = services.media.decodedImages,
  };
}

MediaViewerContentServices mediaViewerServices(AppServices& services, LocaleScope& scope) {
  return MediaViewerContentServices{
      .scope = scope,
      .settings = services.desktop.settings,
      .timers = uiTimers(services),
      .images = localImageViewServices(services),
      .holds = services.media.viewerHolds,
      .viewCounts = services.neighbours.viewCounts,
      .actions = mediaActionContext(services),
      .video = videoServices(services),
      .appLock = services.neighbours.appLock,
      .startRoute = [&services] { return startupRouteFor(startupFacts(services)); },
  };
}

PhotoBookServices photoBookServices(AppServices& services, LocaleScope& scope) {
  LocalImageThumbnailCache* thumbnails = &services.media.thumbnailCache;
  AppLockAccess* lock = services.neighbours.appLock;
  return PhotoBookServices{
      .actions = mediaActionContext(services),
      .settings = services.desktop.settings,
      .images = decodedImageCache(services),
      .displayPath = [thumbnails](std::string path) { return displayPathOf(thumbnails, std::move(path)); },
      .share = MediaActionsService(),
      .noteActivity = [lock] { noteAppActivity(lock); },
      .openViewer =
          [&services, &scope](std::string title, std::vector<AlbumMediaItem> items, std::size_t index,
                              BookRect source) {
            return openViewerOver(services, scope, std::move(title), std::move(items), index, source);
          },
      .close = {},
  };
}

}  // namespace lumarex::ui
