/*
 * Carries a gesture's velocity back into the content's axes with the inverse of its 2x2 matrix.
 */
#include "media/image/screen_axes.hpp"

#include <cmath>

namespace lumarex {
namespace {

constexpr double kEpsilon = 1e-9;

}  // namespace

Velocity ScreenAxes::localVelocity(Velocity velocity, const AxesMatrix& m) {
  if (m == AxesMatrix{}) return velocity;
  const double det = m.a * m.d - m.b * m.c;
  if (std::abs(det) < kEpsilon) return velocity;
  // For a=0, b=-1, c=1, d=0 the determinant is 1, and (10, 0) becomes (0, -10).
  return {(m.d * velocity.x - m.b * velocity.y) / det, (m.a * velocity.y - m.c * velocity.x) / det};
}

bool ScreenAxes::rotates(const AxesMatrix& m) {
  // A half turn leaves b and c at 0 and shows only in the negative a and d.
  return std::abs(m.b) > kEpsilon || std::abs(m.c) > kEpsilon || m.a < 0 || m.d < 0;
}

}  // namespace lumarex
