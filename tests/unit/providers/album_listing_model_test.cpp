/*
 * Drives the album view's listing model through scans, cached listings and user edits, using a
 * fake library and fake settings. A test opens the model, pushes lists into the fake scan, lets
 * time pass and then looks at the listing, its sorted display order and what went to the cache.
 * Time passes in three queues: the main loop, which `settle` runs until idle; `frame_`, work put
 * off until the drawn frame ends; and `held_`, jobs sent off the UI thread while a test holds them
 * back. Results stay unseen until the queue they wait in is released, so the order of these calls
 * is part of each scenario.
 */
#include "providers/album_listing_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_albums_provider.hpp"
#include "fakes/fake_settings.hpp"
#include "models/media_order.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

using namespace std::chrono;
using testing::FakeAlbumsProvider;
using testing::FakeSettings;
using Items = std::vector<AlbumMediaItem>;

// A desktop window; every class sorts by modification time, newest first,
// unless a test changes it.
constexpr double kDesktopWidth = 1400;
// Narrow enough for the mobile class, which has sort settings of its own.
constexpr double kMobileWidth = 600;

// Microseconds, because some tests need instants finer than the whole milliseconds the cache
// keeps.
localtime::Moment atMicros(std::int64_t us) {
  return localtime::Moment(microseconds(us));
}

// The id comes from album and name alone, so a second call with the same two and another size or
// time makes a changed record of the same item.
AlbumMediaItem item(const std::string& albumId, const std::string& name, std::int64_t modifiedMs,
                    std::int64_t size = 100, AlbumMediaType type = AlbumMediaType::image) {
  AlbumMediaItem media;
  media.albumId = albumId;
  media.relativePath = name;
  media.fileName = name;
  media.id = albumMediaItemId(albumId, name);
  media.path = "/albums/" + albumId + "/" + name;
  media.sizeBytes = size;
  media.type = type;
  media.modifiedAt = atMicros(modifiedMs * 1000);
  return media;
}

// `count` items of an album, each modified a millisecond after the one before.
Items items(const std::string& albumId, int from, int count) {
  Items made;
  // Later items are newer, so the default display order is the reverse of the order made here:
  // three items from 0 are shown as f2, f1, f0.
  for (int i = from; i < from + count; ++i) made.push_back(item(albumId, "f" + std::to_string(i) + ".jpg", 1000 + i));
  return made;
}

// Of a list of values or of a shared order.
template <class List>
std::vector<std::string> ids(const List& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.id);
  return out;
}

// A null list holds nothing, so a negative check also passes when there is no listing at all.
bool containsId(const AlbumListingModel::SharedItems& list, const std::string& id) {
  return list && std::any_of(list->begin(), list->end(), [&](const AlbumMediaItem& m) { return m.id == id; });
}

// The recorded `itemCount` matters before a scan delivers: with 0 the view shows a spinner, with
// more a placeholder.
Album album(const std::string& id, std::int64_t itemCount = 3) {
  Album a;
  a.id = id;
  a.title = id;
  a.itemCount = itemCount;
  a.directoryPath = "/albums/" + id;
  return a;
}

class AlbumListingModelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Closing the model leaves work in the loop. It has to run now, while the fakes and queues it
    // may refer to still exist.
    model_.reset();
    settle();
  }

  // Whether jobs are held is decided here from `holdOffThread_`; changing the flag later does not
  // affect an open model. The loop is settled before returning, so a cached listing is already
  // shown unless a test holds back its reading or merging.
  std::unique_ptr<AlbumListingModel> open(Album shown, double width = kDesktopWidth) {
    auto model = std::make_unique<AlbumListingModel>(
        AlbumListingModel::Services{
            .library = library_,
            .settings = *settings_,
            .afterFrame = [this](std::function<void()> action) { frame_.push_back(std::move(action)); },
            .fanout = {.atStart = [this] { return fanoutAtStart_; },
                       .runForward =
                           [this] {
                             // Stands in for the opening animation: a run leaves the start
                             // position until `reset` puts it back, and the count shows how often
                             // it ran.
                             fanoutAtStart_ = false;
                             ++fanoutRuns_;
                           },
                       .reset = [this] { fanoutAtStart_ = true; }},
            .offThread = holdOffThread_ ? std::function<Task<void>(std::function<void()>)>(
                                              [this](std::function<void()> job) -> Task<void> {
                                                // Waits in `held_` first, then does the work on the
                                                // test's own thread. A test can thus make edits
                                                // between the handing over of a job and its run
                                                // without any real race.
                                                co_await HeldJob{this};
                                                job();
                                              })
                                        : nullptr,
        },
        std::move(shown), width);
    settle();
    return model;
  }

  // Leaves `order` as the album's cached order on disk, written for the sort
  // a newly opened view of it uses.
  void cacheOrder(const std::string& albumId, Items order) {
    // Opened only to learn the sort key, which the model derives from the settings. It is gone
    // again before the test opens its own.
    auto model = open(album(albumId));
    library_.cache[albumId] = {model->currentSortKey(), std::move(order)};
    model.reset();
    settle();
  }

  // Runs what the loop holds: stream deliveries and finished awaits.
  void settle() {
    // Repeats because one delivery can make the next one ready.
    while (iterateCurrentContext(false)) {
    }
  }

  // The frame that is being drawn ends; what waited for it runs.
  void drawFrame() {
    // Taken out before running: an action may ask for another frame, which must wait for the next
    // call and must not change the queue being walked.
    auto due = std::exchange(frame_, {});
    for (auto& action : due) action();
    settle();
  }

  void push(const std::string& albumId, Items batch) {
    library_.scan(albumId).push(std::move(batch));
    settle();
  }
  void finish(const std::string& albumId, std::exception_ptr error = nullptr) {
    // A null error is a normal end of the scan.
    library_.scan(albumId).finish(error);
    settle();
  }
  // Draws frames until the model took in what the scan gave.
  void drainFrames() {
    // The limit turns a model that asks for a frame in every frame into a failed test instead of a
    // hang.
    for (int i = 0; i < 100 && !frame_.empty(); ++i) drawFrame();
  }

  // A job handed away from the UI thread waits until the test lets it run.
  struct HeldJob {
    AlbumListingModelTest* test;
    // Not ready even once, so the coroutine is sure to stop here and its handle to land in
    // `held_`.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { test->held_.push_back(waiting); }
    void await_resume() const noexcept {}
  };
  void releaseHeldJobs() {
    // Swapped out first, since a resumed job may lead to another that has to wait its turn.
    auto due = std::exchange(held_, {});
    for (auto waiting : due) waiting.resume();
    settle();
  }
  // Lets every held job and every waiting frame run until none is left.
  void runToRest() {
    // A finished job can ask for a frame and a frame can hand out a job, so the two queues are
    // emptied in turn.
    for (int i = 0; i < 100 && (!held_.empty() || !frame_.empty()); ++i) {
      releaseHeldJobs();
      drainFrames();
    }
  }
  bool holdOffThread_ = false;
  std::deque<std::coroutine_handle<>> held_;

  // The fake outlives the models of a test, so a reopened model finds what was cached before.
  FakeAlbumsProvider library_;
  FakeSettings settings_;
  std::deque<std::function<void()>> frame_;
  bool fanoutAtStart_ = true;
  int fanoutRuns_ = 0;
  // Declared last and so destroyed first, before the fakes and queues its callbacks use.
  std::unique_ptr<AlbumListingModel> model_;
};

