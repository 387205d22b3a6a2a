#pragma once

#include <filesystem>
#include <memory>

#include "common/caches/media_preview_cache.hpp"
#include "common/caches/remote_media_cache.hpp"
#include "common/caches/web_media_store.hpp"
#include "core/clock.hpp"
#include "services/http/http_client.hpp"
#include "services/profile_photo/profile_photo_cache.hpp"

namespace lumarex {

// What the screens reach of the media area: the remote media cache. The
// preview and profile photo caches are for the session's local-data
// delegate, which clears them when a session starts or ends.
struct MediaServices {
  RemoteMediaCache& remoteMediaCache;
  MediaPreviewCache& mediaPreviewCache;
  ProfilePhotoCache& profilePhotoCache;
};

// The media area's objects, built once the library is ours.
struct MediaArea {
  SystemClock clock;
  UnsupportedWebMediaStore webMediaStore;
  std::unique_ptr<RemoteMediaCache> remoteMediaCache;
  std::unique_ptr<MediaPreviewCache> mediaPreviewCache;
  std::unique_ptr<IoProfilePhotoCache> profilePhotoCache;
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

// Checks once that the playback engine (libmpv) loads, and logs its client
// API version.
void initMediaPlaybackEngine();

}  // namespace lumarex
