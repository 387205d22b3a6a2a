// The viewer's list edits and view counting, without a display.
#include "ui/features/viewer/media_viewer_item_list.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/features/viewer/media_viewer_route_result.hpp"

namespace lumarex::ui {
namespace {

// Keeps the ids in the order they were counted, repeats included, so a view counted twice shows up
// in the comparison.
class RecordedViews final : public MediaViewCountSink {
 public:
  void recordView(const std::string& itemId) override { ids.push_back(itemId); }
  std::vector<std::string> ids;
};

// Names count from 1 while indexes count from 0: itemsNamed(3) holds 1.jpg to 3.jpg, and index 2
// is 3.jpg.
std::vector<AlbumMediaItem> itemsNamed(int count) {
  std::vector<AlbumMediaItem> items;
  for (int i = 1; i <= count; ++i) {
    AlbumMediaItem item;
    item.id = "trip::" + std::to_string(i) + ".jpg";
    item.fileName = std::to_string(i) + ".jpg";
    items.push_back(item);
  }
  return items;
}

// The single edit or page change made after the list is built; none checks what construction alone
// does.
enum class Step { none, removeShown, removeFirst, removeLast, pageNext, pageSame };

// One row: how the list is built, the step taken, and then the answer, index, shown file and
// counted views expected afterwards. When counted is false the list gets no sink at all.
struct Case {
  const char* name;
  int count;
  int initialIndex;
  bool counted;
  Step step;
  MediaViewerItemList::Removal removal;
  int indexAfter;
  std::string shownAfter;
  std::vector<std::string> views;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class MediaViewerItemListTable : public ::testing::TestWithParam<Case> {};

TEST_P(MediaViewerItemListTable, EditsMoveTheIndexAndCountViews) {
  const Case& c = GetParam();
  RecordedViews views;
  // Building the list already counts the item it opens on, so most rows expect that view first.
  // The sink is passed by pointer and declared earlier, so it outlives the list.
  MediaViewerItemList list(itemsNamed(c.count), c.initialIndex, c.counted ? &views : nullptr);
  auto removal = MediaViewerItemList::Removal::none;
  switch (c.step) {
    case Step::none:
      break;
    case Step::removeShown:
      removal = list.removeItem(list.current());
      break;
    case Step::removeFirst:
      removal = list.removeItem(list.items().front());
      break;
    case Step::removeLast:
      removal = list.removeItem(list.items().back());
      break;
    case Step::pageNext:
      // Counts from the list's own index, not from the one passed in: a list opened at -1 stands
      // at 0 by now and moves to 1.
      list.showIndex(list.currentIndex() + 1);
      break;
    case Step::pageSame:
      list.showIndex(list.currentIndex());
      break;
  }
  EXPECT_EQ(removal, c.removal);
  EXPECT_EQ(list.currentIndex(), c.indexAfter);
  // Reading the current item is valid after each of these steps. Even when the only item is
  // removed, the answer is lastItem and the list still shows 1.jpg at index 0.
  EXPECT_EQ(list.current().fileName, c.shownAfter);
  EXPECT_EQ(views.ids, c.views);
}

// Removing the shown fifth item moves the index from 4 to 3 and counts 4.jpg, which is newly
// shown. Removing an item before the shown one moves the index from 2 to 1, yet 3.jpg stays on
// screen and is not counted again. An initial index outside the list is clamped without counting a
// view: 7 becomes 2 in a list of three, and -1 becomes 0, so only the following page change counts
// 2.jpg.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaViewerItemListTable,
    ::testing::Values(
        Case{"OnlyItemDeletedClosesWithAnEmptyList",
             1,
             0,
             true,
             Step::removeShown,
             MediaViewerItemList::Removal::lastItem,
             0,
             "1.jpg",
             {"trip::1.jpg"}},
        Case{"LastOfFiveDeletedWhileShown",
             5,
             4,
             true,
             Step::removeShown,
             MediaViewerItemList::Removal::removed,
             3,
             "4.jpg",
             {"trip::5.jpg", "trip::4.jpg"}},
        Case{"ItemBeforeTheShownOneDeleted",
             5,
             2,
             true,
             Step::removeFirst,
             MediaViewerItemList::Removal::removed,
             1,
             "3.jpg",
             {"trip::3.jpg"}},
        Case{"ItemAfterTheShownOneDeleted",
             5,
             2,
             true,
             Step::removeLast,
             MediaViewerItemList::Removal::removed,
             2,
             "3.jpg",
             {"trip::3.jpg"}},
        Case{"APageChangeCountsOneView",
             3,
             0,
             true,
             Step::pageNext,
             MediaViewerItemList::Removal::none,
             1,
             "2.jpg",
             {"trip::1.jpg", "trip::2.jpg"}},
        Case{"TheSamePageCountsNothingMore",
             3,
             1,
             true,
             Step::pageSame,
             MediaViewerItemList::Removal::none,
             1,
             "2.jpg",
             {"trip::2.jpg"}},
        Case{
            "AnOutsideItemIsNeverCounted", 1, 0, false, Step::none, MediaViewerItemList::Removal::none, 0, "1.jpg", {}},
        Case{"AnIndexOutsideTheListCountsNothing",
             3,
             7,
             true,
             Step::none,
             MediaViewerItemList::Removal::none,
             2,
             "3.jpg",
             {}},
        Case{"ANegativeIndexCountsNothing",
             3,
             -1,
             true,
             Step::pageNext,
             MediaViewerItemList::Removal::none,
             1,
             "2.jpg",
             {"trip::2.jpg"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Items are matched by id alone, and the one replaced need not be the one shown: the list stands
// at index 1 and index 2 changes. An unknown id is reported by false or none and leaves the count
// as it was.
TEST(MediaViewerItemList, ReplacesByIdAndIgnoresStrangers) {
  MediaViewerItemList list(itemsNamed(3), 1, nullptr);
  // A copy, so setting the flag does not touch the list before replaceItem is called.
  AlbumMediaItem changed = list.items()[2];
  changed.isFavorite = true;
  EXPECT_TRUE(list.replaceItem(changed));
  EXPECT_TRUE(list.items()[2].isFavorite);
  AlbumMediaItem stranger;
  stranger.id = "elsewhere::x.jpg";
  EXPECT_FALSE(list.replaceItem(stranger));
  EXPECT_EQ(list.removeItem(stranger), MediaViewerItemList::Removal::none);
  EXPECT_EQ(list.count(), 3);
}

TEST(MediaViewerRouteResult, IsACopyThatLaterEditsCannotReach) {
  MediaViewerItemList list(itemsNamed(3), 0, nullptr);
  // The result takes its own list at this moment. The replacement and the removal below change the
  // viewer's list, while the result still has three items and the first is no favourite.
  const MediaViewerRouteResult result(list.items(), true);
  AlbumMediaItem changed = list.items()[0];
  changed.isFavorite = true;
  list.replaceItem(changed);
  list.removeItem(list.items()[2]);
  ASSERT_EQ(result.items().size(), 3u);
  EXPECT_FALSE(result.items()[0].isFavorite);
  EXPECT_TRUE(result.wroteNewFile());
  // Copies share the same unchangeable list.
  const MediaViewerRouteResult copy = result;
  // Comparing addresses proves the sharing; equal contents would not.
  EXPECT_EQ(&copy.items(), &result.items());
}

}  // namespace
}  // namespace lumarex::ui
