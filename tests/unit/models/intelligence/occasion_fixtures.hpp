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

// Two latitudes on the meridian (from near `from`) whose distance is
// exactly `km` as the distance helper computes it.
struct Pair {
  double a = 0;
  double b = 0;
};
inline std::optional<Pair> latitudesExactlyApart(double from, double km) {
  const double degrees = km / (6371.0088 * 3.14159265358979323846 / 180);
  double a = from;
  for (int i = 0; i < 400; ++i, a = std::nextafter(a, 90.0)) {
    double b = a + degrees;
    for (int j = 0; j < 40; ++j) {
      const double d = approximateDistanceKm(a, 0, b, 0);
      if (d == km) return Pair{a, b};
      b = d < km ? std::nextafter(b, 90.0) : std::nextafter(b, -90.0);
    }
  }
  return std::nullopt;
}

}  // namespace lumarex::occasion_fixtures
