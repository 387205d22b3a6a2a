/*
 * Drives OccasionsLoading over an in-memory library and checks when it detects, caches, indexes,
 * writes its scan mark or turns a request down. FakeLibrary holds the pictures, location records,
 * cache, mark and settings, and its ports() wires them into callbacks that count or record
 * selected calls. A second OccasionsLoading built from the same FakeLibrary therefore behaves like
 * a later visit that finds what the first one stored. The callbacks keep a pointer to the
 * FakeLibrary, so it is declared before the loading object and outlives it. Tests reach the middle
 * of a run by replacing a port or setting the afterIndexed hook.
 */
#include "services/intelligence/occasions_loading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/fake_settings.hpp"
#include "repositories/media_location_repository.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

using Moment = localtime::Moment;
using Locations = OccasionsLoadingPorts::Locations;

// The fields are read as local time, so a picture keeps its intended calendar day whatever zone
// the tests run in. The default hour is noon, away from either end of the day.
Moment at(int year, int month, int day, int hour = 12, int minute = 0) {
  localtime::CivilTime civil;
  civil.year = year;
  civil.month = month;
  civil.day = day;
  civil.hour = hour;
  civil.minute = minute;
  return localtime::fromLocal(civil);
}

const MediaPlaceName kBerlin{"Berlin", "Berlin", "DE", "Germany"};
const MediaPlaceName kLisbon{"Lisbon", "Lisbon", "PT", "Portugal"};

// The library and every store behind the screen, in memory; the detection
// is the real one.
struct FakeLibrary {
  std::vector<AlbumMediaItem> items;
  // A missing entry means the file was never read, while an entry holding an empty MediaLocation
  // means it was read and had no position. Pending work depends on this difference.
  Locations records;
  // Where the indexer finds each file's position, by path.
  std::map<std::string, MediaLocation> onDisk;
  bool failLoad = false;

  // Empty until the first write. Tests also alter it directly to imitate a stale stored result.
  std::optional<CachedOccasions> cache;
  int cacheReads = 0;
  int cacheWrites = 0;
  int cacheClears = 0;
  // Survives from one OccasionsLoading to the next. Tests preset or reset it to choose between a
  // library that was scanned before and one that was not.
  std::optional<LibraryScanMark> mark;
  int markWrites = 0;
  // One list of item ids per indexer call, appended when the call ends, so a run still in progress
  // is not counted yet. A stopped run is listed with the items it managed to read.
  std::vector<std::vector<std::string>> indexRuns;
  std::vector<LocalImagePrewarmRequest> prewarmed;
  // Called after each indexed file with the number done.
  std::function<void(int)> afterIndexed;
  testing::FakeSettings settings;

  // Pass nullopt as the record for a file nobody has read, MediaLocation{} for one read without
  // finding a position, and located(...) for one with coordinates.
  void add(const std::string& id, Moment takenAt, std::optional<MediaLocation> record,
           AlbumMediaType type = AlbumMediaType::image) {
    AlbumMediaItem item;
    item.id = id;
    item.albumId = "al";
    item.fileName = id + ".jpg";
    item.path = "/lib/al/" + id + ".jpg";
    item.sizeBytes = 1000;
    item.type = type;
    item.takenAt = takenAt;
    // The key is derived from the item, so this has to come after its fields are set and before
    // the item is moved into the list.
    if (record) records[MediaLocationRepository::keyFor(item)] = *record;
    items.push_back(std::move(item));
  }

  // A place of nullopt gives a position that has coordinates but no name yet, which is the case
  // the tests on unnamed positions need.
  static MediaLocation located(double lat, double lon, std::optional<MediaPlaceName> place) {
    return MediaLocation{metadata::MediaCoordinates{lat, lon}, std::move(place)};
  }

