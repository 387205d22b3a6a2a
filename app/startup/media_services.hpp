#pragma once

#include <filesystem>

namespace lumarex {

class Clock;
class HttpClient;
class LocalImageThumbnailCache;
class MediaPreviewCache;
class ProfilePhotoCache;
class RemoteMediaCache;
struct MediaViewerHolds;
struct VideoPlayerServices;

// What the screens reach of the media area: the remote media cache and the
// local thumbnail cache. The preview and profile photo caches are for the
// session's local-data delegate, which clears them when a session starts or
// ends. The viewers share one set of rotation, screen-awake and system interface holds, and
// every video page makes its player as `videoPlayer` says. The map fetches
// its tiles through the app's one HTTP client into `mapTileDirectory`.
struct MediaServices {
  RemoteMediaCache& remoteMediaCache;
  MediaPreviewCache& mediaPreviewCache;
  ProfilePhotoCache& profilePhotoCache;
  LocalImageThumbnailCache& thumbnailCache;
  MediaViewerHolds& viewerHolds;
  VideoPlayerServices& videoPlayer;
  HttpClient& http;
  const Clock& clock;
  // The folder of all tile servers' caches ($XDG_CACHE_HOME/lumarex/map-tiles).
  std::filesystem::path mapTileDirectory;
};

}  // namespace lumarex
