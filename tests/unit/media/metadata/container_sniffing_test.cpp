/*
 * Runs heads of files, mostly built in memory, through both the image and the video sniffer and
 * compares the two answers. The answers are independent: one head may be an image and a video
 * container at once, or neither. A last test does the same with files on disk, including missing
 * ones, and pins the text form of the kinds.
 */
#include "media/metadata/container_sniffing.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "media_test_support.hpp"

namespace lumarex::metadata {
namespace {

using namespace lumarex::testing_media;

// A sizeField of 0 means the true size: ftyp("isom", "mp41") gives 8 + 12 = 20. Any other value is
// written as it is, so the box can claim more bytes than it has.
std::string ftyp(std::string_view major, std::string_view compatible, std::uint32_t sizeField = 0) {
  const std::string body = std::string(major) + be32(0) + std::string(compatible);
  return be32(sizeField ? sizeField : static_cast<std::uint32_t>(8 + body.size())) + "ftyp" + body;
}

struct SniffCase {
  const char* name;
  std::string head;
  ImageContainerKind image;
  // Empty means no known video container; the image side says the same with its own value, other.
  std::optional<VideoContainerKind> video;
};
// GoogleTest finds this overload by argument type and prints the case name instead of a dump of
// the object's bytes.
void PrintTo(const SniffCase& c, std::ostream* os) {
  *os << c.name;
}

class Sniffers : public ::testing::TestWithParam<SniffCase> {};

TEST_P(Sniffers, TellTheContainerByTheHead) {
  EXPECT_EQ(sniffImageContainerBytes(GetParam().head), GetParam().image);
  EXPECT_EQ(sniffVideoContainerBytes(GetParam().head), GetParam().video);
}

// Two sync bytes one packet apart; time-coded packets are 4 bytes longer.
std::string transportStream(std::size_t firstSync, std::size_t packet) {
  // The second sync byte is the last byte of the head: for (0, 188) the syncs are at 0 and 188 in
  // 189 bytes, so cutting to 188 bytes removes just the second one.
  std::string head(firstSync + packet + 1, '\0');
  head[firstSync] = 0x47;
  head[firstSync + packet] = 0x47;
  return head;
}

using enum ImageContainerKind;
using V = VideoContainerKind;
// Heads with zero bytes inside are given an explicit length, because a string made from a bare
// literal ends at the first zero. In the row with a brand behind the box end, the box is 20 bytes
// long and "avif" starts at byte 20, so it must not count. With the size field 0xFFFFFFFF the same
// brand lies within the claimed box and is found, though the bytes end long before that size.
INSTANTIATE_TEST_SUITE_P(
    Heads, Sniffers,
    ::testing::Values(
        SniffCase{"two JPEG bytes", "\xFF\xD8", other, std::nullopt},
        SniffCase{"JPEG", "\xFF\xD8\xFF\xE0", jpeg, std::nullopt},
        SniffCase{"PNG", "\x89PNG\r\n\x1A\n", png, std::nullopt},
        SniffCase{"mif1 still image", ftyp("mif1", "heic"), heif, std::nullopt},
        SniffCase{"isom video", ftyp("isom", "iso2mp41"), other, V::isoBmff},
        SniffCase{"iso8 listing heic", ftyp("iso8", "mp41heic"), heif, V::isoBmff},
        SniffCase{"upper-case HEIC", ftyp("HEIC", "mp41"), other, std::nullopt},
        SniffCase{"size field beyond the bytes", ftyp("isom", "mp41avif", 0xFFFFFFFF), heif, V::isoBmff},
        SniffCase{"brand behind the box end is not read", ftyp("isom", "mp41") + "avif", other, V::isoBmff},
        SniffCase{"QuickTime brand", ftyp("qt  ", "qt  "), other, V::isoBmff},
        SniffCase{"old QuickTime moov", be32(100) + "moov", other, V::quickTime},
        SniffCase{"old QuickTime mdat", be32(100) + "mdat", other, V::quickTime},
        SniffCase{"Matroska", "\x1A\x45\xDF\xA3", other, V::matroska},
        SniffCase{"AVI", "RIFF" + be32(0) + "AVI ", other, V::avi},
        SniffCase{"WebP is no video", "RIFF" + be32(0) + "WEBP", other, std::nullopt},
        SniffCase{"transport stream", transportStream(0, 188), other, V::mpegTs},
        SniffCase{"transport stream with time codes", transportStream(4, 192), other, V::mpegTs},
        SniffCase{"one sync byte short", transportStream(0, 188).substr(0, 188), other, std::nullopt},
        SniffCase{"FLV", "FLV\x01", other, V::flv},
        SniffCase{"ASF", std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16), other,
                  V::asf},
        SniffCase{"MPEG program stream", std::string("\x00\x00\x01\xBA", 4), other, V::mpegPs},
        SniffCase{"empty", "", other, std::nullopt}));

TEST(SniffFiles, ReadTheHeadOfRealFilesAndGiveNothingForMissingOnes) {
  EXPECT_EQ(sniffImageContainer(fixture("dated_II.jpg")), ImageContainerKind::jpeg);
  EXPECT_EQ(sniffImageContainer(fixture("exif.heic")), ImageContainerKind::heif);
  // HEIC files also start with an "ftyp" box, so the box alone must not make a file a video.
  EXPECT_EQ(sniffVideoContainer(fixture("exif.heic")), std::nullopt);
  EXPECT_EQ(sniffVideoContainer(fixture("header_time.mp4")), VideoContainerKind::isoBmff);
  // A missing file looks like an unknown one: the image sniffer has no empty result and gives
  // other, the video sniffer gives nullopt.
  EXPECT_EQ(sniffImageContainer(fixture("missing.jpg")), ImageContainerKind::other);
  EXPECT_EQ(sniffVideoContainer(fixture("missing.mp4")), std::nullopt);
  EXPECT_EQ(toString(VideoContainerKind::mpegTs), "VideoContainerKind.mpegTs");
  EXPECT_EQ(toString(ImageContainerKind::heif), "ImageContainerKind.heif");
}

}  // namespace
}  // namespace lumarex::metadata
