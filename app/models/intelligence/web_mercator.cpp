/*
 * Converts between geographic positions, world pixels and tile indices at a zoom level. Every
 * conversion takes its scale from webMercatorWorldSize, which clamps the zoom, so an outlying
 * level gives consistent results throughout. Horizontal values run on past the world's edges until
 * wrapTileX or fromWorldPixel brings them back, while vertical values are clamped at once.
 */
#include "models/intelligence/web_mercator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "models/intelligence/gazetteer_format.hpp"

namespace lumarex {

namespace {
constexpr double kRadiansPerDegree = std::numbers::pi / 180;
constexpr double kEarthRadiusMetres = 6378137;
constexpr double kMetresPerDegreeAtTheEquator = 111319.49079327358;

std::int64_t tileOf(double pixel) {
  // Floor rather than truncation, so pixel −1 lies in tile −1 and not in tile 0.
  return static_cast<std::int64_t>(std::floor(pixel / kWebMercatorTileSize));
}
}  // namespace

int clampWebMercatorZoom(int zoom) {
  return std::clamp(zoom, kWebMercatorMinZoom, kWebMercatorMaxZoom);
}

double webMercatorWorldSize(int zoom) {
  return std::ldexp(static_cast<double>(kWebMercatorTileSize), clampWebMercatorZoom(zoom));
}

WorldPixel toWorldPixel(GeoPoint position, int zoom) {
  const double size = webMercatorWorldSize(zoom);
  const double circumference = 2 * std::numbers::pi * kEarthRadiusMetres;
  const double x = (position.longitude * kMetresPerDegreeAtTheEquator / circumference + 0.5) * size;
  // At a pole the sine would be ±1 and the logarithm below infinite; the clamp keeps it finite.
  const double latitude = std::clamp(position.latitude, -kWebMercatorMaxLatitude, kWebMercatorMaxLatitude);
  const double sine = std::sin(latitude * kRadiansPerDegree);
  const double northing = kEarthRadiusMetres / 2 * std::log((1 + sine) / (1 - sine));
  const double y = (0.5 - northing / circumference) * size;
  return WorldPixel{x, y};
}

GeoPoint fromWorldPixel(WorldPixel pixel, int zoom) {
  const double size = webMercatorWorldSize(zoom);
  const double longitude = gazetteerNormaliseLongitude(pixel.x / size * 360 - 180);
  const double y = std::clamp(pixel.y, 0.0, size);
  const double latitude = std::atan(std::sinh(std::numbers::pi * (1 - 2 * y / size))) / kRadiansPerDegree;
  // At the world's edge the inverse formula can land a hair beyond the limit, so the latitude is
  // clamped again.
  return GeoPoint{std::clamp(latitude, -kWebMercatorMaxLatitude, kWebMercatorMaxLatitude), longitude};
}

TileRange tilesCovering(WorldPixel a, WorldPixel b, int zoom) {
  // Zoom 2 gives 1024 / 256 − 1 = 3.
  const std::int64_t lastRow = static_cast<std::int64_t>(webMercatorWorldSize(zoom)) / kWebMercatorTileSize - 1;
  const auto row = [lastRow](double y) { return std::clamp<std::int64_t>(tileOf(y), 0, lastRow); };
  // Both ends are inclusive, so a corner exactly at x = 256 already takes in column 1.
  return TileRange{tileOf(std::min(a.x, b.x)), row(std::min(a.y, b.y)), tileOf(std::max(a.x, b.x)),
                   row(std::max(a.y, b.y))};
}

std::int64_t wrapTileX(std::int64_t x, int zoom) {
  const std::int64_t columns = std::int64_t{1} << clampWebMercatorZoom(zoom);
  // The remainder of a negative column is negative or zero, hence the added `columns`: at zoom 2,
  // −1 becomes −1 + 4 = 3.
  return ((x % columns) + columns) % columns;
}

}  // namespace lumarex
