// The storage category's working halves over real folders and stores in
// memory: which albums folders are refused, the image cache's states and a
// clear that fails, and the place names' counts, runs, stop, leaving and
// forgetting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "media/thumbnails/shared_outcome.hpp"
#include "screen_logic/settings/albums_folder_choice.hpp"
#include "screen_logic/settings/place_index_section_state.hpp"
#include "screen_logic/settings/thumbnail_cache_section_state.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// Runs the albums folder choice, the image cache section and the place names section against
// scratch folders and in-memory fakes. Each fake hands out its ports as lambdas that capture it by
// reference, so it is declared before the state that uses it and outlives that state. Work is
// either driven to its end with runUntilComplete or started in the background and observed with
// waitFor. Gates of type SharedOutcome hold a coroutine at a known point, so a test can look at
// the state midway. Labels are compared as the English texts users see.
const AppLocalizations& english() {
  return lookupAppLocalizations("en");
}

// A folder of its own, removed at the end; real paths, links resolved.
class Scratch {
 public:
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable string of
  // its own. canonical then resolves links in the temporary directory's path, so a linked temp
  // folder cannot disturb the path comparisons.
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "lumarex-storage-XXXXXX").string();
    path_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  // The error_code overload keeps remove_all from throwing, since an exception leaving a
  // destructor ends the program. Links inside the folder are removed as links and are not
  // followed.
  ~Scratch() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// ---------------------------------------------------------------- albums folder

