/*
 * Converts EXIF tag values to mirroring plus clockwise quarter turns and back through one table,
 * and works out the pair that results from a further turn or flip of the shown image.
 */
#include "media/image/exif_orientation.hpp"

#include <array>

namespace lumarex {
namespace {

// Index: tag value - 1.
constexpr std::array<ExifOrientation, 8> kByTag{{
    {0, false},
    {0, true},
    {2, false},
    {2, true},
    {3, true},
    {1, false},
    {1, true},
    {3, false},
}};

// `%` keeps the sign, so -1 % 4 is -1; the added 4 makes it 3.
int positiveMod4(int value) {
  return ((value % 4) + 4) % 4;
}

}  // namespace

ExifOrientation ExifOrientation::fromTagValue(int value) {
  if (value < 1 || value > 8) return {};
  return kByTag[static_cast<std::size_t>(value - 1)];
}

int ExifOrientation::tagValue() const {
  for (std::size_t i = 0; i < kByTag.size(); ++i)
    if (kByTag[i] == ExifOrientation{positiveMod4(turns), mirrored}) return static_cast<int>(i) + 1;
  return 1;
}

ExifOrientation ExifOrientation::applying(MediaTransform transform) const {
  switch (transform) {
    case MediaTransform::rotateRight:
      return {positiveMod4(turns + 1), mirrored};
    case MediaTransform::rotate180:
      return {positiveMod4(turns + 2), mirrored};
    case MediaTransform::rotateLeft:
      return {positiveMod4(turns + 3), mirrored};
    case MediaTransform::flipHorizontal:
      // Flipping after a turn equals mirroring first and turning the other way: tag 6 (1, false)
      // becomes (3, true), tag 5.
      return {positiveMod4(0 - turns), !mirrored};
    case MediaTransform::flipVertical:
      // A vertical flip is a horizontal one plus a half turn, hence the 2.
      return {positiveMod4(2 - turns), !mirrored};
  }
  return *this;
}

std::string toString(const ExifOrientation& orientation) {
  return "ExifOrientation(turns: " + std::to_string(orientation.turns) +
         ", mirrored: " + (orientation.mirrored ? "true" : "false") +
         ", tag: " + std::to_string(orientation.tagValue()) + ")";
}

}  // namespace lumarex
