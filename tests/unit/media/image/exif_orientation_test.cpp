/*
 * Pins the arithmetic of EXIF orientations, held as quarter turns plus a mirror, and how edits
 * combine with them. Tag values are converted both ways, then single edits are compared with
 * worked results and pairs of edits with the identities they must satisfy. The remaining tests
 * cover scaling a size by its aspect ratio and the exact text forms.
 */
#include "media/image/exif_orientation.hpp"

#include <gtest/gtest.h>

#include "media/image/media_pixel_size.hpp"
#include "media/image/media_transform.hpp"

namespace lumarex {
namespace {

using enum MediaTransform;
// Listed by hand: a transform missing here is left out of the sign check in TransformAlgebra.
constexpr MediaTransform kAll[] = {rotateLeft, rotateRight, rotate180, flipHorizontal, flipVertical};

TEST(ExifOrientation, TagValuesRoundTripAndOutOfRangeIsIdentity) {
  // Indexed by tag - 1, each entry being turns, then mirrored: tag 6 is at index 5, one turn and
  // no mirror.
  const ExifOrientation expected[] = {{0, false}, {0, true},  {2, false}, {2, true},
                                      {3, true},  {1, false}, {1, true},  {3, false}};
  for (int tag = 1; tag <= 8; ++tag) {
    const auto o = ExifOrientation::fromTagValue(tag);
    EXPECT_EQ(o, expected[tag - 1]) << tag;
    EXPECT_EQ(o.tagValue(), tag);
    // Tags 5 to 8 are those with an odd number of turns, which swap width and height.
    EXPECT_EQ(o.swapsDimensions(), tag >= 5) << tag;
  }
  for (int outside : {0, 9, -1}) EXPECT_EQ(ExifOrientation::fromTagValue(outside).tagValue(), 1);
  EXPECT_EQ(toString(ExifOrientation::fromTagValue(6)), "ExifOrientation(turns: 1, mirrored: false, tag: 6)");
}

TEST(ExifOrientation, WorkedTransforms) {
  auto tag = [](int value, MediaTransform t) { return ExifOrientation::fromTagValue(value).applying(t).tagValue(); };
  EXPECT_EQ(tag(1, rotateRight), 6);
  EXPECT_EQ(tag(6, rotateRight), 3);
  // A flip after a turn reverses that turn: 1 becomes -1, which wraps to 3, and 3 turns with a
  // mirror is tag 5.
  EXPECT_EQ(tag(6, flipHorizontal), 5);
  EXPECT_EQ(tag(8, rotateRight), 1);
  EXPECT_EQ(tag(1, flipVertical), 4);
}

TEST(ExifOrientation, TransformAlgebra) {
  for (int value = 1; value <= 8; ++value) {
    const auto o = ExifOrientation::fromTagValue(value);
    EXPECT_EQ(o.applying(rotateLeft).applying(rotateRight), o) << value;
    EXPECT_EQ(o.applying(flipHorizontal).applying(flipHorizontal), o) << value;
    EXPECT_EQ(o.applying(flipHorizontal).applying(flipVertical), o.applying(rotate180)) << value;
    // In C++ -1 % 4 is -1, so turning left from 0 turns has to wrap to 3 explicitly.
    for (MediaTransform t : kAll) EXPECT_GE(o.applying(t).turns, 0);
  }
}

TEST(MediaPixelSize, KeepsTheAspectRatio) {
  EXPECT_EQ(heightForWidth({4000, 3000}, 1000), 750);
  // The exact height is 0.25; a side is never less than one pixel.
  EXPECT_EQ(heightForWidth({4000, 1000}, 1), 1);
  // With a zero side there is no ratio, and the requested length comes back unchanged.
  EXPECT_EQ(heightForWidth({0, 1000}, 321), 321);
  EXPECT_EQ(widthForHeight({4000, 3000}, 750), 1000);
  EXPECT_EQ(widthForHeight({3, 2}, 1), 2);  // 1.5 rounds away from zero
  EXPECT_EQ(widthForHeight({10, 0}, 7), 7);
  EXPECT_EQ(toString(MediaPixelSize{4032, 3024}), "4032x3024");
}

TEST(MediaTransformTypes, TextForms) {
  EXPECT_EQ(toString(flipVertical), "MediaTransform.flipVertical");
  EXPECT_EQ(toString(MediaTransformMethod::losslessHeader), "MediaTransformMethod.losslessHeader");
  EXPECT_STREQ(MediaTransformException(MediaTransformFailure::tooLarge).what(),
               "MediaTransformException(MediaTransformFailure.tooLarge)");
}

}  // namespace
}  // namespace lumarex
