/*
 * Checks the grouping of map items into 64-pixel cells at an integer zoom level, and the titles
 * given to such groups. Items reach the code under test through accessors such as positionOf, so a
 * small local struct can stand for a real item. Most cases compare ids through idsOf, which keeps
 * the order of groups and of items within them. MapPlaceGrouping is then checked against a direct
 * groupIntoPlaces call at the same level.
 */
#include "models/intelligence/map_places.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace lumarex {
namespace {

struct Pinned {
  std::string id;
  GeoPoint position;
  std::string album;
  std::optional<MediaPlaceName> place;
};

GeoPoint positionOf(const Pinned& p) {
  return p.position;
}

// The position of a pixel of the world at a zoom level.
Pinned at(const std::string& id, double x, double y, int zoom) {
  // Going back from pixels to degrees lets a test place items at chosen offsets inside a cell.
  return {id, fromWorldPixel({x, y}, zoom), "", {}};
}

std::vector<std::vector<std::string>> idsOf(const std::vector<MapPlace<Pinned>>& places) {
  std::vector<std::vector<std::string>> out;
  for (const auto& place : places) {
    out.emplace_back();
    for (const auto& item : place.items) out.back().push_back(item.id);
  }
  return out;
}

TEST(MapPlaces, GroupsBySixtyFourPixelCellsInFirstMetOrder) {
  const int zoom = 10;
  // Multiples of 64 put this corner exactly on a cell boundary: offsets 0 to 63 stay in the cell,
  // and 65 falls in the next one.
  const double left = 64 * 300;
  const double top = 64 * 200;
  const std::vector<Pinned> items{
      at("a", left + 10, top + 10, zoom), at("east", left + 64 + 1, top + 10, zoom),
      at("b", left + 50, top + 60, zoom), at("south", left + 10, top + 64 + 1, zoom),
      at("c", left + 63, top + 1, zoom),
  };
  const auto places = groupIntoPlaces(items, positionOf, zoom);
  EXPECT_EQ(idsOf(places), (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"east"}, {"south"}}));
  const double meanLat = (items[0].position.latitude + items[2].position.latitude + items[4].position.latitude) / 3;
  // The centre is the mean of the items' positions, not the middle of the cell.
  EXPECT_DOUBLE_EQ(places[0].centre.latitude, meanLat);
  EXPECT_EQ(places[1].centre, items[1].position);
  // One level up the four cells are one.
  EXPECT_EQ(groupIntoPlaces(items, positionOf, zoom - 1).size(), 1u);
}

TEST(MapPlaces, ClampsThePolesAndLeavesOutPositionsWithoutDigits) {
  const std::vector<Pinned> items{
      {"89", {89, 0}, "", {}},        {"86", {86, 0.001}, "", {}}, {"nan", {std::nan(""), 0}, "", {}},
      {"inf", {0, HUGE_VAL}, "", {}}, {"south", {-89, 0}, "", {}},
  };
  const auto places = groupIntoPlaces(items, positionOf, 0);
  EXPECT_EQ(idsOf(places), (std::vector<std::vector<std::string>>{{"89", "86"}, {"south"}}));
  // A cell is column, then row. The world is 256 pixels wide at level 0, so longitude 0 is pixel
  // 128 and column 128 / 64 = 2, while the clamped latitude lands in row 0.
  EXPECT_EQ(mapPlaceCellOf({89, 0}, 0), (MapPlaceCell{2, 0}));
  EXPECT_EQ(mapPlaceCellOf({-80, -180}, 0), (MapPlaceCell{0, 3}));
  EXPECT_EQ(mapPlaceCellOf({0, 179.999}, 0), (MapPlaceCell{3, 2}));
}

TEST(MapPlaces, PositionsFarPastTheWorldsEdgeKeepTheirOwnCellsInOrder) {
  // Columns beyond what fits an integer at the deepest level still group by
  // cell, in first-met order with the ordinary ones.
  const std::vector<Pinned> items{
      {"east", {10, 1e12}, "", {}},  {"here", {10, 20}, "", {}},  {"east2", {10, 1e12}, "", {}},
      {"west", {10, -1e12}, "", {}}, {"here2", {10, 20}, "", {}},
  };
  // A longitude of 1e12 is roughly column 1.1e10 at level 0 and 1.2e16 at level 20, both past 32
  // bits.
  for (const int zoom : {0, 20}) {
    EXPECT_EQ(idsOf(groupIntoPlaces(items, positionOf, zoom)),
              (std::vector<std::vector<std::string>>{{"east", "east2"}, {"here", "here2"}, {"west"}}))
        << zoom;
  }
  // At the deepest level every item here is a group of its own.
  std::vector<Pinned> spread;
  // Steps of 0.04° are hundreds of cells apart at level 20, where a cell spans less than 0.0001°.
  for (int i = 0; i < 3000; ++i) spread.push_back({"s" + std::to_string(i), {-60 + i * 0.04, 0}, "", {}});
  const auto places = groupIntoPlaces(spread, positionOf, 20);
  ASSERT_EQ(places.size(), 3000u);
  EXPECT_EQ(places.back().items.front().id, "s2999");
}

