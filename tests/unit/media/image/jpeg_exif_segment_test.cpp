/*
 * Checks how a rotation or flip is written into a JPEG's EXIF orientation without touching the
 * compressed picture, and when that is declined. Most tests wrap a hand-built TIFF block in an
 * APP1 segment, run losslessJpegTransform(), compare the bytes at computed offsets and parse the
 * result again. Where the header edit returns nothing, transformImageBytesNow() is expected to
 * re-encode instead. The remaining tests cover the search for the EXIF segment and the file name
 * that goes with the result.
 */
#include "media/image/jpeg_exif_segment.hpp"

#include <gtest/gtest.h>

#include "image_test_support.hpp"
#include "media/image/exif_block.hpp"
#include "media/image/image_byte_transforms.hpp"

namespace lumarex {
namespace {

using testing::encodedImage;
using testing::tiffBlock;
using testing::TiffEntry;
using testing::withApp1;

// TIFF field types, which also fix the width of a value: 2 bytes for kShort, 4 for kLong, 1 per
// character for kAscii.
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kAscii = 2;

const std::string& plainJpeg() {
  // Encoded on first use and then shared. The sides differ, so a quarter turn of the pixels shows
  // in the width.
  static const std::string jpeg = encodedImage(32, 24);
  return jpeg;
}

// Offsets at which two equal-length byte strings differ.
std::vector<std::size_t> differences(const std::string& a, const std::string& b) {
  // A longer tail of either string is not reported, so callers compare sizes first or pass equal
  // cuts.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) out.push_back(i);
  return out;
}

std::uint32_t readNumber(const std::string& bytes, std::size_t at, int width, bool little) {
  std::uint32_t value = 0;
  // Reads from the most significant byte down: for 06 00 in little order it takes 00, then 06,
  // giving 6. The cast keeps bytes above 0x7F from being sign-extended. The range is not checked,
  // so at + width must lie inside `bytes`.
  for (int i = 0; i < width; ++i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(little ? width - 1 - i : i)]);
  return value;
}

// `before` and `after` are EXIF orientation values, with `transform` applied to the picture as
// displayed.
struct InPlaceCase {
  bool little;
  std::uint16_t type;
  int before;
  MediaTransform transform;
  int after;
};

class InPlacePatchTest : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlacePatchTest, OnlyTheOrientationValueChanges) {
  const auto c = GetParam();
  const std::string tiff =
      tiffBlock(c.little, {{0x010F, kAscii, 4, 0x41636D65}, {0x0112, c.type, 1, static_cast<std::uint32_t>(c.before)}});
  const std::string source = withApp1(plainJpeg(), tiff);
  const auto patched = losslessJpegTransform(source, c.transform);
  ASSERT_TRUE(patched);
  ASSERT_EQ(patched->size(), source.size());
  // Comes to 42, so a kShort may change only bytes 42 and 43, and a kLong only 42 to 45.
  const std::size_t value = 2 + 10 + 8 + 2 + 12 + 8;  // SOI, APP1 head, TIFF header, count, first entry, tag/type/count
  const int width = c.type == kShort ? 2 : 4;
  EXPECT_EQ(readNumber(*patched, value, width, c.little), static_cast<std::uint32_t>(c.after));
  for (const auto at : differences(source, *patched)) {
    EXPECT_GE(at, value);
    EXPECT_LT(at, value + static_cast<std::size_t>(width));
  }
  // 12 skips the start marker (2), the APP1 marker (2), the length (2) and the Exif header (6).
  // The rest of the JPEG is still attached, which the parser has to tolerate.
  const auto block = parseExifPayload(patched->substr(12));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->orientation(), c.after);
}

// Orientation 6 is a quarter turn clockwise, so one more to the right makes a half turn, 3; from 8
// it leads back to 1. The last case starts from 0, outside the valid 1 to 8, and expects it to
// count as upright, since flipping 1 vertically gives 4.
INSTANTIATE_TEST_SUITE_P(ShortAndLongBothByteOrders, InPlacePatchTest,
                         ::testing::Values(InPlaceCase{true, kShort, 6, MediaTransform::rotateRight, 3},
                                           InPlaceCase{false, kShort, 6, MediaTransform::flipHorizontal, 5},
                                           InPlaceCase{true, kLong, 1, MediaTransform::rotateLeft, 8},
                                           InPlaceCase{false, kLong, 8, MediaTransform::rotateRight, 1},
                                           InPlaceCase{false, kShort, 0, MediaTransform::flipVertical, 4}));

