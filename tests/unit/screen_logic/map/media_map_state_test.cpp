/*
 * Drives the map screen's state against a fake library and checks what it shows and what it writes
 * back. A load lists the items, places those with a usable position, hands the pending ones to the
 * indexer and, once a run has finished, writes a mark with the time the run began. Records and
 * mark live in the fake, so a second state built on the same library acts as a later visit.
 * Indexing and regrouping can go on after the calls that start them, so the tests wait on
 * conditions, and signal handlers record what was visible in between.
 */
#include "screen_logic/map/media_map_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "core/timers.hpp"
#include "fakes/fake_map_library.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

using testing::FakeMapLibrary;

const MediaPlaceName kBerlin{"Berlin", "Berlin", "DE", "Germany"};
const MediaPlaceName kLisbon{"Lisbon", "Lisbon", "PT", "Portugal"};

localtime::Moment moment(int seconds) {
  return localtime::Moment{std::chrono::seconds(seconds)};
}

std::vector<std::string> ids(const std::vector<AlbumMediaItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

std::vector<std::string> placedIds(const MediaMapState& state) {
  std::vector<std::string> out;
  if (state.placed())
    for (const auto& placed : *state.placed()) out.push_back(placed.item().id);
  return out;
}

// Runs a load to its end, indexing included.
void loadFully(MediaMapState& state) {
  runUntilComplete(state.load());
  // The load can be over while files are still being indexed, so both flags are awaited. A failed
  // ASSERT leaves only this helper, and the calling test runs on.
  ASSERT_TRUE(testing::waitFor([&] { return !state.loading() && !state.indexing(); }));
}

TEST(MediaMapStateTest, FirstLoadIndexesWithProgressAndMarksWithTheStartTime) {
  FakeMapLibrary library;
  // 120 is no multiple of 50, so the last progress step is a short one. None of these photos has a
  // record yet; onDisk holds what the indexer will find for each path.
  for (int i = 0; i < 120; ++i) {
    const std::string id = "p" + std::to_string(i);
    library.add(id, std::nullopt);
    library.onDisk["/lib/al/" + id + ".jpg"] = FakeMapLibrary::located(52.52, 13.40, kBerlin);
  }
  library.add("clip", std::nullopt, "al", AlbumMediaType::video);
  library.clock = moment(1000);
  MediaMapState state(library.ports());
  std::vector<std::pair<int, int>> shown;
  bool sawIndexingWithNothingPlaced = false;
  sigc::connection watch = state.signal_changed().connect([&] {
    if (state.indexing()) {
      const std::pair<int, int> now{state.indexedDone(), state.indexedTotal()};
      if (shown.empty() || shown.back() != now) shown.push_back(now);
      // The placed list has to exist and be empty at this point: the map is ready while the first
      // files are still being read.
      if (state.placed() && state.placed()->empty()) sawIndexingWithNothingPlaced = true;
    }
  });
  // The indexer runs for a while: the clock moves on meanwhile.
  library.afterIndexed = [&](int) { library.clock = moment(2000); };
  loadFully(state);
  // The list of shown steps was declared after state and is destroyed before it, so the handler
  // must not stay connected until the end of the test.
  watch.disconnect();

  EXPECT_TRUE(sawIndexingWithNothingPlaced);
  ASSERT_EQ(library.indexRuns.size(), 1u);
  EXPECT_EQ(library.indexRuns.front().size(), 120u) << "videos are not indexed";
  // Every 50 files and at the end.
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{0, 120}, {50, 120}, {100, 120}, {120, 120}}));
  EXPECT_EQ(placedIds(state).size(), 120u);
  ASSERT_TRUE(library.mark);
  EXPECT_EQ(library.mark->at, moment(1000)) << "the run's start time, not its end";
  ASSERT_EQ(state.places().size(), 1u);
  EXPECT_EQ(state.places().front().items.size(), 120u);
  EXPECT_TRUE(state.takeFitRequest());
  EXPECT_FALSE(state.takeFitRequest()) << "fitted once per load";
}

