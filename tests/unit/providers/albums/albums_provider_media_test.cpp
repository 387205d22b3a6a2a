/*
 * Checks how the albums state reads media: the growing lists streamed for one album, the
 * collections over all albums, and the tags and favourite marks laid over the items. Tests put
 * real files into album folders, reload the provider, then gather a stream through listen or run a
 * load task to its end. Marks are written through tags_ under an id made of the album id, two
 * colons and the file name, so they can be set before the item is loaded.
 */
#include <filesystem>

#include "unit/providers/albums/albums_provider_fixture.hpp"

namespace lumarex {
namespace {

using testing::AlbumsProviderTest;
using testing::waitFor;
using testing::writeFile;
namespace fs = std::filesystem;

// What one stream delivered. done is set by an error as well as by a normal end, so a test tells
// the two apart by error.
struct Listened {
  std::vector<MediaItemList> lists;
  bool done = false;
  std::exception_ptr error;
};

class AlbumsProviderMediaTest : public AlbumsProviderTest {
 protected:
  // The loop starts at 1 because makeAlbum supplies the last file: files = 3 gives img1001.jpg,
  // img1002.jpg and seed.jpg. The load comes after the writes, so the provider knows the album
  // before a test streams it.
  Album albumWith(const std::string& name, int files) {
    for (int i = 1; i < files; ++i) writeFile(album(name) + "/img" + std::to_string(1000 + i) + ".jpg");
    Album made = makeAlbum(name);  // adds seed.jpg
    run(provider_->load());
    return made;
  }