// The first list is shown at once because there is nothing on screen yet. The second list and the
// end of the scan then take one frame each.
TEST_F(AlbumListingModelTest, AppliesOneScanEventPerDrawnFrame) {
  model_ = open(album("a"));
  auto first = items("a", 0, 40);
  auto second = items("a", 40, 64);
  // Both lists are queued before the loop runs, so they arrive together and only the frame rule
  // keeps them apart.
  library_.scan("a").push(first);
  library_.scan("a").push(second);
  settle();
  ASSERT_TRUE(model_->hasListing());
  EXPECT_EQ(model_->listing()->size(), 40u) << "the second list waits for the frame";
  EXPECT_EQ(fanoutRuns_, 1);
  drawFrame();
  EXPECT_EQ(model_->listing()->size(), 104u);
  finish("a");
  EXPECT_FALSE(model_->listingComplete()) << "the end also waits for the frame";
  drawFrame();
  EXPECT_TRUE(model_->listingComplete());
  EXPECT_EQ(model_->body(), AlbumViewBody::browser);
}

TEST_F(AlbumListingModelTest, ALongScanInSmallListsCopiesItsListAFewTimesAndShowsItAllAtTheEnd) {
  model_ = open(album("a", 5000));
  // Modification times out of arrival order: each list sorts in between.
  const auto batch = [](int from, int count) {
    // 7919 and 10007 are both prime, so the times of the roughly 5000 items are all different and
    // the sorted order has no ties.
    Items made;
    for (int i = from; i < from + count; ++i)
      made.push_back(item("a", "f" + std::to_string(i) + ".jpg", (i * 7919) % 10007));
    return made;
  };
  std::size_t copied = 0;
  int listings = 0;
  const MediaItemOrder* seen = nullptr;
  const auto look = [&] {
    // The address of the list tells whether the model made a new listing; one that is merely kept
    // adds nothing to `copied`.
    if (!model_->hasListing() || model_->listing().get() == seen) return;
    seen = model_->listing().get();
    copied += seen->size();
    ++listings;
    // The display order, partly merged from the one before, is the sorted
    // listing.
    const auto sorted =
        sortedAlbumMedia(seen->toVector(), SortDirection::descending, AlbumMediaSortField::modifiedDate);
    // A failed ASSERT leaves only this lambda; the test itself goes on.
    ASSERT_EQ(ids(*model_->sortedItems()), ids(sorted)) << seen->size();
  };
  int total = 40;
  library_.scan("a").push(batch(0, 40));
  settle();
  look();
  // Starting at 40, 78 lists of 64 bring the total to 5032, and the last three items make it 5035.
  // The limit below is then 50350 copied records, against about 200000 for a listing per list.
  while (total < 5000) {
    library_.scan("a").push(batch(total, 64));
    total += 64;
    settle();
    drawFrame();
    look();
  }
  // The scan's last list is shown whatever it adds.
  library_.scan("a").push(batch(total, 3));
  total += 3;
  finish("a");
  drainFrames();
  look();
  ASSERT_TRUE(model_->listingComplete());
  EXPECT_EQ(model_->listing()->size(), static_cast<std::size_t>(total));
  EXPECT_EQ(model_->sortedItems()->size(), static_cast<std::size_t>(total));
  // A listing per list would copy some forty times as many records.
  EXPECT_LE(copied, static_cast<std::size_t>(total) * 10) << listings << " listings";
  // The opposite limit: the listing still has to grow while the scan runs, not just appear at its
  // end.
  EXPECT_GT(listings, 10);
}

