/*
 * Checks what the gazetteer reader accepts, what it refuses and how it reports a refusal. Two byte
 * strings feed the tests: a hand-made list without places, and the writer's output for a small
 * input. The refusal table damages one of them in a single spot and compares the message and the
 * value carried by the error. Further tests read back names, cells and country codes, including
 * malformed ones that surface only on access. The last group goes through real paths in a
 * temporary directory, where a load failure must name the path and the cause.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gazetteer_fixtures.hpp"
#include "models/intelligence/gazetteer.hpp"

namespace lumarex {
namespace {

using testing::handMadeEmptyList;
using testing::sectionLength;
using testing::sectionOffset;
using testing::smallInput;
using testing::write16;
using testing::write32;
using Section = GazetteerSection;

// One damaged input and the error it must raise. The value is what the reader found instead of
// what it wanted: a byte count, the magic as read, a header field, or the offset of the section at
// fault.
struct RefusedCase {
  // Becomes the suffix of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores, as GoogleTest demands.
  std::string name;
  // Called inside the test, so the damaged bytes of a case exist only while that case runs.
  std::function<std::string()> bytes;
  std::string message;
  GazetteerFormatError::Value value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// RefusedCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

// Rewrites one directory entry, the 32-bit offset and the 32-bit length four bytes after it, and
// leaves the size of the file alone. The entry can therefore point at places the file does not
// have.
std::string withEntry(Section section, std::uint32_t offset, std::uint32_t length) {
  std::string bytes = handMadeEmptyList();
  write32(bytes, testing::directoryEntry(section), offset);
  write32(bytes, testing::directoryEntry(section) + 4, length);
  return bytes;
}

std::string small() {
  return writeGazetteer(smallInput());
}

// The writer's list with one element of a column replaced.
std::string smallWith(Section section, std::size_t index, std::uint32_t value, int width) {
  std::string bytes = small();
  // The width must be the element size of the column, since it also scales the index: element 1 of
  // a two-byte column lies 2 bytes into the section.
  const std::size_t at = sectionOffset(bytes, section) + index * width;
  // A width other than 4, 2 or 1 changes nothing and would return the writer's list intact.
  if (width == 4) write32(bytes, at, value);
  if (width == 2) write16(bytes, at, static_cast<std::uint16_t>(value));
  if (width == 1) bytes[at] = static_cast<char>(value);
  return bytes;
}

// Builds the message for a section that does not fit, despite the name.
std::string fits(Section section) {
  return "gazetteer section " + std::string(gazetteerSectionName(section)) + " does not fit the file";
}

// The writer gives the same bytes for the same input, so an offset taken from a fresh list also
// holds for the damaged copy that a case builds later.
std::uint64_t offsetInSmall(Section section) {
  return sectionOffset(small(), section);
}

// The numbers follow from the layout. The directory ends at byte 136, where the cell starts begin;
// 64801 starts of 4 bytes end at 259340, and padding to a multiple of 8 gives 259344. So 259340
// fails on alignment, 128 lies inside the directory, and a length of 259200 is one start short.
// The offset 0xFFFFFFF8 plus 16 would wrap to 8 in 32 bits, so the end of a section has to be
// computed in a wider type.
const std::vector<RefusedCase>& refusedCases() {
  static const std::vector<RefusedCase> cases = {
      {"23Bytes", [] { return handMadeEmptyList().substr(0, 23); }, "too short to be a gazetteer", 23u},
      {"MagicLXGY",
       [] {
         auto b = handMadeEmptyList();
         b[3] = 'Y';
         return b;
       },
       "not a gazetteer: expected the magic LXGZ", std::string("LXGY")},
      {"MagicOfControlsAndHighBytes",
       [] {
         auto b = handMadeEmptyList();
         b.replace(0, 4, std::string("\x00\x7f\xff\n", 4));
         return b;
       },
       "not a gazetteer: expected the magic LXGZ", std::string("\x00\x7f\xff\n", 4)},
      {"Version2",
       [] {
         auto b = handMadeEmptyList();
         write16(b, 4, 2);
         return b;
       },
       "gazetteer format version 1 expected", 2u},
      {"13Sections",
       [] {
         auto b = handMadeEmptyList();
         write16(b, 6, 13);
         return b;
       },
       "gazetteer has 14 sections", 13u},
      {"CellCount64799",
       [] {
         auto b = handMadeEmptyList();
         write32(b, 20, 64799);
         return b;
       },
       "gazetteer is indexed by 64800 cells", 64799u},
      {"100BytesWithAGoodHeader", [] { return handMadeEmptyList().substr(0, 100); }, "gazetteer directory is truncated",
       100u},
      {"SectionAt4Mod8", [] { return withEntry(Section::lonOffset, 259340, 0); }, fits(Section::lonOffset), 259340u},
      {"SectionInsideTheDirectory", [] { return withEntry(Section::nameStart, 128, 0); }, fits(Section::nameStart),
       128u},
      {"SectionPastTheEnd", [] { return withEntry(Section::names, 259344, 8); }, fits(Section::names), 259344u},
      {"SectionOffsetNear4GiB", [] { return withEntry(Section::names, 0xFFFFFFF8u, 16); }, fits(Section::names),
       0xFFFFFFF8u},
      {"CellStartOf259200Bytes", [] { return withEntry(Section::cellStart, 136, 259200); }, fits(Section::cellStart),
       136u},
      {"PlaceCountNear4GiB",
       [] {
         auto b = handMadeEmptyList();
         // Latitude offsets take two bytes per place, so 0x80000000 places need 2^32 bytes. In 32
         // bits that product is 0, which would match the empty column of this list, so the check
         // must multiply in 64 bits.
         write32(b, 8, 0x80000000u);
         return b;
       },
       fits(Section::latOffset), 259344u},
      {"CellStartDecreases",
       [] {
         // The first cell claims a place that the next one starts before.
         auto b = handMadeEmptyList();
         write32(b, 136, 1);
         return b;
       },
       fits(Section::cellStart), 136u},
      {"CellStartEndsBeforeThePlaces", [] { return smallWith(Section::cellStart, 64800, 4, 4); },
       fits(Section::cellStart), 136u},
      {"PlaceNamePastThePool",
       [] {
         auto b = small();
         // A start equal to the pool's length is the first position past the pool, so a name of
         // even one byte runs over its end.
         return smallWith(Section::nameStart, 0, sectionLength(b, Section::names), 4);
       },
       fits(Section::nameStart), offsetInSmall(Section::nameStart)},
      {"RegionIndexPastTheRegions", [] { return smallWith(Section::regionIndex, 1, 2, 2); }, fits(Section::regionIndex),
       offsetInSmall(Section::regionIndex)},
      {"RegionCountryPastTheCountries", [] { return smallWith(Section::regionCountry, 1, 2, 2); },
       fits(Section::regionCountry), offsetInSmall(Section::regionCountry)},
      {"RegionNamePastThePool",
       [] {
         auto b = small();
         // The start itself is inside the pool here, but only 3 bytes remain and the region's name
         // is "Constanța", 10 bytes in UTF-8. The check must therefore look at start plus length,
         // not at the start alone.
         return smallWith(Section::regionNameStart, 0, sectionLength(b, Section::names) - 3, 4);
       },
       fits(Section::regionNameStart), offsetInSmall(Section::regionNameStart)},
      {"CountryNamePastThePool", [] { return smallWith(Section::countryNameStart, 0, 0xFFFFFFFFu, 4); },
       fits(Section::countryNameStart), offsetInSmall(Section::countryNameStart)},
  };
  return cases;
}

class GazetteerRefuses : public ::testing::TestWithParam<RefusedCase> {};

// A list that is read without an error fails the case through FAIL. An exception of another type
// is not caught here, and GoogleTest reports it as a failure too.
TEST_P(GazetteerRefuses, WithTheMessageAndTheValue) {
  const auto& c = GetParam();
  try {
    Gazetteer::fromBytes(c.bytes());
    FAIL() << "read";
  } catch (const GazetteerFormatError& error) {
    EXPECT_EQ(error.argumentName(), "bytes");
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(error.value(), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GazetteerRefuses, ::testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return info.param.name; });

TEST(Gazetteer, ReadsTheHandMadeEmptyList) {
  const auto list = Gazetteer::fromBytes(handMadeEmptyList());
  EXPECT_EQ(list.placeCount(), 0u);
  EXPECT_EQ(list.regionCount(), 0u);
  EXPECT_EQ(list.countryCount(), 0u);
  // One more start than there are cells: the places of cell c run from cellStart[c] up to, but not
  // including, cellStart[c + 1], and the last cell needs an end as well.
  EXPECT_EQ(list.cellStart().size(), 64801u);
  EXPECT_EQ(list.names(), "");
}

TEST(Gazetteer, ReadsTheWritersListBack) {
  const auto list = Gazetteer::fromBytes(small());
  // The counts are asserted, not just expected, because the lines below index the columns and
  // would read past them in a shorter list.
  ASSERT_EQ(list.placeCount(), 3u);
  ASSERT_EQ(list.regionCount(), 2u);
  ASSERT_EQ(list.countryCount(), 2u);
  // Sorted by cell: Sydney's cell is south of the two in Romania; within a
  // cell the bigger place comes first.
  EXPECT_EQ(list.nameAt(list.nameStart()[0], list.nameLength()[0]), "Sydney");
  EXPECT_EQ(list.regionIndex()[0], kGazetteerNoRegion);
  EXPECT_EQ(list.nameAt(list.nameStart()[1], list.nameLength()[1]), "Constanța");
  EXPECT_EQ(list.nameAt(list.nameStart()[2], list.nameLength()[2]), "Palazu Mare");
  EXPECT_EQ(list.populationLog()[1], 90);
  // Cells are numbered row by row from the south-west corner, 360 to a row. Sydney's floor is
  // latitude -34 and longitude 151, so row 56 and column 331 give cell 20491.
  const std::uint32_t sydneyCell = (-34 + 90) * 360 + (151 + 180);
  EXPECT_EQ(list.cellStart()[sydneyCell], 0u);
  EXPECT_EQ(list.cellStart()[sydneyCell + 1], 1u);
  // The region of Constanța and its name, shared with the place's in the pool.
  EXPECT_EQ(list.nameAt(list.regionNameStart()[0], list.regionNameLength()[0]), "Constanța");
  EXPECT_EQ(list.regionNameStart()[0], list.nameStart()[1]);
  EXPECT_EQ(list.countryCodeAt(0), "RO");
  // A code of one letter comes back as one letter, without padding, and a country may have an
  // empty name.
  EXPECT_EQ(list.countryCodeAt(1), "X");
  EXPECT_EQ(list.nameAt(list.countryNameStart()[1], list.countryNameLength()[1]), "");
  EXPECT_THROW(list.countryCodeAt(2), std::out_of_range);
}

// Reading the list succeeds even though two texts are not valid UTF-8, because the encoding is
// checked when a name or code is asked for. "\xC3" opens a two-byte character that never ends. The
// writer sorts by cell, so the third place of the input is place 0 of the list.
TEST(Gazetteer, MalformedNamesAreAFormatErrorNotText) {
  auto input = smallInput();
  input.places[2].name = "Syd\xC3";
  input.countries[1].code = "\xE9";
  const auto list = Gazetteer::fromBytes(writeGazetteer(input));
  EXPECT_THROW(list.nameAt(list.nameStart()[0], list.nameLength()[0]), GazetteerNameError);
  EXPECT_THROW(list.countryCodeAt(1), GazetteerNameError);
  // A range outside the pool is a caller's mistake and has its own exception type, apart from
  // malformed text.
  EXPECT_THROW(list.nameAt(list.names().size(), 1), std::out_of_range);
}

TEST(Gazetteer, CopiesShareTheBufferAndOutliveTheOriginal) {
  std::optional<Gazetteer> copy;
  {
    // The inner scope destroys the original before the copy is read, so views into a buffer owned
    // by the original alone would dangle.
    const auto list = Gazetteer::fromBytes(small());
    copy = list;
  }
  EXPECT_EQ(copy->nameAt(copy->nameStart()[0], copy->nameLength()[0]), "Sydney");
}

class GazetteerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/lumarex-gazetteer-XXXXXX";
    dir_ = std::filesystem::path(mkdtemp(pattern));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the path is handed to the loader.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Returns the error's text, or "loaded" when nothing is thrown, so that an unexpected success
  // shows up as a readable mismatch.
  std::string loadError(const std::filesystem::path& path) {
    try {
      Gazetteer::loadFromFile(path);
    } catch (const GazetteerLoadError& error) {
      EXPECT_EQ(error.path(), path);
      return error.what();
    }
    return "loaded";
  }
  std::filesystem::path dir_;
};

TEST_F(GazetteerFile, LoadsAListAndNamesThePathOfOneItCannot) {
  EXPECT_EQ(Gazetteer::loadFromFile(write("good.bin", small())).placeCount(), 3u);
  const auto missing = dir_ / "missing.bin";
  EXPECT_EQ(loadError(missing), "cannot load place list " + missing.string() + ": No such file or directory");
  // The magic is right, but 4 bytes are less than the header, so the length is what gets reported.
  const auto bad = write("bad.bin", "LXGZ");
  EXPECT_EQ(loadError(bad), "cannot load place list " + bad.string() + ": too short to be a gazetteer");
  EXPECT_EQ(loadError(dir_), "cannot load place list " + dir_.string() + ": not a regular file");
}

// Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does here,
// so a loader that simply opened the path would hang the test instead of failing it.
TEST_F(GazetteerFile, RefusesAFifoWithoutWaitingForAWriter) {
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(loadError(fifo), "cannot load place list " + fifo.string() + ": not a regular file");
}

TEST_F(GazetteerFile, RefusesAFileOver64MiB) {
  const auto big = dir_ / "big.bin";
  // Growing an empty file sets its size without writing the content. One byte over the limit is
  // enough, and the expected message shows that the size is judged before the zero bytes are
  // looked at as a gazetteer.
  std::filesystem::resize_file(write("big.bin", ""), 64ull * 1024 * 1024 + 1);
  EXPECT_EQ(loadError(big), "cannot load place list " + big.string() + ": larger than 64 MiB");
}

}  // namespace
}  // namespace lumarex