  // Home in Berlin on 22 days, a two-day trip to Lisbon, and six pictures
  // of one evening without a position.
  void fillStandard() {
    // One picture at noon on each of 22 different days, 1 to 22 March, so Berlin far outweighs
    // Lisbon's two days when detection looks for a home.
    for (int d = 1; d <= 22; ++d) add("home" + std::to_string(d), at(2023, 3, d), located(52.52, 13.40, kBerlin));
    for (int i = 0; i < 3; ++i)
      add("lis-a" + std::to_string(i), at(2023, 6, 10, 10, i), located(38.72, -9.14, kLisbon));
    for (int i = 0; i < 3; ++i)
      add("lis-b" + std::to_string(i), at(2023, 6, 11, 10, i), located(38.72, -9.14, kLisbon));
    // Taken between 20:00 and 20:05. The empty records mark these files as already read, so they
    // do not count as pending for the indexer.
    for (int i = 0; i < 6; ++i) add("party" + std::to_string(i), at(2023, 9, 1, 20, i), MediaLocation{});
  }

  // Can be called repeatedly. Each result works on the same stores, while a test may swap single
  // callbacks in its own copy before handing it over.
  OccasionsLoadingPorts ports() {
    OccasionsLoadingPorts ports;
    ports.loadAllMedia = [this]() -> Task<std::vector<AlbumMediaItem>> {
      // The body is a coroutine because of the co_return below, so the exception goes through the
      // task and not straight out of a plain function call.
      if (failLoad) throw std::runtime_error("albums folder unreadable");
      co_return items;
    };
    ports.forgetLibraryListing = []() -> Task<void> { co_return; };
    ports.readLocations = [this](std::vector<AlbumMediaItem>) -> Task<Locations> { co_return records; };
    ports.indexLocations =
        [this](std::vector<AlbumMediaItem> pending, std::function<bool()> isCancelled,
               std::function<void(MediaLocationIndexProgress)> onProgress) -> Task<MediaLocationIndexProgress> {
      std::vector<std::string> ids;
      const int total = static_cast<int>(pending.size());
      int done = 0;
      for (const auto& item : pending) {
        // Asked before each file, so a stop requested from afterIndexed after file 2 ends the run
        // before file 3 is touched, and the result then reports done as 2 with the full total.
        if (isCancelled()) break;
        ids.push_back(item.id);
        const auto found = onDisk.find(item.path);
        // A path missing from onDisk still gets a record, an empty one. Without it the file would
        // look unread and come up as pending again on the next visit.
        records[MediaLocationRepository::keyFor(item)] = found == onDisk.end() ? MediaLocation{} : found->second;
        onProgress({++done, total});
        if (afterIndexed) afterIndexed(done);
      }
      indexRuns.push_back(ids);
      co_return MediaLocationIndexProgress{done, total};
    };
    ports.readCache = [this](std::string fingerprint) -> Task<std::optional<CachedOccasions>> {
      ++cacheReads;
      // A stored result under another fingerprint counts as a miss but stays in place until it is
      // overwritten or cleared.
      if (cache && cache->fingerprint == fingerprint) co_return cache;
      co_return std::nullopt;
    };
    ports.writeCache = [this](CachedOccasions cached) -> Task<void> {
      ++cacheWrites;
      cache = std::move(cached);
      co_return;
    };
    ports.clearCache = [this]() -> Task<void> {
      ++cacheClears;
      cache.reset();
      co_return;
    };
    ports.readMark = [this]() -> Task<std::optional<LibraryScanMark>> { co_return mark; };
    ports.writeMark = [this](LibraryScanMark written) -> Task<void> {
      ++markWrites;
      mark = written;
      co_return;
    };
    ports.clearMark = [this]() -> Task<void> {
      mark.reset();
      co_return;
    };
    // Read from the settings at the time of the call, so a home stored through setHomeOverride is
    // seen by the next detection without building new ports.
    ports.homeOverride = [this] { return settings->occasionsHomeOverride(); };
    ports.setHomeOverride = [this](std::optional<HomeLocation> home) {
      return settings->setOccasionsHomeOverride(std::move(home));
    };
    ports.rememberTrips = [this](std::vector<std::string> ids) { return settings->rememberTrips(std::move(ids)); };
    ports.prewarmThumbnails = [this](std::vector<LocalImagePrewarmRequest> requests) {
      prewarmed.insert(prewarmed.end(), requests.begin(), requests.end());
    };
    // A fixed clock, later than every picture used here, which lets tests compare the time in a
    // written mark exactly.
    ports.now = [] { return at(2024, 1, 1); };
    return ports;
  }
};

