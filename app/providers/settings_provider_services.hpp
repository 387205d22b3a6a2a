#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "media/library/default_albums_folder.hpp"
#include "media/thumbnails/thumbnail_cache_profile.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex {

// What the settings store needs of its neighbours; every member has a
// working default for this platform.
struct SettingsProviderServices {
  // Opens the preferences store (waited for by `load`).
  std::function<Task<std::shared_ptr<PreferencesStore>>()> openPreferences;
  // The platform's default albums folder (waited for by `load`).
  std::function<Task<DefaultAlbumsFolderConfiguration>()> resolveDefaultAlbumsFolder;
  // Hands a thumbnail quality to the process-wide thumbnail cache.
  std::function<void(const LocalImageThumbnailCacheProfile&)> applyThumbnailProfile;
  // The library's folder-access service: keep and release access to an
  // albums folder. Without effect on this platform.
  std::function<Task<void>(std::string)> rememberFolder;
  std::function<Task<void>(std::string)> forgetFolder;
  // Where "now" comes from; the system clock when null.
  std::shared_ptr<const Clock> clock;
};

}  // namespace lumarex
