#pragma once

#include "core/clock.hpp"
#include "core/local_time.hpp"
#include "repositories/albums/album_folder_rules.hpp"
#include "repositories/albums/album_listing_cache.hpp"
#include "repositories/albums/album_storage_backend.hpp"
#include "repositories/albums/album_store.hpp"
#include "repositories/media_view_count_repository.hpp"

namespace lumarex {

// What the album operations work on, built once by the album repository
// and handed to each: the list with its lock, the folder rules, the listing
// cache, the file system and the view counts that follow an album's id.
struct AlbumParts {
  AlbumStore& store;
  AlbumFolderRules& folders;
  AlbumListingCache& listings;
  AlbumStorageBackend& backend;
  MediaViewCountRepository& viewCounts;
  const Clock& clock;

  localtime::Moment now() const { return localtime::fromClock(clock.now()); }
};

}  // namespace lumarex
