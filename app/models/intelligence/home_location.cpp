/*
 * Writes a home as JSON and reads it back, tolerating odd input: a bad position rejects the whole
 * object, while a bad day count merely falls back to 0.
 */
#include "models/intelligence/home_location.hpp"

#include <cmath>
#include <limits>

namespace lumarex {

nlohmann::ordered_json HomeLocation::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["lat"] = lat;
  out["lon"] = lon;
  out["days"] = days;
  if (place) out["place"] = place->toJson();
  return out;
}

namespace {
// Drops the fraction towards zero, so 20.9 gives 20. The limit lies just under 2^63 (about
// 9.223e18); beyond it the cast would be undefined, so the value saturates.
std::int64_t truncateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = 9.2e18;
  if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(value));
}
}  // namespace

std::optional<HomeLocation> HomeLocation::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  auto lat = object.find("lat");
  auto lon = object.find("lon");
  if (lat == object.end() || lon == object.end() || !lat->is_number() || !lon->is_number()) return std::nullopt;
  HomeLocation home;
  home.lat = lat->get<double>();
  home.lon = lon->get<double>();
  if (auto days = object.find("days"); days != object.end() && days->is_number()) {
    // Integers skip the detour through double, which would round counts above 2^53.
    home.days = days->is_number_integer() ? days->get<std::int64_t>() : truncateToInt(days->get<double>());
  }
  if (auto place = object.find("place"); place != object.end() && place->is_object()) {
    home.place = MediaPlaceName::fromJson(*place);
  }
  return home;
}

}  // namespace lumarex
