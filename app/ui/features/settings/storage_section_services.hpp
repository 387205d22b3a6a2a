#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "screen_logic/settings/own_storage_section_state.hpp"

namespace lumarex {
class AlbumsProvider;
class AppLockAccess;
class LibraryScanMarks;
class LocalImageThumbnailCache;
class MediaLocationIndexer;
class MediaLocationRepository;
class MediaOccasionCache;
}  // namespace lumarex

namespace lumarex::ui {

// What the storage category needs of the app beyond the settings store. The
// references must outlive the settings screen.
struct StorageSectionServices {
  // Where the sections' messages show.
  NavigatorKey key;
  AlbumsProvider& albums;
  LocalImageThumbnailCache& thumbnails;
  // The stores of what the library derives from locations, and the indexer
  // that fills the location store.
  MediaLocationRepository& places;
  LibraryScanMarks& scanMarks;
  MediaOccasionCache& occasions;
  MediaLocationIndexer& indexer;
  // None: the app has no lock.
  AppLockAccess* appLock = nullptr;
  // The desktop's folder chooser with a title; none when cancelled.
  std::function<Task<std::optional<std::string>>(std::string title)> pickFolder;
  // The app's own data folder, which the albums folder must not reach.
  std::filesystem::path supportDirectory;
  // What the own storage's section reaches; none leaves it out.
  std::optional<OwnStorageSectionPorts> ownStorage;
};

}  // namespace lumarex::ui
