/*
 * Checks how deleted items are kept for thirty days: the day arithmetic, the JSON form of a
 * record, and the repository that stores records in a box. The fixture opens boxes below a
 * temporary folder and gives the repository a manual clock, so the tests can set exact record
 * ages. Some tests also put raw values straight into the repository's box, to see how reading
 * treats entries that are damaged.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "media/library/trash_retention.hpp"
#include "models/trashed_item.hpp"
#include "repositories/trash_repository.hpp"
#include "storage/box_store/box.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "unit/repositories/albums/storage_test_support.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

// The count is thirty minus the whole days gone, held between 0 and 30. At 29 days 23 hours only
// 29 days are complete, so 1 is left; a deletion in the future still gives 30, and one at the
// epoch gives 0.
TEST(TrashRetention, DaysLeftCountWholeDaysWithinZeroToThirty) {
  const localtime::Moment now{std::chrono::seconds(1'700'000'000)};
  const struct {
    const char* what;
    localtime::Moment deletedAt;
    int daysLeft;
  } cases[] = {
      {"just now", now, 30},
      {"in the future", now + 5h, 30},
      {"23 hours ago", now - 23h, 30},
      {"one day ago", now - 24h, 29},
      {"29 days 23 hours ago", now - std::chrono::days(29) - 23h, 1},
      {"30 days ago", now - std::chrono::days(30), 0},
      {"at the epoch", localtime::Moment{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(trash_retention::daysLeft(c.deletedAt, now), c.daysLeft);
    EXPECT_EQ(trash_retention::isExpired(c.deletedAt, now), c.daysLeft < 1);
  }
}

TEST(TrashedItemRecord, WritesOptionalMarksOnlyWhenSetAndReadsDefaults) {
  TrashedItem item;
  item.id = "a::x.jpg";
  item.albumId = "a";
  item.originalPath = "/lib/a/x.jpg";
  item.trashedPath = "/trash/0f.jpg";
  item.fileName = "x.jpg";
  item.sizeBytes = 42;
  item.deletedAt = localtime::fromLocal({2024, 5, 6, 7, 8, 9, 0});
  item.itemId = "a::x.jpg";
  auto json = item.toJson();
  EXPECT_FALSE(json.contains("tags"));
  EXPECT_FALSE(json.contains("isFavorite"));
  EXPECT_EQ(json["deletedAt"], "2024-05-06T07:08:09.000");
  // Going through dump and parse compares the written text, not just the tree in memory.
  EXPECT_EQ(TrashedItem::fromJson(nlohmann::json::parse(json.dump())), item);

  item.tags = {"sea", "sun"};
  item.isFavorite = true;
  EXPECT_EQ(TrashedItem::fromJson(nlohmann::json::parse(item.toJson().dump())), item);

  // Bad fields do not reject the record. A missing itemId falls back to id, an unreadable time
  // becomes the epoch, tags that are not strings are dropped, and a size written as text counts as
  // 0.
  const auto read = TrashedItem::fromJson(
      nlohmann::json::parse(R"({"id":"k","deletedAt":"yesterday","tags":["a",3,null,"b"],"sizeBytes":"9"})"));
  EXPECT_EQ(read.itemId, "k");
  EXPECT_EQ(read.deletedAt, localtime::Moment{});
  EXPECT_EQ(read.tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read.sizeBytes, 0);
  EXPECT_FALSE(read.isFavorite);
}

class TrashRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override { opener_.rootAt(folder_.path()); }

  template <typename T>
  T run(Task<T> task) {
    return runUntilComplete(std::move(task));
  }
  std::shared_ptr<Box> box() { return run(opener_.open(TrashRepository::kBoxName)); }

  TrashedItem recordAt(std::string id, localtime::Moment deletedAt) {
    TrashedItem item;
    item.id = std::move(id);
    item.itemId = item.id;
    item.deletedAt = deletedAt;
    return item;
  }

  // Members are built in this order and destroyed in reverse: the opener needs the lock, the
  // repository needs the opener and the clock, and the folder goes last.
  TempFolder folder_;
  AppInstanceLock lock_;
  AppBoxOpener opener_{lock_};
  ManualTime time_;
  TrashRepository repository_{opener_, time_};
};

TEST_F(TrashRepositoryTest, UnreadableRecordsAreSkippedAndKept) {
  const auto now = localtime::fromClock(time_.now());
  run(repository_.record(recordAt("old", now - std::chrono::days(2))));
  run(repository_.record(recordAt("new", now)));
  run(box()->put(BoxKey("number"), BoxValue(7)));
  run(box()->put(BoxKey("broken"), BoxValue("{not json")));
  run(box()->put(BoxKey("list"), BoxValue("[1,2]")));

  // The newest deletion comes first, although "old" was stored first.
  const auto all = run(repository_.all());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, "new");
  EXPECT_EQ(all[1].id, "old");
  EXPECT_EQ(run(repository_.find("broken")), std::nullopt);
  // Two records plus three unreadable values: reading must not delete what it cannot parse.
  EXPECT_EQ(box()->size(), 5u);
}

TEST_F(TrashRepositoryTest, SecondRecordOfAnItemGetsTheTimeInItsKey) {
  EXPECT_EQ(run(repository_.freeRecordId("a::x.jpg")), "a::x.jpg");
  run(repository_.record(recordAt("a::x.jpg", localtime::fromClock(time_.now()))));
  // The plain id is taken now, so "#" and the time in milliseconds are added.
  EXPECT_EQ(run(repository_.freeRecordId("a::x.jpg")), "a::x.jpg#1700000000000");
}

TEST_F(TrashRepositoryTest, ExpiredAfterThirtyWholeDays) {
  const auto now = localtime::fromClock(time_.now());
  run(repository_.record(recordAt("fresh", now - std::chrono::days(29) - 23h)));
  run(repository_.record(recordAt("due", now - std::chrono::days(30))));
  // An unreadable time reads as the epoch, so this record counts as long expired.
  run(box()->put(BoxKey("unreadableTime"), BoxValue(R"({"id":"unreadableTime","deletedAt":"?"})")));
  std::vector<std::string> ids;
  for (const auto& r : run(repository_.expired())) ids.push_back(r.id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"due", "unreadableTime"}));
}

}  // namespace
}  // namespace lumarex
