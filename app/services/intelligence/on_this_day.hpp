#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/local_time.hpp"
#include "models/album_media_item.hpp"
#include "models/intelligence/media_occasions.hpp"
#include "repositories/media_location.hpp"

namespace lumarex {

// One item picked for on-this-day, with how many years ago it was taken
// (at least 1).
struct OnThisDayItem {
  AlbumMediaItem item;
  int yearsAgo = 1;
};

// How often each item was viewed, by item id; a missing item counts 0.
using MediaViewCounts = std::unordered_map<std::string, std::int64_t>;

// A day needs this many qualifying items, else there is nothing to show.
inline constexpr std::size_t kOnThisDayMinimumItems = 10;

// The items taken on today's local month and day in earlier years (on 28
// February of a common year also those of 29 February), in slide order:
// last year first, through each day by capture time, then file name. None
// unless at least 10 qualify. With a `limit` below their number, each year
// in turn (last year first) gets one more place until the limit is used
// up, and within a year the places are spread across the day from its most
// viewed item on.
std::vector<OnThisDayItem> selectOnThisDay(const std::vector<AlbumMediaItem>& items, localtime::Moment now,
                                           const MediaViewCounts& viewCounts,
                                           std::optional<std::size_t> limit = std::nullopt);

// What occasion detection reads of the library: for each item with a
// capture time, in item order, its id and capture time with the position
// and place name of its stored location record (`locations`, by
// `MediaLocationRepository::keyFor`); none for an item without a record or
// whose record holds no position or no place.
std::vector<OccasionInput> occasionInputsFor(const std::vector<AlbumMediaItem>& items,
                                             const std::unordered_map<std::string, MediaLocation>& locations);

}  // namespace lumarex
