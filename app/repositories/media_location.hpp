#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "media/metadata/media_coordinates.hpp"
#include "models/intelligence/media_place_name.hpp"
#include "storage/box_store/box_value.hpp"

namespace lumarex {

// What the location index knows of one file: its position, if it has a
// usable one, and the name of the place there, once one was found. A record
// without a position is a negative: the file was looked at and holds none,
// so it is not read again.
struct MediaLocation {
  std::optional<metadata::MediaCoordinates> coordinates;
  std::optional<MediaPlaceName> place;

  bool operator==(const MediaLocation&) const = default;

  // Both finite, the latitude within ±90 and the longitude within ±180.
  static bool mappable(const metadata::MediaCoordinates& coordinates);

  // The stored JSON text: {"v":1}, then "lat" and "lon" when the position
  // is mappable, then "p" (the place name) when there is one; numbers in
  // the shortest form that reads back to the same double. An unmappable
  // position is written as none, so the file reads back as a negative.
  std::string toJsonText() const;

  // A stored value read tolerantly: a text only; the empty text is a
  // negative (the form earlier versions wrote); a JSON object with "v" 1 is
  // this form, one without is the earlier form of a bare "lat" and "lon".
  // Anything else, and an earlier form without a mappable position, is no
  // record. Never throws.
  static std::optional<MediaLocation> decode(const BoxValue& value);
};

// What `MediaLocationRepository::counts` finds in the box.
struct MediaLocationCounts {
  // Values that are a record.
  int examined = 0;
  // Records with a position.
  int located = 0;
  // Records with a place name.
  int named = 0;

  bool operator==(const MediaLocationCounts&) const = default;
};

}  // namespace lumarex