// Keeps the order of the occasions, so comparing the result checks their sequence as well as their
// kinds.
std::vector<OccasionKind> kinds(const std::vector<MediaOccasion>& occasions) {
  std::vector<OccasionKind> out;
  for (const auto& occasion : occasions) out.push_back(occasion.kind);
  return out;
}

TEST(OccasionsLoadingTest, FirstVisitDetectsAndCachesSecondVisitReusesTheCache) {
  FakeLibrary library;
  library.fillStandard();
  {
    OccasionsLoading loading(library.ports());
    runUntilComplete(loading.load());
    ASSERT_TRUE(loading.occasions());
    // The evening without positions is detected and cached, but not listed.
    EXPECT_EQ(kinds(*loading.occasions()), std::vector<OccasionKind>{OccasionKind::trip});
    ASSERT_TRUE(library.cache);
    // The September evening comes before the June trip, so the later occasion is expected first.
    EXPECT_EQ(kinds(library.cache->occasions), (std::vector<OccasionKind>{OccasionKind::event, OccasionKind::trip}));
    ASSERT_TRUE(loading.home());
    EXPECT_EQ(loading.home()->place, kBerlin);
    EXPECT_TRUE(loading.anyLocated());
    // 22 Berlin days, 6 Lisbon pictures and 6 from the evening make 34. The count covers the whole
    // library, including pictures in no listed occasion.
    EXPECT_EQ(loading.itemCount(), 34);
    EXPECT_EQ(loading.countryNames().at("PT"), "Portugal");
    // A single request, for the first Lisbon picture. The unlisted evening causes no prewarming.
    EXPECT_EQ(library.prewarmed, std::vector<LocalImagePrewarmRequest>{{"/lib/al/lis-a0.jpg"}});
  }
  EXPECT_EQ(library.cacheWrites, 1);
  // Every image had a record and no mark existed: nothing to index, and the
  // mark says so.
  EXPECT_TRUE(library.indexRuns.empty());
  EXPECT_EQ(library.markWrites, 1);

  OccasionsLoading second(library.ports());
  runUntilComplete(second.load());
  // The counter runs across both visits, so a value still at 1 means the second one wrote nothing.
  EXPECT_EQ(library.cacheWrites, 1) << "an unchanged library is a cache hit";
  EXPECT_EQ(kinds(*second.occasions()), std::vector<OccasionKind>{OccasionKind::trip});
  EXPECT_EQ(library.markWrites, 1);

  // One more picture changes the fingerprint.
  library.add("extra", at(2023, 12, 1), FakeLibrary::located(52.52, 13.40, kBerlin));
  OccasionsLoading third(library.ports());
  runUntilComplete(third.load());
  EXPECT_EQ(library.cacheWrites, 2);
}

TEST(OccasionsLoadingTest, ACachedResultNamingAVanishedItemIsDetectedAgain) {
  FakeLibrary library;
  library.fillStandard();
  OccasionsLoading first(library.ports());
  runUntilComplete(first.load());
  ASSERT_EQ(library.cacheWrites, 1);
  // The library itself is unchanged, so the fingerprint still matches and only a check of the item
  // ids can reject this entry. The front occasion is the unlisted evening, which shows that the
  // check also covers occasions not on display.
  library.cache->occasions.front().itemIds.push_back("gone");
  OccasionsLoading second(library.ports());
  runUntilComplete(second.load());
  EXPECT_EQ(library.cacheWrites, 2);
  EXPECT_EQ(kinds(*second.occasions()), std::vector<OccasionKind>{OccasionKind::trip});
}

