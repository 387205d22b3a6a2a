/*
 * Checks the conversion of three tab-separated GeoNames tables (cities, regions, countries) into
 * the writer's input, together with its counts and its list of refused rows. A city row has one of
 * three fates: kept, left out because it is not a wanted kind of place, or refused as malformed.
 * The row table tries one row at a time behind a good one, while the region tests run whole tables
 * to show how places, regions and countries end up linked by index. Output must not depend on the
 * order of rows in the regions table.
 */
#include "gazetteer/convert/geonames_conversion.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumarex {
namespace {

// A cities row in GeoNames' layout with the columns the conversion reads.
struct CityRow {
  // The defaults make a row that is kept, so a case states only what differs.
  std::string id = "1";
  std::string name = "Somewhere";
  std::string latitude = "45.5";
  std::string longitude = "25.5";
  std::string featureClass = "P";
  std::string featureCode = "PPL";
  std::string country = "RO";
  std::string admin1 = "14";
  std::string population = "1000";
  int extraColumns = 0;  // negative drops columns

  // Joins the columns into one line of 19 fields, the number the conversion expects. The id must
  // not be empty: the separator is left out while the line is still empty, so an empty first
  // column would lose its tab and the row would come out one column short.
  std::string text() const {
    std::vector<std::string> columns{id,          name,    "",  "",         latitude,    longitude, featureClass,
                                     featureCode, country, "",  admin1,     "",          "",        "",
                                     population,  "",      "0", "Europe/X", "2024-01-01"};
    // Drops from the end: with -1 the 19 columns become 18 and the date goes, while the columns
    // the conversion reads stay in place.
    if (extraColumns < 0) columns.resize(columns.size() + extraColumns);
    for (int i = 0; i < extraColumns; ++i) columns.emplace_back();
    std::string line;
    for (const auto& c : columns) line += (line.empty() ? "" : "\t") + c;
    return line + "\n";
  }
};

// The key is the country code, a dot and the admin1 code, so it matches the default CityRow with
// RO and 14.
constexpr const char* kRegions = "RO.14\tConstanța County\n";
constexpr const char* kCountries = "RO\tRomania\n";

// Fault and kept together give the three outcomes: kept, refused with a fault, or neither, which
// means left out without being an error.
struct RowCase {
  std::string name;
  CityRow row;
  std::optional<GeoNamesRowFault> fault;  // none: not refused
  bool kept = false;
};

void PrintTo(const RowCase& c, std::ostream* out) {
  *out << c.name;
}

// Applies the change to a fresh default row, so cases cannot influence one another.
CityRow with(auto change) {
  CityRow row;
  change(row);
  return row;
}

const std::vector<RowCase>& rowCases() {
  using F = GeoNamesRowFault;
  // A row is checked in full before its kind is considered: a PPLX row would be left out, but with
  // latitude 95 it is refused for its position. "inf" and "nan" count as faults of the number, not
  // of the position, although a floating-point parser may accept them. A population of 0 is no
  // reason to drop a place.
  static const std::vector<RowCase> cases = {
      {"Kept", {}, std::nullopt, true},
      {"KeptOnTheEdgesOfTheGlobe", with([](auto& r) { r.latitude = "-90", r.longitude = "180"; }), std::nullopt, true},
      {"KeptWithoutFeatureCode", with([](auto& r) { r.featureCode = ""; }), std::nullopt, true},
      {"KeptWithoutPopulationClass", with([](auto& r) { r.population = "0"; }), std::nullopt, true},
      {"EighteenColumns", with([](auto& r) { r.extraColumns = -1; }), F::columnCount},
      {"TwentyColumns", with([](auto& r) { r.extraColumns = 1; }), F::columnCount},
      {"IdNotANumber", with([](auto& r) { r.id = "12a"; }), F::number},
      {"LatitudeWithText", with([](auto& r) { r.latitude = "45.5N"; }), F::number},
      {"LatitudeEmpty", with([](auto& r) { r.latitude = ""; }), F::number},
      {"LongitudeNotFinite", with([](auto& r) { r.longitude = "inf"; }), F::number},
      {"LatitudeNotANumber", with([](auto& r) { r.latitude = "nan"; }), F::number},
      {"PopulationWithSeparator", with([](auto& r) { r.population = "1,000"; }), F::number},
      {"PopulationNegative", with([](auto& r) { r.population = "-5"; }), F::number},
      {"LatitudeBeyondThePole", with([](auto& r) { r.latitude = "95"; }), F::position},
      {"LongitudeBeyondTheAntimeridian", with([](auto& r) { r.longitude = "-180.5"; }), F::position},
      {"NameEmpty", with([](auto& r) { r.name = ""; }), F::name},
      {"NameNotUtf8", with([](auto& r) { r.name = "Bad \xC3\x28 Name"; }), F::name},
      {"CountryCodeLowerCase", with([](auto& r) { r.country = "ro"; }), F::code},
      {"CountryCodeOneLetter", with([](auto& r) { r.country = "R"; }), F::code},
      {"MalformedEvenWhenLeftOut", with([](auto& r) { r.featureCode = "PPLX", r.latitude = "95"; }), F::position},
      {"OtherFeatureClass", with([](auto& r) { r.featureClass = "A", r.featureCode = "ADM1"; })},
      {"SectionOfAPlace", with([](auto& r) { r.featureCode = "PPLX"; })},
      {"HistoricalPlace", with([](auto& r) { r.featureCode = "PPLH"; })},
      {"AbandonedPlace", with([](auto& r) { r.featureCode = "PPLQ"; })},
      {"DestroyedPlace", with([](auto& r) { r.featureCode = "PPLW"; })},
  };
  return cases;
}

class CitiesRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(CitiesRow, IsKeptLeftOutOrRefused) {
  const RowCase& c = GetParam();
  // The good row comes first, so the row under test is row 2, counted from 1, and the test also
  // shows that a bad row does not stop the conversion or disturb its neighbour.
  const std::string cities =
      "2\tFirst\t\t\t44.18\t28.63\tP\tPPLA\tRO\t\t14\t\t\t\t317832\t\t0\tX\t2024-01-01\n" + c.row.text();
  const auto conversion = convertGeoNames(cities, kRegions, kCountries);
  EXPECT_EQ(conversion.counts.cityRows, 2u);
  EXPECT_EQ(conversion.list.places.size(), c.kept ? 2u : 1u);
  EXPECT_EQ(conversion.counts.placesKept, conversion.list.places.size());
  if (c.fault) {
    EXPECT_EQ(conversion.refusals, (std::vector<GeoNamesRefusal>{{GeoNamesTable::cities, 2, *c.fault}}));
    // The first index is the table, with the cities at 0, and the second is the fault.
    EXPECT_EQ(conversion.counts.refused[0][static_cast<std::size_t>(*c.fault)], 1u);
  } else {
    EXPECT_TRUE(conversion.refusals.empty());
  }
  const bool leftOut = !c.fault && !c.kept;
  // A left-out row is recorded in exactly one of two ways, by its feature class or by its feature
  // code, so the sum is 1. For a kept or refused row it must stay 0.
  EXPECT_EQ(conversion.counts.otherFeatureClass + conversion.counts.featureCodesLeftOut.size(), leftOut ? 1u : 0u);
  if (c.kept) {
    // Kept as it stands: the name is not touched and the place keeps its region.
    EXPECT_EQ(conversion.list.places[1].name, c.row.name);
    // Both rows are in RO.14, so they must share one region entry.
    EXPECT_EQ(conversion.list.places[1].region, conversion.list.places[0].region);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CitiesRow, ::testing::ValuesIn(rowCases()),
                         [](const auto& info) { return info.param.name; });

TEST(PopulationClass, TwentyFourStepsPerFactorOfTen) {
  const std::vector<std::pair<std::uint64_t, int>> table = {
      {0, 0}, {1, 1}, {2, 7}, {3, 11}, {10, 24}, {500, 65}, {317832, 132}, {2138551, 152}, {1'000'000'000'000, 255},
  };
  for (const auto& [population, expected] : table) {
    EXPECT_EQ(populationClass(population), expected) << population;
  }
}

// Every kept place keeps its country: through its region, or through a
// region without a name when GeoNames gives none the regions table knows.
TEST(GeoNamesRegions, EveryPlaceWithACountryKeepsIt) {
  // Rows 2 to 4 reach Romania without a known region in different ways: two unknown codes and one
  // empty code. They must end up sharing a single nameless region.
  const std::string cities = CityRow{.id = "1", .name = "Known", .country = "RO", .admin1 = "14"}.text() +
                             CityRow{.id = "2", .name = "Unknown", .country = "RO", .admin1 = "99"}.text() +
                             CityRow{.id = "3", .name = "Missing", .country = "RO", .admin1 = ""}.text() +
                             CityRow{.id = "4", .name = "Also unknown", .country = "RO", .admin1 = "98"}.text() +
                             CityRow{.id = "5", .name = "Pristina", .country = "XK", .admin1 = "01"}.text() +
                             CityRow{.id = "6", .name = "Station", .country = "", .admin1 = ""}.text() +
                             CityRow{.id = "7", .name = "Unnamed land", .country = "QQ", .admin1 = "01"}.text() +
                             CityRow{.id = "8", .name = "Andorra", .country = "AD", .admin1 = "07"}.text();
  // The second AD.07 is refused and the first name stays. The last row has a space where the tab
  // belongs, so it counts as one column.
  const std::string regions =
      "RO.14\tConstanța County\nAD.07\tAndorra la Vella\nDE.01\tUnused\nAD.07\tTwice\nAD.08 Escaldes\n";
  const std::string countries = "RO\tRomania\nAD\tAndorra\nDE\tGermany\nROU\tNot a code\n";
  const auto conversion = convertGeoNames(cities, regions, countries);

  // Countries are sorted by code, and only those a place uses are listed, so Germany is absent. XK
  // is missing from the countries table and gets its name from the converter; QQ is known to
  // neither and keeps an empty name.
  const std::vector<GazetteerWriterCountry> expectedCountries = {
      {"AD", "Andorra"}, {"QQ", ""}, {"RO", "Romania"}, {"XK", "Kosovo"}};
  EXPECT_EQ(conversion.list.countries, expectedCountries);
  // The number is the index into the countries above. Regions follow the order of their countries,
  // and within Romania the nameless one comes before the named one.
  const std::vector<GazetteerWriterRegion> expectedRegions = {
      {"Andorra la Vella", 0}, {"", 1}, {"", 2}, {"Constanța County", 2}, {"", 3}};
  EXPECT_EQ(conversion.list.regions, expectedRegions);
  std::vector<std::uint16_t> regionOfPlace;
  for (const auto& place : conversion.list.places) regionOfPlace.push_back(place.region);
  // The places stay in the order of the rows. "Known" gets region 3, the three other Romanian
  // places share region 2, and "Station", which has no country, gets no region at all.
  EXPECT_EQ(regionOfPlace, (std::vector<std::uint16_t>{3, 2, 2, 2, 4, kGazetteerNoRegion, 1, 0}));

  const auto& counts = conversion.counts;
  // Only "Missing" counts here: "Station" has no admin1 code either, but without a country it is
  // counted under placesWithoutCountry instead.
  EXPECT_EQ(counts.placesWithoutAdmin1, 1u);
  EXPECT_EQ(counts.placesWithUnknownAdmin1, 4u);  // RO.99, RO.98, XK.01, QQ.01
  EXPECT_EQ(counts.unknownAdmin1Codes, 4u);
  EXPECT_EQ(counts.placesWithoutCountry, 1u);
  // One each for Romania, Kosovo and QQ, however many places use it.
  EXPECT_EQ(counts.regionsAddedWithoutName, 3u);
  EXPECT_EQ(counts.countriesNamedByConverter, 1u);
  EXPECT_EQ(counts.countriesWithoutName, 1u);
  EXPECT_EQ(conversion.refusals, (std::vector<GeoNamesRefusal>{
                                     {GeoNamesTable::regions, 4, GeoNamesRowFault::code},
                                     {GeoNamesTable::regions, 5, GeoNamesRowFault::columnCount},
                                     {GeoNamesTable::countries, 4, GeoNamesRowFault::code},
                                 }));
}

// Only the rows of the regions table change places. Region indices taken from the order of that
// table would differ between the two runs, and so would the written bytes. France is not in
// kCountries, so a country without a name is covered too.
TEST(GeoNamesRegions, SameTablesGiveTheSameList) {
  const std::string cities = CityRow{.id = "1", .country = "RO", .admin1 = "14"}.text() +
                             CityRow{.id = "2", .country = "FR", .admin1 = "11"}.text();
  const auto a = convertGeoNames(cities, "FR.11\tÎle-de-France\nRO.14\tConstanța County\n", kCountries);
  const auto b = convertGeoNames(cities, "RO.14\tConstanța County\nFR.11\tÎle-de-France\n", kCountries);
  EXPECT_EQ(writeGazetteer(a.list), writeGazetteer(b.list));
  EXPECT_EQ(a.counts, b.counts);
}

}  // namespace
}  // namespace lumarex