// The recorded count and the lists agree at 104, so the end of the scan brings no new records.
TEST_F(AlbumListingModelTest, AScanShownAsItCameCompletesWithTheListingShown) {
  model_ = open(album("a", 104));
  push("a", items("a", 0, 40));
  drawFrame();
  push("a", items("a", 40, 64));
  drawFrame();
  // Holding both pointers keeps the old lists alive, so a rebuilt list could not turn up at the
  // same address and pass for the old one.
  const auto shown = model_->listing();
  const auto sorted = model_->sortedItems();
  finish("a");
  drainFrames();
  ASSERT_TRUE(model_->listingComplete());
  // No copy of the records, no new sort.
  EXPECT_EQ(model_->listing(), shown);
  EXPECT_EQ(model_->sortedItems(), sorted);
  EXPECT_EQ(model_->listing()->size(), 104u);
}

// Compares addresses of records, not their values, because the point is that listing, display
// order and cache share what the scan read.
TEST_F(AlbumListingModelTest, AScanIsListedShownAndCachedOverItsOwnRecords) {
  model_ = open(album("a", 300));
  // Each list sorts in between the ones before, newest first.
  const auto batch = [](int from, int count) {
    Items made;
    for (int i = from; i < from + count; ++i)
      made.push_back(item("a", "f" + std::to_string(i) + ".jpg", (i * 7919) % 10007));
    return made;
  };
  const auto check = [&](const char* when) {
    const MediaItemList& scanned = library_.scan("a").soFar();
    // Rebuilt on each check, since the scan's list has grown in between.
    std::set<const AlbumMediaItem*> records;
    for (const auto& m : scanned) records.insert(&m);
    // The listing is the scan's list itself, record for record.
    const auto& listing = *model_->listing();
    for (std::size_t i = 0; i < listing.size(); ++i) ASSERT_EQ(&listing[i], &scanned[i]) << when << " " << i;
    // The display order is the listing sorted, over the same records.
    const auto sorted = model_->sortedItems();
    for (const auto& m : *sorted) ASSERT_TRUE(records.contains(&m)) << when << " " << m.id;
    EXPECT_EQ(ids(*sorted),
              ids(sortedAlbumMedia(listing.toVector(), SortDirection::descending, AlbumMediaSortField::modifiedDate)))
        << when;
  };
  push("a", batch(0, 40));
  drawFrame();
  check("first list");
  // Five lists of 52 take the listing from 40 to 300.
  for (int from = 40; from < 300; from += 52) {
    push("a", batch(from, 52));
    drawFrame();
    check("a longer list");
  }
  finish("a");
  drainFrames();
  ASSERT_TRUE(model_->listingComplete());
  EXPECT_EQ(model_->listing()->size(), 300u);
  check("complete");
  // The cache's writer is handed the display order as it is shared.
  ASSERT_EQ(library_.writes, std::vector<std::string>{"a"});
  // Equal pointers: the writer received the shared order itself, not a copy.
  EXPECT_EQ(library_.stored["a"], model_->sortedItems());
}

TEST_F(AlbumListingModelTest, DropsABatchOfTheAlbumShownBefore) {
  model_ = open(album("a"));
  push("a", items("a", 0, 40));
  // A second list of the old album is on its way when the user switches.
  library_.scan("a").push(items("a", 40, 64));
  model_->setAlbum(album("b"));
  settle();
  drawFrame();
  drainFrames();
  // Switching albums ends the old scan, and its waiting list must not become the first listing of
  // the new album.
  EXPECT_TRUE(library_.scan("a").cancelled());
  EXPECT_FALSE(model_->hasListing());
  push("b", items("b", 0, 5));
  finish("b");
  drainFrames();
  ASSERT_TRUE(model_->hasListing());
  for (const auto& m : *model_->listing()) EXPECT_EQ(m.albumId, "b");
  EXPECT_EQ(model_->listing()->size(), 5u);
}

// The model has to remember the removed id for the whole load, because the item can return from a
// first batch, a later one and the completed listing. All three are checked, and so is what is
// written to the cache.
TEST_F(AlbumListingModelTest, ItemRemovedDuringALoadNeverComesBack) {
  // The cached listing holds the item, and so does every later batch.
  auto all = items("a", 0, 6);
  model_ = open(album("a"));
  const std::string sortKey = model_->currentSortKey();
  model_.reset();
  settle();
  library_.cache["a"] = {sortKey, all};
  model_ = open(album("a"));
  ASSERT_TRUE(model_->hasListing());
  ASSERT_TRUE(containsId(model_->listing(), all[2].id));

  model_->removeListedItems({all[2]});
  EXPECT_FALSE(containsId(model_->listing(), all[2].id));
  // An edit also ends the state of showing a plain cached listing.
  EXPECT_FALSE(model_->cachedListing());

  push("a", Items(all.begin(), all.begin() + 3));
  EXPECT_FALSE(containsId(model_->listing(), all[2].id)) << "a later batch";
  drawFrame();
  library_.scan("a").push(Items(all.begin() + 3, all.end()));
  settle();
  finish("a");
  drainFrames();
  ASSERT_TRUE(model_->listingComplete());
  EXPECT_FALSE(containsId(model_->listing(), all[2].id)) << "the completed listing";
  EXPECT_EQ(model_->listing()->size(), 5u);
  ASSERT_EQ(library_.writes.size(), 1u);
  for (const auto& m : library_.cache["a"].items) EXPECT_NE(m.id, all[2].id);
}