TEST(OccasionsLoadingTest, AChosenHomeIsStoredAndTheOccasionsWorkedOutFromIt) {
  FakeLibrary library;
  library.fillStandard();
  OccasionsLoading loading(library.ports());
  runUntilComplete(loading.load());
  ASSERT_EQ(kinds(*loading.occasions()), std::vector<OccasionKind>{OccasionKind::trip});

  // Home in Lisbon: the trip is home, Berlin's days are no trip either.
  const HomeLocation lisbon{38.72, -9.14, 2, kLisbon};
  int notifications = 0;
  bool sawScanning = false;
  sigc::connection watch = loading.signal_changed().connect([&] {
    ++notifications;
    // Notes whether listeners are told while no result is present, meaning the old occasions are
    // withdrawn before the new ones arrive.
    if (!loading.occasions()) sawScanning = true;
  });
  EXPECT_TRUE(runUntilComplete(loading.chooseHome(lisbon)));
  // The recomputation may still be going when chooseHome completes, so the test waits for a result
  // to be present and loading to be over before it looks at either.
  testing::waitFor([&] { return loading.occasions().has_value() && !loading.loading(); });
  EXPECT_TRUE(sawScanning);
  EXPECT_EQ(library.settings->occasionsHomeOverride(), lisbon);
  EXPECT_EQ(library.cacheClears, 1);
  EXPECT_EQ(loading.home(), lisbon);
  ASSERT_TRUE(library.cache);
  // The rewritten cache entry carries the chosen home, not the Berlin one that detection would
  // find.
  EXPECT_EQ(library.cache->home, lisbon);
  EXPECT_TRUE(std::none_of(loading.occasions()->begin(), loading.occasions()->end(),
                           [](const MediaOccasion& o) { return o.kind == OccasionKind::trip; }));

  // Handing the choice back: detection finds Berlin again.
  EXPECT_TRUE(runUntilComplete(loading.chooseHome(std::nullopt)));
  testing::waitFor([&] { return loading.occasions().has_value() && !loading.loading(); });
  EXPECT_FALSE(library.settings->occasionsHomeOverride());
  ASSERT_TRUE(loading.home());
  EXPECT_EQ(loading.home()->place, kBerlin);
  EXPECT_EQ(kinds(*loading.occasions()), std::vector<OccasionKind>{OccasionKind::trip});
  // The handler refers to locals declared after loading, which are destroyed before it, so it is
  // detached while they still exist.
  watch.disconnect();
}

TEST(OccasionsLoadingTest, TripsAreRememberedOnlyOnce) {
  FakeLibrary library;
  library.fillStandard();
  OccasionsLoading loading(library.ports());
  runUntilComplete(loading.load());
  const auto known = library.settings->knownTripIds();
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known.front(), loading.occasions()->front().id);
  // A second trip joins; the first is not added twice.
  for (int i = 0; i < 6; ++i)
    library.add("rome" + std::to_string(i), at(2023, 10, 3 + i / 3, 10, i),
                FakeLibrary::located(41.9, 12.5, MediaPlaceName{"Rome", "Lazio", "IT", "Italy"}));
  OccasionsLoading again(library.ports());
  runUntilComplete(again.load());
  auto ids = library.settings->knownTripIds();
  // std::unique compares only neighbours, so the ids must be sorted for a repeated one to be
  // noticed.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST(OccasionsLoadingTest, UnreadPhotographsAreIndexedThenTheOccasionsRecomputed) {
  FakeLibrary library;
  library.fillStandard();
  // A trip to Rome whose files were never read, and a video that is never
  // indexed.
  for (int i = 0; i < 6; ++i) {
    // i / 3 is 0 for the first three pictures and 1 for the rest, giving three on 3 October and
    // three on 4 October, a two-day trip like the one to Lisbon.
    library.add("rome" + std::to_string(i), at(2023, 10, 3 + i / 3, 10, i), std::nullopt);
    library.onDisk["/lib/al/rome" + std::to_string(i) + ".jpg"] =
        FakeLibrary::located(41.9, 12.5, MediaPlaceName{"Rome", "Lazio", "IT", "Italy"});
  }
  library.add("clip", at(2023, 10, 4), std::nullopt, AlbumMediaType::video);
  OccasionsLoading loading(library.ports());
  std::vector<std::int64_t> shownDone;
  sigc::connection watch = loading.signal_changed().connect([&] {
    if (loading.indexing()) shownDone.push_back(loading.indexedDone());
  });
  runUntilComplete(loading.load());
  ASSERT_EQ(library.indexRuns.size(), 1u);
  // Six and not seven: the video has no record either, yet it is left out.
  EXPECT_EQ(library.indexRuns[0].size(), 6u);
  // Progress at the start and at the end, not per file.
  EXPECT_EQ(shownDone, (std::vector<std::int64_t>{0, 6}));
  EXPECT_FALSE(loading.indexing());
  EXPECT_EQ(library.markWrites, 1);
  EXPECT_EQ(library.mark->at, at(2024, 1, 1));
  // Rome can only appear after the run has filled in the positions, so two trips prove that
  // detection ran again afterwards.
  EXPECT_EQ(kinds(*loading.occasions()), (std::vector<OccasionKind>{OccasionKind::trip, OccasionKind::trip}));

  // The next visit finds nothing unread: no run.
  OccasionsLoading next(library.ports());
  runUntilComplete(next.load());
  EXPECT_EQ(library.indexRuns.size(), 1u);
  watch.disconnect();
}

