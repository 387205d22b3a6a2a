#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/intelligence/media_place_name.hpp"

namespace lumarex {

// The user's home position; value equality.
struct HomeLocation {
  double lat = 0;
  double lon = 0;
  std::int64_t days = 0;  // distinct capture days in the home area; 0 when unknown
  std::optional<MediaPlaceName> place;

  bool operator==(const HomeLocation&) const = default;

  // {"lat", "lon", "days", "place" when there is one}.
  nlohmann::ordered_json toJson() const;
  // None unless "lat" and "lon" are numbers; "days" is truncated when it is
  // a number, else 0; "place" is read when it is an object. Never throws.
  static std::optional<HomeLocation> fromJson(const nlohmann::json& object);
};

}  // namespace lumarex