// The same failure is run with a recorded count of 10 and of 0, as that count decides what a retry
// shows while nothing has been read.
TEST_F(AlbumListingModelTest, FailedStreamKeepsListingAndSelectionAndRetryShowsPlaceholder) {
  struct Case {
    std::int64_t recordedCount;
    AlbumViewBody afterRetry;
  };
  for (const Case& c : {Case{10, AlbumViewBody::placeholder}, Case{0, AlbumViewBody::spinner}}) {
    SCOPED_TRACE(c.recordedCount);
    model_ = open(album("a", c.recordedCount));
    push("a", items("a", 0, 40));
    drawFrame();
    push("a", items("a", 40, 64));
    model_->setSelectedIds({albumMediaItemId("a", "f3.jpg")});
    drawFrame();
    finish("a", std::make_exception_ptr(std::runtime_error("disk gone")));
    drainFrames();
    EXPECT_EQ(model_->body(), AlbumViewBody::error);
    ASSERT_TRUE(model_->hasListing());
    EXPECT_EQ(model_->listing()->size(), 104u);
    // Counted from the listing, not from the recorded count of 10 or 0.
    EXPECT_EQ(model_->counts().items, 104);
    EXPECT_EQ(model_->selectedIds().size(), 1u);
    EXPECT_FALSE(model_->listingComplete());

    model_->retry();
    settle();
    EXPECT_EQ(model_->body(), c.afterRetry);
    // Retrying puts the fan-out back to its start, so the next first list can run it again.
    EXPECT_EQ(fanoutAtStart_, true);
    push("a", items("a", 0, 40));
    EXPECT_EQ(model_->body(), AlbumViewBody::browser);
    model_.reset();
    settle();
    // Frames asked for by the model that is gone must not run in the next case.
    frame_.clear();
  }
}

// The sort key depends on the device class, so the same album has another key in a narrow window
// and the stored entry must not be used.
TEST_F(AlbumListingModelTest, IgnoresACacheWrittenUnderAnotherSortKey) {
  // Written on the desktop; the phone-sized window sorts oldest first.
  runUntilComplete(settings_->setAlbumSortDirection(DeviceClass::mobile, SortDirection::ascending));
  model_ = open(album("a"));
  library_.cache["a"] = {model_->currentSortKey(), items("a", 0, 30)};
  model_.reset();
  settle();

  model_ = open(album("a"), kMobileWidth);
  EXPECT_NE(model_->currentSortKey(), library_.cache["a"].sortKey);
  // One read for each of the two models opened; the first found no entry yet.
  EXPECT_EQ(library_.previewReads, 2);
  EXPECT_FALSE(model_->hasListing()) << "the placeholder waits for the scan";
  // After a miss on the preview, the whole order is not asked for.
  EXPECT_EQ(library_.orderReads, 0);

  // Back at the desktop width, leaving the album and returning starts a fresh load, which now
  // looks under the key the entry was written with.
  model_->setLayoutWidth(kDesktopWidth);
  model_->setAlbum(album("b"));
  model_->setAlbum(album("a"));
  settle();
  EXPECT_TRUE(model_->hasListing()) << "the desktop's own key reads it again";
}

// A sort shared by all albums makes their caches stale together, so all are forgotten once. A sort
// of this album alone invalidates just its own entry.
TEST_F(AlbumListingModelTest, SortChangeDropsCachesByScope) {
  struct Case {
    AlbumMediaSortScope scope;
    int forgotten;
    std::vector<std::string> invalidated;
  };
  for (const Case& c :
       {Case{AlbumMediaSortScope::allAlbums, 1, {}}, Case{AlbumMediaSortScope::currentAlbum, 0, {"a"}}}) {
    SCOPED_TRACE(static_cast<int>(c.scope));
    library_.forgotten = 0;
    library_.invalidated.clear();
    library_.writes.clear();
    model_ = open(album("a"));
    runUntilComplete(settings_->setAlbumSortScope("a", model_->deviceClass(), c.scope));
    push("a", items("a", 0, 3));
    finish("a");
    drainFrames();
    ASSERT_EQ(library_.writes.size(), 1u);
    auto before = model_->sortedItems();

    runUntilComplete(model_->setSortField(AlbumMediaSortField::name));
    EXPECT_EQ(library_.forgotten, c.forgotten);
    EXPECT_EQ(library_.invalidated, c.invalidated);
    // The first write came from the load, the second from the new sort.
    EXPECT_EQ(library_.writes.size(), 2u) << "stored again under the new key";
    EXPECT_EQ(library_.cache["a"].sortKey, model_->currentSortKey());
    EXPECT_NE(model_->sortedItems(), before);
    // Changing the sort reorders the records already held.
    EXPECT_EQ(library_.scanCount("a"), 1u) << "the listing is not read again";
    model_.reset();
    settle();
    library_.scans.clear();
    library_.cache.clear();
    // The settings outlive the case. Without this, the next one would open already sorted by name
    // and its sort change would change nothing.
    runUntilComplete(settings_->setAlbumSortScope("a", DeviceClass::desktop, AlbumMediaSortScope::allAlbums));
    runUntilComplete(settings_->setAlbumSortField(DeviceClass::desktop, AlbumMediaSortField::modifiedDate));
  }
}

