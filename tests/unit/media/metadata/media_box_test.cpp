/*
 * Checks the walk over size-and-type boxes, the search for an Exif item in HEIF data, and the
 * choice of bytes that readExifHeadBytes takes from a file. The box tests build small byte strings
 * and compare exact payload ranges. For HEIF, the Heif builder turns a set of layout fields into a
 * complete file image, and exifOf feeds that to readHeifExifBlock. The last tests write such
 * images and plain files to a temporary folder and read them back by path.
 */
#include "media/metadata/media_box.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "media/metadata/exif_head_bytes.hpp"
#include "media_test_support.hpp"

namespace lumarex::metadata {
namespace {

using namespace lumarex::testing_media;

// A range runs from the first payload byte to one past the last. "free" takes 8 + 4 = 12 bytes, so
// "moov" starts at 12 and its payload covers 20 to 23.
TEST(FindBox, FindsTheWantedSiblingAndGivesItsPayloadRange) {
  const std::string bytes = box("free", "abcd") + box("moov", "xyz");
  const MemoryByteSource source(bytes);
  EXPECT_EQ(findBox(source, "moov", 0, source.length()), (MediaBox{20, 23}));
  EXPECT_EQ(findBox(source, "free", 0, source.length()), (MediaBox{8, 12}));
  EXPECT_EQ(findBox(source, "mdat", 0, source.length()), std::nullopt);
}

TEST(FindBox, SizeZeroRunsToTheEndOfTheRange) {
  const std::string bytes = be32(0) + "mdat" + std::string(100, 'x');
  const MemoryByteSource source(bytes);
  // The range ends at 60 although the data has 108 bytes, so the payload stops at the range and
  // not at the end of the source.
  EXPECT_EQ(findBox(source, "mdat", 0, 60), (MediaBox{8, 60}));
}

// With size 1 the real size follows the type as 8 more bytes, making the header 16 bytes long. The
// size 24 counts that header, so 8 payload bytes remain and "moov" starts at 24; its empty payload
// gives the range 32 to 32.
TEST(FindBox, SizeOneReadsA64BitSize) {
  const std::string bytes = be32(1) + "udta" + be64(24) + "12345678" + box("moov", "");
  const MemoryByteSource source(bytes);
  EXPECT_EQ(findBox(source, "udta", 0, source.length()), (MediaBox{16, 24}));
  EXPECT_EQ(findBox(source, "moov", 0, source.length()), (MediaBox{32, 32}));
}

struct BrokenCase {
  const char* name;
  std::string bytes;
};
// GoogleTest finds this by argument type and shows the case name in place of a dump of the
// object's bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.name;
}

class FindBoxRefuses : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(FindBoxRefuses, InconsistentBoxesEndTheSearch) {
  const MemoryByteSource source(GetParam().bytes);
  EXPECT_EQ(findBox(source, "moov", 0, source.length()), std::nullopt);
}

// Several of these boxes carry the wanted type "moov" themselves, so a matching type is not enough
// when the size is bad. A 32-bit size must cover its 8-byte header, which 4 does not, and a 64-bit
// size its 16-byte header, which 12 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindBoxRefuses,
    ::testing::Values(BrokenCase{"short header", "\0\0\0"}, BrokenCase{"size below the header", be32(4) + "moov"},
                      BrokenCase{"overruns the range, a later match is not reached",
                                 be32(1000) + "free" + box("moov", "")},
                      BrokenCase{"large size beyond the signed range", be32(1) + "moov" + be64(~0ULL)},
                      BrokenCase{"large size below its header", be32(1) + "moov" + be64(12) + "xxxx"},
                      BrokenCase{"missing large size", be32(1) + "moov" + "1234"}));

// Here "moov" is box 71 and is not reached; in the second half it is box 64, the last one still
// examined.
TEST(FindBox, ExaminesAtMost64Boxes) {
  std::string bytes;
  for (int i = 0; i < 70; ++i) bytes += box("free", "");
  bytes += box("moov", "");
  const MemoryByteSource source(bytes);
  EXPECT_EQ(findBox(source, "moov", 0, source.length()), std::nullopt);
  std::string near;
  for (int i = 0; i < 63; ++i) near += box("free", "");
  near += box("moov", "");
  EXPECT_TRUE(findBox(MemoryByteSource(near), "moov", 0, static_cast<std::int64_t>(near.size())));
}

TEST(ListBoxes, GivesTheSiblingsInOrderUpToABrokenOne) {
  const std::string bytes = box("ispe", "ab") + box("irot", "c") + be32(1000) + "pixi" + box("colr", "");
  const MemoryByteSource source(bytes);
  // "ispe" fills bytes 0 to 10 and "irot" 10 to 19. The box at 19 claims 1000 bytes, so neither it
  // nor the intact "colr" behind it is listed.
  EXPECT_EQ(listBoxes(source, 0, source.length()),
            (std::vector<TypedMediaBox>{{"ispe", MediaBox{8, 10}}, {"irot", MediaBox{18, 19}}}));
  std::string many;
  for (int i = 0; i < 70; ++i) many += box("free", "");
  EXPECT_EQ(listBoxes(MemoryByteSource(many), 0, static_cast<std::int64_t>(many.size())).size(),
            static_cast<std::size_t>(kMaxBoxesPerSearch));
}

