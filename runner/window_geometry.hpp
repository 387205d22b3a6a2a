#pragma once

#include <optional>
#include <vector>

namespace lumarex::runner {

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Point {
  int x = 0;
  int y = 0;

  bool operator==(const Point&) const = default;
};

struct SavedGeometry {
  int width = 0;
  int height = 0;
  std::optional<Point> position;  // known on X11 only
};

struct RestoredGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool hasPosition = false;
};

// Fits a saved window geometry to the monitors' work areas of now, primary
// first. Nothing when there is no work area or the saved size is outside
// 1..100000, in which case the defaults stay.
std::optional<RestoredGeometry> fitToWorkAreas(const SavedGeometry& saved, const std::vector<Area>& areas);

}  // namespace lumarex::runner
