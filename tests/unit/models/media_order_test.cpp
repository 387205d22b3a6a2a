#include "models/media_order.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "models/album_media_item.hpp"

namespace lumarex {
namespace {

using Moment = localtime::Moment;
using std::chrono::seconds;

AlbumMediaItem item(std::string path, std::optional<std::int64_t> takenS, std::int64_t modifiedS = 0,
                    std::int64_t size = 0) {
  AlbumMediaItem out;
  out.path = std::move(path);
  out.fileName = out.path.substr(out.path.rfind('/') + 1);
  if (takenS) out.takenAt = Moment(seconds(*takenS));
  out.modifiedAt = Moment(seconds(modifiedS));
  out.sizeBytes = size;
  return out;
}

std::vector<std::string> sorted(std::vector<AlbumMediaItem> items, SortDirection direction, AlbumMediaSortField field) {
  std::sort(items.begin(), items.end(), [&](const AlbumMediaItem& a, const AlbumMediaItem& b) {
    return compareAlbumMediaOrder(a, b, direction, field) < 0;
  });
  std::vector<std::string> paths;
  for (const auto& i : items) paths.push_back(i.path);
  return paths;
}

constexpr auto asc = SortDirection::ascending;
constexpr auto desc = SortDirection::descending;

TEST(MediaOrderTest, EveryFieldInBothDirectionsWithTiesByNameThenPath) {
  // Keys chosen so each field orders the items differently; "/x/B.jpg" and
  // "/x/b.jpg" tie on everything but the path, where "B" comes before "b".
  const std::vector<AlbumMediaItem> items{
      item("/x/c.jpg", 300, 10, 30), item("/x/a.jpg", 100, 30, 20),          item("/x/B.jpg", 200, 20, 10),
      item("/x/b.jpg", 200, 20, 10), item("/x/d.jpg", std::nullopt, 40, 40),
  };
  struct Case {
    AlbumMediaSortField field;
    SortDirection direction;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {AlbumMediaSortField::dateTaken, asc, {"/x/d.jpg", "/x/a.jpg", "/x/B.jpg", "/x/b.jpg", "/x/c.jpg"}},
      {AlbumMediaSortField::dateTaken, desc, {"/x/c.jpg", "/x/B.jpg", "/x/b.jpg", "/x/a.jpg", "/x/d.jpg"}},
      {AlbumMediaSortField::dateTakenThenModified, asc, {"/x/d.jpg", "/x/a.jpg", "/x/B.jpg", "/x/b.jpg", "/x/c.jpg"}},
      {AlbumMediaSortField::dateTakenThenModified, desc, {"/x/c.jpg", "/x/B.jpg", "/x/b.jpg", "/x/a.jpg", "/x/d.jpg"}},
      {AlbumMediaSortField::modifiedDate, asc, {"/x/c.jpg", "/x/B.jpg", "/x/b.jpg", "/x/a.jpg", "/x/d.jpg"}},
      {AlbumMediaSortField::modifiedDate, desc, {"/x/d.jpg", "/x/a.jpg", "/x/B.jpg", "/x/b.jpg", "/x/c.jpg"}},
      {AlbumMediaSortField::size, asc, {"/x/B.jpg", "/x/b.jpg", "/x/a.jpg", "/x/c.jpg", "/x/d.jpg"}},
      {AlbumMediaSortField::size, desc, {"/x/d.jpg", "/x/c.jpg", "/x/a.jpg", "/x/B.jpg", "/x/b.jpg"}},
      {AlbumMediaSortField::name, asc, {"/x/a.jpg", "/x/B.jpg", "/x/b.jpg", "/x/c.jpg", "/x/d.jpg"}},
      {AlbumMediaSortField::name, desc, {"/x/d.jpg", "/x/c.jpg", "/x/B.jpg", "/x/b.jpg", "/x/a.jpg"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorted(items, c.direction, c.field), c.order) << storageName(c.field) << " " << storageName(c.direction);
  }
}

TEST(MediaOrderTest, UndatedItemsGoByModificationOnlyUnderDateTakenThenModified) {
  const std::vector<AlbumMediaItem> items{item("/a/b.jpg", std::nullopt, 10), item("/a/a.jpg", std::nullopt, 20)};
  EXPECT_EQ(sorted(items, desc, AlbumMediaSortField::dateTakenThenModified),
            (std::vector<std::string>{"/a/a.jpg", "/a/b.jpg"}));
  EXPECT_EQ(sorted(items, asc, AlbumMediaSortField::dateTakenThenModified),
            (std::vector<std::string>{"/a/b.jpg", "/a/a.jpg"}));
  EXPECT_EQ(sorted(items, desc, AlbumMediaSortField::dateTaken), (std::vector<std::string>{"/a/a.jpg", "/a/b.jpg"}));
  EXPECT_EQ(sorted(items, asc, AlbumMediaSortField::dateTaken), (std::vector<std::string>{"/a/a.jpg", "/a/b.jpg"}));
}

TEST(MediaOrderTest, OnlyEqualPathsCompareEqual) {
  const auto a = item("/a/\xFF.jpg", 1);
  const auto b = item("/a/\xFE.jpg", 1);
  for (auto field : EnumStorage<AlbumMediaSortField>::values()) {
    for (auto direction : {asc, desc}) {
      const int ab = compareAlbumMediaOrder(a, b, direction, field);
      EXPECT_NE(ab, 0);
      EXPECT_EQ(ab, -compareAlbumMediaOrder(b, a, direction, field));
      EXPECT_EQ(compareAlbumMediaOrder(a, a, direction, field), 0);
    }
  }
  EXPECT_LT(compareFoldedNames("\xC3\x84pfel", "\xC3\xA4rger"), 0) << "folded beyond ASCII";
  EXPECT_LT(compareFoldedNames("a", "B"), 0);
  EXPECT_EQ(compareFoldedNames("ABC", "abc"), 0);
  EXPECT_LT(compareFoldedNames("ab", "abc"), 0);
}

TEST(MediaOrderTest, FirstInOrderKeepsTheEarliestOfEqualEntries) {
  EXPECT_FALSE(firstInAlbumOrder(std::vector<AlbumMediaItem>{}, desc, AlbumMediaSortField::name));
  const std::vector<AlbumMediaItem> twins{item("/b/x.jpg", 5), item("/a/x.jpg", 5)};
  EXPECT_EQ(firstInAlbumOrder(twins, desc, AlbumMediaSortField::dateTaken)->path, "/a/x.jpg");
  const std::vector<AlbumMediaItem> dated{item("/a/old.jpg", 100, 900), item("/a/new.jpg", 200, 1),
                                          item("/a/none.jpg", std::nullopt, 999)};
  EXPECT_EQ(firstInAlbumOrder(dated, desc, AlbumMediaSortField::dateTakenThenModified)->path, "/a/new.jpg");
  EXPECT_EQ(firstInAlbumOrder(dated, asc, AlbumMediaSortField::dateTakenThenModified)->path, "/a/none.jpg");
  // The same item twice: the first of the list wins.
  AlbumMediaItem first = item("/a/x.jpg", 1);
  first.id = "first";
  AlbumMediaItem second = first;
  second.id = "second";
  EXPECT_EQ(firstInAlbumOrder(std::vector<AlbumMediaItem>{first, second}, asc, AlbumMediaSortField::size)->id, "first");
}

}  // namespace
}  // namespace lumarex

namespace lumarex {
namespace {

TEST(MediaOrderTest, SortingWithKeysComputedOnceGivesTheSameOrder) {
  // Names that fold alike, non-ASCII and malformed names, equal dates and
  // sizes: every tie-break is reached.
  const char* names[] = {"a.jpg", "A.jpg",    "\xC3\x84pfel.jpg",     "\xC3\xA4pfel.jpg",
                         "z.jpg", "\xFF.jpg", "\xF0\x9F\x93\xB7.jpg", "\xEE\x80\x80.jpg",
                         "b.JPG"};
  std::vector<AlbumMediaItem> items;
  for (int i = 0; i < 200; ++i) {
    std::optional<std::int64_t> taken;
    if (i % 3 != 0) taken = (i * 7) % 5;
    items.push_back(item("/" + std::to_string(i % 4) + "/" + names[(i * 5) % 9], taken, (i * 3) % 4, (i * 11) % 6));
  }
  for (auto field : {AlbumMediaSortField::dateTakenThenModified, AlbumMediaSortField::modifiedDate,
                     AlbumMediaSortField::dateTaken, AlbumMediaSortField::size, AlbumMediaSortField::name}) {
    for (auto direction : {asc, desc}) {
      std::vector<std::string> fast;
      for (const auto& entry : sortedAlbumMedia(items, direction, field)) fast.push_back(entry.path);
      EXPECT_EQ(fast, sorted(items, direction, field)) << storageName(field) << " " << storageName(direction);
    }
  }
}

TEST(MediaOrderTest, SortingInMoreEntriesGivesTheOrderOfSortingThemAll) {
  const char* names[] = {"a.jpg", "A.jpg", "\xC3\x84pfel.jpg", "z.jpg", "\xFF.jpg", "b.JPG"};
  std::vector<AlbumMediaItem> items;
  for (int i = 0; i < 120; ++i) {
    std::optional<std::int64_t> taken;
    if (i % 3 != 0) taken = (i * 7) % 5;
    items.push_back(item("/" + std::to_string(i % 4) + "/" + names[(i * 5) % 6], taken, (i * 3) % 4, (i * 11) % 6));
  }
  // Entries equal in every key but one of them listed first: that one stays
  // first.
  items.push_back(items[10]);
  for (std::size_t i = 0; i < items.size(); ++i) items[i].id = "item-" + std::to_string(i);
  for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{60}, items.size()}) {
    const std::vector<AlbumMediaItem> head(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(split));
    const std::vector<AlbumMediaItem> tail(items.begin() + static_cast<std::ptrdiff_t>(split), items.end());
    for (auto field : {AlbumMediaSortField::dateTakenThenModified, AlbumMediaSortField::modifiedDate,
                       AlbumMediaSortField::dateTaken, AlbumMediaSortField::size, AlbumMediaSortField::name}) {
      for (auto direction : {asc, desc}) {
        const auto merged = sortedAlbumMediaWith(sortedAlbumMedia(head, direction, field), tail, direction, field);
        const auto whole = sortedAlbumMedia(items, direction, field);
        ASSERT_EQ(merged.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
          EXPECT_EQ(merged[i].path, whole[i].path)
              << i << " " << split << " " << storageName(field) << " " << storageName(direction);
          EXPECT_EQ(merged[i].id, whole[i].id) << i;
        }
        // The same over pointers to the entries, which stay where they are.
        std::vector<const AlbumMediaItem*> headAt;
        std::vector<const AlbumMediaItem*> tailAt;
        for (std::size_t i = 0; i < items.size(); ++i) (i < split ? headAt : tailAt).push_back(&items[i]);
        const auto mergedAt =
            sortedAlbumMediaOrderWith(sortedAlbumMediaOrder(headAt, direction, field), tailAt, direction, field);
        ASSERT_EQ(mergedAt.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(mergedAt[i]->id, whole[i].id) << i << " " << split;
      }
    }
  }
}

}  // namespace
}  // namespace lumarex
