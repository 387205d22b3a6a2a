#pragma once

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/local_time.hpp"
#include "models/intelligence/geo_distance.hpp"
#include "models/intelligence/media_occasions.hpp"

// Small libraries for the occasion and home tests: items at local wall
// times, with or without a position.
namespace lumarex::occasion_fixtures {

using Moment = localtime::Moment;
using std::chrono::minutes;
using std::chrono::seconds;

inline Moment at(int year, int month, int day, int hour = 0, int minute = 0) {
  localtime::CivilTime civil;
  civil.year = year;
  civil.month = month;
  civil.day = day;
  civil.hour = hour;
  civil.minute = minute;
  return localtime::fromLocal(civil);
}

inline OccasionInput item(std::string id, Moment takenAt, std::optional<double> lat = std::nullopt,
                          std::optional<double> lon = std::nullopt,
                          std::optional<MediaPlaceName> place = std::nullopt) {
  return OccasionInput{std::move(id), takenAt, lat, lon, std::move(place)};
}

// `count` items named prefix0, prefix1, … one minute apart from `start`.
inline std::vector<OccasionInput> burst(const std::string& prefix, Moment start, int count,
                                        std::optional<double> lat = std::nullopt,
                                        std::optional<double> lon = std::nullopt,
                                        std::optional<MediaPlaceName> place = std::nullopt) {
  std::vector<OccasionInput> out;
  for (int i = 0; i < count; ++i) out.push_back(item(prefix + std::to_string(i), start + minutes(i), lat, lon, place));
  return out;
}

inline void append(std::vector<OccasionInput>& to, const std::vector<OccasionInput>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Latitudes on the meridian around a distance from `a`, as the distance
// helper computes it: `atMost` is the northernmost at `km` or less (exactly
// `km` where a real distance can be that figure), `beyond` the next real
// north of it.
struct Straddle {
  double a = 0;
  double atMost = 0;
  double beyond = 0;
};
inline Straddle latitudesAround(double a, double km) {
  double b = a + km / (6371.0088 * 3.14159265358979323846 / 180);
  while (approximateDistanceKm(a, 0, b, 0) > km) b = std::nextafter(b, -90.0);
  while (approximateDistanceKm(a, 0, std::nextafter(b, 90.0), 0) <= km) b = std::nextafter(b, 90.0);
  return Straddle{a, b, std::nextafter(b, 90.0)};
}

}  // namespace lumarex::occasion_fixtures
