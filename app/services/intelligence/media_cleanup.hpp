#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "models/album_media_item.hpp"
#include "services/intelligence/similar_media_finder.hpp"

// Sets of files the user may want to delete to free space. Nothing is
// deleted here: the cleanup screen shows the suggestions and its review page
// asks for each.
namespace lumarex {

enum class CleanupReason { screenshots, messagingImages, largeVideos, neverOpened, exactDuplicates, nearDuplicates };

struct CleanupThresholds {
  std::int64_t largeVideoBytes = 536870912;
  // How long view counting must have run, and how long ago an item must
  // have settled.
  std::chrono::hours neverOpenedAge{90 * 24};
  int neverOpenedMinimumViewed = 50;
  double neverOpenedViewedShare = 0.02;
  std::size_t minimumItems = 3;
};

struct CleanupSuggestion {
  CleanupReason reason = CleanupReason::screenshots;
  // What the suggestion would remove, at least `minimumItems`.
  std::vector<AlbumMediaItem> items;
  std::int64_t bytes = 0;
  // Duplicate reasons only: the copy that stays of each group, in group
  // order; the groups; the removable copies in another album than their
  // keeper (removing one takes the picture out of that album, so the review
  // leaves it unticked at first).
  std::vector<AlbumMediaItem> keepers;
  std::vector<SimilarMediaGroup> groups;
  std::vector<std::string> reviewFirstIds;
};

// Whether view counting has run long enough, over enough items, for "never
// opened" to mean something: tracking for at least `neverOpenedAge`, and at
// least max(minimum, ⌈itemCount × share⌉) items viewed.
bool neverOpenedEvidenceSufficient(std::size_t itemCount, localtime::Moment now,
                                   std::optional<localtime::Moment> trackingStartedAt,
                                   const std::map<std::string, int>& viewCounts,
                                   const CleanupThresholds& thresholds = {});

// The suggestions, most bytes first (equal bytes in the order screenshots,
// messaging, large videos, never opened, exact and near duplicates). An
// item that stays as the keeper of any group is never offered, and one
// offered as an exact copy never again as a look-alike. Pure.
std::vector<CleanupSuggestion> buildCleanupSuggestions(const std::vector<AlbumMediaItem>& items, localtime::Moment now,
                                                       const std::vector<SimilarMediaGroup>& similarGroups,
                                                       std::optional<localtime::Moment> trackingStartedAt,
                                                       const std::map<std::string, int>& viewCounts,
                                                       const CleanupThresholds& thresholds = {});

}  // namespace lumarex
