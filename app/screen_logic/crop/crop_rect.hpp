#pragma once

#include <optional>
#include <ostream>
#include <string>

// A crop rectangle over a picture, in the picture's own pixels, and the
// rules by which it is moved and resized. Every operation answers a new
// rectangle; none fails.
namespace lumarex {

// The picture's size in pixels with its EXIF orientation applied.
struct CropBounds {
  int width = 0;
  int height = 0;
  bool operator==(const CropBounds&) const = default;
};

enum class CropHandle { topLeft, topRight, bottomLeft, bottomRight };

// The whole-pixel form of a rectangle, the one an edit is made with.
struct CropPixels {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const CropPixels&) const = default;
};

// The smallest side a free drag leaves, unless the picture is smaller.
inline constexpr double kMinCropSide = 24;

struct CropRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;

  bool operator==(const CropRect&) const = default;

  static CropRect wholeOf(CropBounds bounds);
  // The largest centred rectangle of `ratio` (width / height); the whole
  // picture when the ratio is not above 0.
  static CropRect largestOf(CropBounds bounds, double ratio);

  CropRect movedBy(CropBounds bounds, double dx, double dy) const;
  // The corner `handle` dragged by (dx, dy) while the opposite corner stays:
  // the rectangle never turns over past that corner, a locked ratio stops at
  // the picture's edge, and no side falls below kMinCropSide (or the
  // picture's side when that is smaller).
  CropRect resizedFrom(CropHandle handle, CropBounds bounds, std::optional<double> ratio, double dx, double dy) const;
  CropRect clampedTo(CropBounds bounds) const;
  CropPixels toPixels(CropBounds bounds) const;
};

// "CropRect(0.0, 12.5, 640.0x480.0)".
std::string toString(const CropRect& rect);
std::ostream& operator<<(std::ostream& out, const CropRect& rect);
std::ostream& operator<<(std::ostream& out, const CropPixels& pixels);

}  // namespace lumarex
