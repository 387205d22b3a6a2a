/*
 * Checks the pixel size that readImageHeaderSize finds in the bytes of a file, or that it finds
 * none. Encoded fixtures are read whole and then cut at each shorter length. HEIF files built from
 * boxes test how the primary item is linked to its extent and rotation, and short hand-made
 * headers test odd or broken input in the other formats. PrintTo names the cases in failure
 * messages.
 */
#include "media/metadata/image_header_size.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "media_test_support.hpp"

namespace lumarex::metadata {
namespace {

using namespace lumarex::testing_media;

struct FileCase {
  const char* name;
  MediaPixelSize size;
};
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class HeaderSizeOfEncodedFiles : public ::testing::TestWithParam<FileCase> {};

// Files written by the formats' own encoders give the size they were made at.
TEST_P(HeaderSizeOfEncodedFiles, GivesTheStoredSize) {
  const std::string bytes = readFile(fixture(GetParam().name));
  // An empty read fails here. In the test of the cuts it would leave the loop with nothing to
  // check.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(readImageHeaderSize(bytes), GetParam().size);
}

// Cut off anywhere, a file gives its size or none, never a wrong size.
TEST_P(HeaderSizeOfEncodedFiles, EveryCutGivesTheSizeOrNone) {
  const std::string bytes = readFile(fixture(GetParam().name));
  // The full length is left out, since the test above covers it. The view is shortened without
  // copying the file.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    const auto size = readImageHeaderSize(std::string_view(bytes).substr(0, length));
    // No size is a fair answer for a cut file. A wrong one ends the test at the first cut that
    // gives it.
    if (size) ASSERT_EQ(*size, GetParam().size) << "cut at " << length;
  }
}

// Width and height differ, so swapped values are noticed, and neither is a multiple of 8, so a
// size rounded up to whole coding blocks would not match.
constexpr MediaPixelSize kMade{37, 23};

INSTANTIATE_TEST_SUITE_P(Formats, HeaderSizeOfEncodedFiles,
                         ::testing::Values(FileCase{"sizes/baseline.jpg", kMade},
                                           FileCase{"sizes/progressive.jpg", kMade}, FileCase{"sizes/plain.png", kMade},
                                           FileCase{"sizes/plain.gif", kMade}, FileCase{"sizes/v3.bmp", kMade},
                                           FileCase{"sizes/v5.bmp", kMade}, FileCase{"sizes/plain.tif", kMade},
                                           FileCase{"sizes/lossy.webp", kMade}, FileCase{"sizes/lossless.webp", kMade},
                                           FileCase{"sizes/alpha.webp", kMade}, FileCase{"sizes/plain.heic", kMade},
                                           FileCase{"sizes/plain.avif", kMade}, FileCase{"exif.heic", {16, 12}},
                                           FileCase{"minimal.dng", {2, 2}}, FileCase{"edit_sideways.jpg", {60, 40}}));

// An ISO media file whose meta box holds `items` (pitm, iprp, ...).
std::string heif(const std::string& items) {
  return box("ftyp", "heic" + be32(0) + "mif1heic") + fullBox("meta", 0, items);
}
std::string ispe(std::uint32_t width, std::uint32_t height) {
  return fullBox("ispe", 0, be32(width) + be32(height));
}
// The angle counts quarter turns: 1 swaps width and height, 2 leaves them as they are.
std::string irot(std::uint8_t angle) {
  return box("irot", u8(angle));
}
// Version 0 (16-bit item ids), 8-bit property indices.
std::string ipma(const std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>>& entries) {
  std::string payload = be32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [item, indices] : entries) {
    payload += be16(item) + u8(static_cast<std::uint8_t>(indices.size()));
    // The top bit is the essential flag and the low 7 bits hold the index, so indices must stay
    // below 128. The entry {2, {2, 3}} is written as 00 02 02 82 83.
    for (const auto index : indices) payload += u8(index | 0x80);  // essential
  }
  return fullBox("ipma", 0, payload);
}

struct BytesCase {
  const char* name;
  std::string bytes;
  std::optional<MediaPixelSize> size;
};
void PrintTo(const BytesCase& c, std::ostream* os) {
  *os << c.name;
}

class HeaderSizeOfHeif : public ::testing::TestWithParam<BytesCase> {};

TEST_P(HeaderSizeOfHeif, TakesThePrimaryItemAsShown) {
  EXPECT_EQ(readImageHeaderSize(GetParam().bytes), GetParam().size);
}

// Item 1 is a larger thumbnail-like item listed first; item 2 is primary.
const std::string kProperties = box("ipco", ispe(100, 80) + ispe(60, 40) + irot(1) + irot(2));

