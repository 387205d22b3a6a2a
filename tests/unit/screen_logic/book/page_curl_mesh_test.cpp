/*
 * Checks the geometry of a turning leaf and the triangles made from it. The first three tests call
 * PageCurlMesh::compute for a flat, a fully turned and a half-turned leaf, then read both the
 * vertex grid and the front and back batches. The last test feeds one quad straight into
 * MeshBatch, so the order of corners, texture and shades is pinned without any curl. No state is
 * shared between the tests.
 */
#include "screen_logic/book/page_curl_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumarex {
namespace {

constexpr double kW = 640, kH = 800;

// The grid has 13 rows of 41 vertices, hence 533, and 12 by 40 cells between them, hence 480
// quads. With no progress the anchor must make no difference.
TEST(PageCurlMesh, AtRestTheLeafIsTheFlatPage) {
  for (double anchor : {0.0, 0.5, 0.9}) {
    SCOPED_TRACE(anchor);
    const auto mesh = PageCurlMesh::compute(CurlGeometry{0, anchor, 100, kW, kH}, 1280, 1600);
    EXPECT_DOUBLE_EQ(mesh.foldX, kW);
    EXPECT_DOUBLE_EQ(mesh.tilt, 0);
    ASSERT_EQ(mesh.vertices.size(), 533u);
    for (int i = 0; i < PageCurlMesh::kRows; ++i) {
      for (int j = 0; j < PageCurlMesh::kColumns; ++j) {
        const CurlVertex& v = mesh.at(i, j);
        EXPECT_NEAR(v.position.x, 100 + j * kW / 40, 1e-9);
        EXPECT_NEAR(v.position.y, i * kH / 12, 1e-9);
        EXPECT_EQ(v.angle, 0);
        EXPECT_EQ(v.shade, 1);
      }
    }
    EXPECT_EQ(mesh.front.quads(), 480u);
    EXPECT_EQ(std::count(mesh.front.flat.begin(), mesh.front.flat.end(), true), 480);
    EXPECT_TRUE(mesh.back.empty());
  }
}

TEST(PageCurlMesh, FullyTurnedTheLeafLiesMirroredLeftOfTheSpine) {
  const double spine = 640;
  const auto mesh = PageCurlMesh::compute(CurlGeometry{1, 0.2, spine, kW, kH}, 100, 100);
  EXPECT_DOUBLE_EQ(mesh.radius, 0.5);
  EXPECT_NEAR(mesh.tilt, 0, 1e-12);
  EXPECT_TRUE(mesh.front.empty());
  EXPECT_EQ(mesh.back.quads(), 480u);
  EXPECT_EQ(std::count(mesh.back.flat.begin(), mesh.back.flat.end(), true), 480) << "turned over, all flat";
  for (int i = 0; i < PageCurlMesh::kRows; ++i) {
    for (int j = 0; j < PageCurlMesh::kColumns; ++j) {
      const CurlVertex& v = mesh.at(i, j);
      const double x = j * kW / 40;
      EXPECT_NEAR(v.angle, std::numbers::pi, 1e-9);
      // Flat on top of the roll, half a turn of the tiny roll past the
      // spine, at a lift of one diameter: a hair larger.
      const double k = 1 - 0.0008 * 2 * 0.5;
      // At the spine edge x is 0, so the vertex sits half the roll's circumference, pi * 0.5, left
      // of the spine. Dividing by k, 0.9992 here, adds the slight enlargement.
      EXPECT_NEAR(v.position.x, spine - (x + std::numbers::pi / 2) / k, 1e-6) << i << "," << j;
      EXPECT_NEAR(v.position.y, (i * kH / 12 - kH / 2) / k + kH / 2, 1e-6);
      EXPECT_LE(v.position.x, spine + 1e-9);
    }
  }
}

TEST(PageCurlMesh, HalfwayTheRollIsShadedAndTheFoldTiltsByTheAnchor) {
  const auto above = PageCurlMesh::compute(CurlGeometry{0.5, 0.1, 0, kW, kH}, 64, 80);
  const auto below = PageCurlMesh::compute(CurlGeometry{0.5, 0.9, 0, kW, kH}, 64, 80);
  EXPECT_NEAR(above.radius, 0.18 * kW, 1e-9);
  EXPECT_NEAR(above.tilt, 0.44, 1e-12);
  EXPECT_NEAR(below.tilt, -0.44, 1e-12);
  // The fold moves over the page width plus half the roll's circumference: 640 - 0.5 * (640 +
  // 361.9) is about 139.
  EXPECT_NEAR(above.foldX, kW - 0.5 * (kW + std::numbers::pi * 0.18 * kW), 1e-9);
  double darkest = 1;
  for (const auto& v : above.vertices) darkest = std::min(darkest, v.shade);
  EXPECT_GE(darkest, 0.78 - 1e-12);
  EXPECT_LT(darkest, 0.8);
  EXPECT_EQ(above.front.quads() + above.back.quads(), 480u);
  EXPECT_GT(above.back.quads(), 0u);
}

TEST(MeshBatch, QuadsAreTwoTrianglesWithMirroredBackTexture) {
  // The corners go in as bottom-left, bottom-right, top-left, top-right, and the shades follow
  // that order. So 1.2 belongs to the top-left corner, and 0.5 to the bottom-left, where 127.5
  // rounds up to 128. The back mirrors u: (1 - 0.25) * 200 gives 150.
  MeshBatch front{200, 100, false, {}, {}, {}, {}};
  MeshBatch back{200, 100, true, {}, {}, {}, {}};
  for (MeshBatch* batch : {&front, &back})
    batch->addQuad({0, 10}, {10, 10}, {0, 0}, {10, 0}, {0.5, 0.8, 1.2, 0.9}, 0.25, 0.5, 0, 0.5);
  ASSERT_EQ(front.positions.size(), 6u);
  EXPECT_EQ(front.positions[0], (CurlPoint{0, 0}));   // top-left
  EXPECT_EQ(front.positions[1], (CurlPoint{10, 0}));  // top-right
  EXPECT_EQ(front.positions[2], (CurlPoint{0, 10}));  // bottom-left
  EXPECT_EQ(front.positions[4], (CurlPoint{10, 10}));
  EXPECT_EQ(front.texture[0], (CurlPoint{50, 0}));
  EXPECT_EQ(front.texture[4], (CurlPoint{100, 50}));
  EXPECT_EQ(back.texture[0], (CurlPoint{150, 0}));
  EXPECT_EQ(back.texture[4], (CurlPoint{100, 50}));
  EXPECT_DOUBLE_EQ(front.shades[0], 1.0) << "clamped";
  EXPECT_DOUBLE_EQ(front.shades[2], 128 / 255.0) << "rounded to a byte";
  EXPECT_DOUBLE_EQ(front.shades[4], 204 / 255.0);
}

}  // namespace
}  // namespace lumarex