TEST_F(AlbumListingModelTest, CompleteListingEqualToTheCacheWritesNothing) {
  model_ = open(album("a"));
  const std::string key = model_->currentSortKey();
  model_.reset();
  settle();
  // The cache holds the same files a few microseconds apart and an unknown
  // capture time spelt out as the epoch.
  auto scanned = items("a", 0, 3);
  auto cached = scanned;
  for (auto& m : cached) {
    // The items lie on whole milliseconds, so 400 microseconds more still fall into the same one.
    m.modifiedAt += microseconds(400);
    m.takenAt = AlbumMediaItem::unknownCaptureDate;
  }
  // The cache keeps the display order, newest first, while the scan delivers oldest first. The
  // comparison that saves the write is made on the sorted list.
  std::reverse(cached.begin(), cached.end());
  library_.cache["a"] = {key, cached};
  model_ = open(album("a"));
  push("a", scanned);
  finish("a");
  drainFrames();
  ASSERT_TRUE(model_->listingComplete());
  EXPECT_TRUE(library_.writes.empty());
}

TEST_F(AlbumListingModelTest, CachedOrderIsMergedAwayFromTheUiThreadWhileTheScanWaits) {
  // Newest first: f59 … f0.
  Items order = items("a", 0, 60);
  std::reverse(order.begin(), order.end());
  // The same id and time as the f7 in the order, but 999 bytes instead of 100.
  AlbumMediaItem grown = item("a", "f7.jpg", 1007, 999);
  Items withNew = items("a", 0, 40);
  withNew.push_back(item("a", "new.jpg", 5000));
  Items withChanged = items("a", 0, 40);
  withChanged[7] = grown;
  struct Case {
    const char* name;
    // The list the scan delivers while the merge is still away.
    Items scanned;
    bool removeWhileAway;
    // Sixty cached items, plus one the order lacks, or less one removed; a changed file replaces
    // its old record and leaves the number alone.
    std::size_t listed;
  };
  for (const Case& c :
       {Case{"files all in the order", items("a", 0, 40), false, 60},
        Case{"a file the order lacks", withNew, false, 61}, Case{"a file that changed", withChanged, false, 60},
        Case{"an item removed meanwhile", items("a", 0, 40), true, 59}}) {
    SCOPED_TRACE(c.name);
    // Off while the cache is filled, so the helper's model leaves no job in `held_`.
    holdOffThread_ = false;
    cacheOrder("a", order);
    holdOffThread_ = true;
    model_ = open(album("a"));
    ASSERT_EQ(held_.size(), 1u) << "the order is being merged";
    ASSERT_TRUE(model_->hasListing());
    EXPECT_EQ(model_->listing()->size(), 25u) << "the cached first items";
    push("a", c.scanned);
    EXPECT_EQ(model_->listing()->size(), 25u) << "the scan's list waits for the merge";
    // This is f59, which is among the cached items shown but not in the scan's first list.
    if (c.removeWhileAway) model_->removeListedItems({order[0]});
    runToRest();
    ASSERT_TRUE(model_->hasListing());
    EXPECT_EQ(model_->listing()->size(), c.listed);
    // The listing is the order merged with what was shown and then with the
    // scan's list, and the display order its sort.
    auto merged = model_->mergeWithPreview(c.scanned);
    EXPECT_EQ(ids(*model_->listing()), ids(merged));
    // Ids alone would not show whether the scan's record or the cached one was kept; for the
    // changed f7 the size does.
    for (std::size_t i = 0; i < merged.size(); ++i) EXPECT_EQ((*model_->listing())[i].sizeBytes, merged[i].sizeBytes);
    EXPECT_EQ(ids(*model_->sortedItems()),
              ids(sortedAlbumMedia(merged, SortDirection::descending, AlbumMediaSortField::modifiedDate)));

    // The scan's next list and its end go on from there.
    Items all = c.scanned;
    // f40 to f59, so the scan confirms the rest of the cached order, and the removed f59 arrives
    // once more and has to be held back.
    for (const auto& m : items("a", 40, 20)) all.push_back(m);
    push("a", items("a", 40, 20));
    finish("a");
    runToRest();
    ASSERT_TRUE(model_->listingComplete());
    if (c.removeWhileAway) std::erase_if(all, [&](const AlbumMediaItem& m) { return m.id == order[0].id; });
    // The complete listing takes the scan's order, no longer the cached one.
    EXPECT_EQ(ids(*model_->listing()), ids(all));
    model_.reset();
    settle();
    library_.scans.clear();
    library_.cache.clear();
    frame_.clear();
  }
}

// The scan's list is taken in before the cached order comes, and the scan
// ends while that order is merged away: the load completes once the merge is
// back.
TEST_F(AlbumListingModelTest, AScanEndedWhileTheCachedOrderIsMergedAwayCompletes) {
  Items order = items("a", 0, 30);
  std::reverse(order.begin(), order.end());
  cacheOrder("a", order);
  // Parks one coroutine in a slot that the test resumes by hand.
  struct Gate {
    std::coroutine_handle<>* slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { *slot = handle; }
    void await_resume() const noexcept {}
  };
  std::coroutine_handle<> orderHeld;
  // Holds up the reading of the whole order, so the scan's list gets in before it.
  library_.beforeOrder = [&orderHeld]() -> Task<void> { co_await Gate{&orderHeld}; };
  holdOffThread_ = true;
  model_ = open(album("a"));
  push("a", items("a", 0, 30));
  drainFrames();
  ASSERT_TRUE(orderHeld) << "the cached order is still being read";
  // The slot is emptied before resuming, so it does not keep a handle that is already used.
  std::exchange(orderHeld, nullptr).resume();
  settle();
  ASSERT_EQ(held_.size(), 1u) << "the order is being merged";
  // The end comes while the merge is out, so there is nothing yet to complete from; it must be
  // remembered until the job returns.
  finish("a");
  runToRest();
  ASSERT_TRUE(model_->listingComplete());
  EXPECT_EQ(ids(*model_->listing()), ids(items("a", 0, 30)));
  // The hook refers to a local variable of this test, so it must not outlast it into the
  // tear-down.
  library_.beforeOrder = nullptr;
}

