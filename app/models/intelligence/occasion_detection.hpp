#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/intelligence/home_location.hpp"
#include "models/intelligence/media_occasions.hpp"

// Occasions from capture times and places: the time-ordered items are cut
// into sessions at long pauses or big jumps in place, sessions of one outing
// are joined, and each group is classified by its size, span, distance from
// home, country and number of days. Pure and synchronous.
namespace lumarex {

// Where a list of items lies relative to home.
enum class Awayness { away, nearHome, unknown };

// The occasions of the inputs, newest start first. Items captured before
// 1980 (local time) take no part; items with equal capture times go in the
// code-unit order of their ids. An event needs no position, so occasions
// without any located item are among the result (`locatedCount` 0).
std::vector<MediaOccasion> detectOccasions(const std::vector<OccasionInput>& inputs,
                                           const std::optional<HomeLocation>& home);

// What an occasion's title is built from: at most one of the three is set.
struct OccasionNameParts {
  std::optional<std::string> town;
  std::optional<std::string> region;
  std::optional<std::string> countryCode;
  bool operator==(const OccasionNameParts&) const = default;
};

// The first town when it holds at least 0.6 of the counted towns (or is the
// only town when none is counted), else the only region, else the only
// country code, else nothing.
OccasionNameParts occasionNameParts(const MediaOccasion& occasion);

}  // namespace lumarex
