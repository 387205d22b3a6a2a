// The listing cache as the album view writes it, through the real library
// box: what goes in comes back byte for byte, under the keys and in the form
// the library keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "providers/album_listing_library.hpp"
#include "providers/album_listing_model.hpp"
#include "unit/providers/albums/albums_provider_fixture.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono;

class AlbumListingCacheTest : public AlbumsProviderTest {};

// Comparing the JSON text covers what `toJson` writes for an item, and a failure shows the records
// that differ.
std::vector<std::string> jsonForms(const std::vector<AlbumMediaItem>& items) {
  std::vector<std::string> forms;
  for (const auto& item : items) forms.push_back(item.toJson().dump());
  return forms;
}

// Thirty items are more than the 25 a preview keeps, so the two entries must come out with
// different lengths.
TEST_F(AlbumListingCacheTest, EntriesRoundTripThroughTheLibraryBox) {
  const Album trip = makeAlbum("Trip");
  std::vector<AlbumMediaItem> items;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    // The file on disk holds one byte while the record says 1000 + i, so a size that comes back
    // right was read from the box and not from the file.
    writeFile(album("Trip") + "/" + name, "x");
    AlbumMediaItem item;
    item.albumId = trip.id;
    item.relativePath = name;
    item.fileName = name;
    item.id = albumMediaItemId(trip.id, name);
    item.path = album("Trip") + "/" + name;
    item.sizeBytes = 1000 + i;
    // Type, capture time and aspect ratio change with periods of 5, 2 and 3, so a field that is
    // dropped or taken from a neighbour shows up in some item.
    item.type = i % 5 == 0 ? AlbumMediaType::video : AlbumMediaType::image;
    item.modifiedAt = localtime::Moment(milliseconds(1'700'000'000'000 + i));
    if (i % 2 == 0) item.takenAt = localtime::Moment(milliseconds(1'600'000'000'000 + i));
    item.aspectRatio = i % 3 == 0 ? 0.75 : 1.5;
    items.push_back(item);
  }
  const std::string key = albumListingSortKey(AlbumMediaSortField::name, SortDirection::ascending);
  AlbumsProviderListingLibrary library(*provider_);
  run(library.storeAlbumMediaCache(trip.id, items, key));

  // Stored under the library's keys as {"sortKey", "items"}.
  auto stored = box();
  for (const auto& [prefix, count] : {std::pair<std::string, std::size_t>{"mediaOrder::", 30},
                                      std::pair<std::string, std::size_t>{"mediaPreview::", 25}}) {
    const BoxValue* entry = stored->find(BoxKey(prefix + trip.id));
    ASSERT_NE(entry, nullptr) << prefix;
    const auto* map = entry->getIf<BoxMap>();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->entries.size(), 2u);
    // The position of the two map entries is checked too: the sort key first, then the items.
    EXPECT_EQ(map->entries[0].first, BoxValue("sortKey"));
    EXPECT_EQ(map->entries[0].second, BoxValue(key));
    EXPECT_EQ(map->entries[1].first, BoxValue("items"));
    EXPECT_EQ(map->entries[1].second.getIf<BoxList>()->items.size(), count);
  }

  // A new state holder reads the same bytes back.
  makeProvider();
  // The reading side is built on the new provider, so what it returns does not come from the
  // object that did the storing.
  AlbumsProviderListingLibrary reread(*provider_);
  auto order = run(reread.loadCachedAlbumOrder(trip.id, key));
  auto preview = run(reread.loadCachedAlbumPreview(trip.id, key));
  ASSERT_TRUE(order);
  ASSERT_TRUE(preview);
  EXPECT_EQ(jsonForms(*order), jsonForms(items));
  // The preview is the first 25 items in the stored order.
  EXPECT_EQ(jsonForms(*preview), jsonForms(std::vector<AlbumMediaItem>(items.begin(), items.begin() + 25)));
  EXPECT_TRUE(sameListing(items, &*order));

  // Another sort key reads nothing.
  const std::string other = albumListingSortKey(AlbumMediaSortField::name, SortDirection::descending);
  // Only the direction differs from the stored key, and that is enough for both reads to miss.
  EXPECT_FALSE(run(reread.loadCachedAlbumOrder(trip.id, other)));
  EXPECT_FALSE(run(reread.loadCachedAlbumPreview(trip.id, other)));
}

}  // namespace
}  // namespace lumarex::testing
