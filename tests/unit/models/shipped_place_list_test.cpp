/*
 * Ties the place list in the source tree's geo directory to its manifest, to the app's reader and
 * to the command-line tool, then looks up known coordinates in it. The bytes, the parsed manifest
 * and the parsed list come from shipped(), which loads them on first use and hands the same
 * constant object to the cases that need it. The manifest case compares the counts three ways: as
 * the manifest states them, as Gazetteer holds them and as the tool prints them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gazetteer/convert/conversion_manifest.hpp"
#include "models/intelligence/gazetteer.hpp"
#include "tool_run.hpp"

// The place list the app ships: it is the list its manifest describes, the
// app reads it, and it names the places people expect.
namespace lumarex {
namespace {

namespace fs = std::filesystem;

const fs::path kShipped = fs::path(LUMAREX_SOURCE_ASSET_DIR) / "geo";

// A file that cannot be opened gives an empty string, not an error; for the manifest the JSON
// parse then throws. Binary mode keeps line-end translation from changing the bytes that are
// hashed and counted.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct ShippedLookup {
  std::string name;
  double latitude;
  double longitude;
  // No value means that nearest() must find nothing there.
  std::optional<GazetteerPlace> place;  // texts only
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const ShippedLookup& c, std::ostream* out) {
  *out << c.name;
}

// Read once for every case.
struct Shipped {
  std::string bytes = readFile(kShipped / "gazetteer_v1.bin");
  nlohmann::json manifest = nlohmann::json::parse(readFile(kShipped / "gazetteer_v1.manifest.json"));
  // Members are initialised in the order of their declaration, so bytes has to stay above list.
  Gazetteer list = Gazetteer::fromBytes(bytes);
};

const Shipped& shipped() {
  // Loading waits for the first call, so an unreadable file fails the case that asks for it, not
  // the start of the program.
  static const Shipped once;
  return once;
}

TEST(ShippedPlaceList, IsTheListItsManifestDescribes) {
  const auto& [bytes, manifest, list] = shipped();
  const auto& output = manifest["output"];
  EXPECT_EQ(output["file"], "gazetteer_v1.bin");
  EXPECT_EQ(output["sha256"], sha256Hex(bytes));
  EXPECT_EQ(output["bytes"], bytes.size());
  // dump() copies the numbers as the manifest holds them, so the tool's line is compared as text
  // and its key order counts too.
  const std::string counts = "\"places\":" + output["places"].dump() + ",\"regions\":" + output["regions"].dump() +
                             ",\"countries\":" + output["countries"].dump();
  EXPECT_EQ(list.placeCount(), output["places"]);
  EXPECT_EQ(list.regionCount(), output["regions"]);
  EXPECT_EQ(list.countryCount(), output["countries"]);
  const auto check = testing::runTool({LUMAREX_PLACES_TOOL, "check", (kShipped / "gazetteer_v1.bin").string()});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "{\"ok\":true," + counts + "}\n");
  for (const auto& file : {"gazetteer_v1.bin", "gazetteer_v1.manifest.json", "NOTICE"}) {
    EXPECT_TRUE(fs::is_regular_file(kShipped / file)) << file;
  }
}

// Without options the tool reads the list the build put beside the app.
TEST(ShippedPlaceList, IsTheToolsListWithoutOptions) {
  const auto run =
      testing::runTool({LUMAREX_PLACES_TOOL, "lookup", "48.8566", "2.3522"}, {{"LUMAREX_ASSET_DIR", std::nullopt}});
  EXPECT_EQ(run.status, 0) << run.err;
  // Only the start of the answer is fixed; what follows the country code may vary.
  EXPECT_TRUE(run.out.starts_with(R"({"town":"Paris","region":"Île-de-France","countryCode":"FR",)")) << run.out;
}

class ShippedPlaceNames : public ::testing::TestWithParam<ShippedLookup> {};

TEST_P(ShippedPlaceNames, NamesThePlace) {
  const ShippedLookup& c = GetParam();
  const auto place = shipped().list.nearest(c.latitude, c.longitude);
  // Stops here when only one side has a place. After it both have one or neither does, so the
  // early return also protects c.place.
  ASSERT_EQ(place.has_value(), c.place.has_value()) << (place ? place->town : "none");
  if (!place) return;
  EXPECT_EQ(place->town, c.place->town);
  EXPECT_EQ(place->region, c.place->region);
  EXPECT_EQ(place->countryCode, c.place->countryCode);
  EXPECT_EQ(place->countryName, c.place->countryName);
}

// Each name becomes part of a test name, so it must be unique and made of ASCII letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ShippedPlaceNames,
    ::testing::Values(ShippedLookup{"Paris", 48.8566, 2.3522, GazetteerPlace{"Paris", "Île-de-France", "FR", "France"}},
                      // GeoNames writes the town with a cedilla, the region with a comma.
                      ShippedLookup{"Constanta", 44.1733, 28.6383,
                                    GazetteerPlace{"Constan\u0163a", "Constan\u021ba County", "RO", "Romania"}},
                      ShippedLookup{"Sydney", -33.8688, 151.2093,
                                    GazetteerPlace{"Sydney", "New South Wales", "AU", "Australia"}},
                      ShippedLookup{"Suva", -18.1416, 178.4419, GazetteerPlace{"Suva", "Central", "FJ", "Fiji"}},
                      ShippedLookup{"Reykjavik", 64.1466, -21.9426,
                                    GazetteerPlace{"Reykjav\u00edk", "Capital Region", "IS", "Iceland"}},
                      ShippedLookup{"OpenAtlantic", 0, -30, std::nullopt},
                      ShippedLookup{"NearTheNorthPole", 89.9, 0, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumarex
