/*
 * Bends a page into a grid rolled around a slanted cylinder and sorts its cells into front and
 * back triangle batches. compute derives radius, tilt and fold from the turn's position, places
 * the vertices, then walks the cells and lets addQuad append each to the batch its mean angle
 * picks. Positions, texture and shades grow in step and flat gets one entry per cell, so a quad's
 * number fits all four lists.
 */
#include "screen_logic/book/page_curl_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumarex {

namespace {
double greyLevel(double shade) {
  return std::round(std::clamp(shade, 0.0, 1.0) * 255) / 255;
}
}  // namespace

void MeshBatch::addQuad(CurlPoint bottomLeft, CurlPoint bottomRight, CurlPoint topLeft, CurlPoint topRight,
                        std::array<double, 4> cornerShades, double leftU, double rightU, double topV, double bottomV) {
  // The back reads its picture from right to left: a span of 0 to 0.025 becomes 1 to 0.975.
  if (mirrored) {
    leftU = 1 - leftU;
    rightU = 1 - rightU;
  }
  const CurlPoint tl{leftU * imageWidth, topV * imageHeight};
  const CurlPoint tr{rightU * imageWidth, topV * imageHeight};
  const CurlPoint bl{leftU * imageWidth, bottomV * imageHeight};
  const CurlPoint br{rightU * imageWidth, bottomV * imageHeight};
  const double sBL = greyLevel(cornerShades[0]);
  const double sBR = greyLevel(cornerShades[1]);
  const double sTL = greyLevel(cornerShades[2]);
  const double sTR = greyLevel(cornerShades[3]);
  // Two triangles share the diagonal from top right to bottom left; the three lists must keep this
  // same corner order.
  positions.insert(positions.end(), {topLeft, topRight, bottomLeft, topRight, bottomRight, bottomLeft});
  texture.insert(texture.end(), {tl, tr, bl, tr, br, bl});
  shades.insert(shades.end(), {sTL, sTR, sBL, sTR, sBR, sBL});
}

PageCurlMesh PageCurlMesh::compute(const CurlGeometry& g, int imageWidth, int imageHeight) {
  constexpr double pi = std::numbers::pi;
  const double p = std::clamp(g.position, 0.0, 1.0);
  const double a = g.anchor;
  const double s = std::sin(pi * p);
  const double W = g.width;
  const double H = g.height;

  PageCurlMesh mesh;
  // The roll is widest halfway, 180 for a width of 1000, and the floor of 0.5 keeps d / R defined
  // at both ends.
  mesh.radius = std::max(0.18 * W * s, 0.5);
  mesh.tilt = std::clamp((0.5 - a) * 1.1 * s, -0.6, 0.6);
  mesh.foldX = W - p * (W + pi * mesh.radius);
  const double R = mesh.radius;
  const double cosT = std::cos(mesh.tilt);
  const double sinT = std::sin(mesh.tilt);

  mesh.vertices.reserve(kColumns * kRows);
  for (int i = 0; i < kRows; ++i) {
    for (int j = 0; j < kColumns; ++j) {
      const double x = j / double(kColumns - 1) * W;
      const double y = i / double(kRows - 1) * H;
      // Signed distance past the fold line, which crosses foldX at the anchor's height; points at
      // or before it stay in place.
      const double d = (x - mesh.foldX) * cosT - (y - a * H) * sinT;
      double px = x;
      double py = y;
      double t = 0;
      double u = 0;
      if (d > 0) {
        t = std::min(d / R, pi);
        px = x - d * cosT;
        py = y + d * sinT;
        // The exact comparison works because std::min hands back pi itself; paper beyond the half
        // turn lies flat, 2 * R above the page.
        if (t == pi) {
          px -= (d - pi * R) * cosT;
          py += (d - pi * R) * sinT;
          u = 2 * R;
        } else {
          px += R * std::sin(t) * cosT;
          py -= R * std::sin(t) * sinT;
          u = R * (1 - std::cos(t));
        }
      }
      // Raised points are enlarged about the spine and the middle height: a lift of 360 gives k =
      // 0.712.
      const double k = std::max(1 - 0.0008 * u, 0.35);
      mesh.vertices.push_back(
          CurlVertex{CurlPoint{px / k + g.spineX, (py - H / 2) / k + H / 2}, t, 1 - 0.22 * std::sin(t)});
    }
  }

  mesh.front = MeshBatch{imageWidth, imageHeight, false, {}, {}, {}, {}};
  mesh.back = MeshBatch{imageWidth, imageHeight, true, {}, {}, {}, {}};
  for (int i = 0; i + 1 < kRows; ++i) {
    for (int j = 0; j + 1 < kColumns; ++j) {
      const CurlVertex& tl = mesh.at(i, j);
      const CurlVertex& tr = mesh.at(i, j + 1);
      const CurlVertex& bl = mesh.at(i + 1, j);
      const CurlVertex& br = mesh.at(i + 1, j + 1);
      const double meanAngle = (tl.angle + tr.angle + bl.angle + br.angle) / 4;
      MeshBatch& batch = meanAngle > pi / 2 ? mesh.back : mesh.front;
      batch.addQuad(bl.position, br.position, tl.position, tr.position, {bl.shade, br.shade, tl.shade, tr.shade},
                    j / double(kColumns - 1), (j + 1) / double(kColumns - 1), i / double(kRows - 1),
                    (i + 1) / double(kRows - 1));
      const bool inPlace = tl.angle == 0 && tr.angle == 0 && bl.angle == 0 && br.angle == 0;
      const bool turnedOver = tl.angle == pi && tr.angle == pi && bl.angle == pi && br.angle == pi;
      batch.flat.push_back(inPlace || turnedOver);
    }
  }
  return mesh;
}

}  // namespace lumarex
