#pragma once

// Gesture velocities in the axes of content shown turned or mirrored. The
// transform itself comes from the widget that owns the content's matrix.
namespace lumarex {

// The upper-left 2x2 part of a transform: a, b in the first row; c, d in
// the second.
struct AxesMatrix {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  bool operator==(const AxesMatrix&) const = default;
};

struct Velocity {
  double x = 0;
  double y = 0;
  bool operator==(const Velocity&) const = default;
};

struct ScreenAxes {
  // The velocity in the content's own axes; unchanged for the identity or a
  // transform that cannot be inverted.
  static Velocity localVelocity(Velocity velocity, const AxesMatrix& transform);
  // True when the axes are turned or mirrored.
  static bool rotates(const AxesMatrix& transform);
};

}  // namespace lumarex
