#pragma once

#include <cstdint>

// Spherical Web Mercator (EPSG:3857) on the tiles of a web map: 256 pixels
// a tile, integer zoom levels 0 to 20, y growing southwards. The map view
// and the grouping of its pins both place positions with these.
namespace lumarex {

inline constexpr int kWebMercatorMinZoom = 0;
inline constexpr int kWebMercatorMaxZoom = 20;
inline constexpr int kWebMercatorTileSize = 256;
// Where the projection's square world ends, north and south.
inline constexpr double kWebMercatorMaxLatitude = 85.0511287798;

// A point of the world at one zoom level, in pixels from its north-west
// corner.
struct WorldPixel {
  double x = 0;
  double y = 0;
  bool operator==(const WorldPixel&) const = default;
};

struct GeoPoint {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const GeoPoint&) const = default;
};

// Tiles [minX, maxX] by [minY, maxY]. Columns count on past the world's
// edges so that a view across the 180° meridian stays one range;
// `wrapTileX` gives the tile to fetch. Rows stay within the world.
struct TileRange {
  std::int64_t minX = 0;
  std::int64_t minY = 0;
  std::int64_t maxX = 0;
  std::int64_t maxY = 0;
  bool operator==(const TileRange&) const = default;
};

// Zoom levels outside 0..20 count as the nearest of them.
int clampWebMercatorZoom(int zoom);

// 256 · 2^zoom: the world's width (and height) in pixels.
double webMercatorWorldSize(int zoom);

// The pixel of a position: x = (longitude / 360 + 0.5) · size, with no
// wrapping, so longitudes past ±180 continue into the next world; the
// latitude is clamped to ±85.0511287798.
WorldPixel toWorldPixel(GeoPoint position, int zoom);

// The position of a pixel: its longitude brought into [-180, 180), its y
// clamped to the world, so that the latitude lies within ±85.0511287798.
GeoPoint fromWorldPixel(WorldPixel pixel, int zoom);

// The tiles that cover the pixels between two corners, in any order.
TileRange tilesCovering(WorldPixel a, WorldPixel b, int zoom);

// A tile column brought into 0 .. 2^zoom − 1.
std::int64_t wrapTileX(std::int64_t x, int zoom);

}  // namespace lumarex
