#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/sync/sync_records.hpp"

namespace lumarex {

// One page of the service's manifest.
struct SyncManifest {
  SyncTime serverTime{};
  std::vector<SyncAlbumManifestItem> albums;
  std::vector<SyncMediaManifestItem> media;
  bool hasMore = false;
  // Where the next page of the same window continues; passed back unchanged.
  std::optional<std::string> nextAfterUpdatedAt;
  std::optional<std::string> nextAfterId;

  // Absent lists are empty, an absent or unreadable "serverTime" is `now`,
  // absent "hasMore" is false. A list element that is not an object throws
  // RecordTypeError; rows read as their own readers say.
  static SyncManifest fromJson(const SyncJson& map, SyncTime now);

  bool operator==(const SyncManifest&) const = default;
};

// Where a manifest fetch starts and ends; an absent or empty value is left
// out of the request.
struct SyncManifestQuery {
  std::optional<std::string> updatedSince;
  std::optional<std::string> afterUpdatedAt;
  std::optional<std::string> afterId;
  std::optional<std::string> windowEnd;

  bool operator==(const SyncManifestQuery&) const = default;
};

}  // namespace lumarex
