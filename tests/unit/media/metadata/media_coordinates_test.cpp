/*
 * Checks how Exif GPS texts become signed decimal degrees. The gps helper builds a tag map from
 * two values and their references, and readCoordinates turns it into a position or none. One test
 * compares converted numbers, the table only whether a position results, and the last covers
 * equality and hashing.
 */
#include "media/metadata/media_coordinates.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace lumarex::metadata {
namespace {

ExifTags gps(std::string latitude, std::string latitudeRef, std::string longitude, std::string longitudeRef) {
  return {{"GPS GPSLatitude", latitude},
          {"GPS GPSLatitudeRef", latitudeRef},
          {"GPS GPSLongitude", longitude},
          {"GPS GPSLongitudeRef", longitudeRef}};
}

TEST(ReadCoordinates, DegreesMinutesSecondsWithReferences) {
  // 48 + 51/60 + 24.48/3600 is 48.8568, and 2 + 21/60 + 3.6/3600 is 2.351.
  const auto paris = readCoordinates(gps("[48, 51, 2448/100]", "N", "[2, 21, 360/100]", "E"));
  ASSERT_TRUE(paris);
  EXPECT_EQ(toString(*paris), "MediaCoordinates(48.856800, 2.351000)");
  // The reference is trimmed and read in either case; S and W make the value negative.
  const auto south = readCoordinates(gps("[48, 51, 2448/100]", " s ", "[2, 21, 360/100]", "W"));
  ASSERT_TRUE(south);
  EXPECT_NEAR(south->latitude, -48.8568, 1e-9);
  EXPECT_NEAR(south->longitude, -2.351, 1e-9);
}

struct CoordinateCase {
  const char* name;
  ExifTags tags;
  bool position;
};
void PrintTo(const CoordinateCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadCoordinatesCases : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(ReadCoordinatesCases, GivesAPositionOrNone) {
  EXPECT_EQ(readCoordinates(GetParam().tags).has_value(), GetParam().position);
}

// The limits apply to the converted sum, so 90 degrees 1 minute is out while 90 exactly is in. A
// zero denominator rules out the degrees but counts as 0 in the minutes. Only both values being
// zero means unset, and 1e400 is too large for a double.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCoordinatesCases,
    ::testing::Values(CoordinateCase{"latitude 91", gps("91", "N", "1", "E"), false},
                      CoordinateCase{"90 degrees 1 minute", gps("[90, 1, 0]", "N", "1", "E"), false},
                      CoordinateCase{"90 exactly", gps("[90, 0, 0]", "N", "1", "E"), true},
                      CoordinateCase{"longitude 180.5", gps("1", "N", "180.5", "E"), false},
                      CoordinateCase{"degrees over 0", gps("[5/0, 1, 1]", "N", "1", "E"), false},
                      CoordinateCase{"minutes over 0 count as 0", gps("[5, 1/0, 1]", "N", "1", "E"), true},
                      CoordinateCase{"0,0 is unset", gps("[0, 0, 0]", "N", "0", "E"), false},
                      CoordinateCase{"0 and 0.0001", gps("0", "N", "0.0001", "E"), true},
                      CoordinateCase{"brackets and commas only", gps("[, ,]", "N", "1", "E"), false},
                      CoordinateCase{"no tags", ExifTags{}, false},
                      CoordinateCase{"words", gps("north", "N", "1", "E"), false},
                      CoordinateCase{"infinite", gps("1e400", "N", "1", "E"), false},
                      CoordinateCase{"no reference stays positive",
                                     ExifTags{{"GPS GPSLatitude", "10"}, {"GPS GPSLongitude", "20"}}, true}));

TEST(MediaCoordinates, EqualityAndHash) {
  const MediaCoordinates a{1.5, 2.5}, b{1.5, 2.5}, c{2.5, 1.5};
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Equal values must hash alike for unordered containers to find them.
  EXPECT_EQ(std::hash<MediaCoordinates>{}(a), std::hash<MediaCoordinates>{}(b));
}

}  // namespace
}  // namespace lumarex::metadata