TEST(OccasionsLoadingTest, UnnamedPositionsAreIndexedOnlyUntilTheMarkExists) {
  FakeLibrary library;
  library.fillStandard();
  library.add("unnamed", at(2023, 11, 1), FakeLibrary::located(48.1, 11.6, std::nullopt));
  // With a mark present, a position lacking a name is accepted as it is and does not count as
  // pending.
  library.mark = LibraryScanMark{at(2023, 12, 1)};
  OccasionsLoading withMark(library.ports());
  runUntilComplete(withMark.load());
  EXPECT_TRUE(library.indexRuns.empty());
  EXPECT_EQ(library.markWrites, 0);

  library.mark.reset();
  OccasionsLoading withoutMark(library.ports());
  runUntilComplete(withoutMark.load());
  ASSERT_EQ(library.indexRuns.size(), 1u);
  // The six evening pictures have records without coordinates and stay out, so a missing mark
  // brings back unnamed positions, not files known to have none.
  EXPECT_EQ(library.indexRuns[0], std::vector<std::string>{"unnamed"});
  EXPECT_EQ(library.markWrites, 1);
}

TEST(OccasionsLoadingTest, ARescanReadsUnnamedPositionsAgainAndWaitsForLoadsAndRuns) {
  FakeLibrary library;
  library.fillStandard();
  library.add("unnamed", at(2023, 11, 1), FakeLibrary::located(48.1, 11.6, std::nullopt));
  library.mark = LibraryScanMark{at(2023, 12, 1)};
  OccasionsLoading loading(library.ports());
  runUntilComplete(loading.load());
  EXPECT_TRUE(library.indexRuns.empty());

  // While a run goes on, neither a rescan nor a home choice starts anything.
  library.afterIndexed = [&](int) {
    // The current run is added to indexRuns only when it ends, so this reads 0 here, and a nested
    // rescan that really started a run would raise it.
    const int runs = static_cast<int>(library.indexRuns.size());
    runUntilComplete(loading.rescan());
    EXPECT_EQ(static_cast<int>(library.indexRuns.size()), runs);
  };
  runUntilComplete(loading.rescan());
  ASSERT_EQ(library.indexRuns.size(), 1u);
  EXPECT_EQ(library.indexRuns[0], std::vector<std::string>{"unnamed"});
  EXPECT_EQ(library.markWrites, 1);
  // The mark moves from 1 December to the fake clock's time, so a rescan renews a mark that
  // already exists.
  EXPECT_EQ(library.mark->at, at(2024, 1, 1));
}

TEST(OccasionsLoadingTest, AHomeChosenWhileALoadRunsIsDropped) {
  FakeLibrary library;
  library.fillStandard();
  auto ports = library.ports();
  // The ports must exist before the object they belong to, so the callback reaches it through this
  // pointer, which is set before load() is called.
  OccasionsLoading* holder = nullptr;
  bool dropped = false;
  auto load = ports.loadAllMedia;
  ports.loadAllMedia = [&, load]() -> Task<std::vector<AlbumMediaItem>> {
    // chooseHome is called from inside the load and must return false. The dropped flag keeps the
    // attempt from being repeated once it has been refused.
    if (holder != nullptr && !dropped) dropped = !runUntilComplete(holder->chooseHome(HomeLocation{1, 2, 3, {}}));
    co_return co_await load();
  };
  OccasionsLoading loading(std::move(ports));
  holder = &loading;
  runUntilComplete(loading.load());
  EXPECT_TRUE(dropped);
  EXPECT_FALSE(library.settings->occasionsHomeOverride());
  EXPECT_EQ(library.cacheClears, 0);
}

