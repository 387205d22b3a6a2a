/*
 * Converts a place name to and from its stored JSON form and builds the label shown for it.
 */
#include "models/intelligence/media_place_name.hpp"

namespace lumarex {

namespace {
std::string textOrEmpty(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}
}  // namespace

std::string MediaPlaceName::label() const {
  return countryName.empty() ? town : town + ", " + countryName;
}

nlohmann::ordered_json MediaPlaceName::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["t"] = town;
  // An empty region or country name is left out and reads back as empty; the code is written even
  // when empty.
  if (!region.empty()) out["r"] = region;
  out["c"] = countryCode;
  if (!countryName.empty()) out["n"] = countryName;
  return out;
}

std::optional<MediaPlaceName> MediaPlaceName::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  std::string town = textOrEmpty(object, "t");
  // Covers a town that is missing, not a text, or empty, since textOrEmpty gives an empty text for
  // each.
  if (town.empty()) return std::nullopt;
  return MediaPlaceName{town, textOrEmpty(object, "r"), textOrEmpty(object, "c"), textOrEmpty(object, "n")};
}

}  // namespace lumarex
