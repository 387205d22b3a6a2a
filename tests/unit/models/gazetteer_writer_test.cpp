/*
 * Checks the bytes the gazetteer writer produces, mostly by reading them back through
 * Gazetteer::fromBytes. The tests fix the order of places, the alignment of sections, the rounding
 * of positions within a cell and the cutting of long names. Since the writer sorts the places, a
 * test must either predict the sorted position or look a place up by name. Input that cannot be
 * represented must end in std::invalid_argument.
 */
#include "gazetteer/gazetteer_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gazetteer_fixtures.hpp"
#include "models/intelligence/gazetteer.hpp"

namespace lumarex {
namespace {

using testing::sectionLength;
using testing::sectionOffset;
using testing::smallInput;

TEST(GazetteerWriter, GivesTheSameBytesForTheSameInputInAnyOrder) {
  auto input = smallInput();
  const std::string first = writeGazetteer(input);
  EXPECT_EQ(writeGazetteer(input), first);
  // Only the places are reversed. Regions and countries are referred to by index, so reordering
  // them would change what the input means.
  std::reverse(input.places.begin(), input.places.end());
  EXPECT_EQ(writeGazetteer(input), first);
}

TEST(GazetteerWriter, AlignsEverySectionTo8Bytes) {
  const std::string bytes = writeGazetteer(smallInput());
  for (int i = 0; i < 14; ++i) {
    const auto section = static_cast<GazetteerSection>(i);
    EXPECT_EQ(sectionOffset(bytes, section) % 8, 0u) << gazetteerSectionName(section);
  }
  // The names come last and end exactly where the file ends, with no padding after them.
  EXPECT_EQ(sectionOffset(bytes, GazetteerSection::names) + sectionLength(bytes, GazetteerSection::names),
            bytes.size());
}

// "south" lies one row below the others, so its cell comes first despite its class of 0. The other
// three share the cell of latitude 10 and longitude 20: "b" leads with class 50, then "a" and "c"
// tie at 10 and their ids 10 and 30 decide. The input has "c" before "a", so keeping the input
// order would not pass.
TEST(GazetteerWriter, OrdersACellByClassFromTheLargestThenById) {
  GazetteerWriterInput input;
  input.places = {{30, 10.5, 20.5, "c", kGazetteerNoRegion, 10},
                  {20, 10.25, 20.25, "b", kGazetteerNoRegion, 50},
                  {10, 10.75, 20.75, "a", kGazetteerNoRegion, 10},
                  {5, 9.5, 20.5, "south", kGazetteerNoRegion, 0}};
  const auto list = Gazetteer::fromBytes(writeGazetteer(input));
  std::string order;
  for (std::size_t i = 0; i < list.placeCount(); ++i) order += list.nameAt(list.nameStart()[i], list.nameLength()[i]);
  EXPECT_EQ(order, "southbac");
}

TEST(GazetteerWriter, QuantisesOffsetsToTheNearestUnitWithinTheCell) {
  GazetteerWriterInput input;
  input.places = {{1, 48.5, -0.25, "half", kGazetteerNoRegion, 0},
                  {2, 90, 180, "pole", kGazetteerNoRegion, 0},
                  {3, 12.0, 7.0, "edge", kGazetteerNoRegion, 0}};
  const auto list = Gazetteer::fromBytes(writeGazetteer(input));
  // Looks places up by name because the writer reorders them. Stored offsets are never negative,
  // so the pair of -1 cannot be mistaken for a result.
  auto offsetsOf = [&](const std::string& name) {
    for (std::size_t i = 0; i < list.placeCount(); ++i) {
      if (list.nameAt(list.nameStart()[i], list.nameLength()[i]) == name) {
        return std::pair<int, int>(list.latOffset()[i], list.lonOffset()[i]);
      }
    }
    return std::pair<int, int>(-1, -1);
  };
  // 0.5 · 65535 = 32767.5 rounds up; -0.25 lies 0.75 east of -1.
  EXPECT_EQ(offsetsOf("half"), std::make_pair(32768, 49151));
  // Latitude 90 is the top of row 179; longitude 180 is -180.
  EXPECT_EQ(offsetsOf("pole"), std::make_pair(65535, 0));
  // Whole degrees belong to the cell they open, at offset 0, and not to the far edge of the cell
  // before.
  EXPECT_EQ(offsetsOf("edge"), std::make_pair(0, 0));
  const std::uint32_t poleCell = 179 * 360 + 0;
  EXPECT_EQ(list.cellStart()[poleCell + 1] - list.cellStart()[poleCell], 1u);
}

// A stored name holds at most 255 bytes. Cutting the 256 bytes at 255 would split the "é", so the
// cut moves back to 254, while a name of exactly 255 bytes stays whole.
TEST(GazetteerWriter, CutsANameOf256BytesAtACharacterBoundary) {
  GazetteerWriterInput input;
  const std::string longName = std::string(254, 'a') + "é";  // 256 bytes, the last character in two
  input.countries = {{"FR", std::string(255, 'b')}};
  input.regions = {{longName, 0}};
  input.places = {{1, 1, 1, longName, 0, 0}};
  const auto list = Gazetteer::fromBytes(writeGazetteer(input));
  EXPECT_EQ(list.nameAt(list.nameStart()[0], list.nameLength()[0]), std::string(254, 'a'));
  EXPECT_EQ(list.nameAt(list.regionNameStart()[0], list.regionNameLength()[0]), std::string(254, 'a'));
  EXPECT_EQ(list.nameAt(list.countryNameStart()[0], list.countryNameLength()[0]), std::string(255, 'b'));
  // The "€" takes bytes 2 to 4, so a limit of 4 falls inside it and drops it entirely; a limit of
  // 5 keeps it.
  EXPECT_EQ(cutAtCharacter("ab€", 4), "ab");
  EXPECT_EQ(cutAtCharacter("ab€", 5), "ab€");
}

TEST(GazetteerWriter, RefusesInputItCannotWrite) {
  // Starts from a fresh valid input on each call, so a refusal can only come from the one change
  // made.
  const auto refused = [](auto change) {
    auto input = smallInput();
    change(input);
    EXPECT_THROW(writeGazetteer(input), std::invalid_argument);
  };
  refused([](auto& in) { in.places[0].latitude = 90.5; });
  // NaN compares false with everything, so a test for "below the minimum or above the maximum"
  // alone would let it through.
  refused([](auto& in) { in.places[0].longitude = std::numeric_limits<double>::quiet_NaN(); });
  // The small input has two regions and two countries, so 2 is the first index past the end in
  // this line and the next.
  refused([](auto& in) { in.places[0].region = 2; });
  refused([](auto& in) { in.regions[0].country = 2; });
  refused([](auto& in) { in.countries[0].code = "ROU"; });
  refused([](auto& in) { in.regions.resize(65535); });
}

}  // namespace
}  // namespace lumarex
