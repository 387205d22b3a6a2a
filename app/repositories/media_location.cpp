/*
 * Converts a location record to its stored JSON text and back, with one range check, mappable(),
 * applied in both directions. Writing appends the fields one after another, so the coordinates
 * keep their shortest exact form. Reading looks at the version first, because an unusable position
 * has a different outcome in each of the two forms.
 */
#include "repositories/media_location.hpp"

#include <charconv>
#include <cmath>

#include "core/own_json.hpp"

namespace lumarex {

namespace {

// The shortest decimal text that reads back to `value`, as JSON takes it.
std::string shortestNumber(double value) {
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
  // the error code needs no check. Infinity and NaN would not be JSON, but toJsonText passes only
  // mappable values.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::optional<metadata::MediaCoordinates> mappableIn(const nlohmann::json& object) {
  const auto lat = object.find("lat");
  const auto lon = object.find("lon");
  if (lat == object.end() || lon == object.end() || !lat->is_number() || !lon->is_number()) return std::nullopt;
  const metadata::MediaCoordinates coordinates{lat->get<double>(), lon->get<double>()};
  if (!MediaLocation::mappable(coordinates)) return std::nullopt;
  return coordinates;
}

bool isVersionOne(const nlohmann::json& object) {
  const auto v = object.find("v");
  return v != object.end() && v->is_number() && v->get<double>() == 1;
}

}  // namespace

bool MediaLocation::mappable(const metadata::MediaCoordinates& c) {
  return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::abs(c.latitude) <= 90 &&
         std::abs(c.longitude) <= 180;
}

std::string MediaLocation::toJsonText() const {
  std::string text = R"({"v":1)";
  if (coordinates && mappable(*coordinates)) {
    text += R"(,"lat":)" + shortestNumber(coordinates->latitude);
    text += R"(,"lon":)" + shortestNumber(coordinates->longitude);
  }
  // With the replace handler, bytes that are not valid UTF-8 become the replacement character; the
  // default handler would throw.
  if (place) text += R"(,"p":)" + place->toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += "}";
  return text;
}

std::optional<MediaLocation> MediaLocation::decode(const BoxValue& value) {
  const auto* text = value.getIf<std::string>();
  if (!text) return std::nullopt;
  if (text->empty()) return MediaLocation{};
  const auto json = parseOwnJson(*text);
  if (!json || !json->is_object()) return std::nullopt;
  if (isVersionOne(*json)) {
    MediaLocation location;
    // An unusable position still leaves a record here: {"v":1,"lat":95,"lon":10} decodes to one
    // without coordinates, while the same text without "v" decodes to nothing.
    location.coordinates = mappableIn(*json);
    if (const auto p = json->find("p"); p != json->end() && p->is_object())
      location.place = MediaPlaceName::fromJson(*p);
    return location;
  }
  const auto coordinates = mappableIn(*json);
  if (!coordinates) return std::nullopt;
  return MediaLocation{coordinates, std::nullopt};
}

}  // namespace lumarex
