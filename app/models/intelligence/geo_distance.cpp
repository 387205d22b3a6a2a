/*
 * Stateless distance arithmetic in degrees and kilometres, cheap enough for comparing many pairs
 * of positions.
 */
#include "models/intelligence/geo_distance.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumarex {

namespace {
constexpr double kMeanEarthRadiusKm = 6371.0088;
constexpr double kKmPerLatitudeDegree = 110.574;
constexpr double kRadiansPerDegree = std::numbers::pi / 180;
}  // namespace

double cosLatitudeFor(double latitudeDegrees) {
  // The floor of 0.01 keeps callers that divide by the result from dividing by almost zero at the
  // poles.
  return std::max(std::abs(std::cos(latitudeDegrees * kRadiansPerDegree)), 0.01);
}

double squaredDegreesToKm(double squaredDegrees) {
  return std::sqrt(squaredDegrees) * kKmPerLatitudeDegree;
}

double approximateDistanceKm(double latitude1, double longitude1, double latitude2, double longitude2) {
  double deltaLongitude = longitude2 - longitude1;
  // From 179 to -179 the difference is -358, which becomes 2. One correction is enough while both
  // longitudes lie within ±180.
  if (deltaLongitude > 180) deltaLongitude -= 360;
  if (deltaLongitude < -180) deltaLongitude += 360;
  const double x = deltaLongitude * kRadiansPerDegree * std::cos((latitude1 + latitude2) / 2 * kRadiansPerDegree);
  const double y = (latitude2 - latitude1) * kRadiansPerDegree;
  return kMeanEarthRadiusKm * std::sqrt(x * x + y * y);
}

}  // namespace lumarex