// Property indices count from 1 in the order of kProperties: 1 is 100x80, 2 is 60x40, 3 the
// quarter turn and 4 the half turn. Item 2 with {2, 3} is therefore 60x40 turned to 40x60. In the
// case with 32-bit ids, version 1 widens the item id and flag 1 widens the index, so 0x8002 is the
// essential bit with index 2. Index 9 points past the four properties, and the largest extent is
// used as if there were no primary item.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderSizeOfHeif,
    ::testing::Values(
        BytesCase{"primary item's extent, not the first",
                  heif(fullBox("pitm", 0, be16(2)) + box("iprp", kProperties + ipma({{1, {1}}, {2, {2}}}))),
                  MediaPixelSize{60, 40}},
        BytesCase{"quarter turn swaps",
                  heif(fullBox("pitm", 0, be16(2)) + box("iprp", kProperties + ipma({{1, {1}}, {2, {2, 3}}}))),
                  MediaPixelSize{40, 60}},
        BytesCase{"half turn keeps",
                  heif(fullBox("pitm", 0, be16(2)) + box("iprp", kProperties + ipma({{1, {1}}, {2, {2, 4}}}))),
                  MediaPixelSize{60, 40}},
        BytesCase{"32-bit item ids and 16-bit indices",
                  heif(fullBox("pitm", 1, be32(2)) +
                       box("iprp", kProperties + box("ipma", u8(1) + be16(0) + u8(1) + be32(1) + be32(2) + u8(1) +
                                                                 be16(0x8002)))),
                  MediaPixelSize{60, 40}},
        BytesCase{"no primary item: the largest extent", heif(box("iprp", kProperties)), MediaPixelSize{100, 80}},
        BytesCase{"index past the properties: the largest extent",
                  heif(fullBox("pitm", 0, be16(2)) + box("iprp", kProperties + ipma({{2, {9}}}))),
                  MediaPixelSize{100, 80}},
        BytesCase{"zero extent", heif(box("iprp", box("ipco", ispe(0, 40)))), std::nullopt},
        BytesCase{"no properties", heif(fullBox("pitm", 0, be16(1))), std::nullopt}));

class HeaderSizeOfOddHeaders : public ::testing::TestWithParam<BytesCase> {};

TEST_P(HeaderSizeOfOddHeaders, ReadsOnlyWhatIsThere) {
  EXPECT_EQ(readImageHeaderSize(GetParam().bytes), GetParam().size);
}

std::string le16(std::uint16_t v) {
  return u8(v & 0xFF) + u8(v >> 8);
}
std::string le32(std::uint32_t v) {
  return le16(static_cast<std::uint16_t>(v & 0xFFFF)) + le16(static_cast<std::uint16_t>(v >> 16));
}
std::string jpegFrame(std::uint8_t marker, std::uint16_t width, std::uint16_t height) {
  // A JPEG frame header stores the height before the width, the reverse of the parameters. The
  // scan marker FF DA follows.
  return "\xFF\xD8" + std::string("\xFF") + u8(marker) + be16(8) + u8(8) + be16(height) + be16(width) + "\xFF\xDA";
}
std::string bmp(std::uint32_t header, std::uint32_t width, std::uint32_t height) {
  // The 14-byte file header is followed by size, width, height and 28 zeros, which together make a
  // 40-byte info header. The size field can claim another length, as the case with 20 does.
  return "BM" + std::string(12, '\0') + le32(header) + le32(width) + le32(height) + std::string(28, '\0');
}

// substr(2) drops the start marker of a built frame so that other segments can go before it;
// substr(3) also drops the FF, which the case then supplies twice. Markers C4 and CC lie among the
// frame markers but hold tables, so neither may be read as a frame. A BMP height of -23 only means
// that rows run from the top and gives 23, while a negative width gives no size. The WebP and PNG
// cases carry 37 and 23 or other data behind a wrong signature or chunk name, which must be
// checked first.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderSizeOfOddHeaders,
    ::testing::Values(
        BytesCase{"jpeg frame header after a table",
                  "\xFF\xD8\xFF\xC4" + be16(4) + "ab" + jpegFrame(0xC2, 640, 480).substr(2), MediaPixelSize{640, 480}},
        BytesCase{"jpeg fill bytes before the frame", "\xFF\xD8\xFF\xFF" + jpegFrame(0xC0, 9, 7).substr(3),
                  MediaPixelSize{9, 7}},
        BytesCase{"jpeg height left to a later marker", jpegFrame(0xC0, 640, 0), std::nullopt},
        BytesCase{"jpeg arithmetic table is no frame", jpegFrame(0xCC, 640, 480), std::nullopt},
        BytesCase{"jpeg frame behind the scan", "\xFF\xD8\xFF\xDA" + jpegFrame(0xC0, 9, 7).substr(2), std::nullopt},
        BytesCase{"bmp stored top-down", bmp(40, 37, static_cast<std::uint32_t>(-23)), MediaPixelSize{37, 23}},
        BytesCase{"bmp negative width", bmp(40, static_cast<std::uint32_t>(-37), 23), std::nullopt},
        BytesCase{"bmp unknown header", bmp(20, 37, 23), std::nullopt},
        BytesCase{"gif of no size", "GIF89a" + le16(0) + le16(5), std::nullopt},
        BytesCase{"webp key frame without start code",
                  "RIFF" + le32(30) + "WEBPVP8 " + le32(10) + "abc" + "xyz" + le16(37) + le16(23), std::nullopt},
        BytesCase{"webp lossless without signature", "RIFF" + le32(30) + "WEBPVP8L" + le32(5) + "\x2E" + le32(0),
                  std::nullopt},
        BytesCase{"png without IHDR first", "\x89PNG\r\n\x1A\n" + be32(13) + "IDAT" + be32(37) + be32(23),
                  std::nullopt},
        BytesCase{"plain text", "hello, world", std::nullopt}, BytesCase{"nothing", "", std::nullopt}));

}  // namespace
}  // namespace lumarex::metadata
