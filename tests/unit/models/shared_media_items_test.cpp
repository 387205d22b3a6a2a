/*
 * Checks that lists of media items share their records and do not copy them. A scan's list is made
 * of chunks, an order points at records inside such chunks and holds on to them as blocks, and a
 * handle shares one whole order. Most checks therefore compare addresses as well as contents.
 */
#include "models/shared_media_items.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/media_item_list.hpp"

namespace lumarex {
namespace {

AlbumMediaItem item(const std::string& name) {
  AlbumMediaItem made;
  made.albumId = "a";
  made.fileName = name;
  made.relativePath = name;
  made.id = albumMediaItemId("a", name);
  made.path = "/albums/a/" + name;
  return made;
}

std::vector<std::string> ids(const MediaItemOrder& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry.id);
  return out;
}

TEST(SharedMediaItemsTest, AScanListIsReadInPlaceAcrossItsChunks) {
  // Three appends' worth of records, with an empty one in the middle: the chunks hold two, none
  // and one record, and the order must run through them without a gap.
  const MediaItemList scanned = MediaItemList({item("1.jpg"), item("2.jpg")}).appended({}).appended({item("3.jpg")});
  const MediaItemOrder order(scanned);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(ids(order), (std::vector<std::string>{"a::1.jpg", "a::2.jpg", "a::3.jpg"}));
  // The very records of the scan's chunks, not copies; kept alive by them.
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(&order[i], &scanned[i]) << i;
  EXPECT_EQ(order.blocks().size(), 2u) << "the empty chunk holds nothing";
  EXPECT_EQ(order.end() - order.begin(), 3);
  EXPECT_EQ(order.back().id, "a::3.jpg");
}

TEST(SharedMediaItemsTest, AnotherOrderOfTheSameRecordsSharesThem) {
  const SharedMediaItems listing(std::vector<AlbumMediaItem>{item("b.jpg"), item("a.jpg")});
  // Only pointers are reversed; the records stay where `listing` holds them. The blocks handed
  // over in the next line are what keeps them alive for `shown`, independently of `listing`.
  std::vector<const AlbumMediaItem*> reversed(listing->order().rbegin(), listing->order().rend());
  const SharedMediaItems shown(MediaItemOrder(std::move(reversed), listing->blocks()));
  EXPECT_EQ(ids(*shown), (std::vector<std::string>{"a::a.jpg", "a::b.jpg"}));
  EXPECT_EQ(&(*shown)[0], &(*listing)[1]);
  // Handles are equal when they hold the same list, whatever it holds.
  EXPECT_EQ(shown, SharedMediaItems(shown));
  // Handles compare by identity. This is why two separately made empty lists are unequal below,
  // while a copied handle is equal to its source.
  EXPECT_NE(shown, listing);
  EXPECT_NE(SharedMediaItems(std::vector<AlbumMediaItem>{}), SharedMediaItems(std::vector<AlbumMediaItem>{}));
  EXPECT_FALSE(SharedMediaItems());
  EXPECT_EQ(SharedMediaItems(), nullptr);
  // A copy for a caller that keeps values.
  const std::vector<AlbumMediaItem> values = shown->toVector();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1].id, "a::b.jpg");
}

TEST(SharedMediaItemsTest, JoinedBlocksHoldEachBlockOnce) {
  const MediaItemList first({item("1.jpg")});
  const MediaItemList longer = first.appended({item("2.jpg")});
  // `longer` begins with the very chunk that `first` holds. One block joined with two chunks
  // therefore gives two and not three, in their original order.
  const auto joined = joinedBlocks(MediaItemOrder(first).blocks(), longer.chunks());
  ASSERT_EQ(joined.size(), 2u);
  EXPECT_EQ(joined[0], first.chunks()[0]);
  EXPECT_EQ(joined[1], longer.chunks()[1]);
}

}  // namespace
}  // namespace lumarex