struct FolderCase {
  const char* name;
  // Below the scratch folder; "/" is the root itself.
  std::string folder;
  // Expected from both entry points: the bare path check, and the full decision over the typed
  // text.
  bool refused;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

class AlbumsFolderRefusal : public ::testing::TestWithParam<FolderCase> {};

// The support folder lies at home/.local/share/lumarex, as on a desktop,
// and also at plain/data/lumarex, where no dot folder hides it.
TEST_P(AlbumsFolderRefusal, JudgesTheRealPathAgainstTheSupportFolder) {
  Scratch scratch;
  const FolderCase& c = GetParam();
  const fs::path hidden = scratch / "home/.local/share/lumarex";
  const fs::path plain = scratch / "plain/data/lumarex";
  // The link targets are made before the links, and every case gets the whole tree, so only the
  // folder and the support path differ between cases.
  fs::create_directories(hidden / "image_thumbnails");
  fs::create_directories(plain / "trash");
  fs::create_directories(scratch / "home/Pictures/Lumarex");
  fs::create_directory_symlink(hidden / "image_thumbnails", scratch / "home/Pictures/thumbs-link");
  fs::create_directory_symlink(plain, scratch / "home/Pictures/plain-link");
  // The prefix of the case's text picks the support folder. That is why the case for plain-link is
  // spelt "plain/../home/...": the detour leads nowhere new, but it selects the plain support
  // folder that the link points to.
  const fs::path support = std::string(c.folder).starts_with("plain") ? plain : hidden;
  const fs::path folder = c.folder == "/" ? fs::path("/") : scratch / c.folder;
  EXPECT_EQ(albumsFolderReachesOwnFiles(folder, support), c.refused);
  // The padding must be trimmed before the path is judged. An accepted decision then returns the
  // folder without the added blanks.
  const AlbumsFolderDecision decision = decideAlbumsFolder("  " + folder.string() + " ", support);
  EXPECT_EQ(decision.verdict, c.refused ? AlbumsFolderVerdict::refused : AlbumsFolderVerdict::accepted);
  if (!c.refused) EXPECT_EQ(decision.path, folder.string());
}

// A parent is refused when the support folder can be reached from it without passing a dot folder.
// "home/.local/share" is refused because only lumarex lies below it, while "home" is accepted
// because .local stands in between. The root is refused even though the support folder used there
// does lie below .local.
INSTANTIATE_TEST_SUITE_P(
    Folders, AlbumsFolderRefusal,
    ::testing::Values(FolderCase{"theSupportFolder", "home/.local/share/lumarex", true},
                      FolderCase{"insideIt", "home/.local/share/lumarex/image_thumbnails", true},
                      FolderCase{"itsParent", "home/.local/share", true},
                      FolderCase{"homeWithADotFolderOnTheWay", "home", false},
                      FolderCase{"aParentWithoutADotFolder", "plain", true}, FolderCase{"theRoot", "/", true},
                      FolderCase{"aLinkIntoTheSupportFolder", "home/Pictures/thumbs-link", true},
                      FolderCase{"aLinkToTheSupportFolder", "plain/../home/Pictures/plain-link", true},
                      FolderCase{"anOrdinaryFolder", "home/Pictures/Lumarex", false},
                      FolderCase{"aFolderNotYetMade", "home/Pictures/New", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing answer means the chooser was cancelled, and a text of blanks trims down to nothing;
// both leave the setting alone. The byte E9 opens a three-byte UTF-8 sequence that never
// continues, so that path is refused rather than ignored.
TEST(AlbumsFolderChoice, BlanksAndCancelChangeNothingAndBadUtf8IsRefused) {
  EXPECT_EQ(decideAlbumsFolder(std::nullopt, "/support").verdict, AlbumsFolderVerdict::unchanged);
  EXPECT_EQ(decideAlbumsFolder(" \t\n ", "/support").verdict, AlbumsFolderVerdict::unchanged);
  EXPECT_EQ(decideAlbumsFolder(std::string("/tmp/caf\xE9"), "/support").verdict, AlbumsFolderVerdict::refused);
}

// The chooser runs inside the lock's tolerance; only an accepted folder is
// stored, and then the albums load again.
TEST(AlbumsFolderChoice, StoresOnlyAnAcceptedFolderThenReloadsTheAlbums) {
  Scratch scratch;
  fs::create_directories(scratch / "support");
  fs::create_directories(scratch / "Photos");
  // One shared log for all the ports, so that the order between them is checked and not just
  // whether each was called.
  std::vector<std::string> calls;
  // True only while whileAway runs its action. pickFolder writes the flag into the log, which
  // proves that the chooser was opened inside it.
  bool away = false;
  // What the chooser will return. The port captures it by reference, so each step can set a new
  // answer without building the ports again.
  std::optional<std::string> answer;
  AlbumsFolderPorts ports{
      .pickFolder = [&]() -> Task<std::optional<std::string>> {
        calls.push_back(away ? "pick while away" : "pick");
        co_return answer;
      },
      .whileAway = [&](std::function<Task<void>()> action) -> Task<void> {
        away = true;
        // The action is awaited before the flag drops, so the tolerance covers the whole time the
        // chooser is open.
        co_await action();
        away = false;
      },
      .supportDirectory = scratch / "support",
      .store = [&](std::string path) -> Task<void> {
        calls.push_back("store " + path);
        co_return;
      },
      .reset = [&]() -> Task<void> {
        calls.push_back("reset");
        co_return;
      },
      .reloadAlbums = [&]() -> Task<void> {
        calls.push_back("load");
        co_return;
      },
  };
  struct Step {
    std::optional<std::string> answer;
    AlbumsFolderVerdict verdict;
    std::vector<std::string> calls;
  };
  const std::string photos = (scratch / "Photos").string();
  const std::string inside = (scratch / "support/trash").string();
  // Only the last step reaches store and reloadAlbums. The refused folder lies inside the support
  // directory and has not been created, so the refusal does not depend on it existing.
  for (const Step& step :
       {Step{std::nullopt, AlbumsFolderVerdict::unchanged, {"pick while away"}},
        Step{"   ", AlbumsFolderVerdict::unchanged, {"pick while away"}},
        Step{inside, AlbumsFolderVerdict::refused, {"pick while away"}},
        Step{photos, AlbumsFolderVerdict::accepted, {"pick while away", "store " + photos, "load"}}}) {
    // Emptied for each step, so that calls from an earlier step cannot make a later one pass.
    calls.clear();
    answer = step.answer;
    EXPECT_EQ(runUntilComplete(chooseAlbumsFolder(ports)), step.verdict);
    EXPECT_EQ(calls, step.calls);
  }
  calls.clear();
  // Going back to the system folder needs no chooser and no verdict: the stored value is reset
  // first, and the reload that follows sees the new setting.
  runUntilComplete(useSystemAlbumsFolder(ports));
  EXPECT_EQ(calls, (std::vector<std::string>{"reset", "load"}));
}

// ---------------------------------------------------------------- image cache

struct FakeCache {
  // The first number is the size in bytes: 2048 is shown as "2 KB".
  LocalImageThumbnailCacheStatus status{2048, 3};
  bool failStatus = false;
  bool failClear = false;
  // Holds a clear open until the test completes it. Completed beforehand, it lets the clear run
  // straight through.
  SharedOutcome<bool> clearGate;
  int clears = 0;

  // The lambdas keep a pointer to this object, so it must stay in place for as long as a state
  // holds the ports. The flags are read at call time and can be changed between calls.
  ThumbnailCacheSectionPorts ports() {
    return {.readStatus = [this]() -> Task<LocalImageThumbnailCacheStatus> {
              if (failStatus) throw std::runtime_error("cannot list the cache");
              co_return status;
            },
            .clear = [this]() -> Task<void> {
              // Counted before the gate, so a test can tell that a clear has begun while it is
              // still being held.
              ++clears;
              co_await clearGate;
              // Thrown before the status is emptied, so a failed clear leaves the 2048 bytes for a
              // later read to find.
              if (failClear) throw std::runtime_error("permission denied");
              status = {};
            }};
  }
};

TEST(ThumbnailCacheSection, LoadsThenIdlesThenClearsAndReadsTheStatusAgain) {
  FakeCache cache;
  ThumbnailCacheSectionState state(cache.ports());
  // A new state counts as loading before any read has been started, so the section never opens
  // with an unknown size.
  EXPECT_TRUE(state.loading());
  EXPECT_FALSE(state.canClear());
  EXPECT_EQ(state.storageLine(english()), "Checking cache storage used.");
  runUntilComplete(state.readStatus());
  EXPECT_FALSE(state.loading());
  EXPECT_EQ(state.storageLine(english()), "Storage used: 2 KB");
  EXPECT_TRUE(state.canClear());

  std::optional<ThumbnailCacheClearOutcome> outcome;
  state.clear([&](ThumbnailCacheClearOutcome o) { outcome = o; });
  // clear returns without waiting for the work. Once the port has been entered, the clear is known
  // to be held at the gate, and the checks below look at the state midway.
  ASSERT_TRUE(testing::waitFor([&] { return cache.clears == 1; }));
  EXPECT_TRUE(state.clearing());
  EXPECT_FALSE(state.canClear());
  EXPECT_EQ(state.clearLabel(english()), "Clearing cache");
  // A second press while clearing does nothing.
  state.clear({});
  cache.clearGate.complete(true);
  // The checks below follow without another wait, so clearing must have ended and the emptied
  // status must have been read by the time the outcome is seen.
  ASSERT_TRUE(testing::waitFor([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, ThumbnailCacheClearOutcome::cleared);
  // Still one after two presses: the second was dropped, not queued behind the first.
  EXPECT_EQ(cache.clears, 1);
  EXPECT_FALSE(state.clearing());
  // Empty now: "0 B", and nothing to clear.
  EXPECT_EQ(state.storageLine(english()), "Storage used: 0 B");
  EXPECT_FALSE(state.canClear());
  EXPECT_EQ(state.clearLabel(english()), "Clear cache");
}

TEST(ThumbnailCacheSection, AFailingClearEndsClearingAndLeavesTheStatusUnknown) {
  FakeCache cache;
  cache.failClear = true;
  // Opened in advance, because clearNow is run to its end below and nothing could open the gate
  // meanwhile.
  cache.clearGate.complete(true);
  ThumbnailCacheSectionState state(cache.ports());
  runUntilComplete(state.readStatus());
  EXPECT_EQ(runUntilComplete(state.clearNow()), ThumbnailCacheClearOutcome::failed);
  EXPECT_FALSE(state.clearing());
  EXPECT_FALSE(state.loading());
  // The size was known before the clear. After a failure it is dropped, since part of the cache
  // may already be gone.
  EXPECT_FALSE(state.status().has_value());
  EXPECT_EQ(state.storageLine(english()), "Storage used: –");
  // The button stays usable, to try again.
  EXPECT_TRUE(state.canClear());
  // The next read that works shows the status again.
  cache.failClear = false;
  runUntilComplete(state.readStatus());
  EXPECT_EQ(state.storageLine(english()), "Storage used: 2 KB");
}

TEST(ThumbnailCacheSection, AFailingStatusReadEndsLoadingAsUnknown) {
  FakeCache cache;
  cache.failStatus = true;
  ThumbnailCacheSectionState state(cache.ports());
  runUntilComplete(state.readStatus());
  EXPECT_FALSE(state.loading());
  EXPECT_EQ(state.storageLine(english()), "Storage used: –");
}

// Each value equals its position, 0 to 4, so a stored level can serve as an index into the list.
TEST(ThumbnailCacheSection, QualityChoicesAreTheFiveLevelsInOrder) {
  const auto choices = thumbnailCacheQualityChoices(english());
  ASSERT_EQ(choices.size(), 5u);
  for (int level = 0; level < 5; ++level) EXPECT_EQ(choices[level].value, level);
  EXPECT_EQ(choices.front().label, "Very low quality");
  EXPECT_EQ(choices.back().label, "Very high quality");
}

// ---------------------------------------------------------------- place names

// The location store, the scan marks and the occasion cache in memory, and
// an indexer that works in chunks of two, waiting on `between` after each
// chunk when asked to.
struct FakePlaces {
  std::vector<AlbumMediaItem> library;
  // Record per item id: true when it has a position.
  std::map<std::string, bool> records;
  // Two entries, so a size of 2 later on shows that the marks were not touched.
  std::set<std::string> marks{"map", "occasions"};
  bool occasionsCached = true;
  bool failCounts = false;
  bool failClearLocations = false;
  bool pauseBetweenChunks = false;
  // Awaited after each chunk when pauseBetweenChunks is set, which leaves the indexer suspended
  // with its chunk already written.
  SharedOutcome<bool> between;
  int chunksWritten = 0;
  std::vector<MediaLocationIndexProgress> heard;
  // Called from inside the indexer, so a test can inspect or stop a run that is still under way.
  std::function<void()> afterFirstChunk;

  void add(int count) {
    for (int i = 0; i < count; ++i) {
      AlbumMediaItem item;
      // Numbered by the library's size at the time, so repeated calls go on counting and ids stay
      // unique: "al::0.jpg", "al::1.jpg" and so on.
      item.id = "al::" + std::to_string(library.size()) + ".jpg";
      library.push_back(item);
    }
  }

  PlaceIndexSectionPorts ports() {
    return {
        .counts = [this]() -> Task<MediaLocationCounts> {
          if (failCounts) throw std::runtime_error("box unreadable");
          MediaLocationCounts counts;
          // Every located record also counts as named here. One record without a position and five
          // with one give 6 examined, 5 located and 5 named.
          for (const auto& [id, located] : records) {
            ++counts.examined;
            counts.located += located ? 1 : 0;
            counts.named += located ? 1 : 0;
          }
          co_return counts;
        },
        .loadAllMedia = [this]() -> Task<std::vector<AlbumMediaItem>> { co_return library; },
        .index = [this](
                     std::vector<AlbumMediaItem> items, std::function<bool()> isCancelled,
                     std::function<void(MediaLocationIndexProgress)> onProgress) -> Task<MediaLocationIndexProgress> {
          const int total = static_cast<int>(items.size());
          int done = 0;
          // The loop below would never report for an empty library, so the single 0 of 0 report is
          // made here.
          if (total == 0) onProgress({0, 0});
          while (done < total) {
            // Asked only between chunks, so a chunk that has begun is always finished and its
            // records are kept.
            if (isCancelled()) break;
            // The second condition ends a short last chunk: five items are written as 2, 2 and 1.
            for (int i = 0; i < 2 && done < total; ++i, ++done) records[items[done].id] = true;
            ++chunksWritten;
            onProgress({done, total});
            // After onProgress, so that the state already holds the first chunk's progress when
            // the hook looks at it.
            if (chunksWritten == 1 && afterFirstChunk) afterFirstChunk();
            if (pauseBetweenChunks) co_await between;
          }
          co_return MediaLocationIndexProgress{done, total};
        },
        .clearLocations = [this]() -> Task<void> {
          // Thrown before the records are cleared, so a failed forget loses no locations.
          if (failClearLocations) throw std::runtime_error("box locked");
          records.clear();
          co_return;
        },
        .clearScanMarks = [this]() -> Task<void> {
          marks.clear();
          co_return;
        },
        .clearOccasions = [this]() -> Task<void> {
          occasionsCached = false;
          co_return;
        },
    };
  }
};

TEST(PlaceIndexSection, CountsBeforeAndAfterARunAndAfterForgetting) {
  FakePlaces places;
  places.add(5);
  places.records["old"] = false;  // examined, nothing found
  PlaceIndexSectionState state(places.ports());
  // Before any count has been read the title is the same as for a store with nothing examined.
  EXPECT_EQ(state.title(english()), "Nothing has been looked at yet.");
  EXPECT_FALSE(state.canForget());
  runUntilComplete(state.refreshCounts());
  // Examined but nothing located: the summary with both counts 0.
  EXPECT_EQ(state.title(english()), "0 of 0 photographs with a location have been named.");
  EXPECT_TRUE(state.canForget());

  runUntilComplete(state.run());
  EXPECT_FALSE(state.indexing());
  // The "old" record has no position, so it is examined but belongs to neither number. run
  // refreshes the counts itself; no refreshCounts call is needed after it.
  EXPECT_EQ(state.title(english()), "5 of 5 photographs with a location have been named.");
  EXPECT_EQ(places.chunksWritten, 3);

  // Forgetting has to empty all three stores. Leftover scan marks or cached occasions would
  // otherwise describe locations that no longer exist.
  EXPECT_TRUE(runUntilComplete(state.forgetNow()));
  EXPECT_TRUE(places.records.empty());
  EXPECT_TRUE(places.marks.empty());
  EXPECT_FALSE(places.occasionsCached);
  EXPECT_EQ(state.title(english()), "Nothing has been looked at yet.");
  EXPECT_FALSE(state.canForget());
}

TEST(PlaceIndexSection, ProgressShowsWhileRunningAndAnEmptyRunFillsTheBar) {
  FakePlaces places;
  places.add(4);
  PlaceIndexSectionState state(places.ports());
  std::vector<std::string> lines;
  std::vector<std::optional<double>> fractions;
  // run is driven to its end in one call, so this hook is the place where the state can be seen
  // midway. With four items the first chunk gives 2 of 4, a fraction of 0.5.
  places.afterFirstChunk = [&] {
    lines.push_back(state.progressLine(english()));
    fractions.push_back(state.fraction());
    EXPECT_TRUE(state.indexing());
    EXPECT_FALSE(state.canStart());
    EXPECT_FALSE(state.canForget());
  };
  runUntilComplete(state.run());
  EXPECT_EQ(lines, std::vector<std::string>{"Looked at 2 of 4"});
  EXPECT_EQ(fractions, std::vector<std::optional<double>>{0.5});
  EXPECT_FALSE(state.progress().has_value());

  // Nothing left to read: a total of 0 gives a full bar and no line.
  FakePlaces empty;
  PlaceIndexSectionState idle(empty.ports());
  std::optional<double> full;
  // Starts as a text the state would not produce, so the empty line at the end proves that the
  // handler ran.
  std::string line = "unset";
  idle.signal_changed().connect([&] {
    // Signals sent before or after the progress exists are skipped; they would overwrite the
    // values taken during the run.
    if (idle.progress()) {
      full = idle.fraction();
      line = idle.progressLine(english());
    }
  });
  runUntilComplete(idle.run());
  EXPECT_EQ(full, std::optional<double>(1.0));
  EXPECT_EQ(line, "");
}

TEST(PlaceIndexSection, StopMidRunKeepsTheFinishedChunks) {
  FakePlaces places;
  places.add(10);
  PlaceIndexSectionState state(places.ports());
  places.afterFirstChunk = [&] {
    EXPECT_TRUE(state.canStop());
    // Only asks for the end. The indexer notices at its next isCancelled call, before the second
    // chunk, so 2 of the 10 items are written.
    state.stop();
    EXPECT_TRUE(state.stopRequested());
    EXPECT_FALSE(state.canStop());
  };
  runUntilComplete(state.run());
  EXPECT_EQ(places.chunksWritten, 1);
  EXPECT_EQ(places.records.size(), 2u);
  EXPECT_FALSE(state.indexing());
  // The request ends with the run it was meant for, and the counts already include the finished
  // chunk.
  EXPECT_FALSE(state.stopRequested());
  EXPECT_EQ(state.title(english()), "2 of 2 photographs with a location have been named.");
}

// Leaving the page ends the run before its next chunk: nothing is written
// after the state has gone.
TEST(PlaceIndexSection, LeavingDuringARunWritesNothingMore) {
  FakePlaces places;
  places.add(10);
  places.pauseBetweenChunks = true;
  auto state = std::make_unique<PlaceIndexSectionState>(places.ports());
  // Started in the background, because the run will pause at the gate and could not be driven to
  // its end here.
  state->readLocations();
  ASSERT_TRUE(testing::waitFor([&] { return places.chunksWritten == 1; }));
  // The state is destroyed while the indexer is suspended. Completing the gate afterwards offers
  // the indexer a chance to go on, and a cancellation check made then must not rely on the
  // destroyed state.
  state.reset();
  places.between.complete(true);
  // Let anything that could still run have its turn.
  testing::waitFor([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(places.chunksWritten, 1);
  EXPECT_EQ(places.records.size(), 2u);
}

TEST(PlaceIndexSection, FailuresKeepWhatWasKnownAndAFailedForgetSaysNothing) {
  FakePlaces places;
  places.records["a"] = true;
  PlaceIndexSectionState state(places.ports());
  runUntilComplete(state.refreshCounts());
  // A copy to compare with after each failure: one record examined, located and named.
  const auto before = state.counts();
  // Counts that fail to read keep the previous ones.
  places.failCounts = true;
  // The port's exception stays inside refreshCounts; the caller sees it end normally.
  runUntilComplete(state.refreshCounts());
  EXPECT_EQ(state.counts(), before);
  places.failCounts = false;
  // The first failure ends the sequence: marks and occasions stay.
  places.failClearLocations = true;
  bool told = false;
  state.forget([&] { told = true; });
  ASSERT_TRUE(testing::waitFor([&] { return !state.clearing(); }));
  // Runs on for a moment after clearing has ended, so that a late callback would still be caught
  // by the check on told.
  testing::waitFor([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_FALSE(told);
  EXPECT_EQ(places.marks.size(), 2u);
  EXPECT_TRUE(places.occasionsCached);
  EXPECT_EQ(state.counts(), before);
  EXPECT_TRUE(state.canForget());
}

}  // namespace
}  // namespace lumarex