TEST(LosslessPatchTest, AnOrientationOfAnotherTypeOrCountIsNotPatched) {
  // Both entries carry the orientation tag, but neither is a single number: one is text, the other
  // has a count of 2.
  for (const auto entry : {TiffEntry{0x0112, kAscii, 2, 0x36000000}, TiffEntry{0x0112, kShort, 2, 6}}) {
    const std::string source = withApp1(plainJpeg(), tiffBlock(true, {entry}));
    EXPECT_EQ(losslessJpegTransform(source, MediaTransform::rotateRight), std::nullopt);
    const auto result = transformImageBytesNow(source, MediaTransform::rotateRight, std::nullopt, "a.jpg");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->method, MediaTransformMethod::reencoded);
  }
}

class NewIfdTest : public ::testing::TestWithParam<std::tuple<bool, std::size_t>> {};

// IFD0 without an orientation: a new IFD0 with the entry in tag order goes
// at the end of the TIFF block (on an even offset); the old one stays.
TEST_P(NewIfdTest, ANewIfd0IsAppendedWithTheEntryInTagOrder) {
  const auto [little, trailing] = GetParam();
  const std::string tiff =
      tiffBlock(little, {{0x010F, kAscii, 4, 0x41636D65}, {0x0131, kAscii, 4, 0x78797A00}}, trailing);
  const std::string source = withApp1(plainJpeg(), tiff);
  const auto patched = losslessJpegTransform(source, MediaTransform::rotateRight);
  ASSERT_TRUE(patched);
  // The block is 8 + 2 + 24 + 4 = 38 bytes, or 39 with the trailing one. The new IFD0 therefore
  // starts at 38 without padding, or at 40 after one pad byte.
  const std::size_t pad = tiff.size() % 2;
  // An IFD is a 2-byte count, 12 bytes per entry and a 4-byte link to the next: 42 bytes for three
  // entries.
  EXPECT_EQ(patched->size(), source.size() + pad + 12 * 3 + 6);
  // Everything up to the segment end is unchanged but the length and the IFD0 offset.
  const std::size_t segmentEnd = 12 + tiff.size();
  for (const auto at : differences(source.substr(0, segmentEnd), patched->substr(0, segmentEnd)))
    EXPECT_TRUE((at >= 4 && at < 6) || (at >= 16 && at < 20)) << at;
  EXPECT_EQ(patched->substr(segmentEnd + pad + 2 + 36 + 4), source.substr(segmentEnd));
  // JPEG lengths are big-endian whatever the TIFF block uses, hence the `false`. The two block
  // sizes give 88 and 90.
  EXPECT_EQ(readNumber(*patched, 4, 2, false), 8 + tiff.size() + pad + 36 + 6);
  // The offset counts from the start of the TIFF block, not of the file, and follows the block's
  // own byte order.
  EXPECT_EQ(readNumber(*patched, 16, 4, little), tiff.size() + pad);
  const std::size_t ifd = 12 + tiff.size() + pad;
  EXPECT_EQ(readNumber(*patched, ifd, 2, little), 3u);
  EXPECT_EQ(readNumber(*patched, ifd + 2, 2, little), 0x010Fu);
  // Entries start at ifd + 2, + 14 and + 26, and TIFF wants them in ascending tag order, so 0x0112
  // belongs between 0x010F and 0x0131. Its type lies 2 bytes in and its value 8 bytes in.
  EXPECT_EQ(readNumber(*patched, ifd + 14, 2, little), 0x0112u);
  EXPECT_EQ(readNumber(*patched, ifd + 16, 2, little), 3u);
  EXPECT_EQ(readNumber(*patched, ifd + 22, 2, little), 6u);
  EXPECT_EQ(readNumber(*patched, ifd + 26, 2, little), 0x0131u);
  const auto block = parseExifPayload(patched->substr(12, tiff.size() + pad + 42));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->orientation(), 6);
}

