#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace lumarex {

struct CurlPoint {
  double x = 0;
  double y = 0;
  bool operator==(const CurlPoint&) const = default;
};

// One grid point of the leaf: where it shows, its angle on the roll and its
// brightness.
struct CurlVertex {
  CurlPoint position;
  double angle = 0;
  double shade = 1;
};

// Triangles of one face of the leaf: screen positions, texture positions in
// image pixels and grey levels (0..1), six vertices per quad.
struct MeshBatch {
  int imageWidth = 0;
  int imageHeight = 0;
  // The back face is seen mirrored.
  bool mirrored = false;
  std::vector<CurlPoint> positions;
  std::vector<CurlPoint> texture;
  std::vector<double> shades;
  // Per quad: all four corners lie flat, either in place or turned over
  // past the roll; such quads share one affine map (filled by the mesh).
  std::vector<bool> flat;

  bool empty() const { return positions.empty(); }
  std::size_t quads() const { return positions.size() / 6; }
  // A grid cell by its corners and their shades, with its texture span.
  void addQuad(CurlPoint bottomLeft, CurlPoint bottomRight, CurlPoint topLeft, CurlPoint topRight,
               std::array<double, 4> cornerShades, double leftU, double rightU, double topV, double bottomV);
};

// The input of one curl drawing.
struct CurlGeometry {
  double position = 0;  // 0 = flat on the right page, 1 = turned over
  double anchor = 0.5;
  double spineX = 0;
  double width = 1;
  double height = 1;
  bool operator==(const CurlGeometry&) const = default;
};

// The turning leaf as a 41 × 13 grid bent around a cylinder along a slanted
// fold, seen with a slight perspective, and its 480 cells split into the part
// still face up (front) and the part folded over (back).
struct PageCurlMesh {
  static constexpr int kColumns = 41;
  static constexpr int kRows = 13;

  double radius = 0;
  double tilt = 0;
  double foldX = 0;
  std::vector<CurlVertex> vertices;  // row by row
  MeshBatch front;
  MeshBatch back;

  static PageCurlMesh compute(const CurlGeometry& geometry, int imageWidth, int imageHeight);
  const CurlVertex& at(int row, int column) const { return vertices[row * kColumns + column]; }
};

}  // namespace lumarex
