/*
 * Checks the lookup of the nearest town in a place list, along with the cell arithmetic and
 * distance formulas around it. Lists are built with the writer and read back from its bytes, so
 * the lookup tests exercise writer, format and reader together. A table of small lists fixes the
 * rules one at a time, and a seeded random test then compares the lookup with a plain search over
 * the positions the list really holds. That search relies on the helpers for longitude and
 * distance, which the last two tests check against fixed numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gazetteer/gazetteer_writer.hpp"
#include "gazetteer_fixtures.hpp"
#include "models/intelligence/gazetteer.hpp"
#include "models/intelligence/geo_distance.hpp"

namespace lumarex {
namespace {

// The same scale that squaredDegreesToKm is held to below. It differs slightly from the 111.195 km
// per degree that approximateDistanceKm gives, so distances built with it are a little off by that
// measure.
constexpr double kKmPerDegree = 110.574;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Place {
  std::string name;
  double latitude;
  double longitude;
  // Narrowed to one byte when the list is written, so it has to stay within 0 to 255.
  int populationClass = 0;
};

struct NearestCase {
  // Becomes part of the test's name, so it must be unique and use only letters, digits and
  // underscores.
  std::string name;
  std::vector<Place> places;
  double latitude;
  double longitude;
  std::optional<std::string> town;  // none: no place
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of NearestCase;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const NearestCase& c, std::ostream* out) {
  *out << c.name;
}

// Ids count up from 1 in the order given, and no place has a region, so only names, positions and
// classes can affect the answer.
Gazetteer listOf(const std::vector<Place>& places) {
  GazetteerWriterInput input;
  std::uint64_t id = 0;
  for (const auto& p : places) {
    input.places.push_back(
        {++id, p.latitude, p.longitude, p.name, kGazetteerNoRegion, static_cast<std::uint8_t>(p.populationClass)});
  }
  return Gazetteer::fromBytes(writeGazetteer(input));
}

// Kilometres north (negative: south) of a latitude, in the degrees the
// lookup compares.
double north(double latitude, double km) {
  // One kilometre is about 0.00904 degrees, so north(10.5, -10) is about 10.4096.
  return latitude + km / kKmPerDegree;
}

const std::vector<NearestCase>& nearestCases() {
  // A farther town replaces the nearest place when its class is at least 24 higher: 40 gives way
  // to 64 but not to 63, and 232 is out of reach because 232 + 24 = 256 exceeds a byte. The cases
  // put the radius for this between 11 km, where the city wins, and 20 km, where the town loses.
  // In the tie, west wins although it is listed second, because its cell comes before that of
  // east.
  static const std::vector<NearestCase> cases = {
      {"TenTimesBiggerTownInsideTheRadiusWins",
       {{"hamlet", north(10.5, 1), 20.5, 40}, {"town", north(10.5, -10), 20.5, 64}},
       10.5,
       20.5,
       "town"},
      {"TenTimesBiggerTownOutsideTheRadiusLoses",
       {{"hamlet", north(10.5, 1), 20.5, 40}, {"town", north(10.5, -20), 20.5, 64}},
       10.5,
       20.5,
       "hamlet"},
      {"LessThanTenTimesBiggerLoses",
       {{"hamlet", north(10.5, 1), 20.5, 40}, {"town", north(10.5, -5), 20.5, 63}},
       10.5,
       20.5,
       "hamlet"},
      {"OfTwoBiggerOfOneClassTheCloserWins",
       {{"hamlet", north(10.5, 1), 20.5, 40}, {"far", north(10.5, -9), 20.5, 64}, {"near", north(10.5, 5), 20.5, 64}},
       10.5,
       20.5,
       "near"},
      {"OfTwoBiggerTheBiggestWinsThoughFarther",
       {{"hamlet", north(10.5, 1), 20.5, 40}, {"near", north(10.5, 5), 20.5, 64}, {"city", north(10.5, -11), 20.5, 80}},
       10.5,
       20.5,
       "city"},
      {"Class232IsNeverReplaced",
       {{"metropolis", north(10.5, 1), 20.5, 232}, {"bigger", north(10.5, 2), 20.5, 255}},
       10.5,
       20.5,
       "metropolis"},
      {"ClassesWithoutPopulationCountAsZero",
       {{"unknown", north(10.5, 1), 20.5, 0}, {"town", north(10.5, 5), 20.5, 24}},
       10.5,
       20.5,
       "town"},
      {"TiesKeepTheFirstInScanOrder", {{"east", 10.5, 21, 0}, {"west", 10.5, 20, 0}}, 10.5, 20.5, "west"},
      {"AcrossTheAntimeridianEastward", {{"dateline", 0.5, -179.9, 0}, {"far", 0.5, 179.0, 0}}, 0.5, 179.9, "dateline"},
      {"AcrossTheAntimeridianWestward", {{"dateline", 0.5, 179.9, 0}}, 0.5, -179.9, "dateline"},
      {"LongitudeOutsideOneTurn", {{"here", 0.5, 10.5, 0}}, 0.5, 370.5, "here"},
      {"NorthPoleSearchesTheTopRows", {{"polar", 89.6, 123, 0}}, 90, 0, "polar"},
      {"At89_5TheWindowSpansEveryColumn", {{"across", 89.95, 90, 0}}, 89.5, 0, "across"},
      {"OnACellEdge", {{"edge", 10, 20, 0}, {"southwest", 9.999, 19.999, 0}}, 10, 20, "edge"},
      {"OpenSea", {{"island", -20, -150, 0}}, 0, -140, std::nullopt},
      {"NearestFartherThan75Km", {{"far", north(10.5, 76), 20.5, 0}}, 10.5, 20.5, std::nullopt},
      {"NotANumber", {{"here", 0.5, 0.5, 0}}, kNaN, 0.5, std::nullopt},
      {"InfiniteLongitude", {{"here", 0.5, 0.5, 0}}, 0.5, kInf, std::nullopt},
      {"EmptyList", {}, 0.5, 0.5, std::nullopt},
  };
  return cases;
}

class GazetteerNearest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(GazetteerNearest, AnswersThePlace) {
  const auto& c = GetParam();
  const auto list = listOf(c.places);
  const auto place = list.nearest(c.latitude, c.longitude);
  // Comparing presence first makes the dereference of both optionals below valid; when both are
  // empty the case is done.
  ASSERT_EQ(place.has_value(), c.town.has_value());
  if (place) EXPECT_EQ(place->town, *c.town);
}

INSTANTIATE_TEST_SUITE_P(Table, GazetteerNearest, ::testing::ValuesIn(nearestCases()),
                         [](const auto& info) { return info.param.name; });

TEST(GazetteerNearest, AnswersThePlacesPositionTextsAndShortDistance) {
  GazetteerWriterInput input;
  input.countries = {{"FJ", "Fiji"}};
  input.regions = {{"Northern", 0}};
  // The fifth field is an index into regions, whose own number is an index into countries, so
  // Labasa reaches Fiji through Northern. A place without a region has no country either.
  input.places = {{1, -16.5, -179.9, "Labasa", 0, 100}, {2, -16.5, 179.5, "Nameless", kGazetteerNoRegion, 0}};
  input.places[1].name = "";
  const auto list = Gazetteer::fromBytes(writeGazetteer(input));

  // Labasa is 0.2° away across the 180° meridian, while the other place is 0.4° away on the near
  // side.
  const auto place = list.nearest(-16.5, 179.9);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->town, "Labasa");
  EXPECT_EQ(place->region, "Northern");
  EXPECT_EQ(place->countryCode, "FJ");
  EXPECT_EQ(place->countryName, "Fiji");
  // Positions are kept as steps of 1/65535 degree within a cell, about 0.000015°, so they come
  // back close to the input but not always equal.
  EXPECT_NEAR(place->latitude, -16.5, 1e-4);
  EXPECT_NEAR(place->longitude, -179.9, 1e-4);
  // The distance runs to the position as stored, not as written, which is why it can be held to a
  // much tighter tolerance.
  EXPECT_NEAR(place->distanceKm, approximateDistanceKm(-16.5, 179.9, place->latitude, place->longitude), 1e-9);
  EXPECT_NEAR(place->distanceKm, 21.3, 0.1);  // 0.2° of longitude at 16.5° south
  EXPECT_EQ(place->toPlaceName(), (MediaPlaceName{"Labasa", "Northern", "FJ", "Fiji"}));

  // A place without name or region: every text empty, its stored name only
  // "t" and "c".
  const auto nameless = list.nearest(-16.5, 179.45);
  ASSERT_TRUE(nameless);
  // Labasa's class is 100 higher, but at 0.65°, about 69 km, it is too far off to replace this
  // place. Distance and position are copied from the answer, so only the texts are really
  // compared.
  EXPECT_EQ(*nameless, (GazetteerPlace{"", "", "", "", nameless->distanceKm, nameless->latitude, nameless->longitude}));
  EXPECT_EQ(nameless->toPlaceName().toJson().dump(), R"({"t":"","c":""})");
}

// Against a search of every place by the same squared distance: the window
// of cells must never miss the nearest place within 75 km.
TEST(GazetteerNearest, AgreesWithASearchOfEveryPlace) {
  // A constant seed repeats the same positions on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto anywhere = [&] {
    // The arcsine spreads points evenly over the sphere, 0.75 giving 30°; an even spread of
    // latitudes would crowd them at the poles.
    return std::pair(std::asin(2 * unit(random) - 1) * 180 / M_PI, unit(random) * 360 - 180);
  };
  // Around a few spots where the window is unusual (the meridian of 180°,
  // near the poles) as well as anywhere.
  const std::vector<std::pair<double, double>> spots = {{45, 10}, {0, 179.8}, {-60, -179.9}, {87.5, 40}, {-88.9, 0}};
  // Serves both the places and the queries. Four in ten fall anywhere, the rest within 2° of
  // latitude and 3° of longitude of a spot. Longitude may run past 180, as in 179.8 + 3 = 182.8,
  // so wrapping is exercised too.
  const auto somewhere = [&] {
    if (unit(random) < 0.4) return anywhere();
    // Rounding can make the distribution return exactly 1, which would index past the last spot;
    // the remainder turns that into 0.
    const auto& [lat, lon] = spots[static_cast<std::size_t>(unit(random) * spots.size()) % spots.size()];
    return std::pair(std::clamp(lat + (unit(random) - 0.5) * 4, -90.0, 90.0), lon + (unit(random) - 0.5) * 6);
  };

  GazetteerWriterInput input;
  for (std::uint64_t i = 0; i < 5000; ++i) {
    const auto [lat, lon] = somewhere();
    // Every place has class 0, so no town can replace a nearer one and the plain nearest is the
    // right answer.
    input.places.push_back({i, lat, lon, "p" + std::to_string(i), kGazetteerNoRegion, 0});
  }
  const auto list = Gazetteer::fromBytes(writeGazetteer(input));

  // Every place's position as the list holds it.
  struct Stored {
    std::string name;
    double latitude;
    double longitude;
  };
  std::vector<Stored> stored;
  for (std::size_t cell = 0; cell < 64800; ++cell) {
    // A cell's places run from its own start up to the next cell's, and the table has 64801
    // entries so that the last cell has an end too. Cell 36190 is row 100 and column 190, the
    // square whose corner is 10° north, 10° east. The search uses these rounded positions because
    // the input ones could rank two close places differently.
    for (std::size_t i = list.cellStart()[cell]; i < list.cellStart()[cell + 1]; ++i) {
      stored.push_back({list.nameAt(list.nameStart()[i], list.nameLength()[i]),
                        static_cast<double>(cell / 360) - 90 + list.latOffset()[i] / 65535.0,
                        static_cast<double>(cell % 360) - 180 + list.lonOffset()[i] / 65535.0});
    }
  }

  int found = 0;
  for (int n = 0; n < 10000; ++n) {
    const auto [lat, lon] = somewhere();
    const double f = cosLatitudeFor(lat);
    const double lambda = gazetteerNormaliseLongitude(lon);
    const Stored* best = nullptr;
    double bestSquared = kInf;
    for (const auto& s : stored) {
      double dLon = s.longitude - lambda;
      // Both longitudes lie within -180 to 180, so one turn is enough: from 179.9 to -179.9 the
      // difference is -359.8, which becomes 0.2.
      if (dLon >= 180) dLon -= 360;
      if (dLon < -180) dLon += 360;
      const double squared = (s.latitude - lat) * (s.latitude - lat) + (dLon * f) * (dLon * f);
      // Strictly less keeps the first of equals in cell order, in line with the tie case in the
      // table.
      if (squared < bestSquared) {
        bestSquared = squared;
        best = &s;
      }
    }
    std::optional<std::string> expected;
    // The nearest is chosen by squared degrees, but the limit of 75 km is applied to the distance
    // formula.
    if (best && approximateDistanceKm(lat, lambda, best->latitude, best->longitude) <= 75) expected = best->name;
    const auto place = list.nearest(lat, lon);
    ASSERT_EQ(place ? std::optional(place->town) : std::nullopt, expected) << "at " << lat << ", " << lon;
    found += expected.has_value();
  }
  // The positions must reach places often enough for the comparison to mean
  // something.
  EXPECT_GT(found, 2000);
}

struct CellCase {
  double value;
  int row;
  int column;
  double normalised;
};

// Each value is tried both as a latitude and as a longitude. Cells are found by rounding down, so
// -0.5 is in row 89 and column 179. Latitudes are held to the rows 0 to 179, which puts 90 in the
// last row, while longitudes wrap: 540 becomes -180 and -190 becomes 170.
TEST(GazetteerFormat, PutsAPositionInItsCell) {
  const std::vector<CellCase> cases = {
      {0, 90, 180, 0},          {10, 100, 190, 10},         {-0.5, 89, 179, -0.5}, {90, 179, 270, 90},
      {-90, 0, 90, -90},        {89.999, 179, 269, 89.999}, {180, 179, 0, -180},   {-180, 0, 0, -180},
      {179.9, 179, 359, 179.9}, {540, 179, 0, -180},        {-190, 0, 350, 170},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gazetteerLatRow(c.value), c.row) << c.value;
    EXPECT_EQ(gazetteerLonCol(c.value), c.column) << c.value;
    EXPECT_DOUBLE_EQ(gazetteerNormaliseLongitude(c.value), c.normalised) << c.value;
  }
  // At this size taking away 360 changes nothing, so a loop removing one turn at a time would
  // never end. Only the range of the result is checked.
  const double far = gazetteerNormaliseLongitude(1e300);
  EXPECT_TRUE(far >= -180 && far < 180) << far;
  // Converting NaN to an integer is undefined, so it needs an answer of its own, which is 0.
  EXPECT_EQ(gazetteerLatRow(kNaN), 0);
  EXPECT_EQ(gazetteerLonCol(kNaN), 0);
}

TEST(GeoDistance, MeasuresTheShortWayRound) {
  EXPECT_DOUBLE_EQ(cosLatitudeFor(60), 0.5000000000000001);
  // The factor stops at 0.01 instead of reaching zero, so differences in longitude still count at
  // the poles.
  EXPECT_DOUBLE_EQ(cosLatitudeFor(-90), 0.01);
  // The argument is already squared: 4 stands for 2 degrees.
  EXPECT_DOUBLE_EQ(squaredDegreesToKm(4), 2 * 110.574);
  // One degree of latitude on the mean sphere.
  EXPECT_NEAR(approximateDistanceKm(0, 0, 1, 0), 111.19508, 1e-5);
  // The raw difference is 359° one way and -359° the other; both must measure like the 1° between
  // -0.5 and 0.5.
  EXPECT_DOUBLE_EQ(approximateDistanceKm(10, 179.5, 10, -179.5), approximateDistanceKm(10, -0.5, 10, 0.5));
  EXPECT_DOUBLE_EQ(approximateDistanceKm(10, -179.5, 10, 179.5), approximateDistanceKm(10, -0.5, 10, 0.5));
}

}  // namespace
}  // namespace lumarex
