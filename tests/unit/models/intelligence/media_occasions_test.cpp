/*
 * Checks the stored and derived forms of media occasions: fingerprints, identities, ids, JSON
 * text, equality, hashing and printing. Expected strings and hash values are written out in full,
 * so a change in format or byte order shows up as a failure. The stored start and end carry no
 * zone offset and are read as local time, so the fixture fixes the zone. The `sample` occasion is
 * the common starting point for the JSON and equality tests and relies on that zone being set.
 */
#include "models/intelligence/media_occasions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "occasion_fixtures.hpp"
#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using namespace occasion_fixtures;
using std::chrono::microseconds;
using std::chrono::milliseconds;

class MediaOccasionsTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_F(MediaOccasionsTest, FingerprintsNameCountsNewestHomeAndIdentity) {
  const Moment newest{milliseconds(1'700'000'000'000)};
  struct Case {
    const char* name;
    std::optional<HomeLocation> home;
    std::uint32_t identity;
    std::optional<Moment> newest;
    std::string expected;
  };
  // The parts are a version, the total, located and named counts, and the newest capture in
  // milliseconds or "none", followed by optional home and identity parts. Reals keep a decimal
  // point or exponent and the sign of zero, identity is lowercase hex without padding, and the
  // home's day count is left out. One microsecond before the epoch rounds down to -1, not to 0.
  const std::vector<Case> cases = {
      {"nothing dated", std::nullopt, 0, std::nullopt, "v2:12:0:0:none"},
      {"home and identity", HomeLocation{52.0, 13.4, 0, std::nullopt}, 255, newest,
       "v2:12:5:3:1700000000000:home=52.0,13.4:id=ff"},
      {"tiny and negative reals", HomeLocation{1e-7, -0.0, 9, std::nullopt}, 0xed6c447e, newest,
       "v2:12:5:3:1700000000000:home=1e-7,-0.0:id=ed6c447e"},
      {"before the epoch", std::nullopt, 1, Moment{microseconds(-1)}, "v2:12:5:3:-1:id=1"},
  };
  for (const auto& c : cases) {
    const std::int64_t located = c.newest ? 5 : 0;
    const std::int64_t named = c.newest ? 3 : 0;
    EXPECT_EQ(occasionFingerprint(c.home, c.identity, 12, located, named, c.newest), c.expected) << c.name;
  }
}

TEST_F(MediaOccasionsTest, IdentitySumsOneHashPerDatedItemInAnyOrder) {
  OccasionIdentity forward;
  forward.add("al::a.jpg", Moment{milliseconds(1'700'000'000'000)});
  forward.add("al::\u00e4\U0001F600.jpg", Moment{microseconds(-1)});
  // An item without a date adds nothing, so `backward` can leave it out and still reach the same
  // value.
  forward.add("al::undated.jpg", std::nullopt);
  OccasionIdentity backward;
  backward.add("al::\u00e4\U0001F600.jpg", Moment{microseconds(-1)});
  backward.add("al::a.jpg", Moment{milliseconds(1'700'000'000'000)});
  // Two bytes per UTF-16 code unit (a surrogate pair is two units), the
  // time's eight bytes with the sign carried into the high ones.
  EXPECT_EQ(forward.value(), 0xed6c447eu);
  EXPECT_EQ(backward.value(), forward.value());
  OccasionIdentity one;
  one.add("al::a.jpg", Moment{milliseconds(1'700'000'000'000)});
  EXPECT_EQ(one.value(), 0x8b4c81cau);
  EXPECT_EQ(OccasionIdentity{}.value(), 0u);
}

