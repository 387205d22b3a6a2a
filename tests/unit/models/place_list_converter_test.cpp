/*
 * Runs the converter once on the sample tables, into a temporary folder, and keeps its exit state,
 * its error text and both output files in static members that the tests read. Three tests look at
 * that one run from different sides: byte for byte against the golden files, by its refusals and
 * counts, and by loading the list through `Gazetteer` and asking for places. The last test starts
 * runs of its own with broken input, so it needs a separate folder. The shared results are only
 * read after set-up, which leaves the tests free to run in any order.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "models/intelligence/gazetteer.hpp"
#include "tool_run.hpp"

// lumarex-gazetteer-convert run as a real program on a small sample of
// GeoNames tables (tests/data/geonames-sample): its list and manifest are
// kept as golden files, so any change to what it writes shows in review.
// After a deliberate change, LUMAREX_UPDATE_GOLDEN=1 rewrites them.
namespace lumarex {
namespace {

namespace fs = std::filesystem;

const fs::path kSample = fs::path(LUMAREX_TESTS_SOURCE_DIR) / "data" / "geonames-sample";

// Reads in binary mode so that no byte of the list is translated. A file that cannot be opened
// gives an empty string and no error, so a failed conversion shows up in the tests' own checks and
// not here.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The program itself comes first, then its options. Each `--source` is followed by four values.
// `--output` and its value must stay the last two entries, because the usage test cuts them off by
// shortening the vector. `cities` is a parameter so that a test can name a table that does not
// exist.
std::vector<std::string> convertArguments(const fs::path& output, const fs::path& cities) {
  return {LUMAREX_GAZETTEER_CONVERT,
          "--cities",
          cities.string(),
          "--regions",
          (kSample / "admin1.tsv").string(),
          "--countries",
          (kSample / "countries.tsv").string(),
          "--source",
          "cities",
          "sample-cities",
          "1.0.0",
          "integrity=sha512-c2FtcGxl",
          "--source",
          "regions",
          "sample-regions",
          "2.0.0",
          "integrity=sha512-cmVnaW9ucw==",
          "--source",
          "countries",
          "sample-countries",
          "3.0.0-1",
          "sha256=0123456789abcdef",
          "--output",
          output.string()};
}

class PlaceListConverter : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the converter is started a single time for
  // all tests that share its result. The files can be read only after `runTool` has returned.
  static void SetUpTestSuite() {
    // `mkdtemp` writes the final name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/lumarex-gazetteer-convert-XXXXXX";
    folder_ = fs::path(mkdtemp(pattern));
    run_ = testing::runTool(convertArguments(folder_, kSample / "cities500.txt"));
    list_ = readFile(folder_ / "gazetteer_v1.bin");
    manifestText_ = readFile(folder_ / "gazetteer_v1.manifest.json");
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  // Static because googletest makes a new fixture object for each test, while these values have to
  // outlive them all.
  static inline fs::path folder_;
  static inline testing::ToolRun run_;
  static inline std::string list_;
  static inline std::string manifestText_;
};

TEST_F(PlaceListConverter, WritesTheGoldenListAndManifest) {
  // The exit status means something only if the program ended by itself and not by a signal, so
  // this is asserted first. The status check then prints the program's error text, which explains
  // the failure.
  ASSERT_TRUE(run_.exited);
  ASSERT_EQ(run_.status, 0) << run_.err;
  const std::vector<std::pair<std::string, std::string>> outputs = {{"gazetteer_v1.bin", list_},
                                                                    {"gazetteer_v1.manifest.json", manifestText_}};
  for (const auto& [name, bytes] : outputs) {
    const fs::path golden = kSample / "expected" / name;
    // With the variable set, the golden file is replaced before it is compared, so the comparison
    // below then holds by itself. The temporary stream closes at the end of this statement, which
    // puts the bytes on file before `readFile` opens it.
    if (std::getenv("LUMAREX_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << bytes;
    ASSERT_TRUE(fs::exists(golden)) << golden;
    // Compared inside `EXPECT_TRUE`, so that a difference prints the file's name and not the whole
    // binary content.
    EXPECT_TRUE(bytes == readFile(golden)) << name << " changed; see " << golden;
  }
  // A successful run must leave no `.part` file beside the list.
  EXPECT_FALSE(fs::exists(folder_ / "gazetteer_v1.bin.part"));
}

TEST_F(PlaceListConverter, ReportsEveryRefusedRow) {
  // The whole error text is compared, so an extra message, a missing one or another order fails
  // too. The tables report in the order cities, regions, countries, with 7, 3 and 1 lines, the
  // same numbers that the manifest must give below.
  EXPECT_EQ(run_.err,
            "lumarex-gazetteer-convert: cities line 26 refused: columnCount\n"
            "lumarex-gazetteer-convert: cities line 27 refused: position\n"
            "lumarex-gazetteer-convert: cities line 28 refused: number\n"
            "lumarex-gazetteer-convert: cities line 29 refused: number\n"
            "lumarex-gazetteer-convert: cities line 30 refused: name\n"
            "lumarex-gazetteer-convert: cities line 31 refused: code\n"
            "lumarex-gazetteer-convert: cities line 32 refused: name\n"
            "lumarex-gazetteer-convert: regions line 10 refused: code\n"
            "lumarex-gazetteer-convert: regions line 11 refused: columnCount\n"
            "lumarex-gazetteer-convert: regions line 12 refused: name\n"
            "lumarex-gazetteer-convert: countries line 11 refused: code\n");
  const auto manifest = nlohmann::json::parse(manifestText_);
  const auto& counts = manifest["counts"];
  // The counts have to add up: 32 city rows less 7 refused leaves 25, less 5 with a feature code
  // left out (1 + 1 + 1 + 2) leaves 20, less 1 of another feature class leaves the 19 places kept.
  EXPECT_EQ(counts["cityRows"], 32);
  EXPECT_EQ(counts["refusedRows"], (nlohmann::json{{"cities", 7}, {"regions", 3}, {"countries", 1}}));
  EXPECT_EQ(counts["refused"]["cities"],
            (nlohmann::json{{"columnCount", 1}, {"number", 2}, {"position", 1}, {"name", 2}, {"code", 1}}));
  EXPECT_EQ(counts["featureCodesLeftOut"], (nlohmann::json{{"PPLH", 1}, {"PPLQ", 1}, {"PPLW", 1}, {"PPLX", 2}}));
  EXPECT_EQ(counts["otherFeatureClass"], 1);
  EXPECT_EQ(counts["placesKept"], 19);
  EXPECT_EQ(counts["placesWithUnknownAdmin1"], 2);  // NO.30, XK.01
  EXPECT_EQ(counts["placesWithoutAdmin1"], 2);      // Monaco, the polar camp
  EXPECT_EQ(counts["namesCut"], 1);
  const auto& output = manifest["output"];
  // The checksum is worked out by a separate program over the file on disk. `sha256sum` prints 64
  // hexadecimal digits and then the file name, so only the first 64 characters are compared.
  EXPECT_EQ(output["sha256"],
            testing::runTool({"sha256sum", (folder_ / "gazetteer_v1.bin").string()}).out.substr(0, 64));
  EXPECT_EQ(output["bytes"], list_.size());
}

TEST_F(PlaceListConverter, ListReadsBackAsTheAppReadsIt) {
  const auto list = Gazetteer::fromBytes(list_);
  const auto manifest = nlohmann::json::parse(manifestText_);
  EXPECT_EQ(manifest["output"]["places"], list.placeCount());
  EXPECT_EQ(manifest["output"]["regions"], list.regionCount());
  EXPECT_EQ(manifest["output"]["countries"], list.countryCount());
  std::string longName;
  // The letter takes two bytes in UTF-8, so 127 of them make 254 bytes and one more would make
  // 256. The expected name therefore ends on a whole character, with no half of one left behind.
  for (int i = 0; i < 127; ++i) longName += "ő";
  const std::vector<std::tuple<std::string, double, double, GazetteerPlace>> table = {
      {"ExactNameAndRegion", 48.8566, 2.3522, {"Paris", "Île-de-France", "FR", "France"}},
      {"NameAsGeoNamesWritesIt", 44.1733, 28.6383, {"Constanţa", "Constanța County", "RO", "Romania"}},
      {"UnknownAdmin1KeepsTheCountry", 59.95, 11.05, {"Lillestrøm", "", "NO", "Norway"}},
      {"CountryNamedByTheConverter", 42.67, 21.17, {"Pristina", "", "XK", "Kosovo"}},
      {"NoAdmin1KeepsTheCountry", 43.73, 7.42, {"Monaco", "", "MC", "Monaco"}},
      {"NoCountry", -75.1, 123.3, {"No Country Station", "", "", ""}},
      {"BiggestOfEqualPositionsFirst", 46.5, 24.5, {"Twin Big", "Constanța County", "RO", "Romania"}},
      {"LongNameCutAtACharacter", 45.0, 25.0, {longName, "Constanța County", "RO", "Romania"}},
      {"AcrossTheAntimeridian", -16.5, 179.99, {"Dateline", "Eastern", "FJ", "Fiji"}},
      {"SouthPole", -89.9, 0, {"Polar Camp", "", "AQ", "Antarctica"}},
  };
  for (const auto& [name, latitude, longitude, expected] : table) {
    const auto place = list.nearest(latitude, longitude);
    // Asserted because the lines below dereference the result, which is empty when no place is
    // found.
    ASSERT_TRUE(place.has_value()) << name;
    EXPECT_EQ(place->town, expected.town) << name;
    EXPECT_EQ(place->region, expected.region) << name;
    EXPECT_EQ(place->countryCode, expected.countryCode) << name;
    EXPECT_EQ(place->countryName, expected.countryName) << name;
  }
  // Left out, refused or off the list: nothing named there.
  const std::vector<std::pair<double, double>> nowhere = {{44.7, 26.7}, {45.9, 25.9}, {0.0, -30.0}};
  for (const auto& [latitude, longitude] : nowhere) {
    EXPECT_FALSE(list.nearest(latitude, longitude).has_value()) << latitude << " " << longitude;
  }
}

// A table that cannot be read stops the run before anything is written; so
// do arguments the converter does not understand.
TEST_F(PlaceListConverter, WritesNothingWhenItCannotConvert) {
  // A folder of its own, because the suite's folder already holds the output of the good run and
  // this one is checked for being empty.
  char pattern[] = "/tmp/lumarex-gazetteer-convert-XXXXXX";
  const fs::path output(mkdtemp(pattern));
  // The missing table is named inside the new, empty folder, so it is certain not to exist.
  const auto missing = testing::runTool(convertArguments(output, output / "missing.txt"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "lumarex-gazetteer-convert: cannot read " + (output / "missing.txt").string() + "\n");
  auto arguments = convertArguments(output, kSample / "cities500.txt");
  // Drops `--output` together with its value. The resulting usage error has status 64, apart from
  // the 2 of a table that cannot be read.
  arguments.resize(arguments.size() - 2);  // no --output
  const auto usage = testing::runTool(arguments);
  EXPECT_EQ(usage.status, 64);
  EXPECT_TRUE(fs::is_empty(output));
  fs::remove_all(output);
}

}  // namespace
}  // namespace lumarex