INSTANTIATE_TEST_SUITE_P(ByteOrdersAndOddLengths, NewIfdTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(std::size_t{0}, std::size_t{1})));

TEST(LosslessPatchTest, AJpegWithoutApp1GainsOneRightAfterSoi) {
  // With no EXIF the picture counts as upright, so a left turn gives 8.
  const auto patched = losslessJpegTransform(plainJpeg(), MediaTransform::rotateLeft);
  ASSERT_TRUE(patched);
  const auto segment = findExifSegment(*patched);
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->marker, 2u);
  EXPECT_EQ(patched->substr(segment->end), plainJpeg().substr(2));
  const auto block = parseExifBlock(patched->substr(segment->tiff, segment->end - segment->tiff));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->orientation(), 8);
  EXPECT_EQ(block->ifd0.size(), 1u);
}

TEST(LosslessPatchTest, ASegmentThatWouldPassTheLengthLimitIsReencodedInstead) {
  // The new IFD0 needs 12 * 2 + 6 = 30 bytes; the segment has 20 left.
  const std::string tiff = tiffBlock(true, {{0x010F, kAscii, 4, 0x41636D65}}, 0);
  // `tiff` is 26 bytes, so `big` comes to 65507 and the segment length to 65515, which is 20 short
  // of the 16-bit limit of 65535.
  const std::string big = tiffBlock(true, {{0x010F, kAscii, 4, 0x41636D65}}, 0xFFFF - 8 - tiff.size() - 20);
  const std::string source = withApp1(plainJpeg(), big);
  EXPECT_EQ(losslessJpegTransform(source, MediaTransform::rotateRight), std::nullopt);
  const auto result = transformImageBytesNow(source, MediaTransform::rotateRight, std::nullopt, "a.jpg");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->method, MediaTransformMethod::reencoded);
  // The source is 32 × 24, so a width of 24 shows that the pixels themselves were turned.
  EXPECT_EQ(testing::decodedImage(result->bytes).width(), 24);
}

TEST(ExifSegmentWalkTest, FillBytesAreSkippedAndAScanEndsTheWalk) {
  const std::string tiff = tiffBlock(false, {{0x0112, kShort, 1, 1}});
  std::string filled = withApp1(plainJpeg(), tiff);
  filled.insert(2, "\xFF\xFF");
  const auto segment = findExifSegment(filled);
  ASSERT_TRUE(segment);
  // The bytes now run FF D8 FF FF FF E1. The reported marker is the last FF before E1, at 4, and
  // the TIFF block follows 2 + 2 + 6 bytes later, at 14.
  EXPECT_EQ(segment->marker, 4u);
  EXPECT_EQ(segment->tiff, 14u);

  // A scan (DA) met before the APP1: no EXIF segment.
  const std::string scanFirst =
      std::string("\xFF\xD8\xFF\xDA\x00\x04\x00\x00", 8) + withApp1(plainJpeg(), tiff).substr(2);
  EXPECT_EQ(findExifSegment(scanFirst), std::nullopt);
  EXPECT_EQ(findExifSegment("\xFF\xD8"), std::nullopt);
  EXPECT_EQ(findExifSegment("not a jpeg"), std::nullopt);
}

TEST(LosslessTransformTest, NamesFollowTheContent) {
  const std::string source = withApp1(plainJpeg(), tiffBlock(true, {{0x0112, kShort, 1, 1}}));
  const auto kept = transformImageBytesNow(source, MediaTransform::rotate180, std::nullopt, "IMG_1.JPEG");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->method, MediaTransformMethod::losslessHeader);
  EXPECT_EQ(kept->newFileName, std::nullopt);
  // The bytes are the same JPEG as above; only the extension disagrees with them, so only here is
  // a new name returned.
  const auto renamed = transformImageBytesNow(source, MediaTransform::rotate180, std::nullopt, "IMG_1.png");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->method, MediaTransformMethod::losslessHeader);
  EXPECT_EQ(renamed->newFileName, "IMG_1.jpg");
}

}  // namespace
}  // namespace lumarex