TEST(MediaMapStateTest, PendingSkipsUnnamedPositionsOnlyWhileTheMarkExists) {
  FakeMapLibrary library;
  library.add("unread", std::nullopt);
  // Has no record either, but without a path there is nothing to read, so it is pending in neither
  // case.
  library.add("no-path", std::nullopt).path.clear();
  library.add("unnamed", FakeMapLibrary::located(38.72, -9.14));
  library.add("named", FakeMapLibrary::located(38.72, -9.14, kLisbon));
  // An empty record means the file was read and has no position, which keeps it from being read
  // again.
  library.add("nowhere", MediaLocation{});
  struct Case {
    bool markSeen;
    std::vector<std::string> pending;
  };
  // Without the mark, a position lacking a place name is handed on once more to be named. With it,
  // only files without a record are left.
  for (const Case& c : {Case{false, {"unread", "unnamed"}}, Case{true, {"unread"}}}) {
    EXPECT_EQ(ids(MediaMapState::pendingFor(library.items, library.records, c.markSeen)), c.pending)
        << "mark " << c.markSeen;
  }

  // A second visit with the mark: the unnamed position is not handed on.
  library.mark = LibraryScanMark{moment(5)};
  MediaMapState state(library.ports());
  loadFully(state);
  ASSERT_EQ(library.indexRuns.size(), 1u);
  EXPECT_EQ(library.indexRuns.front(), std::vector<std::string>{"unread"});
  EXPECT_TRUE(state.markSeen());
}

TEST(MediaMapStateTest, RescanClearsTheMarkReadsNewFilesAndNamesUnnamedPositions) {
  FakeMapLibrary library;
  library.add("unnamed", FakeMapLibrary::located(38.72, -9.14));
  library.mark = LibraryScanMark{moment(5)};
  library.clock = moment(50);
  MediaMapState state(library.ports());
  loadFully(state);
  // With the mark there and the one position already stored, this load has nothing to index and
  // leaves the mark alone.
  EXPECT_TRUE(library.indexRuns.empty());
  EXPECT_EQ(library.markWrites, 0);

  library.add("new", std::nullopt);
  library.onDisk["/lib/al/new.jpg"] = FakeMapLibrary::located(52.52, 13.40, kBerlin);
  library.onDisk["/lib/al/unnamed.jpg"] = FakeMapLibrary::located(38.72, -9.14, kLisbon);
  // Clearing the mark is what brings the unnamed position back: with the mark kept, only the new
  // file would be pending.
  runUntilComplete(state.rescan());
  ASSERT_TRUE(testing::waitFor([&] { return !state.loading() && !state.indexing(); }));
  EXPECT_EQ(library.listingsForgotten, 1);
  ASSERT_EQ(library.indexRuns.size(), 1u);
  EXPECT_EQ(library.indexRuns.front(), (std::vector<std::string>{"new", "unnamed"}));
  ASSERT_TRUE(library.mark);
  EXPECT_EQ(library.mark->at, moment(50));
  EXPECT_FALSE(state.rescanning());
  EXPECT_EQ(placedIds(state), (std::vector<std::string>{"unnamed", "new"}));
}

