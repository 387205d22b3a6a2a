#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/task.hpp"
#include "models/album_media_item.hpp"
#include "repositories/app_box.hpp"
#include "repositories/media_location.hpp"

namespace lumarex {

class AppBoxOpener;

// The location index over the box "media_geolocation": per file, keyed by
// its path and size (so a file rewritten with another size is read again),
// the JSON text of its MediaLocation. The indexer is its one writer; the
// map, the search and the occasions read it; the library forgets entries of
// deleted files and clears the box. Holders are cheap and share the one open
// box. An open failure reaches the caller of every operation; values that
// are no record are skipped by the readers, never a failure.
class MediaLocationRepository {
 public:
  explicit MediaLocationRepository(AppBoxOpener& opener);

  // The item's path, "|" and its size in bytes.
  static std::string keyFor(const AlbumMediaItem& item);

  // The records of those items that have one, by key.
  Task<std::unordered_map<std::string, MediaLocation>> readAll(std::vector<AlbumMediaItem> items);
  // The same for a list shared with the caller, which is not copied: its
  // keys are made on a worker, and only their look-ups in the box run on
  // the loop's thread.
  Task<std::unordered_map<std::string, MediaLocation>> readAllShared(
      std::shared_ptr<const std::vector<AlbumMediaItem>> items);

  // Stores the records, replacing what the keys held, in one box write; an
  // empty map does not even open the box.
  Task<void> writeAll(std::map<std::string, MediaLocation> records);

  // Deletes the keys in one step; nothing for an empty list.
  Task<void> deleteKeys(std::vector<std::string> keys);
  Task<void> clear();

  // How many values are records, have a position, have a place name.
  Task<MediaLocationCounts> counts();

  // Deletes every value that is no record or a record without a position,
  // in one step, and answers how many.
  Task<int> forgetNegatives();

  static constexpr const char* kBoxName = "media_geolocation";

 private:
  AppBox box_;
};

}  // namespace lumarex
