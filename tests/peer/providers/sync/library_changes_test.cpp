// The hand-over of a run's library changes to the albums state holder, and
// its throttled form for the download loops, on the manual clock.
#include "providers/sync/library_changes.hpp"

#include <gtest/gtest.h>

#include "peer/providers/sync/sync_provider_fixture.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

class LibraryChangesTest : public SyncProviderTest {
 protected:
  AlbumsProvider& albums() { return *library->albumsState; }
  // The provider's revision serves as the count of hand-overs, since each one raises it by one.
  std::int64_t handOvers() { return albums().libraryRevision(); }
  SyncTime now() { return localtime::fromClock(time.now()); }

  SyncEngineState state;
};

TEST_F(LibraryChangesTest, HandsOverWhatWasNotedOnceAndStartsEmpty) {
  LibraryChanges changes;
  // With nothing noted there is no hand-over, and the revision stays at zero.
  drive(applyLibraryChanges(albums(), changes));
  EXPECT_EQ(handOvers(), 0);

  changes.addAlbum("a1");
  changes.addAlbum("a2");
  // Noted twice, but handed over once, as the ids form a set.
  changes.addAlbum("a1");
  drive(applyLibraryChanges(albums(), changes));
  EXPECT_EQ(handOvers(), 1);
  EXPECT_EQ(albums().lastRemoteChangedAlbumIds(), (std::set<std::string>{"a1", "a2"}));
  EXPECT_FALSE(changes.hasChanges());

  // A change that names no album still raises the revision, and the ids of the previous hand-over
  // must not linger.
  changes.markAlbumsChanged();
  drive(applyLibraryChanges(albums(), changes));
  EXPECT_EQ(handOvers(), 2);
  EXPECT_TRUE(albums().lastRemoteChangedAlbumIds().empty());
  EXPECT_FALSE(changes.albumsChanged());
}

TEST_F(LibraryChangesTest, ThrottledHandOversComeAtMostEveryThreeSeconds) {
  struct Step {
    const char* name;
    std::chrono::milliseconds advance;
    bool note;
    std::int64_t handOvers;
  };
  // Measured from the first hand-over, the steps fall at 0, 2.9, 2.9 and 3.0 s. The note made at
  // 2.9 s is kept until 3.0 s, when it goes without a new one. The last step puts the clock before
  // the previous hand-over, which must not block the next.
  const Step steps[] = {
      {"the first hand-over goes at once", 0ms, true, 1},
      {"2.9 s later it waits", 2900ms, true, 1},
      {"nothing noted gives nothing to hand over", 0ms, false, 1},
      {"3 s after the last it goes, with what waited", 100ms, false, 2},
      {"a clock set back does not hold it", -60s, true, 3},
  };
  LibraryChanges changes;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.advance >= 0ms) {
      time.advance(step.advance);
    } else {
      time.setWallTime(time.now() + step.advance);
    }
    if (step.note) changes.addAlbum("a1");
    drive(applyLibraryChangesThrottled(state, albums(), changes, now()));
    EXPECT_EQ(handOvers(), step.handOvers);
  }
  // The time kept is that of the clock set back, so the next interval is measured from there.
  EXPECT_EQ(state.lastLibraryChangesAt, now());
}

TEST_F(LibraryChangesTest, RefreshReplacesTheAlbumsById) {
  Album stale;
  stale.id = "gone";
  // Planted so that merging into the map, instead of replacing it, would be noticed.
  state.albumsById.insert_or_assign(stale.id, stale);
  const std::vector<Album> albumsNow = drive(refreshAlbumsById(state, albums(), *library->albums));
  EXPECT_EQ(state.albumsById.size(), albumsNow.size());
  EXPECT_FALSE(state.albumsById.contains("gone"));
}

}  // namespace
}  // namespace lumarex::testing
