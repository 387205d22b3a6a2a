/*
 * Checks the conversion between geographic positions and world pixels, and the tile arithmetic
 * that rests on it. The world is a square of 256 * 2^zoom pixels with latitude 0, longitude 0 at
 * its centre. Latitudes are clamped to that square, while longitudes may run past its sides so
 * that a range across the antimeridian stays in one piece; tile columns are wrapped afterwards.
 */
#include "models/intelligence/web_mercator.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumarex {
namespace {

TEST(WebMercator, RoundTripsPositionsAtEveryScale) {
  const std::vector<GeoPoint> positions = {{0, 0},         {44.1733, 28.6383}, {-33.8688, 151.2093},
                                           {85, -179.999}, {-85, 179.999},     {51.4779, -0.0015}};
  for (const int zoom : {0, 11, 20}) {
    for (const auto& p : positions) {
      const auto back = fromWorldPixel(toWorldPixel(p, zoom), zoom);
      EXPECT_NEAR(back.latitude, p.latitude, 1e-9) << zoom << ": " << p.latitude << ", " << p.longitude;
      EXPECT_NEAR(back.longitude, p.longitude, 1e-9) << zoom << ": " << p.latitude << ", " << p.longitude;
    }
  }
}

TEST(WebMercator, SpansTheWorldIn256PixelTiles) {
  EXPECT_EQ(webMercatorWorldSize(0), 256);
  EXPECT_EQ(webMercatorWorldSize(11), 524288);
  EXPECT_EQ(webMercatorWorldSize(20), 268435456);
  // Zooms are clamped to 0 through 20, so 21 sizes like 20 and -1 like 0.
  EXPECT_EQ(webMercatorWorldSize(21), webMercatorWorldSize(20));
  EXPECT_EQ(webMercatorWorldSize(-1), webMercatorWorldSize(0));
  EXPECT_EQ(toWorldPixel({0, 0}, 0), (WorldPixel{128, 128}));
  const auto corner = toWorldPixel({kWebMercatorMaxLatitude, -180}, 3);
  EXPECT_DOUBLE_EQ(corner.x, 0);
  EXPECT_NEAR(corner.y, 0, 1e-6);
}

TEST(WebMercator, ClampsLatitudesToTheSquareWorld) {
  for (const int zoom : {0, 11, 20}) {
    const double size = webMercatorWorldSize(zoom);
    const double top = toWorldPixel({kWebMercatorMaxLatitude, 10}, zoom).y;
    EXPECT_EQ(toWorldPixel({89, 10}, zoom).y, top);
    EXPECT_EQ(toWorldPixel({86, 10}, zoom).y, top);
    EXPECT_EQ(toWorldPixel({90, 10}, zoom).y, top);
    EXPECT_EQ(toWorldPixel({-90, 10}, zoom).y, toWorldPixel({-kWebMercatorMaxLatitude, 10}, zoom).y);
    // The tolerance grows with the world, because rounding does: at zoom 20 it is about 0.00027
    // pixels.
    EXPECT_NEAR(toWorldPixel({-89, 10}, zoom).y, size, size * 1e-12);
    // Pixels above or below the world read as its edges.
    EXPECT_NEAR(fromWorldPixel({1, -500}, zoom).latitude, kWebMercatorMaxLatitude, 1e-9);
    EXPECT_NEAR(fromWorldPixel({1, size + 500}, zoom).latitude, -kWebMercatorMaxLatitude, 1e-9);
  }
}

TEST(WebMercator, CrossesTheAntimeridianContinuously) {
  const int zoom = 2;  // 4 by 4 tiles of 256 pixels
  const double size = webMercatorWorldSize(zoom);
  EXPECT_DOUBLE_EQ(toWorldPixel({0, 180}, zoom).x, size);
  EXPECT_DOUBLE_EQ(toWorldPixel({0, -180}, zoom).x, 0);
  EXPECT_DOUBLE_EQ(toWorldPixel({0, 181}, zoom).x - toWorldPixel({0, 179}, zoom).x,
                   toWorldPixel({0, 1}, zoom).x - toWorldPixel({0, -1}, zoom).x);
  // The right edge reads as -180, not 180.
  EXPECT_DOUBLE_EQ(fromWorldPixel({size, size / 2}, zoom).longitude, -180);
  EXPECT_NEAR(fromWorldPixel(toWorldPixel({0, 181}, zoom), zoom).longitude, -179, 1e-9);

  // The world is 1024 pixels wide here. Longitude 181 lies at about x 1026.8, column 4, and 179 at
  // about 1021.2, column 3; the smaller column comes first although the corners are given right to
  // left.
  const auto range = tilesCovering(toWorldPixel({10, 181}, zoom), toWorldPixel({-10, 179}, zoom), zoom);
  EXPECT_EQ(range, (TileRange{3, 1, 4, 2}));
  EXPECT_EQ(wrapTileX(range.maxX, zoom), 0);
  EXPECT_EQ(wrapTileX(-1, zoom), 3);
  EXPECT_EQ(wrapTileX(3, zoom), 3);
}

TEST(WebMercator, KeepsTileRowsInsideTheWorld) {
  // Rows are cut to the single row 0, but columns still run from -1 to 3.
  EXPECT_EQ(tilesCovering({-10, -10}, {1000, 1000}, 0), (TileRange{-1, 0, 3, 0}));
  EXPECT_EQ(tilesCovering({256, 256}, {511.5, 767}, 2), (TileRange{1, 1, 1, 2}));
}

}  // namespace
}  // namespace lumarex
