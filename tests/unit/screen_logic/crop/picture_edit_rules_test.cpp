/*
 * Covers the small decisions around saving an edited picture: whether its format forces a copy,
 * how a turn changes the crop ratio, and what the resize fields accept. The functions take plain
 * values and text, so no picture is loaded.
 */
#include "screen_logic/crop/picture_edit_rules.hpp"

#include <gtest/gtest.h>

namespace lumarex {
namespace {

TEST(MustCopyFormat, NamesTheFormatNoEncoderWrites) {
  // No value means the format can be written. Without a usable extension the word "this" stands in
  // for the format's name.
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"IMG_1.heic", "HEIC"},     {"a.HEIF", "HEIF"},       {"scan.jpg", std::nullopt},
      {"scan.JPG", std::nullopt}, {"x.WebP", std::nullopt}, {"README", "this"},
      {"photo.", "this"},         {".hidden", "this"},      {"raw.cr2", "CR2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mustCopyFormat(c.name), c.expected);
  }
}

TEST(AspectRatioAfter, OnlyAQuarterTurnOfAKnownRatioInverts) {
  EXPECT_DOUBLE_EQ(aspectRatioAfter(MediaTransform::rotateLeft, 2), 0.5);
  EXPECT_DOUBLE_EQ(aspectRatioAfter(MediaTransform::rotateRight, 0.8), 1.25);
  for (MediaTransform t : {MediaTransform::rotate180, MediaTransform::flipHorizontal, MediaTransform::flipVertical})
    EXPECT_DOUBLE_EQ(aspectRatioAfter(t, 1.5), 1.5);
  // Zero and negative ratios come back unchanged, which also avoids 1 / 0.
  EXPECT_DOUBLE_EQ(aspectRatioAfter(MediaTransform::rotateLeft, 0), 0);
  EXPECT_DOUBLE_EQ(aspectRatioAfter(MediaTransform::rotateRight, -1), -1);
  // With a zero height the third argument is the answer.
  EXPECT_DOUBLE_EQ(aspectRatioOf(300, 0, 1.5), 1.5);
  EXPECT_DOUBLE_EQ(aspectRatioOf(300, 200, 1), 1.5);
}

TEST(ResizeFields, FollowTheSizeRules) {
  using namespace resize_fields;
  const MediaPixelSize size{4000, 3000};
  EXPECT_EQ(heightForWidth(size, 1000), 750);
  // 1001 * 3000 / 4000 is 750.75, rounded to 751.
  EXPECT_EQ(heightForWidth(size, 1001), 751);
  EXPECT_TRUE(isValid("1000", "750"));
  EXPECT_FALSE(isValid("", "750"));
  EXPECT_FALSE(isValid("0", "750"));
  EXPECT_FALSE(isValid("1000", "0"));
  EXPECT_TRUE(isValid(" 12 ", "3"));
  EXPECT_FALSE(isEnlarging(size, "4000", "3000"));
  // One side above the original is enough; equal sides are not.
  EXPECT_TRUE(isEnlarging(size, "5000", "1"));
  EXPECT_TRUE(isEnlarging(size, "1", "3001"));
  EXPECT_FALSE(isEnlarging(size, "", ""));

  // Seven digits is the longest text accepted.
  EXPECT_TRUE(acceptsInsert("123456", "7"));
  EXPECT_FALSE(acceptsInsert("1234567", "8"));
  EXPECT_FALSE(acceptsInsert("12", "3a"));
  EXPECT_FALSE(acceptsInsert("", "-1"));
  EXPECT_FALSE(acceptsInsert("", " "));
  EXPECT_TRUE(acceptsInsert("", "4000"));
}

}  // namespace
}  // namespace lumarex