TEST(MediaMapStateTest, StopKeepsWhatWasStoredAndWritesNoMark) {
  FakeMapLibrary library;
  for (int i = 0; i < 10; ++i) {
    const std::string id = "p" + std::to_string(i);
    library.add(id, std::nullopt);
    library.onDisk["/lib/al/" + id + ".jpg"] = FakeMapLibrary::located(52.52, 13.40 + i, kBerlin);
  }
  MediaMapState state(library.ports());
  library.afterIndexed = [&](int done) {
    // Called from inside the running indexer, after the fourth of ten files, so six stay without a
    // record.
    if (done == 4) state.stop();
  };
  bool bannerGoneAtOnce = false;
  sigc::connection watch = state.signal_changed().connect([&] {
    if (!state.indexing() && library.indexRuns.empty()) bannerGoneAtOnce = true;
  });
  loadFully(state);
  watch.disconnect();
  EXPECT_TRUE(bannerGoneAtOnce);
  ASSERT_EQ(library.indexRuns.size(), 1u);
  EXPECT_EQ(library.indexRuns.front().size(), 4u);
  EXPECT_EQ(placedIds(state).size(), 4u) << "what was stored is shown";
  // A mark here would claim a finished run, and later visits would pass over positions that have
  // no name yet.
  EXPECT_FALSE(library.mark);

  // The next visit goes on with the rest.
  library.afterIndexed = nullptr;
  MediaMapState next(library.ports());
  loadFully(next);
  ASSERT_EQ(library.indexRuns.size(), 2u);
  // The four stored records are found in the shared library, so 10 - 4 = 6 files remain.
  EXPECT_EQ(library.indexRuns.back().size(), 6u);
  EXPECT_TRUE(library.mark);
}

TEST(MediaMapStateTest, LeavingOrAFailedRunWritesNoMark) {
  {
    FakeMapLibrary library;
    for (int i = 0; i < 6; ++i) library.add("p" + std::to_string(i), std::nullopt);
    library.failIndex = true;
    MediaMapState state(library.ports());
    loadFully(state);
    EXPECT_FALSE(library.mark);
    EXPECT_FALSE(state.indexing());
    EXPECT_EQ(state.placed()->size(), 0u);
  }
  {
    // The screen goes while the indexer waits between two chunks.
    FakeMapLibrary library;
    for (int i = 0; i < 6; ++i) library.add("p" + std::to_string(i), std::nullopt);
    ManualTime time;
    MediaMapPorts ports = library.ports();
    int stored = 0;
    // Replaces the fake's indexer so that the test decides when it pauses. It asks isCancelled
    // before each item and, after storing the second of six, waits on the manual clock.
    ports.indexLocations = [&](std::vector<AlbumMediaItem> pending, std::function<bool()> isCancelled,
                               std::function<void(MediaLocationIndexProgress)>) -> Task<MediaLocationIndexProgress> {
      for (const auto& item : pending) {
        if (isCancelled()) break;
        library.records[MediaLocationRepository::keyFor(item)] = MediaLocation{};
        if (++stored == 2) co_await delay(time, std::chrono::seconds(1));
      }
      co_return MediaLocationIndexProgress{stored, static_cast<int>(pending.size())};
    };
    auto state = std::make_unique<MediaMapState>(std::move(ports));
    state->start();
    ASSERT_TRUE(testing::waitFor([&] { return stored == 2; }));
    EXPECT_TRUE(state->indexing());
    state.reset();
    // Two seconds pass the one-second wait, so a run that was still going would now wake and move
    // on to a third item.
    time.advance(std::chrono::seconds(2));
    EXPECT_EQ(stored, 2) << "the run ends with the screen";
    EXPECT_FALSE(library.mark);
  }
}

TEST(MediaMapStateTest, AnEmptyLibraryWritesTheMarkWithTheCurrentTime) {
  FakeMapLibrary library;
  library.add("nowhere", MediaLocation{});
  library.clock = moment(77);
  MediaMapState state(library.ports());
  loadFully(state);
  ASSERT_TRUE(state.placed());
  // Placed but empty, and not a failure: the one item was read before and has no position. Nothing
  // is pending, yet the mark is still written.
  EXPECT_TRUE(state.placed()->empty());
  EXPECT_FALSE(state.loadFailed());
  ASSERT_TRUE(library.mark);
  EXPECT_EQ(library.mark->at, moment(77));
  // With the mark there, another visit writes nothing.
  MediaMapState again(library.ports());
  loadFully(again);
  EXPECT_EQ(library.markWrites, 1);
}