  // Listens to the album's stream to its end; `onList` sees each list as it
  // arrives.
  Listened listen(const std::string& albumId, std::function<void(const MediaItemList&)> onList = {}) {
    // The callbacks hold the result by value, so it lives as long as they do, even when the wait
    // below gives up and this function returns.
    auto result = std::make_shared<Listened>();
    StreamSubscription subscription = provider_->streamAlbumMedia(albumId).listen(
        [result, onList](MediaItemList list) {
          // onList must see the list before the move on the next line takes its contents. The test
          // for an empty function is needed too, as calling one throws.
          if (onList) onList(list);
          result->lists.push_back(std::move(list));
        },
        [result](std::exception_ptr error) {
          // An error ends the stream as well; without done here the wait would run into its time
          // limit.
          result->error = error;
          result->done = true;
        },
        [result] { result->done = true; });
    EXPECT_TRUE(waitFor([&] { return result->done; }));
    return *result;
  }
};

std::vector<std::size_t> sizesOf(const std::vector<MediaItemList>& lists) {
  std::vector<std::size_t> sizes;
  for (const auto& list : lists) sizes.push_back(list.size());
  return sizes;
}

TEST_F(AlbumsProviderMediaTest, StreamEmitsGrowingListsThatShareTheirItems) {
  const Album trip = albumWith("Trip", 150);
  const Listened listened = listen(trip.id);
  EXPECT_FALSE(listened.error);
  // The batches hold 40, 64 and the remaining 46 files: 40 + 64 = 104 and 104 + 46 = 150. It is an
  // assertion because the checks below index into all three lists.
  ASSERT_EQ(sizesOf(listened.lists), (std::vector<std::size_t>{40, 104, 150}));
  // Each longer list holds the very items handed out before: nothing is
  // copied per batch.
  EXPECT_EQ(&listened.lists[0][0], &listened.lists[2][0]);
  // Index 103 is the last item of the second list, so sharing is checked for the second batch too.
  EXPECT_EQ(&listened.lists[1][103], &listened.lists[2][103]);
  // As many distinct ids as files means that no file was handed out twice across the batches.
  std::set<std::string> ids;
  for (const auto& item : listened.lists.back()) ids.insert(item.id);
  EXPECT_EQ(ids.size(), 150u);
}

TEST_F(AlbumsProviderMediaTest, TagAddedDuringTheScanShowsInOneFinalCorrectedList) {
  const Album trip = albumWith("Trip", 150);
  std::string tagged;
  // The tag is written on the first list only, and spawned rather than awaited, so the scan and
  // the write run side by side.
  const Listened listened = listen(trip.id, [&](const MediaItemList& list) {
    if (!tagged.empty()) return;
    tagged = list[3].id;
    spawn(tags_.setItemTags(tagged, {"sunset"}));
  });
  // The tag is written while the scan goes on: when it is in before the
  // last batch's list is made, that list carries it and no corrected one
  // follows; else one corrected list of the same items follows.
  const std::vector<std::size_t> sizes = sizesOf(listened.lists);
  ASSERT_TRUE(sizes == (std::vector<std::size_t>{40, 104, 150, 150}) ||
              sizes == (std::vector<std::size_t>{40, 104, 150}))
      << ::testing::PrintToString(sizes);
  const MediaItemList& last = listened.lists.back();
  for (std::size_t i = 0; i < last.size(); ++i) {
    const auto& item = last[i];
    EXPECT_EQ(item.tags, item.id == tagged ? std::vector<std::string>{"sunset"} : std::vector<std::string>{});
    // With four lists this compares the corrected list with the one it corrects; with three,
    // lists[2] is the last list itself.
    EXPECT_EQ(item.id, listened.lists[2][i].id) << "the order stays";
  }
}

TEST_F(AlbumsProviderMediaTest, StreamOfAnAlbumWithoutMediaOrOfAnUnknownAlbumEndsWithoutAList) {
  const Album empty = makeAlbum("Empty");
  fs::remove(album("Empty") + "/seed.jpg");
  writeFile(album("Empty") + "/.nomedia", "");
  run(provider_->load());
  // listen also expects the stream to end in time, so no lists here means it ended without one.
  EXPECT_TRUE(listen(empty.id).lists.empty());
  EXPECT_TRUE(listen("no-such-album").lists.empty());
}

TEST_F(AlbumsProviderMediaTest, ItemsCarryTheirStoredTagsAndFavouriteMarks) {
  const Album trip = albumWith("Trip", 3);
  run(tags_.setItemTags(trip.id + "::seed.jpg", {"beach"}));
  run(tags_.setItemFavorite(trip.id + "::img1001.jpg", true));
  auto items = run(provider_->loadAllMedia());
  ASSERT_EQ(items.size(), 3u);
  for (const auto& item : items) {
    EXPECT_EQ(item.tags, item.fileName == "seed.jpg" ? std::vector<std::string>{"beach"} : std::vector<std::string>{});
    EXPECT_EQ(item.isFavorite, item.fileName == "img1001.jpg");
  }
  EXPECT_EQ(run(provider_->loadFavoriteItems()).size(), 1u);
  ASSERT_EQ(run(provider_->loadItemsWithTag("beach")).size(), 1u);
  // The collection wrote the listing, which the next query reads instead
  // of scanning: a file added meanwhile is not seen until a fresh load.
  writeFile(album("Trip") + "/late.jpg");
  EXPECT_EQ(run(provider_->loadAllMedia()).size(), 3u);
  EXPECT_EQ(run(provider_->loadAllMediaFresh()).size(), 4u);
}

TEST_F(AlbumsProviderMediaTest, FreshLoadOfAnEmptiedAlbumDropsItsListing) {
  const Album trip = albumWith("Trip", 2);
  EXPECT_EQ(run(provider_->loadAllMedia()).size(), 2u);
  // Shows that the first load did write a listing; without this the last check would also pass if
  // none had ever been there.
  ASSERT_TRUE(run(repository_->readMediaCacheAll(trip.id, std::nullopt)));
  fs::remove(album("Trip") + "/seed.jpg");
  fs::remove(album("Trip") + "/img1001.jpg");
  writeFile(album("Trip") + "/.nomedia", "");
  EXPECT_TRUE(run(provider_->loadAllMediaFresh()).empty());
  EXPECT_FALSE(run(repository_->readMediaCacheAll(trip.id, std::nullopt)));
}

TEST_F(AlbumsProviderMediaTest, TagsOfRemovedAlbumsAreLeftOutWhileAlbumsExist) {
  const Album trip = albumWith("Trip", 1);
  run(tags_.setItemTags(trip.id + "::seed.jpg", {"beach", "sea"}));
  run(tags_.setItemTags("gone-album::x.jpg", {"old", "beach"}));
  EXPECT_EQ(run(provider_->getAllDefinedTags()), (std::vector<std::string>{"beach", "sea"}));
  // The tag beach is stored for two items, but the one under gone-album does not count, which
  // gives 1 and not 2.
  EXPECT_EQ(run(provider_->getTagCounts()), (std::map<std::string, int>{{"beach", 1}, {"sea", 1}}));
  EXPECT_TRUE(run(provider_->loadItemsWithTag("old")).empty());
  // Without albums every stored tag counts.
  run(provider_->purgeLocalData());
  // The entry is written again after the purge. The tag sea, stored for Trip before, is expected
  // to be gone from the result.
  run(tags_.setItemTags("gone-album::x.jpg", {"old", "beach"}));
  EXPECT_EQ(run(provider_->getAllDefinedTags()), (std::vector<std::string>{"beach", "old"}));
}

TEST_F(AlbumsProviderMediaTest, BulkTagEditsNeverDuplicateAndDropEmptiedEntries) {
  const Album trip = albumWith("Trip", 2);
  auto items = run(provider_->loadAllMedia());
  ASSERT_EQ(items.size(), 2u);
  run(tags_.setItemTags(items[0].id, {"a", "b"}));
  const int before = notifications_;
  // The first list is added and the second removed: {a, b} becomes {b, c} with b kept once, and
  // the untagged item becomes {b, c}.
  auto updated = run(provider_->updateMediaItemsTags(items, {"b", "c"}, {"a"}));
  EXPECT_EQ(updated[0].tags, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(updated[1].tags, (std::vector<std::string>{"b", "c"}));
  updated = run(provider_->updateMediaItemsTags(updated, {}, {"b", "c"}));
  EXPECT_TRUE(updated[0].tags.empty());
  // An item whose last tag is removed loses its entry; it is not kept with an empty list.
  EXPECT_TRUE(run(tags_.allItemTags()).empty());

  auto favourite = run(provider_->toggleMediaItemFavorite(items[1]));
  EXPECT_TRUE(favourite.isFavorite);
  // The second toggle gets the item returned by the first, which carries the mark that is to be
  // taken off.
  EXPECT_FALSE(run(provider_->toggleMediaItemFavorite(favourite)).isFavorite);
  EXPECT_TRUE(run(tags_.getAllFavoriteItemIds()).empty());
  EXPECT_EQ(notifications_, before) << "tag edits notify nobody";
}

}  // namespace
}  // namespace lumarex