TEST(ReadBoxRegion, CapsThePayloadAtOneMebibyte) {
  const std::string bytes = box("udta", std::string(3 * 1024 * 1024, 'u'));
  const MemoryByteSource source(bytes);
  const auto udta = findBox(source, "udta", 0, source.length());
  // The range is dereferenced below, so the test has to stop here if the box was not found.
  ASSERT_TRUE(udta);
  EXPECT_EQ(readBoxRegion(source, *udta).size(), kMaxBoxRegionBytes);
}

// A HEIF-like file: "ftyp", then "meta" with "iinf" and "iloc", then the
// Exif item's bytes at the offset that "iloc" names.
struct Heif {
  // The defaults describe a layout whose Exif item is found; each case changes only the fields it
  // is about. The versions go into the full boxes' version bytes, and the sizes are field widths
  // in bytes.
  int iinfVersion = 0;
  int infeVersion = 2;
  int ilocVersion = 1;
  int offsetSize = 4;
  int lengthSize = 4;
  int baseOffsetSize = 0;
  int indexSize = 0;
  bool withIloc = true;
  std::size_t truncateIlocTo = 0;  // 0 keeps it whole
  // The leading number counts the bytes between itself and the TIFF header: 6 skips "Exif" and its
  // two zero bytes. The explicit lengths keep zero bytes that a plain literal would end at.
  std::string itemPayload = be32(6) + std::string("Exif\0\0", 6) + std::string("MM\0*tiff", 8);

  std::string build() const {
    const std::uint32_t exifId = 7;
    // Version 3 widens the item id from 2 to 4 bytes. Version 1 is written with the same body as
    // version 2, so only the version byte tells the reader to pass it over.
    auto infe = [&](std::uint32_t id, std::string_view type) {
      std::string body = infeVersion == 3 ? be32(id) : be16(static_cast<std::uint16_t>(id));
      body += be16(0) + std::string(type) + std::string("name\0", 5);
      return fullBox("infe", static_cast<std::uint8_t>(infeVersion), body);
    };
    std::string entries = infe(1, "hvc1") + infe(exifId, "Exif");
    std::string iinf =
        fullBox("iinf", static_cast<std::uint8_t>(iinfVersion), (iinfVersion == 0 ? be16(2) : be32(2)) + entries);
    std::string prefix = box("ftyp", "heic" + be32(0) + "mif1heic");
    // The item data goes behind everything; its offset is known once the
    // "iloc" size is, which does not depend on the offset's value.
    auto ilocFor = [&](std::uint64_t dataAt) {
      const int idWidth = ilocVersion >= 2 ? 4 : 2;
      // Two widths share each byte, four bits apiece: 4 and 4 give 0x44. In version 0 the last
      // four bits have no index width to hold and stay zero.
      std::string body = u8(static_cast<std::uint8_t>(offsetSize << 4 | lengthSize)) +
                         u8(static_cast<std::uint8_t>(baseOffsetSize << 4 | (ilocVersion >= 1 ? indexSize : 0)));
      body += ilocVersion >= 2 ? be32(2) : be16(2);
      auto item = [&](std::uint32_t id, std::uint64_t offset, std::uint64_t length) {
        std::string out = beN(id, idWidth);
        if (ilocVersion >= 1) out += be16(0);
        // Without offset bytes the base offset alone locates the item.
        const std::uint64_t base = offsetSize == 0 ? offset : 0;
        // After the base offset comes the extent count; each item has exactly one extent.
        out += be16(0) + beN(base, baseOffsetSize) + be16(1);
        if (ilocVersion >= 1 && indexSize > 0) out += beN(0, indexSize);
        out += beN(offset, offsetSize) + beN(length, lengthSize);
        return out;
      };
      // Item 1 comes first with offset and length 0, so the reader must match the id of the Exif
      // item and cannot just take the first entry.
      body += item(1, 0, 0) + item(exifId, dataAt, itemPayload.size());
      std::string iloc = fullBox("iloc", static_cast<std::uint8_t>(ilocVersion), body);
      // The size field is rewritten to the shortened length, so the box itself stays consistent
      // and only its entries are cut. With the default widths the box has 48 bytes; cutting it to
      // 30 ends it inside the first entry.
      if (truncateIlocTo > 0) {
        iloc = iloc.substr(0, truncateIlocTo);
        iloc.replace(0, 4, be32(static_cast<std::uint32_t>(iloc.size())));
      }
      return iloc;
    };
    auto assemble = [&](std::uint64_t dataAt) {
      std::string children = iinf + (withIloc ? ilocFor(dataAt) : "");
      return prefix + fullBox("meta", 0, children);
    };
    // The first pass serves only to measure. Both passes must give the same length, or the stored
    // offset would miss the item.
    const std::uint64_t dataAt = assemble(0).size();
    return assemble(dataAt) + itemPayload;
  }
};

std::string exifOf(const Heif& heif) {
  const std::string bytes = heif.build();
  return readHeifExifBlock(MemoryByteSource(bytes));
}