TEST(MapPlaces, ABigGroupKeepsItsItemsInInputOrder) {
  std::vector<Pinned> items;
  // The whole run covers about 0.00012° of latitude, around half a pixel at level 12, so it stays
  // in one cell.
  for (int i = 0; i < 1200; ++i) items.push_back({"p" + std::to_string(i), {48.2 + i * 1e-7, 16.37}, "", {}});
  const auto places = groupIntoPlaces(items, positionOf, 12);
  ASSERT_EQ(places.size(), 1u);
  ASSERT_EQ(places[0].items.size(), 1200u);
  EXPECT_EQ(places[0].items.front().id, "p0");
  EXPECT_EQ(places[0].items.back().id, "p1199");
}

TEST(MapPlaces, RegroupsOnlyWhenTheIntegerLevelChanges) {
  MapPlaceGrouping<Pinned> grouping(positionOf);
  grouping.setItems({{"a", {48.2, 16.37}, "", {}}, {"b", {48.3, 16.37}, "", {}}});
  // The level before any camera zoom has been set.
  EXPECT_EQ(grouping.level(), 3);
  struct Step {
    double zoom;
    bool regroups;
    int level;
  };
  // The steps run on one grouping, so each expectation depends on the level left by the step
  // before. Zoom is rounded down, which is why 6.99 stays at 6, and then held between 0 and 20.
  const std::vector<Step> steps{{5.9, true, 5}, {6.0, true, 6}, {6.5, false, 6}, {6.99, false, 6},
                                {7.0, true, 7}, {25, true, 20}, {-2, true, 0}};
  for (const auto& step : steps) {
    EXPECT_EQ(grouping.setCameraZoom(step.zoom), step.regroups) << step.zoom;
    EXPECT_EQ(grouping.level(), step.level) << step.zoom;
    // Checked after steps that do not regroup as well, so the kept places must still match the
    // current level.
    EXPECT_EQ(idsOf(grouping.places()),
              idsOf(groupIntoPlaces(std::vector<Pinned>{{"a", {48.2, 16.37}, "", {}}, {"b", {48.3, 16.37}, "", {}}},
                                    positionOf, step.level)))
        << step.zoom;
  }
}

TEST(MapPlaces, TitlesComeFromAnAgreedTownElseTheTopAlbum) {
  const MediaPlaceName x{"X", "", "AT", ""};
  const MediaPlaceName y{"Y", "", "AT", ""};
  struct Case {
    const char* name;
    std::vector<Pinned> items;
    PlaceTitle expected;
  };
  // Expected titles hold the number of other albums, the album shown beside a town, and the main
  // name. With an agreed town the town is the name and the top album moves to the second field;
  // otherwise the album is the name and that field is empty. In "three other albums", B leads with
  // two items, leaving D, C and A as the 3.
  const std::vector<Case> cases = {
      {"no items", {}, {0, std::nullopt, ""}},
      {"one album, no town", {{"1", {}, "A", {}}}, {0, std::nullopt, "A"}},
      {"A, A, B with towns X, X and none", {{"1", {}, "A", x}, {"2", {}, "A", x}, {"3", {}, "B", {}}}, {1, "A", "X"}},
      {"A, A, B with towns X and Y",
       {{"1", {}, "A", x}, {"2", {}, "A", y}, {"3", {}, "B", {}}},
       {1, std::nullopt, "A"}},
      {"A then B: the first met wins", {{"1", {}, "A", {}}, {"2", {}, "B", {}}}, {1, std::nullopt, "A"}},
      {"three other albums",
       {{"1", {}, "D", {}}, {"2", {}, "C", {}}, {"3", {}, "B", x}, {"4", {}, "B", {}}, {"5", {}, "A", {}}},
       {3, "B", "X"}},
      {"unknown album on top", {{"1", {}, "", {}}, {"2", {}, "", {}}, {"3", {}, "A", {}}}, {1, std::nullopt, ""}},
      {"empty town is no town", {{"1", {}, "A", MediaPlaceName{"", "", "", ""}}, {"2", {}, "A", x}}, {0, "A", "X"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placeTitle(
                  c.items, [](const Pinned& p) { return p.album; }, [](const Pinned& p) { return p.place; }),
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace lumarex
