#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album_media_item.hpp"
#include "models/intelligence/perceptual_hash.hpp"
#include "repositories/app_box.hpp"

namespace lumarex {

class AppBoxOpener;

// What is kept of one media file's perceptual hash.
struct MediaHashRecord {
  // None: hashing failed for good (until the file changes).
  std::optional<PerceptualHash> hash;
  // The picture's pixel size when known (positive).
  std::optional<int> width;
  std::optional<int> height;

  bool operator==(const MediaHashRecord&) const = default;
};

// "MediaHashRecord(" + hash + ", " + W + "x" + H + ")", for diagnostics.
std::string toString(const MediaHashRecord& record);

// The perceptual hashes of media in the box "media_hashes", under "path|size"
// (a key over the box's 255 bytes is stored under its digest, see
// item_box_keys). A value is "16hex|WxH" (0 for an unknown side), or "" for
// a permanent failure; transient failures are never stored. The library
// only empties it when the data it was derived from goes away.
class MediaHashRepository {
 public:
  explicit MediaHashRepository(AppBoxOpener& opener);

  // "path|size" of an item.
  static std::string keyFor(const AlbumMediaItem& item);

  // The records of `items` whose stored value decodes, by key; a value that
  // does not decode is left in place and the item counts as not hashed.
  Task<std::map<std::string, MediaHashRecord>> readAll(std::vector<AlbumMediaItem> items);
  // All records in one put; an empty map does not even open the box.
  Task<void> writeAll(std::map<std::string, MediaHashRecord> records);
  Task<void> clear();

  // Hashes of thumbnails of two quality levels differ, so they never mix:
  // when the stored hashes came from another level (or from none recorded
  // while hashes are stored) the box is emptied and `level` recorded.
  // Returns whether it was emptied.
  Task<bool> useThumbnailLevel(int level);

  // The stored text of a record, and a stored text read back (none when it
  // does not decode).
  static std::string encode(const MediaHashRecord& record);
  static std::optional<MediaHashRecord> decode(const std::string& text);

  static constexpr const char* kBoxName = "media_hashes";
  // Holds the thumbnail level as a whole number; no "path|size" key looks
  // like it.
  static constexpr const char* kThumbnailLevelKey = "thumbnailLevel";

 private:
  AppBox box_;
};

}  // namespace lumarex
