#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace lumarex {

// The stored name of a place.
struct MediaPlaceName {
  std::string town;  // never empty in a stored name
  std::string region;
  std::string countryCode;
  std::string countryName;

  // The country name takes no part: two names that differ only there are equal.
  bool operator==(const MediaPlaceName& o) const {
    return town == o.town && region == o.region && countryCode == o.countryCode;
  }

  // "Town, Country" when the country name is known, else the town.
  std::string label() const;

  // {"t", "r" when not empty, "c", "n" when not empty}.
  nlohmann::ordered_json toJson() const;
  // None unless "t" is a non-empty text; other keys read as empty texts when
  // they are not texts. Never throws.
  static std::optional<MediaPlaceName> fromJson(const nlohmann::json& object);
};

}  // namespace lumarex
