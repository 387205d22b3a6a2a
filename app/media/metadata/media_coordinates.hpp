#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "media/metadata/exif_tags.hpp"

// A photo's position from its GPS tags.
namespace lumarex::metadata {

// Decimal degrees, north and east positive.
struct MediaCoordinates {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const MediaCoordinates&) const = default;
};

// "MediaCoordinates(48.856800, 2.351000)", for diagnostics.
std::string toString(const MediaCoordinates& coordinates);

// The position in "GPS GPSLatitude", "GPS GPSLongitude" and their "Ref"
// tags, or none: a missing or unparsable latitude or longitude, one beyond
// 90 or 180 degrees, and the exact point 0,0 are no position.
std::optional<MediaCoordinates> readCoordinates(const ExifTags& tags);

}  // namespace lumarex::metadata

template <>
struct std::hash<lumarex::metadata::MediaCoordinates> {
  std::size_t operator()(const lumarex::metadata::MediaCoordinates& c) const noexcept {
    const std::size_t a = std::hash<double>{}(c.latitude), b = std::hash<double>{}(c.longitude);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
