#pragma once

#include <filesystem>
#include <memory>

#include "core/clock.hpp"
#include "media/caches/media_preview_cache.hpp"
#include "media/caches/remote_media_cache.hpp"
#include "media/caches/web_media_store.hpp"
#include "media/thumbnails/decoded_image_memory.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "media/video/video_frame_extractor.hpp"
#include "services/http/http_client.hpp"
#include "services/media_player/video_player_services.hpp"
#include "services/profile_photo/profile_photo_cache.hpp"
#include "services/viewer/media_viewer_holds.hpp"
#include "startup/media_services.hpp"

namespace lumarex {

// The media area's objects, built once the library is ours.
struct MediaArea {
  SystemClock clock;
  UnsupportedWebMediaStore webMediaStore;
  std::unique_ptr<RemoteMediaCache> remoteMediaCache;
  std::unique_ptr<MediaPreviewCache> mediaPreviewCache;
  std::unique_ptr<IoProfilePhotoCache> profilePhotoCache;
  std::unique_ptr<VideoFrameExtractor> frameExtractor;
  // The one thumbnail and display-proxy cache of the process.
  std::unique_ptr<IoLocalImageThumbnailCache> thumbnailCache;
  MediaViewerHolds viewerHolds;
  VideoPlayerServices videoPlayer;
  // The UI's memory of decoded pictures, emptied when a session ends behind
  // the app lock; set by the app's entry, none where no UI runs.
  DecodedImageMemory* decodedImages = nullptr;
  std::unique_ptr<MediaServices> services;
};

// Builds the media area's caches over `supportDirectory`; the profile photo
// downloads through `http`, the app's one HTTP client.
void buildMediaArea(MediaArea& area, const std::filesystem::path& supportDirectory, HttpClient& http);

// The local-data delegate's operations on the media caches (profile photo,
// remote media, previews), in that order.
Task<void> clearProfilePhotos(MediaArea& area);
Task<void> clearRemoteMedia(MediaArea& area);
Task<void> clearMediaPreviews(MediaArea& area);
// The local-data delegate's clearing of the thumbnail cache.
Task<void> clearLocalImageThumbnailCache(MediaArea& area);
// The app's `emptyImageCache` for clearing the screens behind the lock.
void emptyImageCache(MediaArea& area);
// The settings' thumbnail level, pushed into the cache once it exists.
void setLocalImageThumbnailCacheProfile(MediaArea& area, const LocalImageThumbnailCacheProfile& profile);

// Sets up the playback engine (libmpv) for `player`: its `engineReady` loads
// libmpv and checks it once for the process, logging its client API version
// or why videos will not play. Nothing is loaded here; the first ask does.
void initMediaPlaybackEngine(VideoPlayerServices& player);

}  // namespace lumarex
