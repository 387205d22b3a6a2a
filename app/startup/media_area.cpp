/*
 * Gathers the media caches, the video services and the clock into one MediaServices and offers
 * functions that clear or tune the caches later. buildMediaArea fills the owning pointers first
 * and then binds references to those same objects, so the area must stay in place and its caches
 * must not be replaced while the services are in use.
 */
#include "startup/media_area.hpp"

#include <glib.h>

#include "core/log.hpp"
#include "media/thumbnails/video_thumbnail.hpp"
#include "media/video/media_player.hpp"
#include "media/video/video_frame_extractor.hpp"

namespace lumarex {

void buildMediaArea(MediaArea& area, const std::filesystem::path& supportDirectory, HttpClient& http) {
  area.remoteMediaCache = std::make_unique<RemoteMediaCache>(area.webMediaStore);
  area.mediaPreviewCache = std::make_unique<MediaPreviewCache>(area.webMediaStore);
  area.profilePhotoCache = std::make_unique<IoProfilePhotoCache>(supportDirectory, http, area.clock);
  area.frameExtractor = platformCreateVideoFrameExtractor();
  // The frame extractor has to exist by now, as it is dereferenced for the generators. MediaArea
  // declares it before this cache, so it is also destroyed after it.
  area.thumbnailCache = std::make_unique<IoLocalImageThumbnailCache>(IoLocalImageThumbnailCache::Options{
      .directory = localImageThumbnailCacheDirectory(supportDirectory),
      .maxConcurrentJobs = 2,
      .videoFrameGenerators = platformVideoFrameGenerators(*area.frameExtractor),
  });
  area.services = std::make_unique<MediaServices>(MediaServices{
      .remoteMediaCache = *area.remoteMediaCache,
      .mediaPreviewCache = *area.mediaPreviewCache,
      .profilePhotoCache = *area.profilePhotoCache,
      .thumbnailCache = *area.thumbnailCache,
      .viewerHolds = area.viewerHolds,
      .videoPlayer = area.videoPlayer,
      .http = http,
      .clock = area.clock,
      .mapTileDirectory = std::filesystem::path(g_get_user_cache_dir()) / "lumarex" / "map-tiles",
  });
}

Task<void> clearLocalImageThumbnailCache(MediaArea& area) {
  if (area.thumbnailCache) co_await area.thumbnailCache->clear();
}

void emptyImageCache(MediaArea& area) {
  if (area.decodedImages) area.decodedImages->evictDecodedImages();
}

// A profile that arrives before the cache exists is dropped, not kept for later.
void setLocalImageThumbnailCacheProfile(MediaArea& area, const LocalImageThumbnailCacheProfile& profile) {
  if (area.thumbnailCache) area.thumbnailCache->updateProfile(profile);
}

Task<void> clearProfilePhotos(MediaArea& area) {
  // Dereferenced without a check, unlike the thumbnail cache, so buildMediaArea must have run.
  co_await clearProfilePhotoCache(*area.profilePhotoCache);
}

Task<void> clearRemoteMedia(MediaArea& area) {
  co_await area.remoteMediaCache->clear();
}

Task<void> clearMediaPreviews(MediaArea& area) {
  co_await area.mediaPreviewCache->clear();
}

namespace {

// Loads and checks libmpv, once for the process; logs the outcome once.
bool mediaPlaybackEngineUsable() {
  // The first call initialises this static and later calls reuse it, so a failed start stays false
  // until the process ends, without another try.
  static const bool usable = [] {
    if (MediaPlayerKit::initialize()) {
      log::message("Media playback engine: libmpv client API " + MediaPlayerKit::clientApiVersion());
      return true;
    }
    log::warning("Media playback engine: libmpv could not be started; videos will not play");
    return false;
  }();
  return usable;
}

}  // namespace

void initMediaPlaybackEngine(VideoPlayerServices& player) {
  player.engineReady = &mediaPlaybackEngineUsable;
}

}  // namespace lumarex
