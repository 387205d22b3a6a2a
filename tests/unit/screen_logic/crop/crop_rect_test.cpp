/*
 * Pins the arithmetic of CropRect, a rectangle of fractional picture pixels. A crop starts as the
 * largest rectangle of a ratio, is changed by moves and corner drags that stay within the bounds,
 * and ends as whole pixels through toPixels. The bounds are passed to each call, so the rectangle
 * itself does not know its picture.
 */
#include "screen_logic/crop/crop_rect.hpp"

#include <gtest/gtest.h>

namespace lumarex {
namespace {

// Sides derived from a ratio such as 16.0 / 9.0 need not come out exact in binary.
constexpr double kEps = 1e-9;

void expectRect(const CropRect& actual, const CropRect& expected) {
  EXPECT_NEAR(actual.left, expected.left, kEps) << actual;
  EXPECT_NEAR(actual.top, expected.top, kEps) << actual;
  EXPECT_NEAR(actual.width, expected.width, kEps) << actual;
  EXPECT_NEAR(actual.height, expected.height, kEps) << actual;
}

TEST(CropRect, LargestOfCentresTheRatio) {
  // The ratio is width over height: 4000 / (16 / 9) is 2250, and half of the remaining 750 goes
  // above. Zero or a negative ratio means the whole picture.
  struct Case {
    CropBounds bounds;
    double ratio;
    CropRect expected;
  } cases[] = {
      {{4000, 3000}, 16.0 / 9.0, {0, 375, 4000, 2250}},
      {{4000, 3000}, 1, {500, 0, 3000, 3000}},
      {{4000, 3000}, 9.0 / 16.0, {2000 - 1687.5 / 2, 0, 1687.5, 3000}},
      {{4000, 3000}, 0, {0, 0, 4000, 3000}},
      {{4000, 3000}, -2, {0, 0, 4000, 3000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    expectRect(CropRect::largestOf(c.bounds, c.ratio), c.expected);
  }
}

TEST(CropRect, MovedByStaysInside) {
  const CropBounds bounds{200, 100};
  const CropRect rect{50, 20, 100, 50};
  expectRect(rect.movedBy(bounds, 10, 5), {60, 25, 100, 50});
  expectRect(rect.movedBy(bounds, 500, 500), {100, 50, 100, 50});
  expectRect(rect.movedBy(bounds, -500, -500), {0, 0, 100, 50});
}

TEST(CropRect, ResizedFromFollowsTheRules) {
  using H = CropHandle;
  // The corner opposite the handle stays put. Dragged past it, a side becomes the distance beyond,
  // laid on the old side: left 100 + 150 is 50 past the anchor at 200, so the width is 50. With a
  // ratio the room limits both sides: from the anchor (200, 150) a width of 200 at ratio 2 needs
  // only 100 of height.
  struct Case {
    const char* what;
    CropBounds bounds;
    CropRect start;
    H handle;
    std::optional<double> ratio;
    double dx, dy;
    CropRect expected;
  } cases[] = {
      {"free drag of the bottom-right corner",
       {200, 200},
       {0, 0, 100, 100},
       H::bottomRight,
       {},
       30,
       -20,
       {0, 0, 130, 80}},
      {"free crop is held at 24", {200, 200}, {50, 50, 100, 100}, H::bottomRight, {}, -95, -99, {50, 50, 24, 24}},
      {"a side smaller than 24 is the picture's side",
       {200, 10},
       {0, 0, 100, 10},
       H::bottomRight,
       {},
       -90,
       -9,
       {0, 0, 24, 10}},
      {"no flip past the anchor", {300, 300}, {100, 100, 100, 100}, H::topLeft, {}, 150, 0, {150, 100, 50, 100}},
      {"no flip past the anchor, other corner",
       {300, 300},
       {100, 100, 100, 100},
       H::bottomRight,
       {},
       -180,
       0,
       {100, 100, 80, 100}},
      {"ratio 1 grows to the larger side", {200, 200}, {0, 0, 100, 100}, H::bottomRight, 1.0, 50, 10, {0, 0, 150, 150}},
      {"ratio lock stops at the room below",
       {200, 150},
       {0, 0, 100, 100},
       H::bottomRight,
       1.0,
       80,
       0,
       {0, 0, 150, 150}},
      {"ratio lock stops at the edge, dragged far out",
       {400, 300},
       {100, 100, 100, 50},
       H::topLeft,
       2.0,
       -900,
       -900,
       {0, 50, 200, 100}},
      {"ratio lock keeps the minimum", {200, 200}, {0, 0, 100, 50}, H::bottomRight, 2.0, -99, -49, {0, 0, 48, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRect(c.start.resizedFrom(c.handle, c.bounds, c.ratio, c.dx, c.dy), c.expected);
  }
}

TEST(CropRect, ClampedToShrinksThenShifts) {
  // The width is cut to 200 first; only then does left 0 fit.
  expectRect(CropRect{150, -10, 300, 50}.clampedTo({200, 100}), {0, 0, 200, 50});
  expectRect(CropRect{150, 80, 100, 50}.clampedTo({200, 100}), {100, 50, 100, 50});
}

TEST(CropRect, ToPixels) {
  // Position and size are rounded separately, halves up: 10.5 gives 11 and 30.5 gives 31. At least
  // one pixel remains, so 99.7 becomes 99 and not 100.
  struct Case {
    CropBounds bounds;
    CropRect rect;
    CropPixels expected;
  } cases[] = {
      {{4000, 3000}, CropRect::wholeOf({4000, 3000}), {0, 0, 4000, 3000}},
      {{4000, 3000}, {10, 10, 0.4, 0.4}, {10, 10, 1, 1}},
      {{100, 100}, {10.5, 20.4, 30.5, 40.6}, {11, 20, 31, 41}},
      {{100, 100}, {99.7, 99.7, 10, 10}, {99, 99, 1, 1}},
      {{1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.rect));
    EXPECT_EQ(c.rect.toPixels(c.bounds), c.expected);
  }
}

TEST(CropRect, TextForm) {
  EXPECT_EQ(toString(CropRect{0, 12.5, 640, 480}), "CropRect(0.0, 12.5, 640.0x480.0)");
}

}  // namespace
}  // namespace lumarex