TEST(MediaMapStateTest, AFailedLoadIsToldApartFromAnEmptyLibraryAndMarksNothing) {
  for (const bool libraryFails : {true, false}) {
    FakeMapLibrary library;
    library.add("unread", std::nullopt);
    // One pass breaks the listing, the other the stored records; both must end the same way.
    library.failLoad = libraryFails;
    library.failRecords = !libraryFails;
    MediaMapState state(library.ports());
    loadFully(state);
    EXPECT_TRUE(state.loadFailed()) << libraryFails;
    ASSERT_TRUE(state.placed());
    EXPECT_TRUE(state.placed()->empty());
    EXPECT_TRUE(library.indexRuns.empty()) << libraryFails;
    EXPECT_FALSE(library.mark) << libraryFails;

    // The store recovers: the next load indexes and clears the failure.
    library.failLoad = library.failRecords = false;
    loadFully(state);
    EXPECT_FALSE(state.loadFailed());
    EXPECT_EQ(library.indexRuns.size(), 1u);
  }
}

TEST(MediaMapStateTest, PositionsOffTheMapAreNoPins) {
  FakeMapLibrary library;
  library.add("south", FakeMapLibrary::located(-33.86, 151.2, kBerlin));
  // Latitude 123 is beyond 90 and longitude 500 beyond 180. The NaN below needs its own care,
  // since comparing it by < or > is false and a test for values out of range would let it through.
  library.add("off", FakeMapLibrary::located(123.0, 500.0, kBerlin));
  library.add("nan", FakeMapLibrary::located(std::nan(""), 3.0, kBerlin));
  library.mark = LibraryScanMark{moment(1)};
  MediaMapState state(library.ports());
  loadFully(state);
  EXPECT_EQ(placedIds(state), std::vector<std::string>{"south"});
}

TEST(MediaMapStateTest, SelectionMovesClearsOnAMapTapAndOpensOnASecondTap) {
  FakeMapLibrary library;
  library.add("b1", FakeMapLibrary::located(52.52, 13.40, kBerlin));
  library.add("b2", FakeMapLibrary::located(52.52, 13.41, kBerlin));
  library.add("l1", FakeMapLibrary::located(38.72, -9.14, kLisbon));
  library.mark = LibraryScanMark{moment(1)};
  MediaMapState state(library.ports());
  loadFully(state);
  ASSERT_EQ(state.places().size(), 2u);
  EXPECT_EQ(state.level(), MediaMapState::kInitialLevel);

  // The first tap only selects and returns nothing; a group comes back when the selected pin is
  // tapped again.
  EXPECT_FALSE(state.tapPin("b1"));
  EXPECT_EQ(state.selectedId(), "b1");
  EXPECT_FALSE(state.tapPin("l1")) << "another pin moves the selection";
  EXPECT_EQ(state.selectedId(), "l1");
  state.tapMap();
  EXPECT_FALSE(state.selectedId());
  EXPECT_FALSE(state.tapLabel()) << "no label without a selection";

  EXPECT_FALSE(state.tapPin("b1"));
  const auto opened = state.tapPin("b1");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->items.size(), 2u);
  EXPECT_EQ(state.selectedId(), "b1");

  const auto byLabel = state.tapLabel();
  ASSERT_TRUE(byLabel);
  EXPECT_EQ(byLabel->items.front().item().id, "b1");

  // Opens at once although b1 is the selected one, so no first tap is needed.
  const auto byDouble = state.doubleTapPin("l1");
  ASSERT_TRUE(byDouble);
  EXPECT_EQ(byDouble->items.front().item().id, "l1");
  EXPECT_EQ(state.selectedId(), "l1") << "the opened group becomes the selection";
  EXPECT_FALSE(state.tapPin("gone"));

  // Deep zoom splits Berlin's group; the selection stays on its item.
  EXPECT_FALSE(state.tapPin("b1"));
  int changes = 0;
  sigc::connection watch = state.signal_changed().connect([&] { ++changes; });
  state.cameraChanged(16);
  // Asks for the same level while the first regroup may still run. The second call must not lead
  // to another result, or the count would reach 2.
  state.cameraChanged(16);
  ASSERT_TRUE(testing::waitFor([&] { return state.level() == 16; }));
  watch.disconnect();
  EXPECT_EQ(changes, 1) << "the same level regroups nothing";
  EXPECT_EQ(state.places().size(), 3u);
  // The selection is known by its item id, so it still finds a group after the pins were split,
  // now the smaller one around b1.
  ASSERT_NE(state.selectedPlace(), nullptr);
  EXPECT_EQ(state.selectedPlace()->items.front().item().id, "b1");
}

