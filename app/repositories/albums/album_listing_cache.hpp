#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "models/album_media_item.hpp"
#include "models/shared_media_items.hpp"

namespace lumarex {

class AlbumStore;

// What the album screens last listed of each album, kept beside the album
// list in the store's box: the whole order and its first items, each with
// the sort key it was made for. An acceleration only: every call answers
// none or does nothing rather than fail its caller. Runs on the loop's
// thread; entries are made and read on workers, as a large album's order
// is megabytes.
class AlbumListingCache {
 public:
  static constexpr const char* kPreviewPrefix = "mediaPreview::";
  static constexpr const char* kOrderPrefix = "mediaOrder::";
  // The items the head entry keeps.
  static constexpr std::size_t kHeadSize = 25;

  explicit AlbumListingCache(AlbumStore& store) : store_(store) {}
  AlbumListingCache(const AlbumListingCache&) = delete;
  AlbumListingCache& operator=(const AlbumListingCache&) = delete;

  // The records are read on a worker: shared, they are not copied. None
  // writes an empty listing.
  Task<void> write(std::string albumId, SharedMediaItems items, std::optional<std::string> sortKey);
  // None when there is no usable entry; a sort key of none accepts any.
  Task<std::optional<std::vector<AlbumMediaItem>>> readAll(std::string albumId, std::optional<std::string> sortKey);
  // The head, without the items whose files are gone.
  Task<std::optional<std::vector<AlbumMediaItem>>> readHead(std::string albumId, std::optional<std::string> sortKey);

  Task<void> forget(std::string albumId);
  // The entries of every album whose folder holds `path` strictly below it.
  Task<void> forgetForPath(std::string path);
  Task<void> forgetAll();
  // The entries of albums in both lists whose counts, bytes or newest time
  // changed.
  Task<void> forgetChanged(const std::vector<Album>& before, const std::vector<Album>& after);

 private:
  Task<std::optional<std::vector<AlbumMediaItem>>> read(std::string key, std::optional<std::string> sortKey,
                                                        bool checkFiles);
  Task<void> removeKeysOf(std::vector<std::string> albumIds, const char* failure);

  AlbumStore& store_;
};

}  // namespace lumarex