TEST_F(AlbumListingModelTest, ScanListMergedAwayKeepsAnEditMadeMeanwhile) {
  Items order = items("a", 0, 30);
  std::reverse(order.begin(), order.end());
  cacheOrder("a", order);
  holdOffThread_ = true;
  model_ = open(album("a"));
  // Lets the merge of the cached order through, so that the next held job can only be that of the
  // scan's list.
  runToRest();
  ASSERT_EQ(model_->listing()->size(), 30u);
  push("a", items("a", 0, 10));
  ASSERT_EQ(held_.size(), 1u) << "the scan's list is being merged";
  // f0 is the oldest and so the last in the order. The held job was handed the scan's list with f0
  // still in it.
  model_->removeListedItems({order.back()});
  runToRest();
  EXPECT_EQ(model_->listing()->size(), 29u);
  EXPECT_FALSE(containsId(model_->listing(), order.back().id)) << "f0 was in the scan's list";
  finish("a");
  runToRest();
  ASSERT_TRUE(model_->listingComplete());
  // The scan ended after ten files, so cached items it did not confirm drop out: ten less the
  // removed one.
  EXPECT_EQ(model_->listing()->size(), 9u);
}

TEST_F(AlbumListingModelTest, CachedOrderOutOfOrderIsShownSorted) {
  // Equal instants in whole milliseconds can leave an entry in another
  // order than a sort gives now; the display order is always the sort.
  Items order = items("a", 0, 30);
  // Stored oldest first, which is the wrong way round for the default sort.
  cacheOrder("a", order);
  model_ = open(album("a"));
  ASSERT_TRUE(model_->hasListing());
  // The listing keeps the positions of the cache; only the display order is sorted.
  EXPECT_EQ(ids(*model_->listing()), ids(order));
  std::reverse(order.begin(), order.end());
  EXPECT_EQ(ids(*model_->sortedItems()), ids(order));
}

TEST_F(AlbumListingModelTest, LoadCompletedAwayFromTheUiThreadKeepsEditsMadeMeanwhile) {
  // There is no cached order here, so the first job to be held is the completion itself.
  holdOffThread_ = true;
  model_ = open(album("a"));
  auto all = items("a", 0, 6);
  push("a", all);
  finish("a");
  drainFrames();
  ASSERT_EQ(held_.size(), 1u) << "the completion is away";
  EXPECT_FALSE(model_->listingComplete());
  model_->removeListedItems({all[2]});
  releaseHeldJobs();
  ASSERT_TRUE(model_->listingComplete());
  EXPECT_EQ(model_->listing()->size(), 5u);
  EXPECT_FALSE(containsId(model_->listing(), all[2].id));
  ASSERT_EQ(library_.writes.size(), 1u);
  // The removal made during the job reaches the stored entry too, not just the screen.
  EXPECT_EQ(library_.cache["a"].items.size(), 5u);

  // A completion whose load was superseded meanwhile changes nothing.
  model_->loadMediaItems();
  settle();
  push("a", items("a", 0, 2));
  finish("a");
  drainFrames();
  ASSERT_EQ(held_.size(), 1u);
  // Supersedes the load while its completion is still held.
  model_->setAlbum(album("b"));
  settle();
  releaseHeldJobs();
  EXPECT_FALSE(model_->listingComplete());
  EXPECT_FALSE(model_->hasListing());
}

TEST(SameListingTest, ComparesWhatTheCacheKeeps) {
  const auto base = items("a", 0, 2);
  struct Case {
    const char* name;
    std::function<void(Items&)> change;
    bool same;
  };
  // The base times lie on whole milliseconds, so 999 microseconds more compare equal and a full
  // millisecond does not. A missing capture time and the epoch count as the same.
  const std::vector<Case> cases = {
      {"unchanged", [](Items&) {}, true},
      {"sub-millisecond modification", [](Items& l) { l[0].modifiedAt += microseconds(999); }, true},
      {"missing capture equals epoch", [](Items& l) { l[1].takenAt = AlbumMediaItem::unknownCaptureDate; }, true},
      {"modification a millisecond later", [](Items& l) { l[0].modifiedAt += milliseconds(1); }, false},
      {"capture time known", [](Items& l) { l[1].takenAt = atMicros(5000); }, false},
      {"size", [](Items& l) { l[1].sizeBytes += 1; }, false},
      {"path", [](Items& l) { l[0].path += "x"; }, false},
      {"id", [](Items& l) { l[0].id += "x"; }, false},
      {"order", [](Items& l) { std::swap(l[0], l[1]); }, false},
      {"length", [](Items& l) { l.pop_back(); }, false},
  };
  for (const auto& c : cases) {
    Items other = base;
    c.change(other);
    EXPECT_EQ(sameListing(base, &other), c.same) << c.name;
  }
  // Without a cached listing there is nothing to equal, so the listing has to be written.
  EXPECT_FALSE(sameListing(base, nullptr));
}

