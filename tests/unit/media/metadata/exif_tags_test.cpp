/*
 * Checks the EXIF reader in three ways: on TIFF blocks assembled byte by byte, on blocks that
 * readExifHeadBytes takes from fixture files, and against the values exiftool reports for the same
 * files. readExifTags gives text looked up by "Group Name" keys, while readExifTagList gives the
 * entries with group and number, which suits counting and matching. The hand-built blocks depend
 * on exact offsets, so a change to the number of entries moves all data behind them. The
 * comparison needs exiftool on the path.
 */
#include "media/metadata/exif_tags.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "media/metadata/exif_head_bytes.hpp"
#include "media_test_support.hpp"

namespace lumarex::metadata {
namespace {

using namespace lumarex::testing_media;
using ::testing::Contains;
using ::testing::Key;
using ::testing::Not;
using ::testing::Pair;

std::string le16(std::uint16_t v) {
  return u8(v & 0xFF) + u8(v >> 8);
}
std::string le32(std::uint32_t v) {
  return le16(static_cast<std::uint16_t>(v & 0xFFFF)) + le16(static_cast<std::uint16_t>(v >> 16));
}

// A little-endian TIFF block written by hand: entries are appended raw, so
// a test can say exactly which offsets and counts the reader meets.
struct Entry {
  // An entry takes 12 bytes in the block: 2 + 2 + 4 and the field. The field must be exactly 4
  // bytes long, or each later entry is read from the wrong place.
  std::uint16_t tag, type;
  std::uint32_t count;
  std::string field;  // the 4 bytes of the value or offset field
};
// The result is 2 + 12 * n + 4 bytes long, so 18 for one entry and 30 for two; the offsets in the
// tests are worked out from this. A next offset of 0 ends the chain.
std::string ifd(const std::vector<Entry>& entries, std::uint32_t next = 0) {
  std::string out = le16(static_cast<std::uint16_t>(entries.size()));
  for (const auto& e : entries) out += le16(e.tag) + le16(e.type) + le32(e.count) + e.field;
  return out + le32(next);
}
std::string tiffWith(const std::string& ifd0, const std::string& tail = "") {
  // The explicit length keeps the zero byte of the magic number. The header is 8 bytes, so IFD0
  // starts at 8 and the tail at 8 + ifd0.size().
  return std::string("II*\0", 4) + le32(8) + ifd0 + tail;
}
// Values of up to 4 bytes sit in the entry itself, padded with zeros: "N" becomes N and three zero
// bytes. Longer input would be cut.
std::string inlineBytes(std::string_view b) {
  std::string out(b);
  out.resize(4, '\0');
  return out;
}

TEST(ExifTags, FormatsEachTypeAsPrintableText) {
  // IFD0 at 8 with 7 entries ends at 8 + 2 + 84 + 4 = 98: data from there.
  const std::string rationals = le32(51) + le32(1) + le32(30) + le32(1) + le32(2623) + le32(100);
  // Types 2, 3, 5, 7 and 9 are text, 16-bit, rational, undefined bytes and signed 32-bit. The
  // group in a key follows the IFD an entry is found in, so 0x9000 reads as "Image ExifVersion"
  // here although it normally lives in the Exif IFD.
  const std::string tiff = tiffWith(ifd({
                                        {0x010F, 2, 4, inlineBytes(std::string("Acm\0", 4))},
                                        {0x0112, 3, 1, le16(6) + le16(0)},
                                        {0x011A, 5, 3, le32(98)},
                                        {0x9000, 7, 4, "0232"},
                                        {0x9101, 7, 4, inlineBytes(std::string("\1\2\3\0", 4))},
                                        {0xABCD, 9, 1, le32(static_cast<std::uint32_t>(-5))},
                                        {0x0131, 2, 4,
                                         inlineBytes("a\xFF"
                                                     "b")},
                                    }),
                                    rationals);
  const ExifTags tags = readExifTags(tiff);
  EXPECT_THAT(tags, Contains(Pair("Image Make", "Acm")));
  EXPECT_THAT(tags, Contains(Pair("Image Orientation", "6")));
  // A rational with denominator 1 is printed as a whole number; 2623/100 stays a fraction.
  EXPECT_THAT(tags, Contains(Pair("Image XResolution", "[51, 30, 2623/100]")));
  EXPECT_THAT(tags, Contains(Pair("Image ExifVersion", "0232")));
  // The same undefined type gives text for "0232", whose bytes are printable, but a list of
  // numbers for 1, 2, 3, 0.
  EXPECT_THAT(tags, Contains(Pair("Image ComponentsConfiguration", "[1, 2, 3, 0]")));
  // A number without a known name is shown in hex.
  EXPECT_THAT(tags, Contains(Pair("Image Tag 0xABCD", "-5")));
  // 0xFF is not valid UTF-8 and becomes the replacement character, whose three bytes are EF BF BD.
  // The "b" is a separate literal because it would count as a hex digit.
  EXPECT_THAT(tags, Contains(Pair("Image Software",
                                  "a\xEF\xBF\xBD"
                                  "b")));
}

TEST(ExifTags, LongListsAreCutAfter64Values) {
  std::string values;
  for (int i = 0; i < 100; ++i) values += le16(static_cast<std::uint16_t>(i));
  // One entry makes the IFD 18 bytes long, so the 100 values start at 8 + 18 = 26.
  const std::string tiff = tiffWith(ifd({{0x0102, 3, 100, le32(8 + 18)}}), values);
  const std::string text = readExifTags(tiff).at("Image BitsPerSample");
  EXPECT_TRUE(text.starts_with("[0, 1, 2,")) << text;
  // Values 0 to 63 make 64; the dots stand for the other 36.
  EXPECT_TRUE(text.ends_with(", 62, 63, ...]")) << text;
}

TEST(ExifTags, ValuesOutsideTheBytesAreLeftOut) {
  // 0x40000000 values of 4 bytes are exactly 2^32 bytes: in 32 bits the product wraps to 0 and
  // would pass a bounds check. The good Orientation entry comes last, so it also shows that a bad
  // entry does not stop the reading.
  const std::string tiff = tiffWith(ifd({
      {0x010F, 2, 40, le32(5000)},       // offset behind the end
      {0x0110, 5, 0xFFFFFFFF, le32(8)},  // count times size far beyond the bytes
      {0x0111, 4, 0x40000000, le32(0)},  // would overflow 32 bits
      {0x0131, 99, 1, le32(0)},          // unknown type
      {0x0112, 3, 1, le16(1) + le16(0)},
  }));
  const ExifTags tags = readExifTags(tiff);
  EXPECT_THAT(tags, Not(Contains(Key("Image Make"))));
  EXPECT_THAT(tags, Not(Contains(Key("Image Model"))));
  EXPECT_THAT(tags, Not(Contains(Key("Image StripOffsets"))));
  EXPECT_THAT(tags, Contains(Pair("Image Orientation", "1")));
}

TEST(ExifTags, IfdsPointingBackAreReadOnce) {
  // IFD0 points to itself as its Exif IFD and as the next IFD.
  const std::string tiff = tiffWith(ifd({{0x8769, 4, 1, le32(8)}, {0x0112, 3, 1, le16(3) + le16(0)}}, 8));
  const auto list = readExifTagList(tiff);
  // The pointer entry and Orientation, once each. Following either link back to 8 would list them
  // again.
  EXPECT_EQ(list.size(), 2u);
}

TEST(ExifTags, ReadsAtMost1000EntriesOfOneIfd) {
  std::vector<Entry> entries;
  // The tag numbers all differ, so the limit alone can shorten the list.
  for (int i = 0; i < 1500; ++i) entries.push_back({static_cast<std::uint16_t>(0xC000 + i), 3, 1, le32(1)});
  EXPECT_EQ(readExifTagList(tiffWith(ifd(entries))).size(), kMaxIfdEntries);
}

TEST(ExifTags, SubIfdsGetTheirGroups) {
  // IFD0 (8): Exif pointer, GPS pointer; next IFD1. 2 entries: 30 bytes.
  const std::uint32_t exifAt = 8 + 30, gpsAt = exifAt + 18, interopAt = gpsAt + 18, ifd1At = interopAt + 18;
  // The tail must hold the blocks in the order of their offsets, which come to 38, 56, 74 and 92.
  // Tag 0x0001 appears in both the GPS and the interoperability block and gets a different name in
  // each, so names must be looked up by group.
  const std::string tiff =
      tiffWith(ifd({{0x8769, 4, 1, le32(exifAt)}, {0x8825, 4, 1, le32(gpsAt)}}, ifd1At),
               ifd({{0xA005, 4, 1, le32(interopAt)}}) + ifd({{0x0001, 2, 2, inlineBytes("N")}}) +
                   ifd({{0x0001, 2, 4, inlineBytes("R98")}}) + ifd({{0x0103, 3, 1, le16(6) + le16(0)}}));
  const ExifTags tags = readExifTags(tiff);
  EXPECT_THAT(tags, Contains(Pair("GPS GPSLatitudeRef", "N")));
  EXPECT_THAT(tags, Contains(Pair("Interoperability InteroperabilityIndex", "R98")));
  EXPECT_THAT(tags, Contains(Pair("Thumbnail Compression", "6")));
  // A pointer is followed and is also listed as a tag itself.
  EXPECT_THAT(tags, Contains(Key("EXIF InteroperabilityOffset")));
}

TEST(ExifTags, FindsTheBlockInEachContainer) {
  for (const char* name :
       {"dated_II.jpg", "dated_MM.jpg", "exif.png", "exif.webp", "exif.heic", "minimal.dng", "offset_in_head.jpg"}) {
    const auto head = readExifHeadBytes(fixture(name));
    ASSERT_TRUE(head) << name;
    EXPECT_THAT(readExifTags(*head), Contains(Pair("Image Make", "Acme"))) << name;
  }
  EXPECT_TRUE(readExifTags(*readExifHeadBytes(fixture("no_app1.jpg"))).empty());
  // The head bytes are still returned here and are dereferenced; it is the tag reader that finds
  // nothing in them.
  EXPECT_TRUE(readExifTags(*readExifHeadBytes(fixture("offset_beyond_head.jpg"))).empty());
  EXPECT_THAT(readExifTags(*readExifHeadBytes(fixture("gps_rational.jpg"))),
              Contains(Pair("GPS GPSLatitude", "[51, 30, 2623/100]")));
}

TEST(ExifTags, EveryPrefixOfABlockReadsWithoutAFault) {
  const std::string whole = *readExifHeadBytes(fixture("dated_MM.jpg"));
  const std::size_t complete = readExifTagList(whole).size();
  // The loop runs from the empty block to the whole one. A cut may lose tags but must not add any
  // to the complete count.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    EXPECT_LE(readExifTagList(std::string_view(whole).substr(0, n)).size(), complete) << n;
  }
}

// exiftool as the oracle: each of our tags, matched by group and tag number,
// holds the value exiftool reads (numbers compared as numbers).
std::optional<std::vector<double>> numbers(std::string text) {
  // Brackets and commas become spaces, so "[51, 30, 2623/100]" splits into three pieces and gives
  // 51, 30 and 26.23.
  for (char& c : text)
    if (c == '[' || c == ']' || c == ',') c = ' ';
  std::istringstream in(text);
  std::vector<double> out;
  std::string piece;
  while (in >> piece) {
    const auto slash = piece.find('/');
    char* end = nullptr;
    const double n = std::strtod(piece.c_str(), &end);
    if (slash == std::string::npos) {
      // The whole piece must be a number. A date such as "2023:01:05" stops at the first colon, so
      // the caller compares it as text.
      if (*end != '\0') return std::nullopt;
      out.push_back(n);
      continue;
    }
    // The numerator has to end right at the slash.
    if (end != piece.c_str() + slash) return std::nullopt;
    const double d = std::strtod(piece.c_str() + slash + 1, &end);
    // A zero denominator has no value to compare, so such a tag is compared as text too.
    if (*end != '\0' || d == 0) return std::nullopt;
    out.push_back(n / d);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string exiftoolGroup(ExifGroup group) {
  switch (group) {
    case ExifGroup::image:
      return "IFD0";
    case ExifGroup::exif:
      return "ExifIFD";
    case ExifGroup::gps:
      return "GPS";
    case ExifGroup::interoperability:
      return "InteropIFD";
    case ExifGroup::thumbnail:
      return "IFD1";
  }
  return "";
}

TEST(ExifTags, AgreeWithExiftoolByTagNumber) {
  for (const char* name : {"dated_II.jpg", "dated_MM.jpg", "gps_rational.jpg", "exif.png", "minimal.dng",
                           "orientation_7.jpg", "zero_original.jpg"}) {
    // -n asks for raw values, -a and -u keep duplicate and unknown tags, -G1 puts the IFD name
    // before each key, and -H adds the tag number. With -j and -H, each tag becomes an object with
    // "id" and "val".
    const std::string command = "exiftool -j -n -a -u -G1 -H '" + fixture(name).string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // The pipe is read to its end before it is closed, so exiftool can finish writing. A failed
    // run, or a shell that does not find the program, gives a non-zero status and stops the test
    // here.
    ASSERT_EQ(::pclose(pipe), 0) << command;
    const auto oracle = nlohmann::json::parse(output).at(0);

    int compared = 0;
    for (const ExifTag& tag : readExifTagList(*readExifHeadBytes(fixture(name)))) {
      if (tag.group == ExifGroup::exif && tag.number == 0x9286) continue;  // exiftool decodes the charset header
      const std::string prefix = exiftoolGroup(tag.group) + ":";
      char id[8];
      // Six characters, such as 0x010f, and the terminator fit the 8 bytes. The hex digits must be
      // lower case, as the text is compared exactly.
      std::snprintf(id, sizeof id, "0x%04x", tag.number);
      const nlohmann::json* theirs = nullptr;
      // Entries such as the file name are plain values, not objects, and are passed over. If
      // several keys match, the last one is used. The pointer stays valid because oracle outlives
      // the loop over the tags.
      for (const auto& [key, value] : oracle.items())
        if (key.starts_with(prefix) && value.is_object() && value.value("id", "") == id) theirs = &value;
      if (!theirs) continue;
      const nlohmann::json& val = theirs->at("val");
      // dump would put quotes around a string, so strings are taken as they are and only other
      // values are dumped.
      const std::string theirText = val.is_string() ? val.get<std::string>() : val.dump();
      const auto ours = numbers(tag.text), their = numbers(theirText);
      if (ours && their) {
        std::vector<double> mine = *ours;
        // exiftool -n gives GPS degrees, minutes and seconds as one number.
        if (tag.group == ExifGroup::gps && mine.size() == 3 && their->size() == 1) {
          // For example, 51, 30 and 26.23 give 51 + 0.5 + 0.007286 = 51.507286.
          mine = {mine[0] + mine[1] / 60 + mine[2] / 3600};
        }
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the length of one.
        ASSERT_EQ(mine.size(), their->size()) << name << " " << tag.key << ": " << tag.text << " vs " << theirText;
        for (std::size_t i = 0; i < mine.size(); ++i) {
          // The tolerance is relative above 1 and absolute below it: 0.002 for a value of 2000,
          // 0.000001 for 0.5.
          EXPECT_NEAR(mine[i], (*their)[i], 1e-6 * std::max(1.0, std::fabs(mine[i])))
              << name << " " << tag.key << ": " << tag.text << " vs " << theirText;
        }
      } else {
        EXPECT_EQ(tag.text, theirText) << name << " " << tag.key;
      }
      ++compared;
    }
    // Tags that exiftool does not report are skipped, so without this lower bound a file with no
    // match at all would pass.
    EXPECT_GE(compared, 3) << name;
  }
}

}  // namespace
}  // namespace lumarex::metadata
