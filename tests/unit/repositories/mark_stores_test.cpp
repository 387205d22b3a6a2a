/*
 * Tests the stores that keep marks and derived data for media items: tags, favourites, view
 * counts, locations, occasions and hashes. They run over real boxes in a temporary folder;
 * repositories act, while raw box entries are seeded and inspected beside them, so the answers and
 * the stored form are both checked. Repositories and fixture open boxes through one opener and
 * share the open box of a name, so a raw write is visible to a repository at once. Marks are keyed
 * by album id, "::" and the path within the album, locations by file path and size.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/local_time.hpp"
#include "core/testing/manual_time.hpp"
#include "models/record_type_error.hpp"
#include "repositories/media_hash_repository.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/media_occasion_cache.hpp"
#include "repositories/media_view_count_repository.hpp"
#include "repositories/tag_repository.hpp"
#include "storage/box_store/box_store.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Real boxes in a folder of the test's own, opened through the app's opener.
class MarkStoresTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the pattern in place, hence a writable array. The opener has to be given its
  // root before a test opens its first box.
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-mark-stores-XXXXXX";
    dir_ = mkdtemp(pattern);
    opener_.rootAt(dir_);
  }
  // Runs before the fixture's members are destroyed, so the files are unlinked while boxes may
  // still be open on them.
  void TearDown() override { fs::remove_all(dir_); }

  // Opening a name that is already open gives the same box again, so this can be called repeatedly
  // without tracking a handle.
  std::shared_ptr<Box> box(const char* name) { return runUntilComplete(opener_.open(name)); }
  // Copies the box into a sorted map, which makes a whole-content comparison possible. It suits
  // boxes with text keys, as std::get throws on a numeric one.
  std::map<std::string, BoxValue> entries(const char* name) {
    std::map<std::string, BoxValue> out;
    auto b = box(name);
    for (const BoxKey& key : b->keys()) out.emplace(std::get<std::string>(key), *b->get(key));
    return out;
  }
  template <typename T>
  T run(Task<T> task) {
    return runUntilComplete(std::move(task));
  }

  fs::path dir_;
  // Declared before the opener, which is constructed from it. Members are destroyed in reverse
  // order, so the lock also outlives the opener.
  AppInstanceLock lock_;
  AppBoxOpener opener_{lock_};
  ManualTime time_;
};

// Tags and favourites live in two boxes but have to behave as one set of marks: a move, a removal
// and a purge are checked against both.
TEST_F(MarkStoresTest, TagsAndFavouritesFollowTheirItem) {
  TagRepository tags(opener_);
  run(tags.setItemTags("al::a.jpg", {"beach", "sun"}));
  run(tags.setItemTags("al::b.jpg", {"sun"}));
  run(tags.setItemTags("al::c.jpg", {"x"}));
  // Setting an empty list takes the entry away instead of storing an empty one, so c.jpg is
  // missing from the answers below.
  run(tags.setItemTags("al::c.jpg", {}));
  run(tags.setItemFavorite("al::a.jpg", true));
  run(tags.setItemFavorite("al::b.jpg", true));
  run(tags.setItemFavorite("al::b.jpg", false));

  using Tags = std::map<std::string, std::vector<std::string>>;
  // Ids without tags are left out of the answer and not mapped to an empty list.
  EXPECT_EQ(run(tags.getTagsForItems({"al::a.jpg", "al::c.jpg", "none"})), (Tags{{"al::a.jpg", {"beach", "sun"}}}));
  EXPECT_EQ(run(tags.getItemIdsWithTag("sun")), (std::set<std::string>{"al::a.jpg", "al::b.jpg"}));
  EXPECT_EQ(run(tags.getAllDefinedTags()), (std::vector<std::string>{"beach", "sun"}));
  EXPECT_EQ(run(tags.getTagCounts()), (std::map<std::string, int>{{"beach", 1}, {"sun", 2}}));
  EXPECT_EQ(run(tags.getAllFavoriteItemIds()), (std::set<std::string>{"al::a.jpg"}));
  EXPECT_EQ(run(tags.getFavoriteItemIds({"al::a.jpg", "al::b.jpg"})), (std::set<std::string>{"al::a.jpg"}));

  run(tags.moveItem("al::a.jpg", "al::moved/a.jpg"));
  EXPECT_FALSE(run(tags.isItemFavorite("al::a.jpg")));
  EXPECT_TRUE(run(tags.isItemFavorite("al::moved/a.jpg")));
  EXPECT_EQ(run(tags.allItemTags()), (Tags{{"al::b.jpg", {"sun"}}, {"al::moved/a.jpg", {"beach", "sun"}}}));
  // Without entries a move changes nothing; onto itself it keeps the marks.
  run(tags.moveItem("al::none.jpg", "al::b.jpg"));
  EXPECT_EQ(run(tags.getTagsForItems({"al::b.jpg"})), (Tags{{"al::b.jpg", {"sun"}}}));
  // A move that wrote the target and then deleted the source would lose the marks here, since both
  // are the same id.
  run(tags.moveItem("al::b.jpg", "al::b.jpg"));
  EXPECT_EQ(run(tags.getTagsForItems({"al::b.jpg"})), (Tags{{"al::b.jpg", {"sun"}}}));

  run(tags.removeItem("al::moved/a.jpg"));
  EXPECT_FALSE(run(tags.isItemFavorite("al::moved/a.jpg")));
  EXPECT_EQ(run(tags.allItemTags()), (Tags{{"al::b.jpg", {"sun"}}}));
  run(tags.purgeLocalData());
  EXPECT_TRUE(run(tags.allItemTags()).empty());
  EXPECT_TRUE(box("media_favorites")->size() == 0);
}

// What a few steps leave in the tag store, seen through every query.
struct TagRow {
  const char* name;
  // Runs on a store that has just been purged, so a row has to set up everything it expects.
  std::function<Task<void>(TagRepository&)> steps;
  // Expected from allItemTags(), and its size is also compared with the raw box, which shows that
  // no empty entry stays behind.
  std::map<std::string, std::vector<std::string>> stored;
  std::set<std::string> favourites;
  std::map<std::string, int> counts;
  std::vector<std::string> defined;
  std::set<std::string> taggedA;  // getItemIdsWithTag("a")
};

// A row is checked through every query at once, because the tag list, the counts and the item sets
// have to agree on the same stored entries.
TEST_F(MarkStoresTest, TagStoreRows) {
  const TagRow rows[] = {
      {"tags kept as written, counted per occurrence, listed by code units",
       [](TagRepository& tags) -> Task<void> {
         // The repeated "a" counts twice, yet the defined tags list it once. "B" comes before "a"
         // because capitals have lower code units.
         co_await tags.setItemTags("al::x.jpg", {"a", "a", "B"});
       },
       {{"al::x.jpg", {"a", "a", "B"}}},
       {},
       {{"a", 2}, {"B", 1}},
       {"B", "a"},
       {"al::x.jpg"}},
      {"a tag is found only as written",
       [](TagRepository& tags) -> Task<void> {
         // Neither case nor a trailing space is evened out, so a search for "a" finds neither of
         // these.
         co_await tags.setItemTags("al::x.jpg", {"A", "a "});
       },
       {{"al::x.jpg", {"A", "a "}}},
       {},
       {{"A", 1}, {"a ", 1}},
       {"A", "a "},
       {}},
      {"a favourite-only item moved onto a tagged id",
       [](TagRepository& tags) -> Task<void> {
         // The source has no tags, and the move replaces the target's marks as a whole: new.jpg
         // loses its "a" and gains the favourite. The count of 1 is other.jpg's.
         co_await tags.setItemFavorite("al::old.jpg", true);
         co_await tags.setItemTags("al::new.jpg", {"a"});
         co_await tags.setItemTags("al::other.jpg", {"a"});
         co_await tags.moveItem("al::old.jpg", "al::new.jpg");
       },
       {{"al::other.jpg", {"a"}}},
       {"al::new.jpg"},
       {{"a", 1}},
       {"a"},
       {"al::other.jpg"}},
      {"a tagged item moved onto a favourite",
       [](TagRepository& tags) -> Task<void> {
         // The reverse case: the source is tagged but no favourite, so the target takes over the
         // tag and loses its own favourite mark.
         co_await tags.setItemTags("al::old.jpg", {"a"});
         co_await tags.setItemFavorite("al::new.jpg", true);
         co_await tags.moveItem("al::old.jpg", "al::new.jpg");
       },
       {{"al::new.jpg", {"a"}}},
       {},
       {{"a", 1}},
       {"a"},
       {"al::new.jpg"}},
      {"an empty list for an id without entry",
       [](TagRepository& tags) -> Task<void> { co_await tags.setItemTags("al::none.jpg", {}); },
       {},
       {},
       {},
       {},
       {}},
  };
  for (const TagRow& row : rows) {
    SCOPED_TRACE(row.name);
    TagRepository tags(opener_);
    // The rows share one set of boxes, so what an earlier row left has to go first.
    run(tags.purgeLocalData());
    run(row.steps(tags));
    EXPECT_EQ(run(tags.allItemTags()), row.stored);
    EXPECT_EQ(run(tags.getAllFavoriteItemIds()), row.favourites);
    EXPECT_EQ(run(tags.getTagCounts()), row.counts);
    EXPECT_EQ(run(tags.getAllDefinedTags()), row.defined);
    EXPECT_EQ(run(tags.getItemIdsWithTag("a")), row.taggedA);
    std::vector<std::string> ids;
    for (const auto& [id, list] : row.stored) ids.push_back(id);
    // An id without entry is asked for as well, and must not add a key to the answer.
    ids.push_back("al::none.jpg");
    EXPECT_EQ(run(tags.getTagsForItems(ids)), row.stored);
    EXPECT_EQ(box("media_tags")->size(), row.stored.size());
  }
}

TEST_F(MarkStoresTest, TagListsStoredAsPlainListsKeepTheirTexts) {
  auto b = box("media_tags");
  // The list mixes a number in with the texts. Reading skips the 3 and keeps the order z, a; the
  // defined tags are sorted afterwards.
  runUntilComplete(b->put(std::string("al::a.jpg"), BoxValue(BoxList{{BoxValue("z"), BoxValue(3), BoxValue("a")}})));
  // A value that is no list at all reads as an item with no tags, not as an error.
  runUntilComplete(b->put(std::string("al::b.jpg"), BoxValue(7)));
  TagRepository tags(opener_);
  using Tags = std::map<std::string, std::vector<std::string>>;
  EXPECT_EQ(run(tags.allItemTags()), (Tags{{"al::a.jpg", {"z", "a"}}, {"al::b.jpg", {}}}));
  EXPECT_EQ(run(tags.getAllDefinedTags()), (std::vector<std::string>{"a", "z"}));
}

TEST_F(MarkStoresTest, ViewCountsMoveWithTheirItem) {
  MediaViewCountRepository counts(opener_, time_);
  auto b = box("media_view_counts");
  runUntilComplete(b->putAll({{std::string("al::a.jpg"), BoxValue(3)},
                              {std::string("al::b.jpg"), BoxValue(5)},
                              {std::string("al::text.jpg"), BoxValue("many")}}));
  // 3 takes the place of 5 and is not added to it. This differs from rekeyAlbum, which adds the
  // two counts up.
  run(counts.moveItem("al::a.jpg", "al::b.jpg"));  // replaces what was there
  run(counts.moveItem("al::none.jpg", "al::c.jpg"));
  run(counts.moveItem("al::text.jpg", "al::d.jpg"));  // not a count
  // An empty id on either side makes the move do nothing, so b.jpg keeps its count.
  run(counts.moveItem("", "al::e.jpg"));
  run(counts.moveItem("al::b.jpg", ""));
  EXPECT_EQ(entries("media_view_counts"),
            (std::map<std::string, BoxValue>{{"al::b.jpg", BoxValue(3)}, {"al::text.jpg", BoxValue("many")}}));
}

TEST_F(MarkStoresTest, RekeyingAnAlbumAddsToCountsAlreadyThere) {
  MediaViewCountRepository counts(opener_, time_);
  auto b = box("media_view_counts");
  // The last two keys probe the match on the album: "older::a.jpg" and the bare "old" both begin
  // with "old" but do not belong to it, since they lack the "old::" prefix.
  runUntilComplete(b->putAll({{std::string("old::a.jpg"), BoxValue(2)},
                              {std::string("old::sub/b.jpg"), BoxValue(4)},
                              {std::string("new::a.jpg"), BoxValue(10)},
                              {std::string("older::a.jpg"), BoxValue(1)},
                              {std::string("old"), BoxValue(6)}}));
  // An empty new id or one equal to the old changes nothing. Going ahead with the second could add
  // a count to itself or delete it.
  run(counts.rekeyAlbum("old", ""));
  run(counts.rekeyAlbum("old", "old"));
  EXPECT_EQ(b->size(), 5u);
  run(counts.rekeyAlbum("old", "new"));
  // a.jpg had counts on both sides, 2 + 10 = 12. sub/b.jpg had none under the new id and moves
  // over with its 4.
  EXPECT_EQ(entries("media_view_counts"), (std::map<std::string, BoxValue>{{"new::a.jpg", BoxValue(12)},
                                                                           {"new::sub/b.jpg", BoxValue(4)},
                                                                           {"old", BoxValue(6)},
                                                                           {"older::a.jpg", BoxValue(1)}}));
}

// A name near the file system's 255 bytes in a subfolder gives an item id
// longer than any box key; its marks are kept all the same, next to the
// plain-keyed ones written before.
TEST_F(MarkStoresTest, MarksOfIdsLongerThanAKeyAreKeptAndFollowTheirItem) {
  // The name has 244 bytes and the album and folder in front add 21, giving an id of 265 bytes
  // against the 255 a key can hold.
  const std::string name = std::string(240, 'n') + ".jpg";
  const std::string longId = "album-0001::Holidays/" + name;
  const std::string movedId = "album-0002::Holidays/" + name;
  ASSERT_GT(longId.size(), 255u);
  TagRepository tags(opener_);
  run(tags.setItemTags("al::a.jpg", {"sun"}));
  run(tags.setItemTags(longId, {"beach"}));
  run(tags.setItemFavorite(longId, true));
  // The answers carry the full ids, so an entry under a shortened key still has to tell which item
  // it belongs to.
  EXPECT_EQ(run(tags.getTagsForItems({longId, "al::a.jpg"})),
            (std::map<std::string, std::vector<std::string>>{{longId, {"beach"}}, {"al::a.jpg", {"sun"}}}));
  EXPECT_TRUE(run(tags.isItemFavorite(longId)));
  EXPECT_EQ(run(tags.getAllFavoriteItemIds()), std::set<std::string>{longId});
  EXPECT_EQ(run(tags.getItemIdsWithTag("beach")), std::set<std::string>{longId});

  run(tags.moveItem(longId, movedId));
  EXPECT_EQ(run(tags.allItemTags()),
            (std::map<std::string, std::vector<std::string>>{{movedId, {"beach"}}, {"al::a.jpg", {"sun"}}}));
  EXPECT_EQ(run(tags.getFavoriteItemIds({longId, movedId})), std::set<std::string>{movedId});
  // Going from a long id to a short one has to leave the entry readable under its plain id again.
  run(tags.moveItem(movedId, "al::short.jpg"));
  EXPECT_EQ(run(tags.getTagsForItems({"al::short.jpg"})).at("al::short.jpg"), std::vector<std::string>{"beach"});
  run(tags.setItemTags(longId, {"x"}));
  // Removal has to find the long id's entry by the same key that storing used. What stays are
  // a.jpg and short.jpg.
  run(tags.removeItem(longId));
  EXPECT_EQ(box("media_tags")->size(), 2u);

  MediaViewCountRepository counts(opener_, time_);
  runUntilComplete(box("media_view_counts")->put(std::string("old::a.jpg"), BoxValue(2)));
  // The target id has 258 bytes, so the count is now held for an id longer than a key. The rekey
  // after it must still recognise the entry as belonging to "old".
  run(counts.moveItem("old::a.jpg", "old::Holidays/" + name));
  run(counts.rekeyAlbum("old", "new"));
  run(counts.moveItem("new::Holidays/" + name, "new::b.jpg"));
  // Once the id is short again the count sits under a plain key, and no leftover of the long one
  // remains.
  EXPECT_EQ(entries("media_view_counts"), (std::map<std::string, BoxValue>{{"new::b.jpg", BoxValue(2)}}));
}

TEST_F(MarkStoresTest, ClearingCountsNotesWhenTrackingStarted) {
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // This instant is 07:08:09.123 in UTC. Berlin is two hours ahead in May, so the stored text
  // reads 09:08:09.123, and it carries no zone.
  time_.setWallTime(Clock::WallTime(std::chrono::milliseconds(1714979289123)));
  MediaViewCountRepository counts(opener_, time_);
  runUntilComplete(box("media_view_counts")->put(std::string("al::a.jpg"), BoxValue(1)));
  run(counts.clear());
  // Clearing empties the box and then leaves one entry, the new start of tracking.
  EXPECT_EQ(entries("media_view_counts"),
            (std::map<std::string, BoxValue>{{"trackingStartedAt", BoxValue("2024-05-06T09:08:09.123")}}));
  ::unsetenv("TZ");
  ::tzset();
}

TEST_F(MarkStoresTest, BothViewCountHoldersShareTheOneOpenBox) {
  MediaViewCountRepository store(opener_, time_);
  MediaViewCountRepository state(opener_, time_);
  auto b = box("media_view_counts");
  runUntilComplete(b->put(std::string("al::a.jpg"), BoxValue(1)));
  // One holder's move has to be visible to the other, whose own move begins from the key the first
  // one wrote.
  run(store.moveItem("al::a.jpg", "al::b.jpg"));
  run(state.moveItem("al::b.jpg", "al::c.jpg"));
  EXPECT_EQ(box("media_view_counts"), b) << "one box per name";
  EXPECT_EQ(entries("media_view_counts"), (std::map<std::string, BoxValue>{{"al::c.jpg", BoxValue(1)}}));
}

TEST_F(MarkStoresTest, ViewCountsDoNothingWhenTheBoxCannotBeOpened) {
  // A folder where the data file belongs: the box never opens.
  fs::create_directory(dir_ / "media_view_counts.box");
  // Constructing the repository does not fail; the trouble shows on first use and is swallowed
  // there. Location repositories differ and pass an open failure on to the caller.
  MediaViewCountRepository counts(opener_, time_);
  EXPECT_NO_THROW(run(counts.moveItem("a::x", "b::x")));
  EXPECT_NO_THROW(run(counts.rekeyAlbum("a", "b")));
  EXPECT_NO_THROW(run(counts.clear()));
  EXPECT_TRUE(counts.unavailable());
  // Unavailable for good: every answer is empty, every write nothing.
  for (int round = 0; round < 2; ++round) {
    // The second round shows that the first left the repository in the same state, with nothing
    // held back from the ignored view.
    EXPECT_NO_THROW(run(counts.recordView("a::x")));
    EXPECT_TRUE(run(counts.allCounts()).empty());
    EXPECT_EQ(run(counts.trackingStartedAt()), std::nullopt);
  }
  EXPECT_TRUE(counts.unavailable());
  // A holder made later in the process finds the same.
  MediaViewCountRepository later(opener_, time_);
  EXPECT_TRUE(run(later.allCounts()).empty());
  EXPECT_TRUE(later.unavailable());
}

// The local time of the manual clock, as the store writes it.
std::string localText(const Clock& clock) {
  return localtime::formatLocal(localtime::fromClock(clock.now()));
}

TEST_F(MarkStoresTest, TheFirstViewNotesWhenCountingStartedBeforeItsCount) {
  MediaViewCountRepository counts(opener_, time_);
  auto b = box("media_view_counts");
  // The length is compared as well as the entry count, because a write that was undone again could
  // leave the box empty but its file longer.
  const auto emptyLength = b->fileLength();
  run(counts.recordView(""));
  EXPECT_EQ(b->size(), 0u) << "an empty id writes nothing, not even the start";
  EXPECT_EQ(b->fileLength(), emptyLength);

  // Taken before the clock moves on. The views an hour later must leave the start at this first
  // moment.
  const std::string started = localText(time_);
  run(counts.recordView("al::a.jpg"));
  time_.advance(std::chrono::hours(1));
  run(counts.recordView("al::a.jpg"));
  run(counts.recordView("al::b.jpg"));
  EXPECT_EQ(entries("media_view_counts"),
            (std::map<std::string, BoxValue>{
                {"al::a.jpg", BoxValue(2)}, {"al::b.jpg", BoxValue(1)}, {"trackingStartedAt", BoxValue(started)}}));
  // The start went to the file before the first count did.
  const std::string file = files::readAll(b->dataPath());
  ASSERT_NE(file.find("trackingStartedAt"), std::string::npos);
  // The order in the file is the order of the writes. If a run ended between the two, it would
  // leave a start without counts and not counts without a start.
  EXPECT_LT(file.find("trackingStartedAt"), file.find("al::a.jpg"));
  EXPECT_EQ(run(counts.allCounts()), (std::map<std::string, std::int64_t>{{"al::a.jpg", 2}, {"al::b.jpg", 1}}));
}

TEST_F(MarkStoresTest, AskingWhenCountingStartedStartsItWhenUnknown) {
  const localtime::Moment now = localtime::fromClock(time_.now());
  struct Row {
    const char* name;
    std::optional<BoxValue> stored;
    localtime::Moment answer;
  };
  const auto inBerlinSummer = *localtime::parse("2024-05-06T07:08:09.123Z");
  // The first three rows hold nothing that reads as a time, so the present is taken and stored.
  // The last names a zone: 09:08 at +02:00 is the same instant as 07:08 UTC.
  const Row rows[] = {
      {"missing", std::nullopt, now},
      {"not a date", BoxValue("yesterday"), now},
      {"not a text", BoxValue(12), now},
      {"with a zone", BoxValue("2024-05-06T09:08:09.123+02:00"), inBerlinSummer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto b = box("media_view_counts");
    runUntilComplete(b->clear());
    if (row.stored) runUntilComplete(b->put(std::string("trackingStartedAt"), *row.stored));
    // Made anew for each row, so that an answer remembered from an earlier row cannot hide what
    // the box holds.
    MediaViewCountRepository counts(opener_, time_);
    EXPECT_EQ(run(counts.trackingStartedAt()), row.answer);
    EXPECT_EQ(run(counts.trackingStartedAt()), row.answer) << "stored the first time";
    // Replaced values are checked in their stored form too, which is local time as text. The valid
    // row is skipped, as it needs no replacing.
    if (row.answer == now) EXPECT_EQ(b->get(std::string("trackingStartedAt")), BoxValue(localText(time_)));
  }
}

// Views of one item counted at once through two holders, as a slideshow and
// a screen reading the counts would: each increment reads the count and
// writes it back across waits, yet none is lost.
TEST_F(MarkStoresTest, ViewsCountedAtOnceThroughTwoHoldersAreAllKept) {
  MediaViewCountRepository viewer(opener_, time_);
  MediaViewCountRepository slideshow(opener_, time_);
  // Tasks are collected before they are started, so the hundred increments are under way together
  // and not one after another.
  std::vector<Task<void>> views;
  for (int i = 0; i < 50; ++i) {
    views.push_back(viewer.recordView("al::a.jpg"));
    views.push_back(slideshow.recordView("al::a.jpg"));
  }
  for (auto& view : views) view.start();
  // Runs the event loop until the last view is through. Waiting for one task at a time would not
  // be needed, as they progress side by side.
  while (std::any_of(views.begin(), views.end(), [](const Task<void>& view) { return !view.done(); }))
    iterateCurrentContext(true);
  for (auto& view : views) view.result();
  EXPECT_EQ(run(viewer.allCounts()), (std::map<std::string, std::int64_t>{{"al::a.jpg", 100}}));
}

TEST_F(MarkStoresTest, RekeyingAnAlbumMergesCountsAndDropsWhatIsNoCount) {
  MediaViewCountRepository counts(opener_, time_);
  auto b = box("media_view_counts");
  runUntilComplete(b->putAll({{std::string("old::a.jpg"), BoxValue(2)},
                              {std::string("new::a.jpg"), BoxValue(3)},
                              {std::string("old::text.jpg"), BoxValue("many")}}));
  // An album without counts has nothing to carry over, so the three entries stay.
  run(counts.rekeyAlbum("none", "new"));
  EXPECT_EQ(b->size(), 3u);
  run(counts.rekeyAlbum("old", "new"));
  // 2 + 3 = 5. The text under old::text.jpg is dropped with the old id, while moveItem leaves such
  // a value where it is.
  EXPECT_EQ(entries("media_view_counts"), (std::map<std::string, BoxValue>{{"new::a.jpg", BoxValue(5)}}));
  // A stored value that is no count is not counted on.
  runUntilComplete(b->put(std::string("new::text.jpg"), BoxValue("many")));
  // Counting on from a text has no sensible result, so the view fails with an error and the stored
  // value is left as found.
  EXPECT_THROW(run(counts.recordView("new::text.jpg")), RecordTypeError);
  EXPECT_EQ(b->get(std::string("new::text.jpg")), BoxValue("many"));
}

TEST_F(MarkStoresTest, LocationsAreKeyedByPathAndSizeAndDerivedBoxesEmpty) {
  AlbumMediaItem item;
  item.path = "/p/a.jpg";
  item.sizeBytes = 1234;
  // With the size in the key, a file whose size has changed no longer finds the record of its
  // former content.
  EXPECT_EQ(MediaLocationRepository::keyFor(item), "/p/a.jpg|1234");

  MediaLocationRepository locations(opener_);
  auto geo = box("media_geolocation");
  runUntilComplete(geo->putAll({{std::string("/p/a.jpg|1234"), BoxValue(1)},
                                {std::string("/p/b.jpg|1"), BoxValue(2)},
                                {std::string("/p/c.jpg|1"), BoxValue(3)}}));
  run(locations.deleteKeys({}));
  // The last key has no entry, and asking to delete it must not disturb the other two.
  run(locations.deleteKeys({"/p/a.jpg|1234", "/p/b.jpg|1", "/p/none|0"}));
  EXPECT_EQ(entries("media_geolocation"), (std::map<std::string, BoxValue>{{"/p/c.jpg|1", BoxValue(3)}}));
  run(locations.clear());
  EXPECT_EQ(geo->size(), 0u);

  // The content does not matter here; the entries are there so that clearing has something to
  // remove.
  runUntilComplete(box("media_occasions")->put(std::string("k"), BoxValue(1)));
  runUntilComplete(box("media_hashes")->put(std::string("k"), BoxValue(1)));
  MediaOccasionCache occasions(opener_);
  MediaHashRepository hashes(opener_);
  run(occasions.clear());
  run(hashes.clear());
  EXPECT_EQ(box("media_occasions")->size(), 0u);
  EXPECT_EQ(box("media_hashes")->size(), 0u);
}

// The four texts appear in the rows below as "t", "r", "c" and "n", in this order.
MediaPlaceName london() {
  return MediaPlaceName{"London", "England", "GB", "United Kingdom"};
}

// Pins the exact text of a record, since stored boxes are read back by it. Each row goes through
// encoding and decoding directly and then once more through the store.
TEST_F(MarkStoresTest, LocationRecordsAreStoredAsTheirJsonText) {
  using metadata::MediaCoordinates;
  const double nan = std::nan("");
  struct Row {
    const char* name;
    MediaLocation record;
    std::string text;
    // Kept apart from `record` because writing drops a position that is out of range, so not every
    // record comes back as it went in.
    MediaLocation readBack;
  };
  const MediaLocation located{MediaCoordinates{51.5, -0.12}, std::nullopt};
  const MediaLocation named{MediaCoordinates{51.5074, -0.1278}, london()};
  // The sum is not exactly 0.3 and needs 17 digits to come back as the same double; a shorter
  // rounding would change it.
  const MediaLocation shortest{MediaCoordinates{0.1 + 0.2, 1e-7}, std::nullopt};
  // Empty region and country are left out of the text, whereas the country code is written even
  // when empty.
  const MediaLocation bare{std::nullopt, MediaPlaceName{"Nowhere", "", "", ""}};
  // Latitude may reach 90 and longitude 180. Beyond that, or for a value that is not a number, the
  // position is dropped: with a place the place survives, without one the record becomes the
  // negative {"v":1}.
  const Row rows[] = {
      {"negative", MediaLocation{}, R"({"v":1})", MediaLocation{}},
      {"position", located, R"({"v":1,"lat":51.5,"lon":-0.12})", located},
      {"position and place", named,
       R"({"v":1,"lat":51.5074,"lon":-0.1278,"p":{"t":"London","r":"England","c":"GB","n":"United Kingdom"}})", named},
      {"shortest doubles", shortest, R"({"v":1,"lat":0.30000000000000004,"lon":1e-07})", shortest},
      {"place without region or country", bare, R"({"v":1,"p":{"t":"Nowhere","c":""}})", bare},
      {"latitude 91 keeps its place", MediaLocation{MediaCoordinates{91, 10}, london()},
       R"({"v":1,"p":{"t":"London","r":"England","c":"GB","n":"United Kingdom"}})",
       MediaLocation{std::nullopt, london()}},
      {"longitude past 180", MediaLocation{MediaCoordinates{10, 180.5}, std::nullopt}, R"({"v":1})", MediaLocation{}},
      {"not a number", MediaLocation{MediaCoordinates{nan, 10}, std::nullopt}, R"({"v":1})", MediaLocation{}},
  };
  std::map<std::string, MediaLocation> records;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.record.toJsonText(), row.text);
    EXPECT_EQ(MediaLocation::decode(BoxValue(row.text)), row.readBack);
    // The "|1" is the size given to the items below, so that their keys meet these records.
    records.emplace(std::string("/p/") + row.name + "|1", row.record);
  }
  // Through the store: the same texts, read back the same.
  MediaLocationRepository locations(opener_);
  run(locations.writeAll(records));
  std::vector<AlbumMediaItem> items;
  for (const Row& row : rows) {
    AlbumMediaItem item;
    item.path = std::string("/p/") + row.name;
    item.sizeBytes = 1;
    items.push_back(item);
    EXPECT_EQ(box("media_geolocation")->get(std::string(item.path + "|1")), BoxValue(row.text)) << row.name;
  }
  const auto read = run(locations.readAll(items));
  // Negatives are answered as well, so the number of results equals the number of rows.
  ASSERT_EQ(read.size(), std::size(rows));
  for (const Row& row : rows) EXPECT_EQ(read.at(std::string("/p/") + row.name + "|1"), row.readBack) << row.name;
}

TEST_F(MarkStoresTest, StoredLocationValuesAreReadTolerantly) {
  using metadata::MediaCoordinates;
  struct Row {
    const char* name;
    BoxValue stored;
    // nullopt means the value is no record, while an empty MediaLocation means the file was
    // examined and has no position. A caller can tell the two apart.
    std::optional<MediaLocation> record;
  };
  const MediaLocation located{MediaCoordinates{1.5, 2}, std::nullopt};
  // Version 1 forgives a bad position and reads as a negative, but in the form without a version
  // the position is the record, so latitude 91 there gives nothing. A bad place is dropped while
  // its position stays. The last row would take a recursive reader 100000 levels deep and has to
  // be turned down.
  const Row rows[] = {
      {"empty text: an earlier negative", BoxValue(""), MediaLocation{}},
      {"version 1 without position", BoxValue(R"({"v":1})"), MediaLocation{}},
      {"earlier form without v", BoxValue(R"({"lat":1.5,"lon":2})"), located},
      {"unknown version read as the earlier form", BoxValue(R"({"v":2,"lat":1.5,"lon":2})"), located},
      {"earlier form without a position", BoxValue(R"({"lat":91,"lon":2})"), std::nullopt},
      {"JSON null", BoxValue("null"), std::nullopt},
      {"JSON list", BoxValue("[1.5,2]"), std::nullopt},
      {"not JSON", BoxValue("{\"v\":1"), std::nullopt},
      {"not a text", BoxValue(7), std::nullopt},
      {"a text list", BoxValue(BoxTextList{{"1.5", "2"}}), std::nullopt},
      {"numbers as texts", BoxValue(R"({"v":1,"lat":"1.5","lon":2})"), MediaLocation{}},
      {"place that is not an object", BoxValue(R"({"v":1,"lat":1.5,"lon":2,"p":"London"})"), located},
      {"place without town", BoxValue(R"({"v":1,"lat":1.5,"lon":2,"p":{"t":"","c":"GB"}})"), located},
      {"nested past any record", BoxValue(std::string(100000, '[') + std::string(100000, ']')), std::nullopt},
  };
  auto geo = box("media_geolocation");
  std::vector<AlbumMediaItem> items;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MediaLocation::decode(row.stored), row.record);
    AlbumMediaItem item;
    item.path = std::string("/p/") + row.name;
    // Gives the "|3" that ends the keys looked up below.
    item.sizeBytes = 3;
    runUntilComplete(geo->put(MediaLocationRepository::keyFor(item), row.stored));
    items.push_back(item);
  }
  MediaLocationRepository locations(opener_);
  const auto read = run(locations.readAll(items));
  for (const Row& row : rows) {
    const auto found = read.find(std::string("/p/") + row.name + "|3");
    // Values that are no record are missing from the answer altogether, so their items look the
    // same as ones without an entry.
    EXPECT_EQ(found != read.end() ? std::optional(found->second) : std::nullopt, row.record) << row.name;
  }
}

TEST_F(MarkStoresTest, LocationCountsAndTheForgettingOfNegatives) {
  using metadata::MediaCoordinates;
  MediaLocationRepository locations(opener_);
  // One record of each kind: a negative, a position without a name, and a position with one.
  run(locations.writeAll({{"/p/sea.jpg|1", MediaLocation{}},
                          {"/p/unnamed.jpg|1", MediaLocation{MediaCoordinates{1, 2}, std::nullopt}},
                          {"/p/named.jpg|1", MediaLocation{MediaCoordinates{51.5, 0}, london()}}}));
  // The figures nest: a named record also counts as located, and a located one as examined.
  EXPECT_EQ(run(locations.counts()), (MediaLocationCounts{.examined = 3, .located = 2, .named = 1}));
  // Returns how many entries went, here the one for sea.jpg. Both positions stay, named or not.
  EXPECT_EQ(run(locations.forgetNegatives()), 1);
  EXPECT_EQ(run(locations.counts()), (MediaLocationCounts{.examined = 2, .located = 2, .named = 1}));
  EXPECT_EQ(run(locations.forgetNegatives()), 0);

  // Values that are no record are not counted, and forgotten with the
  // negatives.
  auto geo = box("media_geolocation");
  // The list is no record, and the other entry sits under a numeric key, which no file has. The
  // empty text would pass for a negative under a path, but here it is not counted either.
  runUntilComplete(geo->putAll({{std::string("/p/list.jpg|1"), BoxValue("[]")}, {std::uint32_t(5), BoxValue("")}}));
  EXPECT_EQ(run(locations.counts()), (MediaLocationCounts{.examined = 2, .located = 2, .named = 1}));
  EXPECT_EQ(run(locations.forgetNegatives()), 2);
  EXPECT_EQ(geo->size(), 2u);
}

// One file at two sizes has two records; a path past the 255 bytes of a box
// key is kept all the same.
TEST_F(MarkStoresTest, LocationKeysOfLongPathsAndOfOneFileAtTwoSizes) {
  using metadata::MediaCoordinates;
  AlbumMediaItem small, large, deep;
  small.path = large.path = "/p/a.jpg";
  small.sizeBytes = 10;
  large.sizeBytes = 20;
  // 3 + 200 + 1 + 200 + 4 = 408 bytes, well past the 255 that a key can hold.
  deep.path = "/p/" + std::string(200, 'd') + "/" + std::string(200, 'n') + ".jpg";
  deep.sizeBytes = 30;
  MediaLocationRepository locations(opener_);
  const MediaLocation there{MediaCoordinates{1, 2}, std::nullopt};
  run(locations.writeAll({{MediaLocationRepository::keyFor(small), MediaLocation{}},
                          {MediaLocationRepository::keyFor(large), there},
                          {MediaLocationRepository::keyFor(deep), there}}));
  // The answer is keyed by the full path and size for the deep file too, whatever key its record
  // is stored under.
  EXPECT_EQ(run(locations.readAll({small, large, deep})),
            (std::unordered_map<std::string, MediaLocation>{{MediaLocationRepository::keyFor(small), MediaLocation{}},
                                                            {MediaLocationRepository::keyFor(large), there},
                                                            {MediaLocationRepository::keyFor(deep), there}}));
  // A shared list reads the same, the long path's digest key included.
  EXPECT_EQ(run(locations.readAllShared(
                std::make_shared<const std::vector<AlbumMediaItem>>(std::vector<AlbumMediaItem>{deep, small, large}))),
            run(locations.readAll({small, large, deep})));
  // The record at size 10 is a negative, so of the three entries two are located.
  EXPECT_EQ(run(locations.counts()).located, 2);
  // Deleting has to derive the stored key from the long path in the same way as writing did, or
  // the record would stay.
  run(locations.deleteKeys({MediaLocationRepository::keyFor(deep)}));
  EXPECT_EQ(run(locations.readAll({deep})).size(), 0u);
}

// A library large enough that its read is decoded in several parts: every
// record comes back, each under its own key, and items without one give
// nothing.
TEST_F(MarkStoresTest, ALargeLibrarysLocationsAreAllReadBack) {
  using metadata::MediaCoordinates;
  constexpr int kItems = 30000;
  std::vector<AlbumMediaItem> items;
  std::map<std::string, MediaLocation> records;
  for (int i = 0; i < kItems; ++i) {
    AlbumMediaItem item;
    item.path = "/p/" + std::to_string(i) + ".jpg";
    item.sizeBytes = i;
    // One item in seven, starting with number 3, gets no record. The values for the others stay in
    // range, at most 89.5 and -179.25: item 200 gets latitude 20.5 and longitude -20.25.
    if (i % 7 != 3)
      records.emplace(MediaLocationRepository::keyFor(item),
                      MediaLocation{MediaCoordinates{i % 90 + 0.5, -(i % 180) - 0.25},
                                    MediaPlaceName{"Town " + std::to_string(i), "", "", ""}});
    items.push_back(std::move(item));
  }
  MediaLocationRepository locations(opener_);
  run(locations.writeAll(records));
  const auto read = run(locations.readAll(items));
  // Comparing the whole map also shows that items without a record added no key and that no part's
  // results were lost or mixed up.
  EXPECT_EQ(read, (std::unordered_map<std::string, MediaLocation>(records.begin(), records.end())));
  // Through a shared list, looked up in key order: the same records.
  EXPECT_EQ(run(locations.readAllShared(std::make_shared<const std::vector<AlbumMediaItem>>(items))), read);
}

// The folder in place of the data file makes opening fail, so a call that does not throw has not
// needed the box. Empty writes and deletes return early; reading does open the box, even for an
// empty list, and the failure reaches the caller.
TEST_F(MarkStoresTest, EmptyLocationWritesOpenNothingAndOpenFailuresReachTheCaller) {
  fs::create_directory(dir_ / "media_geolocation.box");
  MediaLocationRepository locations(opener_);
  EXPECT_NO_THROW(run(locations.writeAll({})));
  EXPECT_NO_THROW(run(locations.deleteKeys({})));
  EXPECT_ANY_THROW(run(locations.counts()));
  EXPECT_ANY_THROW(run(locations.readAll({})));
  EXPECT_ANY_THROW(run(locations.readAllShared(std::make_shared<const std::vector<AlbumMediaItem>>())));
}

}  // namespace
}  // namespace lumarex