// A new revision alone is no reason to read again; the album must be among the changed ones.
TEST_F(AlbumListingModelTest, ReloadsOnlyForSyncRunsThatChangedThisAlbum) {
  model_ = open(album("a"));
  push("a", items("a", 0, 3));
  finish("a");
  drainFrames();

  library_.revision = 1;
  library_.remoteChanged = {"b"};
  model_->sync();
  drainFrames();
  EXPECT_EQ(library_.scanCount("a"), 1u);

  library_.revision = 2;
  library_.remoteChanged = {"a", "b"};
  // Two calls before the frame and one after it see the same revision and together cause a single
  // reload.
  model_->sync();
  model_->sync();
  drainFrames();
  model_->sync();
  drainFrames();
  EXPECT_EQ(library_.scanCount("a"), 2u);
  EXPECT_EQ(model_->seenLibraryRevision(), 2);
}

TEST_F(AlbumListingModelTest, RecordChangesReloadOnlyWhenTheyDisagreeWithTheListing) {
  auto listed = items("a", 0, 3);
  model_ = open(album("a"));
  push("a", listed);
  finish("a");
  drainFrames();

  Album agreeing = album("a", 3);
  // Three items of 100 bytes, just as listed. Only the update time is new, and that does not count
  // as a disagreement.
  agreeing.storageBytes = 300;
  agreeing.updatedAt = RecordTime::local(atMicros(9'000'000));
  model_->setAlbum(agreeing);
  drainFrames();
  EXPECT_EQ(library_.scanCount("a"), 1u);

  Album grown = agreeing;
  grown.itemCount = 4;
  grown.storageBytes = 400;
  model_->setAlbum(grown);
  // Four items and 400 bytes no longer match the listing, so a reload is put off to the end of the
  // frame.
  EXPECT_EQ(library_.scanCount("a"), 1u) << "after the frame";
  drawFrame();
  EXPECT_EQ(library_.scanCount("a"), 2u);
  EXPECT_TRUE(model_->hasListing()) << "what is shown stays while the album is read again";
}

