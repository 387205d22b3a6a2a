#pragma once

#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album_media_item.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;

// The location index over the box "media_geolocation", keyed by file path
// and size (so a file rewritten with another size is read again). The
// library only forgets entries and clears the box; reading positions and
// naming places belong to the library's intelligence.
class MediaLocationRepository {
 public:
  explicit MediaLocationRepository(AppBoxOpener& opener);

  // The item's path, "|" and its size in bytes.
  static std::string keyFor(const AlbumMediaItem& item);

  // Deletes the keys in one step; nothing for an empty list.
  Task<void> deleteKeys(std::vector<std::string> keys);
  Task<void> clear();

  static constexpr const char* kBoxName = "media_geolocation";

 private:
  AppBox box_;
};

}  // namespace lumarex
