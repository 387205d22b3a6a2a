#pragma once

#include <map>
#include <optional>
#include <string>

#include "models/sync/sync_records.hpp"

namespace lumarex {

// The service's verdict on one move of a media item into another album.
struct SyncMediaMoveResult {
  bool moved = false;
  std::optional<SyncTime> updatedAt;
  // "moved", "forbidden" or another text.
  std::optional<std::string> status;
  std::optional<SyncMediaManifestItem> row;

  bool operator==(const SyncMediaMoveResult&) const = default;
};

// One move to send: the item and the album it goes into.
struct SyncMediaMoveRequest {
  std::string clientAlbumId;
  std::string clientMediaId;
};

// The verdicts of a move answer by media id. Entries without a text
// "clientMediaId" are skipped, a later entry for an id replaces an earlier
// one, and no "moves" list gives none. An entry that is not an object fails
// the whole reading with RecordTypeError.
std::map<std::string, SyncMediaMoveResult, std::less<>> moveResultsOfAnswer(const SyncJson& answer, SyncTime now);

}  // namespace lumarex