TEST_F(MediaOccasionsTest, IdsRoundTheFirstCaptureDownToWholeMilliseconds) {
  EXPECT_EQ(occasionIdFor(Moment{milliseconds(-1)}), "occ:-1");
  // Truncating toward zero would give 0 here and put captures on both sides of the epoch under the
  // same id.
  EXPECT_EQ(occasionIdFor(Moment{microseconds(-1)}), "occ:-1");
  EXPECT_EQ(occasionIdFor(Moment{microseconds(999)}), "occ:0");
  EXPECT_EQ(occasionIdFor(Moment{microseconds(1'700'000'000'123'456)}), "occ:1700000000123");
}

MediaOccasion sample() {
  MediaOccasion occasion;
  // The start in epoch milliseconds: 10:00 in Berlin is 08:00 UTC in May.
  occasion.id = "occ:1715328000000";
  occasion.kind = OccasionKind::trip;
  occasion.itemIds = {"al::a.jpg", "al::b.jpg"};
  occasion.start = at(2024, 5, 10, 10, 0);
  occasion.end = at(2024, 5, 11, 18, 30) + microseconds(123'456);
  occasion.towns = {"Wien", "Linz"};
  occasion.regions = {"Vienna"};
  occasion.countries = {"AT"};
  occasion.locatedCount = 2;
  occasion.townCounts = {{"Linz", 1}, {"Wien", 2}};
  return occasion;
}

TEST_F(MediaOccasionsTest, WritesTheStoredFormByteForByte) {
  // Town counts follow the order of `towns`, so Wien comes before Linz although the map sorts Linz
  // first. Times use three decimals, or six when there are microseconds to keep.
  EXPECT_EQ(recordJsonText(sample().toJson()),
            R"({"id":"occ:1715328000000","k":"trip","i":["al::a.jpg","al::b.jpg"],)"
            R"("s":"2024-05-10T10:00:00.000","e":"2024-05-11T18:30:00.123456","t":["Wien","Linz"],)"
            R"("r":["Vienna"],"c":["AT"],"l":2,"tc":{"Wien":2,"Linz":1}})");
  MediaOccasion bare = sample();
  bare.kind = OccasionKind::event;
  bare.towns.clear();
  bare.regions.clear();
  bare.countries.clear();
  bare.townCounts.clear();
  bare.locatedCount = 0;
  // Empty lists and empty town counts leave their keys out, but a located count of zero is still
  // written.
  const std::string text = recordJsonText(bare.toJson());
  EXPECT_EQ(text, R"({"id":"occ:1715328000000","k":"event","i":["al::a.jpg","al::b.jpg"],)"
                  R"("s":"2024-05-10T10:00:00.000","e":"2024-05-11T18:30:00.123456","l":0})");
  EXPECT_EQ(MediaOccasion::fromJson(nlohmann::json::parse(text)), bare);
  EXPECT_EQ(MediaOccasion::fromJson(nlohmann::json::parse(recordJsonText(sample().toJson()))), sample());
  EXPECT_EQ(recordJsonText(HomeLocation{52.0, 1e-7, 3, std::nullopt}.toJson()), R"({"lat":52.0,"lon":1e-7,"days":3})");
}

TEST_F(MediaOccasionsTest, TextsThatNeedEscapingAndUnrankedTownCountsWriteAsTheTreeDoes) {
  MediaOccasion occasion = sample();
  occasion.id = "occ:\"1\"";
  occasion.itemIds = {"al::caf\xc3\xa9 \"x\".jpg", "al::back\\slash", "al::bad\xff.jpg", "al::tab\t"};
  occasion.towns = {"K\xc3\xb6ln", "Linz"};
  // Aachen and Zug have counts but are not in `towns`, so their place in the output needs a rule
  // of its own.
  occasion.townCounts = {{"Linz", 1}, {"K\xc3\xb6ln", 4}, {"Aachen", 2}, {"Zug", 1}};
  // The stored form as a tree, written by the general record writer.
  nlohmann::ordered_json tree = nlohmann::ordered_json::object();
  tree["id"] = occasion.id;
  tree["k"] = "trip";
  tree["i"] = occasion.itemIds;
  tree["s"] = "2024-05-10T10:00:00.000";
  tree["e"] = "2024-05-11T18:30:00.123456";
  tree["t"] = occasion.towns;
  tree["r"] = occasion.regions;
  tree["c"] = occasion.countries;
  tree["l"] = 2;
  tree["tc"] = nlohmann::ordered_json::object();
  // Towns listed in `towns` come first in that order, then the others in the map's key order.
  // Aachen's count of 2 does not lift it above Linz with 1.
  for (const char* town : {"K\xc3\xb6ln", "Linz", "Aachen", "Zug"}) tree["tc"][town] = occasion.townCounts.at(town);

  std::string text;
  occasion.appendJsonText(text);
  // appendJsonText must give the same bytes as the general writer, including the escapes and the
  // replaced byte.
  EXPECT_EQ(text, recordJsonText(tree));
  auto read = MediaOccasion::fromJson(nlohmann::json::parse(text));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->itemIds[2], "al::bad\xef\xbf\xbd.jpg") << "invalid UTF-8 is written replaced";
  // The replacement cannot be undone on reading, so the original id is put back before the
  // remaining fields are compared.
  read->itemIds[2] = occasion.itemIds[2];
  EXPECT_EQ(*read, occasion);
}

TEST_F(MediaOccasionsTest, ReadsLenientlyButRefusesWhatNamesNoOccasion) {
  const auto read = [](const char* text) { return MediaOccasion::fromJson(nlohmann::json::parse(text)); };
  // Has no braces and no kind, so each case can add its own fields.
  const char* base = R"("id":"occ:1","s":"2024-05-10T10:00:00.000","e":"2024-05-10T11:00:00Z")";
  EXPECT_FALSE(read((std::string("{") + base + R"(,"k":"Trip"})").c_str())) << "kind names are exact";
  EXPECT_FALSE(read(R"({"id":"occ:1","k":"trip","s":"2024-05-10","e":"yesterday"})"));
  EXPECT_FALSE(read(R"({"id":1,"k":"trip","s":"2024-05-10","e":"2024-05-10"})"));
  EXPECT_FALSE(read(R"(["occ:1"])"));

  // Entries of the wrong type are dropped one by one, a list field that is not a list reads as
  // empty, and fractions are cut off: 2.9 becomes 2 and 3.5 becomes 3.
  const auto lenient = read((std::string("{") + base +
                             R"(,"k":"dayOut","i":["a",2,null,"b"],"t":"Wien","l":2.9,"tc":{"Wien":3.5,"Linz":"x"}})")
                                .c_str());
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->kind, OccasionKind::dayOut);
  EXPECT_EQ(lenient->itemIds, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(lenient->towns.empty());
  EXPECT_EQ(lenient->locatedCount, 2);
  EXPECT_EQ(lenient->townCounts, (std::map<std::string, std::int64_t>{{"Wien", 3}}));
  // A local time and a UTC time read back as the instants they name.
  EXPECT_EQ(lenient->start, at(2024, 5, 10, 10, 0));
  // 11:00 UTC is 13:00 in Berlin during summer time.
  EXPECT_EQ(lenient->end, at(2024, 5, 10, 13, 0));
}

TEST_F(MediaOccasionsTest, EqualityCountsTownCountsButTheHashLeavesThemOut) {
  MediaOccasion other = sample();
  other.townCounts["Linz"] = 7;
  EXPECT_NE(other, sample());
  // Equal occasions still hash alike when the hash ignores a field; the cost is a collision for
  // occasions that differ only in town counts.
  EXPECT_EQ(std::hash<MediaOccasion>{}(other), std::hash<MediaOccasion>{}(sample()));
  other = sample();
  other.towns = {"Linz", "Wien"};
  EXPECT_NE(other, sample());
  // Swapping the two towns changes the hash, so it depends on their order as well as their names.
  EXPECT_NE(std::hash<MediaOccasion>{}(other), std::hash<MediaOccasion>{}(sample()));

  std::ostringstream printed;
  printed << sample() << " " << OccasionKind::dayOut;
  EXPECT_EQ(printed.str(), "MediaOccasion(occ:1715328000000, trip, 2 items) OccasionKind.dayOut");
}

TEST_F(MediaOccasionsTest, OnlyCapturesFromLocal1980OnHaveARealDate) {
  // The limit is local midnight, which is 23:00 UTC on 31 December 1979 in Berlin, so a limit
  // taken in UTC would refuse the next item.
  EXPECT_FALSE(hasRealDate(item("a", at(1980, 1, 1) - microseconds(1))));
  EXPECT_TRUE(hasRealDate(item("a", at(1980, 1, 1))));
  EXPECT_EQ(dayKey(at(2024, 2, 29, 23, 59)), 20240229);
}

}  // namespace
}  // namespace lumarex