// Runs what the loop holds ready.
void drain() {
  // FALSE keeps the call from blocking, so the loop ends when nothing is ready. Tests call this
  // before checking that a late result changed nothing, since otherwise it might only not have
  // arrived yet.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Regroups that answer in any order: each waits for the test's clock.
struct HeldRegroups {
  ManualTime time;
  std::map<int, std::chrono::milliseconds> takes;
  int started = 0;

  void holdIn(MediaMapPorts& ports) {
    // Captures this, so the object has to outlive the state that uses the ports. The list comes in
    // by shared pointer and stays alive across the wait, even when the state has moved on to a
    // newer one.
    ports.regroup = [this](std::shared_ptr<const std::vector<PlacedMedia>> placed,
                           int level) -> Task<std::vector<MediaMapPlace>> {
      ++started;
      co_await delay(time, takes.contains(level) ? takes.at(level) : std::chrono::milliseconds(100));
      co_return groupPlacedMedia(*placed, level);
    };
  }
};

TEST(MediaMapStateTest, AStaleRegroupResultIsNeverShown) {
  FakeMapLibrary library;
  library.add("b1", FakeMapLibrary::located(52.52, 13.40, kBerlin));
  library.add("b2", FakeMapLibrary::located(52.52, 13.41, kBerlin));
  library.add("l1", FakeMapLibrary::located(38.72, -9.14, kLisbon));
  library.mark = LibraryScanMark{moment(1)};
  HeldRegroups held;
  held.takes = {{16, std::chrono::milliseconds(300)}, {2, std::chrono::milliseconds(100)}};
  MediaMapPorts ports = library.ports();
  held.holdIn(ports);
  MediaMapState state(std::move(ports));
  // Finishes although the manual clock stands still, so the grouping for a load does not wait on
  // the held port.
  loadFully(state);
  ASSERT_EQ(state.level(), MediaMapState::kInitialLevel);
  ASSERT_EQ(state.places().size(), 2u);
  std::vector<std::pair<int, std::size_t>> shown;
  sigc::connection watch =
      state.signal_changed().connect([&] { shown.emplace_back(state.level(), state.places().size()); });

  // Zoomed in, then out before the deep level's groups came back: the deep
  // result arrives last and is dropped.
  state.cameraChanged(16);
  state.cameraChanged(2);
  EXPECT_TRUE(state.regrouping());
  // Level 2 is due after 100 ms; level 16 still needs 200 more.
  held.time.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(testing::waitFor([&] { return state.level() == 2; }));
  EXPECT_EQ(state.places().size(), 2u);
  held.time.advance(std::chrono::milliseconds(300));
  drain();
  EXPECT_EQ(state.level(), 2);
  EXPECT_EQ(state.places().size(), 2u);
  EXPECT_FALSE(state.regrouping());

  // Back to the shown level while a regroup runs: nothing is applied.
  state.cameraChanged(16);
  // Level 2 is still shown, so wanting it again needs no new groups and only gives up the running
  // regroup.
  state.cameraChanged(2);
  EXPECT_FALSE(state.regrouping());
  held.time.advance(std::chrono::milliseconds(300));
  drain();
  EXPECT_EQ(state.level(), 2);

  // A new placed list while a regroup runs: the list is grouped at once at
  // the shown level, and the result for the old list is dropped for one
  // made from the new list.
  state.cameraChanged(16);
  const int before = held.started;
  library.add("b3", FakeMapLibrary::located(52.60, 13.50, kBerlin));
  runUntilComplete(state.load());
  EXPECT_EQ(state.level(), 2);
  EXPECT_EQ(state.placed()->size(), 4u);
  EXPECT_EQ(held.started, before + 1) << "the new list is regrouped for the wanted level";
  // Old and new answers both come due within this step, so dropping the old one cannot depend on
  // it arriving late.
  held.time.advance(std::chrono::milliseconds(300));
  ASSERT_TRUE(testing::waitFor([&] { return state.level() == 16; }));
  drain();
  EXPECT_EQ(state.places().size(), 4u) << "grouped from the new list";
  watch.disconnect();

  // Deep down the old list made 3 groups and the new one 4: only the
  // shallow groups and the new list's deep ones were ever shown.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), std::pair<int, std::size_t>{16, 3u}), 0);
  for (const auto& [level, count] : shown) EXPECT_TRUE(level == 2 || (level == 16 && count == 4u)) << level;
}

TEST(MediaMapStateTest, LabelTextsNameTownAlbumsAndCount) {
  const AppLocalizations& en = lookupAppLocalizations("en");
  auto placed = [](const std::string& id, const std::string& album, std::optional<MediaPlaceName> place) {
    AlbumMediaItem item;
    item.id = id;
    item.albumId = album;
    return PlacedMedia{item, {1, 1}, std::move(place)};
  };
  const std::map<std::string, std::string> titles{{"a", "Summer"}, {"b", "Work"}, {"c", "<b>Trip</b>"}};
  const auto albumOf = [&](const AlbumMediaItem& item) {
    const auto found = titles.find(item.albumId);
    // An unknown album gives an empty title, which leads to the fallback text in the third case.
    return found == titles.end() ? std::string() : found->second;
  };
  struct Case {
    std::vector<PlacedMedia> items;
    MediaMapLabelText expected;
  };
  // In the first case the photo without a town does not stop Berlin from being the title, and the
  // albums move to the second line. In the second, Berlin and Lisbon differ, so the albums take
  // the title and the second line stays empty. The last case returns the album's markup characters
  // unchanged.
  const std::vector<Case> cases{
      {{placed("1", "a", kBerlin), placed("2", "b", kBerlin), placed("3", "c", std::nullopt)},
       {"Berlin", "Summer and 2 more albums", "3 photographs · Tap again to open"}},
      {{placed("1", "a", kBerlin), placed("2", "b", kLisbon)},
       {"Summer and 1 more album", "", "2 photographs · Tap again to open"}},
      {{placed("1", "x", std::nullopt)}, {"Photographs here", "", "1 photograph · Tap again to open"}},
      {{placed("1", "c", std::nullopt)}, {"<b>Trip</b>", "", "1 photograph · Tap again to open"}},
  };
  for (const Case& c : cases) {
    MediaMapPlace place{GeoPoint{1, 1}, c.items};
    EXPECT_EQ(mediaMapLabelText(place, albumOf, en), c.expected) << c.expected.title;
  }
}

TEST(MediaMapStateTest, ThePlacePageKeepsTheLibrarysOrderAndDropsWhatWent) {
  FakeMapLibrary library;
  for (const char* id : {"a", "b", "c", "d"}) library.add(id, std::nullopt);
  // The result follows the library and not the ids passed in: d was asked for first but comes
  // after b. An id the library does not have is left out.
  EXPECT_EQ(ids(mapPlaceItems(library.items, {"d", "gone", "b"})), (std::vector<std::string>{"b", "d"}));
  EXPECT_TRUE(mapPlaceItems(library.items, {}).empty());
}

}  // namespace
}  // namespace lumarex