TEST(OccasionsLoadingTest, AStoppedRunWritesNoMarkAndTheNextVisitIndexesTheRest) {
  FakeLibrary library;
  library.fillStandard();
  for (int i = 0; i < 6; ++i) library.add("new" + std::to_string(i), at(2023, 10, 3, 10, i), std::nullopt);
  auto loading = std::make_unique<OccasionsLoading>(library.ports());
  // Captures the unique_ptr by reference, so the hook acts on whichever object it holds at that
  // moment.
  library.afterIndexed = [&](int done) {
    if (done == 2) loading->stopIndexing();
  };
  runUntilComplete(loading->load());
  ASSERT_EQ(library.indexRuns.size(), 1u);
  EXPECT_EQ(library.indexRuns[0].size(), 2u);
  EXPECT_EQ(library.markWrites, 0);
  EXPECT_FALSE(loading->indexing());
  // Worked out again with what was read so far: the four unread are
  // pending again.
  EXPECT_EQ(loading->pending().size(), 4u);
  // Left in place, the hook would stop the second visit after two files as well, and the remaining
  // four would not all be read.
  library.afterIndexed = nullptr;

  loading = std::make_unique<OccasionsLoading>(library.ports());
  runUntilComplete(loading->load());
  ASSERT_EQ(library.indexRuns.size(), 2u);
  EXPECT_EQ(library.indexRuns[1].size(), 4u);
  EXPECT_EQ(library.markWrites, 1);
}

TEST(OccasionsLoadingTest, AFailedLoadIsReportedNotShownAsAnEmptyLibrary) {
  FakeLibrary library;
  library.fillStandard();
  library.failLoad = true;
  OccasionsLoading loading(library.ports());
  runUntilComplete(loading.load());
  EXPECT_TRUE(loading.loadFailed());
  // No value at all, as opposed to an empty list, is what tells a failed load from a library
  // without occasions.
  EXPECT_FALSE(loading.occasions());
  EXPECT_FALSE(loading.loading());
  EXPECT_EQ(library.markWrites, 0);
  EXPECT_EQ(library.cacheWrites, 0);

  library.failLoad = false;
  // The same object is loaded again, so a failure must not block a later attempt, and success has
  // to clear the failed state.
  runUntilComplete(loading.load());
  EXPECT_FALSE(loading.loadFailed());
  ASSERT_TRUE(loading.occasions());
  EXPECT_EQ(loading.occasions()->size(), 1u);
}

TEST(OccasionsLoadingTest, AScreenClosedMidIndexingChangesNothingAfterwards) {
  FakeLibrary library;
  library.fillStandard();
  for (int i = 0; i < 6; ++i) library.add("new" + std::to_string(i), at(2023, 10, 3, 10, i), std::nullopt);
  // The indexer waits far longer than the test.
  GLibTimers timers;
  auto ports = library.ports();
  bool asked = false;
  ports.indexLocations = [&](std::vector<AlbumMediaItem>, std::function<bool()>,
                             std::function<void(MediaLocationIndexProgress)>) -> Task<MediaLocationIndexProgress> {
    asked = true;
    // Keeps the run suspended so the object can be destroyed in the middle of it. The timers are
    // declared before loading and so outlive it.
    co_await delay(timers, std::chrono::hours(1));
    co_return MediaLocationIndexProgress{};
  };
  auto loading = std::make_unique<OccasionsLoading>(std::move(ports));
  // start() is used because waiting for load() to complete would mean waiting for the indexer's
  // hour to pass.
  loading->start();
  testing::waitFor([&] { return asked; });
  EXPECT_TRUE(loading->indexing());
  // Taken while indexing is under way, so the comparison below covers only what happens once the
  // object is destroyed.
  const int writes = library.cacheWrites;
  loading.reset();
  EXPECT_EQ(library.markWrites, 0);
  EXPECT_EQ(library.cacheWrites, writes);
}

}  // namespace
}  // namespace lumarex