TEST_F(AlbumListingModelTest, ReportsTheAutomaticCoverOncePerChangeOfTheFirstItem) {
  model_ = open(album("a"));
  push("a", items("a", 0, 3));
  finish("a");
  drainFrames();
  // Repeated calls, before and after a frame, must not report the same first item again.
  model_->sync();
  model_->sync();
  drainFrames();
  model_->sync();
  drainFrames();
  ASSERT_EQ(library_.covers.size(), 1u);
  // The newest file, f2, at the front of the display order rather than of the listing.
  const auto first = model_->sortedItems()->front();
  EXPECT_EQ(library_.covers[0].previewPath, first.path);
  ASSERT_TRUE(library_.covers[0].cover);

  // The library stores it; the record comes back and nothing more is told.
  Album stored = model_->album();
  stored.previewPath = first.path;
  stored.autoCover = library_.covers[0].cover;
  model_->setAlbum(stored);
  model_->sync();
  drainFrames();
  EXPECT_EQ(library_.covers.size(), 1u);

  // A newer file comes first after the next load.
  model_->loadMediaItems();
  auto more = items("a", 0, 3);
  // Far newer than the others at 1000 to 1002 milliseconds, so it takes the first place and with
  // it the cover.
  more.push_back(item("a", "new.jpg", 99'999));
  push("a", more);
  finish("a");
  drainFrames();
  model_->sync();
  drainFrames();
  ASSERT_EQ(library_.covers.size(), 2u);
  EXPECT_EQ(library_.covers[1].previewPath, "/albums/a/new.jpg");
}

// A cover the user picked rules out the automatic one, even though the listing has a first item to
// offer.
TEST_F(AlbumListingModelTest, NeverReportsACoverOfAnAlbumWithACustomCover) {
  Album custom = album("a");
  custom.customCoverPath = "/albums/a/f1.jpg";
  model_ = open(custom);
  push("a", items("a", 0, 3));
  finish("a");
  drainFrames();
  model_->sync();
  drainFrames();
  EXPECT_TRUE(library_.covers.empty());
}

TEST_F(AlbumListingModelTest, EmptyAlbumCompletesWithTheEmptyTexts) {
  model_ = open(album("a", 0));
  EXPECT_EQ(model_->body(), AlbumViewBody::spinner);
  finish("a");
  drainFrames();
  EXPECT_TRUE(model_->listingComplete());
  ASSERT_TRUE(model_->hasListing());
  // An empty listing is still a listing. This sets a finished empty album apart from one that is
  // still loading.
  EXPECT_TRUE(model_->listing()->empty());
  EXPECT_EQ(model_->body(), AlbumViewBody::browser);
  EXPECT_EQ(model_->counts(), (AlbumListingCounts{0, 0, 0}));
}

TEST_F(AlbumListingModelTest, ReopenedAlbumShowsCachedPreviewThenWholeOrderBeforeTheScan) {
  model_ = open(album("a", 40));
  const std::string key = model_->currentSortKey();
  model_.reset();
  settle();
  auto cached = items("a", 0, 40);
  library_.cache["a"] = {key, cached};
  model_ = open(album("a", 40));
  ASSERT_TRUE(model_->hasListing());
  EXPECT_EQ(model_->listing()->size(), 40u) << "the first 25, then the whole order";
  EXPECT_EQ(model_->cachedListing()->size(), 40u);
  // The preview and the whole order arrive one after the other but run the fan-out once.
  EXPECT_EQ(fanoutRuns_, 1);
  // The scan's records win and keep the cached positions.
  auto rescanned = Items(cached.begin(), cached.begin() + 2);
  rescanned[1].sizeBytes = 555;
  push("a", rescanned);
  EXPECT_EQ(model_->listing()->size(), 40u);
  // The record at index 1 is replaced where it stands, and the 38 items not yet scanned stay
  // listed.
  EXPECT_EQ((*model_->listing())[1].sizeBytes, 555);
}

// A scan that only confirms the cached order changes no listing and sorts
// nothing again, up to its end. The cache keeps instants in whole
// milliseconds; the scan reads the same files' times finer.
TEST_F(AlbumListingModelTest, ScanConfirmingTheCachedOrderKeepsTheSortedList) {
  struct Case {
    const char* name;
    std::function<void(AlbumMediaItem&)> scanned;
  };
  const std::vector<Case> cases = {
      {"same records", [](AlbumMediaItem&) {}},
      {"sub-millisecond modification", [](AlbumMediaItem& m) { m.modifiedAt += microseconds(731); }},
      {"sub-millisecond capture", [](AlbumMediaItem& m) { m.takenAt = *m.takenAt + microseconds(412); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model_ = open(album("a", 40));
    const std::string key = model_->currentSortKey();
    model_.reset();
    settle();
    // Stored in display order, newest first.
    auto cached = items("a", 0, 40);
    std::reverse(cached.begin(), cached.end());
    // Every item gets a capture time, since the third case adds to it through the optional. Seven
    // seconds sharp lets 412 microseconds stay within the same millisecond.
    for (auto& m : cached) m.takenAt = atMicros(7'000'000);
    auto scanned = cached;
    for (auto& m : scanned) c.scanned(m);
    library_.cache["a"] = {key, cached};
    library_.writes.clear();
    model_ = open(album("a", 40));
    // Kept as a pointer: the checks below ask for this very list, so even an equal one sorted anew
    // would fail.
    const auto sorted = model_->sortedItems();
    ASSERT_EQ(sorted->size(), 40u);
    push("a", Items(scanned.begin(), scanned.begin() + 20));
    drainFrames();
    push("a", Items(scanned.begin() + 20, scanned.end()));
    drainFrames();
    EXPECT_EQ(model_->sortedItems(), sorted);
    finish("a");
    drainFrames();
    ASSERT_TRUE(model_->listingComplete());
    EXPECT_EQ(model_->sortedItems(), sorted);
    EXPECT_EQ(ids(*model_->listing()), ids(scanned)) << "the complete listing is the scan's";
    // The finished order equals the stored one as far as the cache can tell, so there is nothing
    // to write.
    EXPECT_TRUE(library_.writes.empty());
  }
  // A record that differs, and a new id, change it.
  Items changed = model_->listing()->toVector();
  changed[3].sizeBytes = 9;
  // A time of 5 milliseconds makes it the oldest, but its place at the back of the listing comes
  // from the order of arrival.
  changed.push_back(item("a", "new.jpg", 5));
  model_->loadMediaItems();
  push("a", Items(changed.begin(), changed.begin() + 20));
  drainFrames();
  push("a", Items(changed.begin() + 20, changed.end()));
  drainFrames();
  EXPECT_EQ(model_->listing()->size(), 41u);
  EXPECT_EQ((*model_->listing())[3].sizeBytes, 9);
  EXPECT_EQ(model_->listing()->back().id, albumMediaItemId("a", "new.jpg"));
}

TEST_F(AlbumListingModelTest, SortedItemsAreMemoisedUntilTheListingOrSortChanges) {
  model_ = open(album("a"));
  push("a", items("a", 0, 5));
  auto once = model_->sortedItems();
  EXPECT_EQ(model_->sortedItems(), once);
  EXPECT_EQ(ids(*once).front(), albumMediaItemId("a", "f4.jpg"));
  // Changed directly in the settings, without a call to the model. The next `sortedItems` has to
  // notice by itself that its kept order is out of date.
  runUntilComplete(settings_->setAlbumSortDirection(model_->deviceClass(), SortDirection::ascending));
  auto ascending = model_->sortedItems();
  EXPECT_NE(ascending, once);
  EXPECT_EQ(ids(*ascending).front(), albumMediaItemId("a", "f0.jpg"));
  // Replacing works by id: f0 is listed and takes the new size, the other id is not and is
  // ignored.
  model_->replaceListedItems({item("a", "f0.jpg", 1000, 7), item("a", "unlisted.jpg", 1)});
  EXPECT_NE(model_->sortedItems(), ascending);
  EXPECT_EQ(model_->sortedItems()->size(), 5u) << "unlisted ids are not added";
  EXPECT_EQ(model_->sortedItems()->front().sizeBytes, 7);
}

TEST_F(AlbumListingModelTest, ClosedViewTouchesNothingAfterItsNextStep) {
  model_ = open(album("a"));
  push("a", items("a", 0, 40));
  // Puts work into the frame queue that is still waiting when the model goes.
  model_->sync();
  model_->close();
  EXPECT_TRUE(library_.scan("a").cancelled());
  // After `close` the model accepts the call but starts no scan.
  model_->setAlbum(album("b"));
  EXPECT_EQ(library_.scanCount("b"), 0u);
  // The frame the model waited for ends after it went.
  model_.reset();
  // The action is still queued although its model is destroyed; running it must neither reach the
  // model nor start a scan.
  ASSERT_FALSE(frame_.empty());
  drawFrame();
  EXPECT_EQ(library_.scanCount("a"), 1u);
}

}  // namespace
}  // namespace lumarex