// Must equal the tail of the default itemPayload, from the TIFF header on.
const std::string kTiff = std::string("MM\0*tiff", 8);

TEST(ReadHeifExifBlock, GivesTheItemFromItsTiffHeaderOn) {
  EXPECT_EQ(exifOf(Heif{}), kTiff);
}

struct HeifCase {
  const char* name;
  Heif heif;
  // When false, an empty string is expected, not an error.
  bool found;
};
void PrintTo(const HeifCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadHeifExifBlockLayouts : public ::testing::TestWithParam<HeifCase> {};

TEST_P(ReadHeifExifBlockLayouts, FindsTheItemOrGivesNoBytes) {
  EXPECT_EQ(exifOf(GetParam().heif), GetParam().found ? kTiff : std::string());
}

// Applies the change to a default Heif and returns it, so that a case can be written as a single
// expression.
Heif with(auto change) {
  Heif heif;
  change(heif);
  return heif;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadHeifExifBlockLayouts,
    ::testing::Values(HeifCase{"iinf v1", with([](Heif& h) { h.iinfVersion = 1; }), true},
                      HeifCase{"infe v3", with([](Heif& h) { h.infeVersion = 3; }), true},
                      HeifCase{"infe v1 is not examined", with([](Heif& h) { h.infeVersion = 1; }), false},
                      HeifCase{"iloc v0", with([](Heif& h) { h.ilocVersion = 0; }), true},
                      HeifCase{"iloc v2", with([](Heif& h) { h.ilocVersion = 2; }), true},
                      HeifCase{"iloc v3 reads like v2", with([](Heif& h) { h.ilocVersion = 3; }), true},
                      HeifCase{"8-byte offsets and lengths", with([](Heif& h) {
                                 h.offsetSize = 8;
                                 h.lengthSize = 8;
                               }),
                               true},
                      HeifCase{"4-byte base offset and index", with([](Heif& h) {
                                 // The base offset is written as 0 because the offset field still
                                 // holds the full position; the reader's sum of both stays right.
                                 h.baseOffsetSize = 4;
                                 h.indexSize = 4;
                               }),
                               true},
                      HeifCase{"offset size 0, 8-byte base offset", with([](Heif& h) {
                                 // The offset field vanishes, and the base offset alone carries
                                 // the position.
                                 h.offsetSize = 0;
                                 h.baseOffsetSize = 8;
                               }),
                               true},
                      HeifCase{"2-byte index", with([](Heif& h) { h.indexSize = 2; }), true},
                      HeifCase{"offset size 15 is no number", with([](Heif& h) { h.offsetSize = 15; }), false},
                      HeifCase{"no iloc", with([](Heif& h) { h.withIloc = false; }), false},
                      HeifCase{"truncated iloc", with([](Heif& h) { h.truncateIlocTo = 30; }), false},
                      HeifCase{"offset into the item beyond it",
                               with([](Heif& h) { h.itemPayload = be32(100) + std::string("Exif\0\0MM", 8); }), false},
                      HeifCase{"item shorter than 8 bytes", with([](Heif& h) { h.itemPayload = be32(0) + "MM"; }),
                               false}));

class ExifHeadBytesFiles : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ExifHeadBytesFiles, PlainFilesGiveTheirHeadUpTo65536Bytes) {
  writeFile(dir.path() / "small.jpg", std::string(10'000, 's'));
  writeFile(dir.path() / "large.jpg", std::string(5'000'000, 'l'));
  writeFile(dir.path() / "empty.jpg", "");
  EXPECT_EQ(readExifHeadBytes(dir.path() / "small.jpg")->size(), 10'000u);
  EXPECT_EQ(readExifHeadBytes(dir.path() / "large.jpg")->size(), 65'536u);
  // An empty file gives an empty string, whereas a missing file or a folder gives no value at all.
  EXPECT_EQ(readExifHeadBytes(dir.path() / "empty.jpg"), std::string());
  EXPECT_EQ(readExifHeadBytes(dir.path() / "missing.jpg"), std::nullopt);
  EXPECT_EQ(readExifHeadBytes(dir.path()), std::nullopt);
}

TEST_F(ExifHeadBytesFiles, FtypFilesTakeTheHeifPathWithoutFallingBack) {
  writeFile(dir.path() / "a.heic", Heif{}.build());
  EXPECT_EQ(readExifHeadBytes(dir.path() / "a.heic"), kTiff);
  // This file starts with "ftyp" but has no Exif item; the result is empty and not the head of the
  // file.
  EXPECT_EQ(readExifHeadBytes(fixture("header_time.mp4")), std::string());
  EXPECT_TRUE(readExifHeadBytes(fixture("exif.heic"))->starts_with("MM"));
}

TEST_F(ExifHeadBytesFiles, AFifoIsNotWaitedOn) {
  // Opening a FIFO for reading would block until a writer came.
  const auto fifo = dir.path() / "pipe.jpg";
  // Without the FIFO the path would be missing, which also gives no value, and the check below
  // would pass without testing anything.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(readExifHeadBytes(fifo), std::nullopt);
}

}  // namespace
}  // namespace lumarex::metadata
