#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/local_time.hpp"

namespace lumarex {

// One file in the trash: where it came from, where it lies now and the
// marks it carried when it was deleted.
struct TrashedItem {
  // The record's key in the trash box.
  std::string id;
  std::string albumId;
  // The absolute path the file had in its album.
  std::string originalPath;
  // The absolute path of the file in the trash folder.
  std::string trashedPath;
  // The file's name in its album.
  std::string fileName;
  // As the album listing knew it; 0 for files trashed for the sync engine.
  std::int64_t sizeBytes = 0;
  // When it went into the trash (local wall time).
  localtime::Moment deletedAt{};
  // The media item id it had.
  std::string itemId;
  std::vector<std::string> tags;
  bool isFavorite = false;
  // Written before the file moves and cleared once it lies in the trash: a
  // record still pending after a crash tells where the file went (see
  // TrashService::reconcile). Pending records are not listed.
  bool pending = false;

  bool operator==(const TrashedItem&) const = default;

  // {"id", "albumId", "originalPath", "trashedPath", "fileName",
  // "sizeBytes", "deletedAt" (local ISO-8601 text), "itemId", "tags" only
  // when not empty, "isFavorite" only when true}.
  nlohmann::ordered_json toJson() const;

  // Missing or mistyped fields take their defaults: texts "", size 0,
  // deletedAt the epoch, itemId the record's id, no tags (non-text
  // elements dropped), not a favourite, not pending. `map` must be a JSON
  // object.
  static TrashedItem fromJson(const nlohmann::json& map);
};

// Newest deletedAt first; ties in any order.
std::vector<TrashedItem> sortTrashForDisplay(std::vector<TrashedItem> records);

}  // namespace lumarex
