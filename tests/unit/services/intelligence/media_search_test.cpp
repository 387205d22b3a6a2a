#include "services/intelligence/media_search.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/time_zone.hpp"

namespace lumarex {
namespace {

using localtime::CivilTime;

AlbumMediaItem itemNamed(std::string fileName, AlbumMediaType type = AlbumMediaType::image,
                         std::optional<CivilTime> taken = std::nullopt) {
  AlbumMediaItem item;
  item.albumId = "album";
  item.relativePath = fileName;
  item.id = albumMediaItemId(item.albumId, item.relativePath);
  item.path = "/pictures/album/" + fileName;
  item.fileName = std::move(fileName);
  item.type = type;
  if (taken) item.takenAt = localtime::fromLocal(*taken);
  return item;
}

MediaPlaceName place(std::string town, std::string region, std::string code, std::string country) {
  return MediaPlaceName{std::move(town), std::move(region), std::move(code), std::move(country)};
}

struct HaystackCase {
  const char* name;
  std::string fileName;
  AlbumMediaType type;
  std::optional<CivilTime> taken;
  std::optional<std::string> albumTitle;
  std::optional<MediaPlaceName> place;
  std::string haystack;
};

void PrintTo(const HaystackCase& c, std::ostream* os) {
  *os << c.name;
}

class HaystackTest : public ::testing::TestWithParam<HaystackCase> {
 protected:
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_P(HaystackTest, JoinsTheFoldedPieces) {
  const HaystackCase& c = GetParam();
  // Built here, under the zone of the test, not when the cases are made.
  const AlbumMediaItem item = itemNamed(c.fileName, c.type, c.taken);
  EXPECT_EQ(mediaSearchHaystack(item, c.albumTitle, c.place), c.haystack);
}

INSTANTIATE_TEST_SUITE_P(
    Items, HaystackTest,
    ::testing::Values(HaystackCase{"EveryPiece", "IMG_0042.JPG", AlbumMediaType::image, CivilTime{2023, 7, 14, 18, 30},
                                   "Été à Paris", place("Paris", "Île-de-France", "FR", "France"),
                                   "img_0042.jpg ete a paris 2023 07 2023-07 july paris ile-de-france france photo"},
                      HaystackCase{"NoCaptureTimeNoPlace", "clip.MOV", AlbumMediaType::video, std::nullopt, "Trip",
                                   std::nullopt, "clip.mov trip video"},
                      HaystackCase{"EmptyAlbumTitleAddsNothing", "a.jpg", AlbumMediaType::image, std::nullopt, "",
                                   std::nullopt, "a.jpg photo"},
                      HaystackCase{"NoAlbumTitle", "a.jpg", AlbumMediaType::image, std::nullopt, std::nullopt,
                                   std::nullopt, "a.jpg photo"},
                      HaystackCase{"TownOnly", "a.jpg", AlbumMediaType::image, std::nullopt, std::nullopt,
                                   place("Zürich", "", "CH", ""), "a.jpg zurich photo"},
                      HaystackCase{"CountryCodeIsNoPiece", "a.jpg", AlbumMediaType::image, std::nullopt, std::nullopt,
                                   place("Lyon", "", "FR", "France"), "a.jpg lyon france photo"},
                      // Half past midnight on New Year's Day in Berlin is still 2023 in UTC.
                      HaystackCase{"JanuaryInLocalTime", "b.png", AlbumMediaType::image, CivilTime{2024, 1, 1, 0, 30},
                                   std::nullopt, std::nullopt, "b.png 2024 01 2024-01 january photo"}));

TEST(HaystackFor, AsksTheTitleOfTheItemsAlbum) {
  const AlbumMediaItem item = itemNamed("x.jpg");
  std::string askedFor;
  const std::string haystack = haystackFor(
      item,
      [&](const AlbumMediaItem& asked) {
        askedFor = asked.id;
        return std::optional<std::string>("Ski Ärger");
      },
      std::nullopt);
  EXPECT_EQ(askedFor, item.id);
  EXPECT_EQ(haystack, "x.jpg ski arger photo");
}

}  // namespace
}  // namespace lumarex
