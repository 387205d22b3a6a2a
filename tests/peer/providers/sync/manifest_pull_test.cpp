// The pull of the manifest against the loopback service, pages of two rows:
// how a window is walked and closed, what a page that fails or a restart
// leaves, when a reconcile window counts as stale, and what each media row
// comes to.
#include <gtest/gtest.h>

#include "peer/providers/sync/manifest_pull_fixture.hpp"
#include "providers/sync/adoption_phase.hpp"
#include "unit/providers/sync/memory_sync_state_store.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;
using test_service::InjectedFault;
using test_service::ServiceData;
using test_service::SyncMediaRow;
using test_service::SyncState;

// Looks for the key with its equals sign, so a key's text inside a value does not count. It would
// also match a longer key that ends the same way; none of the keys asked about here does.
bool has(const std::string& query, const char* key) {
  return query.find(std::string(key) + "=") != std::string::npos;
}

TEST_F(ManifestPullTest, AFirstPullWalksEveryPageOfItsWindowAndClosesItAtTheFirstPagesTime) {
  for (int n = 1; n <= 5; ++n) {
    // The ages run from 99 s for m1 down to 95 s for m5, so the rows are walked in the order of
    // their numbers.
    const SyncMediaRow row = mediaRow("m" + std::to_string(n), std::chrono::seconds(100 - n));
    addMedia(row);
    recordInStep(row);
  }
  pullOnce();

  const auto calls = manifestCalls();
  // Five rows at two a page: m1 and m2, m3 and m4, then m5.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].query, "") << "a first window has no bound";
  for (std::size_t page = 1; page < calls.size(); ++page) {
    // A later page names the time and id of the place it continues from, and the end fixed for the
    // window. The id is needed besides the time because rows may share an instant.
    EXPECT_TRUE(has(calls[page].query, "afterUpdatedAt")) << calls[page].query;
    EXPECT_TRUE(has(calls[page].query, "afterId")) << calls[page].query;
    EXPECT_TRUE(has(calls[page].query, "windowEnd")) << calls[page].query;
    EXPECT_FALSE(has(calls[page].query, "updatedSince")) << calls[page].query;
  }
  // The window closes at the service's time, not at the time of its last row, which is 95 s older.
  EXPECT_EQ(state.lastManifestAt, at(serviceNow));
  EXPECT_FALSE(state.pendingManifestCursor);
  EXPECT_FALSE(state.pendingManifestAfterId);
  EXPECT_FALSE(state.manifestWindowIncomplete());
  EXPECT_TRUE(state.pullQueue.empty()) << "rows in step ask for nothing";
  EXPECT_EQ(state.reconcile.reason, "first-sync");

  // The next window asks only for what changed since the end of this one.
  service().log().clear();
  pullOnce();
  // The rows are all older than the end of the first window, so one page answers the second.
  ASSERT_EQ(manifestCalls().size(), 1u);
  EXPECT_TRUE(has(manifestCalls()[0].query, "updatedSince"));
}

TEST_F(ManifestPullTest, APageThatFailsMidWindowAppliesNothingAndIsFetchedAgain) {
  // Two full pages, m1 with m2 and m3 with m4, so the second request is the one for m3 and m4.
  for (int n = 1; n <= 4; ++n) addMedia(mediaRow("m" + std::to_string(n), std::chrono::seconds(100 - n)));
  // The device has no album "gone", so m4 becomes an excluded row as soon as its page is applied.
  // That makes it the sign of whether the page took effect.
  serviceRows([](test_service::SyncLibrary& rows) { rows.media["m4"].clientAlbumId = "gone"; });
  // With an earlier pull on record this is not a first window, and the unfinished one must leave
  // this time alone.
  state.lastManifestAt = at(serviceNow - 1h);
  state.reconcile.active = true;
  // The fault hits the second request alone; the third, which repeats it, goes through.
  service().faults().add(InjectedFault::failWith("GET", "/sync/manifest", 500).onNthCall(2));

  EXPECT_THROW(pullOnce(), ApiException);
  EXPECT_TRUE(state.reconcile.interrupted) << "the clean reconcile was cut short";
  EXPECT_TRUE(state.pendingManifestAfterId) << "the window stays open at the failed page";
  // Had the end moved on here, the next window would start after m3 and m4 and they would never be
  // seen.
  EXPECT_EQ(state.lastManifestAt, at(serviceNow - 1h));
  EXPECT_FALSE(state.excludedRows().contains("m4")) << "nothing of the failed page applies";

  // Resumes at the open position, so the log holds page one, the failed page two and page two
  // again, and not a fourth request for page one.
  pullOnce();
  const auto calls = manifestCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].query, calls[1].query) << "the same page is asked for again";
  EXPECT_FALSE(state.reconcile.clean) << "changes may have been missed meanwhile";
  EXPECT_TRUE(state.excludedRows().contains("m4"));
}

TEST_F(ManifestPullTest, AReconcileWalkStoresEachPageAndAsksOnlyAboutWhatItDidNotSee) {
  auto store = std::make_shared<MemorySyncStateStore>();
  persistence->attach(store);
  for (int n = 1; n <= 5; ++n) {
    const SyncMediaRow row = mediaRow("m" + std::to_string(n), std::chrono::seconds(100 - n));
    addMedia(row);
    recordInStep(row);
  }
  // Recorded on the device but not added to the service, so no page of the walk can name it.
  recordInStep(mediaRow("m-lost", 200s));  // the service never heard of it
  state.lastManifestAt = at(serviceNow - 1h);
  state.reconcile.active = true;
  state.reconcile.clean = true;
  state.reconcile.reason = "digest";
  // A page stored by an earlier pass of the walk claims the lost item.
  store->entries.emplace_back("reconcileSeen:3", BoxTextList{{"m-lost"}});
  // Four pages are the keys 0 to 3, so clearing by this count reaches the stale page 3. If it
  // stayed, m-lost would count as seen and the service would not be asked about it.
  state.reconcile.pages = 4;

  pullOnce();

  // The stale page went before the walk stored its own three pages.
  std::vector<std::string> pageWrites;
  // The store logs a list of keys for each write, puts and removals alike. The lists are flattened
  // in order, and keys of other state are left out.
  for (const auto& keys : store->writes) {
    for (const std::string& key : keys) {
      if (key.starts_with("reconcileSeen:")) pageWrites.push_back(key);
    }
  }
  // The five rows fill pages 0, 1 and 2, with m5 alone on the last. The same three keys come twice
  // because the first time they are put and the second time removed.
  EXPECT_EQ(pageWrites,
            (std::vector<std::string>{"reconcileSeen:3", "reconcileSeen:0", "reconcileSeen:1", "reconcileSeen:2",
                                      "reconcileSeen:0", "reconcileSeen:1", "reconcileSeen:2"}))
      << "cleared at the window's start, one put per page, cleared at the finish";
  // Records that no page named are looked up through the download links: an item the service still
  // holds would get a link, and one it does not know would not.
  const auto links = service().log().calls("POST /sync/media/download-urls");
  ASSERT_EQ(links.size(), 1u) << "the walk is finished in the same pull";
  EXPECT_NE(links[0].body.find("m-lost"), std::string::npos) << links[0].body;
  for (int n = 1; n <= 5; ++n) {
    // Searched with its quotes, so that only the whole id counts and not a part of a longer one.
    EXPECT_EQ(links[0].body.find("\"m" + std::to_string(n) + "\""), std::string::npos)
        << "seen on a page: " << links[0].body;
  }
  // The service does not know the item, so it is to be uploaded again as a new one. The checksum
  // beside it is the one from its record.
  EXPECT_EQ(state.uploadAsNew(), (SyncMap<std::optional<std::string>>{{"m-lost", "sum-m-lost"}}));
  EXPECT_FALSE(state.reconcile.active);
  EXPECT_TRUE(state.reconcile.clean);
  // Closing the walk takes the page count back to zero together with the stored pages, so the next
  // walk has nothing old to clear. The generation counts the finished walk.
  EXPECT_EQ(state.reconcile.pages, 0);
  EXPECT_EQ(state.reconcileGeneration, 1);
  EXPECT_TRUE(store->keysWithPrefix("reconcileSeen:").empty());
  EXPECT_EQ(state.lastManifestAt, at(serviceNow));
}

TEST_F(ManifestPullTest, AReconcilePageThatCannotBeStoredStillCounts) {
  // The failing store wraps this one. Reading the inner store shows what really arrived, whatever
  // the wrapper was asked to write.
  auto inner = std::make_shared<MemorySyncStateStore>();
  auto store = std::make_shared<FailingSyncStateStore>(inner);
  persistence->attach(store);
  for (int n = 1; n <= 3; ++n) addMedia(mediaRow("m" + std::to_string(n), std::chrono::seconds(100 - n)));
  state.lastManifestAt = at(serviceNow - 1h);
  state.reconcile.active = true;
  state.reconcile.clean = true;

  // The fill leaves the ids of the page in memory and does not store them. Storing is a separate
  // step, so the failure can be aimed at it.
  ASSERT_TRUE(fillOnce());
  EXPECT_EQ(state.reconcilePageIds, (std::vector<std::string>{"m1", "m2"}));
  // `failWrite` is the number of the write that fails, so this picks the very next one: after
  // three writes, the fourth. It is set after the fill so that writes made by the fill do not use
  // it up.
  store->failWrite = store->writeCount + 1;
  drive(pull->commitReconcilePage());
  // Equal counts mean that exactly one write was tried, and that it was the failing one.
  EXPECT_EQ(store->writeCount, store->failWrite) << "the put was tried";
  EXPECT_TRUE(inner->keysWithPrefix("reconcileSeen:").empty());
  // The page is counted although it was not stored, and its ids are not kept for another attempt,
  // so the walk moves on to the next page.
  EXPECT_EQ(state.reconcile.pages, 1);
  EXPECT_TRUE(state.reconcilePageIds.empty());
  EXPECT_TRUE(state.reconcile.active) << "a failing write does not end the walk";
}

// A replay of the adoption walks the whole manifest once more and ends with
// that walk: the first pull is itself whole; later, a reconcile walks it.
struct ReplayCase {
  // `pulledBefore` decides whether an end of an earlier window exists; `walkedByReconcile` is what
  // must follow from it.
  const char* name;
  bool pulledBefore;
  bool walkedByReconcile;
};

class AdoptionReplay : public ManifestPullTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(AdoptionReplay, WalksTheWholeManifestAndEndsWithIt) {
  const ReplayCase& c = GetParam();
  for (int n = 1; n <= 3; ++n) {
    const SyncMediaRow row = mediaRow("m" + std::to_string(n), std::chrono::seconds(100 - n));
    addMedia(row);
    recordInStep(row);
  }
  if (c.pulledBefore) state.lastManifestAt = at(serviceNow - 1h);
  // An open window that stands after m1. If the replay kept this position, its walk would begin at
  // m2 and m1 would not be met again.
  state.pendingManifestCursor = at(serviceNow - 10min);
  state.pendingManifestAfterId = "m1";
  state.albumAdoptionPassDone = true;
  // Works on the same state as the pull, which is how the pull learns that a replay is running and
  // can end it.
  AdoptionPhase adoption(state, *with, *persistence, *reconcile);

  // This only prepares the walk: it drops the open window, marks the replay as started and, after
  // an earlier pull, turns on a reconcile. The manifest is read by the pull that follows.
  drive(adoption.beginAdoptionReplay(run()));
  EXPECT_TRUE(state.adoptionReplayStarted);
  EXPECT_FALSE(state.albumAdoptionPassDone);
  EXPECT_FALSE(state.pendingManifestCursor);
  EXPECT_FALSE(state.pendingManifestAfterId);
  EXPECT_EQ(state.reconcile.active, c.walkedByReconcile);
  if (c.walkedByReconcile) EXPECT_EQ(state.reconcile.reason, "adoption");

  pullOnce();
  const auto calls = manifestCalls();
  // Three rows at two a page.
  ASSERT_EQ(calls.size(), 2u);
  // Also holds after an earlier pull, where a normal window would ask for changes since its end.
  // The reconcile asks without that bound, so old rows come again.
  EXPECT_FALSE(has(calls[0].query, "updatedSince")) << calls[0].query;
  EXPECT_FALSE(has(calls[0].query, "afterId")) << calls[0].query;
  EXPECT_FALSE(state.reconcile.active);
  // Closing the window ends the replay: the request and its started mark both go, and the adoption
  // pass counts as done again.
  EXPECT_FALSE(state.adoptionReplay);
  EXPECT_FALSE(state.adoptionReplayStarted);
  EXPECT_TRUE(state.albumAdoptionPassDone);
  EXPECT_EQ(state.lastManifestAt, at(serviceNow));
}

INSTANTIATE_TEST_SUITE_P(Replays, AdoptionReplay,
                         ::testing::Values(ReplayCase{"BeforeTheFirstPullCompleted", false, false},
                                           ReplayCase{"AfterAPull", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManifestPullTest, ARestartReadsAnOpenWindowAgainFromItsFirstPage) {
  const Album trip = realAlbum("Trip", {{"OLD.jpg", "0123456789"}, {"KEEP.jpg", "abcdefghij"}});
  // The real files hold ten bytes, the size `mediaRow` gives. The checksum is dropped because
  // "sum-m2" and its like could not match their contents.
  const auto inTrip = [&](std::string id, std::chrono::seconds ago, std::string name) {
    SyncMediaRow row = mediaRow(std::move(id), ago, std::move(name));
    row.clientAlbumId = trip.id;
    row.checksumSha256.reset();
    return row;
  };
  // The first page: two deletions without records. A live row of a later
  // page uses the second one's name.
  for (auto [id, name] : {std::pair{"m0", "KEEP.jpg"}, std::pair{"m1", "OLD.jpg"}}) {
    // The ids are character pointers, so one side is made a string to compare the text and not the
    // addresses. The ages put m0 first and m1 second, ahead of the live rows, which fills page one
    // with the two deletions.
    SyncMediaRow gone = inTrip(id, id == std::string("m0") ? 95s : 90s, name);
    gone.deletedAt = serviceNow - 90s;
    addMedia(gone);
  }
  // Page two holds m2 and m3, page three m4. Only m2 lies in the real album and keeps a name there
  // in use.
  for (const SyncMediaRow& row : {inTrip("m2", 80s, "KEEP.jpg"), mediaRow("m3", 67s), mediaRow("m4", 66s)}) {
    addMedia(row);
    recordInStep(row);
  }
  state.lastManifestAt = at(serviceNow - 1h);

  // The first page only, as a run cut short after it leaves the state.
  ASSERT_TRUE(fillOnce());
  // Copies the position by hand, as a pull does once a page is dealt with. Without it the window
  // would still stand at its first page and the restart would have nothing to take back.
  state.pendingManifestAfterUpdatedAt = state.nextManifestAfterUpdatedAt;
  state.pendingManifestAfterId = state.nextManifestAfterId;
  // Neither deletion has a record to say which file it means. They wait until the whole window has
  // shown which names its live rows use.
  ASSERT_EQ(state.deferredTombstones.size(), 2u);

  // What the store gives back at the next start: no deferred deletions.
  state.deferredTombstones.clear();
  // The names collected from live rows so far live in memory with the deletions, so a restart
  // loses them too.
  state.windowFileKeys.clear();
  // Gives up the position inside the window. Continuing from it would pass over m0 and m1 for
  // good, as their deferred deletions are gone.
  ManifestPullPhase::restartOpenWindow(state);
  service().log().clear();
  pullOnce();

  const auto calls = manifestCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_FALSE(has(calls[0].query, "afterId")) << calls[0].query;
  EXPECT_TRUE(has(calls[0].query, "updatedSince")) << "from the unchanged end of the last window";
  EXPECT_FALSE(exists(trip, "OLD.jpg")) << "the first page's deletion is applied";
  EXPECT_TRUE(exists(trip, "KEEP.jpg")) << "a live row of the window uses the name";
  EXPECT_EQ(state.lastManifestAt, at(serviceNow));
}

TEST_F(ManifestPullTest, AnEngineStartedAgainDoesNotContinueAWindowItsDeletionsWereLostFrom) {
  service().state().with([](ServiceData& data) { data.area<SyncState>().manifestPageSize = 2; });
  // Two pages again, and the fault below stops the first engine at the second of them.
  for (int n = 1; n <= 4; ++n) addMedia(mediaRow("m" + std::to_string(n), std::chrono::seconds(100 - n)));
  service().faults().add(InjectedFault::failWith("GET", "/sync/manifest", 500).onNthCall(2));
  // The engine keeps its own state, so the checks read `engine->state()` and not the `state` of
  // the fixture.
  buildAndLoad();
  ASSERT_TRUE(engine->state().pendingManifestAfterId) << "the first run stopped inside its window";

  // The first engine goes before the second is built, so the second has only what was stored to
  // start from.
  engine.reset();
  service().log().clear();
  buildAndLoad();
  const auto calls = manifestCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_FALSE(has(calls[0].query, "afterId")) << calls[0].query;
  // The fault is used up, so this time the window is read to its end and closed.
  EXPECT_TRUE(engine->state().lastManifestAt);
}

// A window is doubtful when both things hold: it has been open too long, and the account changed
// after it began. Of the pauses used, 61 minutes counts as too long and 30 does not. `clean` is
// the expected result.
struct StaleCase {
  const char* name;
  std::chrono::minutes pause;  // between the two pages
  std::chrono::minutes lastChangeAfterCursor;
  bool clean;
};

class StaleReconcileWindow : public ManifestPullTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleReconcileWindow, IsUncleanOnlyWhenOldAndTheAccountChanged) {
  const StaleCase& c = GetParam();
  // Three rows leave m3 for a second page, so the window is still open when the clock moves.
  for (int n = 1; n <= 3; ++n) addMedia(mediaRow("m" + std::to_string(n), std::chrono::seconds(100 - n)));
  state.lastManifestAt = at(serviceNow - 2h);
  state.reconcile.active = true;
  ASSERT_TRUE(fillOnce());
  state.pendingManifestAfterUpdatedAt = state.nextManifestAfterUpdatedAt;
  state.pendingManifestAfterId = state.nextManifestAfterId;
  ASSERT_TRUE(state.pendingManifestCursor);

  // Moves the device's clock alone; the service stays frozen. The window therefore ages by the
  // pause without the service's rows or times changing.
  time.advance(c.pause);
  SyncStatus status;
  status.reportsLastChange = true;
  // One minute after the cursor is a change the window may have missed. Minus one minute puts it
  // before the window opened, so its pages already show it.
  status.lastChangeAt = *state.pendingManifestCursor + c.lastChangeAfterCursor;
  state.status = status;
  // Asking for the next page is the moment the age of the window is judged.
  ASSERT_TRUE(fillOnce());
  EXPECT_EQ(state.reconcile.clean, c.clean);
}

INSTANTIATE_TEST_SUITE_P(Windows, StaleReconcileWindow,
                         ::testing::Values(StaleCase{"OldAndChanged", 61min, 1min, false},
                                           StaleCase{"YoungAndChanged", 30min, 1min, true},
                                           StaleCase{"OldUnchanged", 61min, -1min, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManifestPullTest, AWindowWithFailingAlbumRowsIsReadAgainTwiceThenClosed) {
  const SyncTime cursor = at(serviceNow);
  const RunContext context = run();
  // Each round stands for a window walked to its end with a failing row in it. Rounds one and two
  // raise the streak to 1 and 2 and keep the old end; the third gives up on the row.
  for (int window = 1; window <= 3; ++window) {
    state.pendingManifestCursor = cursor;
    state.pullFailuresInWindow = true;
    drive(pull->maybeAdvanceManifestCursor(context));
    if (window < 3) {
      EXPECT_FALSE(state.lastManifestAt) << window;
      EXPECT_EQ(state.pullFailureStreak, window);
    }
  }
  // The third window closes at its cursor despite the failure, so one bad row cannot hold up later
  // changes forever. The streak starts again from zero for the next window.
  EXPECT_EQ(state.lastManifestAt, cursor);
  EXPECT_EQ(state.pullFailureStreak, 0);
  EXPECT_FALSE(state.pendingManifestCursor);
}

// ---- Media rows -------------------------------------------------------------

enum class Local {
  nothing,
  // The record has the row's time but another checksum.
  recordSameInstant,
  // The record is an hour old and has the row's checksum.
  recordSameChecksum,
  recordOtherAlbum,
  // Set up like `recordSameChecksum`; the difference is that the row itself asks for a new upload.
  recordAsked,
  hiddenAlbum,
  dotTitledAlbum,
  noLocalAlbum,
  // Downloads into the album are on hold.
  heldAlbum
};
// `unchanged` means that the row is not excluded, queued or owed and that its record is as before.
// `timeTaken` and `placeholder` rewrite the record; `owed` notes a download for later without
// queueing it.
enum class Outcome { excluded, queued, unchanged, timeTaken, placeholder, owed };

struct RowCase {
  const char* name;
  std::string mediaId;
  std::optional<std::string> albumId;
  std::optional<std::string> fileName;  // none: a name the scan lists
  bool needsReupload;
  Local local;
  Outcome outcome;
  // Not compared for other outcomes; those rows of the table name a reason just to fill the field.
  ExcludedReason reason;  // with `excluded`
};

class MediaRowRule : public ManifestPullTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(MediaRowRule, DecidesWhatTheRowComesTo) {
  const RowCase& c = GetParam();
  SyncMediaRow row = mediaRow(c.mediaId, 30s, c.fileName);
  row.clientAlbumId = c.albumId;
  row.needsReupload = c.needsReupload;
  addMedia(row);
  // Puts the row, 30 s old, inside an ordinary window of changes and not a first pull.
  state.lastManifestAt = at(serviceNow - 1h);
  // A copy, so that the device's record can differ from the row the service sends.
  SyncMediaRow known = row;
  switch (c.local) {
    case Local::nothing:
      break;
    case Local::recordSameInstant:
      // A different checksum with the same time must change nothing: the equal time alone settles
      // the row.
      known.checksumSha256 = "another";
      recordInStep(known);
      break;
    case Local::recordSameChecksum:
    case Local::recordAsked:
      // An older time gets past that check, so the checksum or the request for an upload decides.
      known.updatedAt = serviceNow - 1h;
      recordInStep(known);
      break;
    case Local::recordOtherAlbum:
      known.updatedAt = serviceNow - 1h;
      // The checksum still matches, yet the row is queued, because a record counts as in step only
      // within the row's own album. The other album has to be known to the engine.
      known.clientAlbumId = "a2";
      state.albumsById["a2"] = album("a2", "Home");
      recordInStep(known);
      break;
    case Local::hiddenAlbum:
      state.hiddenRemoteAlbumIds.insert("a1");
      break;
    case Local::dotTitledAlbum:
      state.albumsById["a1"] = album("a1", ".secret");
      break;
    case Local::noLocalAlbum:
      state.albumsById.clear();
      break;
    case Local::heldAlbum:
      state.displacedDownloadHolds.insert("a1");
      break;
  }
  // Copied before the fill, since `state.record` gives a pointer to a record that the fill may
  // change.
  const std::optional<SyncMediaRecord> before =
      state.record(c.mediaId) ? std::optional(*state.record(c.mediaId)) : std::nullopt;

  // One fill and no download, so the queue still holds what the row led to.
  ASSERT_TRUE(fillOnce());
  const auto excluded = state.excludedRows().find(c.mediaId);
  EXPECT_EQ(excluded != state.excludedRows().end(), c.outcome == Outcome::excluded);
  if (c.outcome == Outcome::excluded && excluded != state.excludedRows().end()) {
    EXPECT_EQ(excluded->second.reason, c.reason);
  }
  EXPECT_EQ(state.pullQueue.size(), c.outcome == Outcome::queued ? 1u : 0u);
  EXPECT_EQ(state.owedDownloads().contains(c.mediaId), c.outcome == Outcome::owed);
  const SyncMediaRecord* after = state.record(c.mediaId);
  switch (c.outcome) {
    case Outcome::timeTaken:
      ASSERT_NE(after, nullptr);
      EXPECT_EQ(after->remoteUpdatedAt, at(row.updatedAt));
      // The file did not change, so only the time moves on. The next pull then finds the times
      // equal.
      EXPECT_EQ(after->fingerprint, before->fingerprint);
      break;
    case Outcome::placeholder:
      ASSERT_NE(after, nullptr);
      // The placeholder fingerprint marks the item as waiting for its upload, and the old checksum
      // goes with the old state.
      EXPECT_EQ(after->fingerprint, kPendingUploadFingerprint);
      EXPECT_FALSE(after->checksumSha256);
      break;
    default:
      // Two empty values are equal, so for a row without a record this also checks that none was
      // made. Queueing alone does not create one.
      EXPECT_EQ(after ? std::optional(*after) : std::nullopt, before) << "the record stays as it was";
  }
}

// The order of the checks shows in pairs of cases. A row asking for an upload makes a placeholder
// if there is a record, and is passed over if there is none. A name of 304 characters is shortened
// and not refused, while a name the folder scan would not list is excluded, since its file could
// never be seen again.
INSTANTIATE_TEST_SUITE_P(
    Rules, MediaRowRule,
    ::testing::Values(
        RowCase{"UnsafeMediaId", "m 1", "a1", std::nullopt, false, Local::nothing, Outcome::excluded,
                ExcludedReason::unsafeId},
        RowCase{"UnsafeAlbumId", "m1", "a.1", std::nullopt, false, Local::nothing, Outcome::excluded,
                ExcludedReason::unsafeId},
        RowCase{"NoAlbum", "m1", "", std::nullopt, false, Local::nothing, Outcome::excluded, ExcludedReason::noAlbum},
        RowCase{"HiddenOnTheService", "m1", "a1", std::nullopt, false, Local::hiddenAlbum, Outcome::excluded,
                ExcludedReason::hiddenAlbum},
        RowCase{"HiddenHere", "m1", "a1", std::nullopt, false, Local::dotTitledAlbum, Outcome::excluded,
                ExcludedReason::hiddenAlbum},
        RowCase{"AlbumMissing", "m1", "a1", std::nullopt, false, Local::noLocalAlbum, Outcome::excluded,
                ExcludedReason::albumMissing},
        RowCase{"SameInstant", "m1", "a1", std::nullopt, false, Local::recordSameInstant, Outcome::unchanged,
                ExcludedReason::unsafeId},
        RowCase{"SameChecksum", "m1", "a1", std::nullopt, false, Local::recordSameChecksum, Outcome::timeTaken,
                ExcludedReason::unsafeId},
        RowCase{"AskedForAgain", "m1", "a1", std::nullopt, true, Local::recordAsked, Outcome::placeholder,
                ExcludedReason::unsafeId},
        RowCase{"AskedForAgainWithoutRecord", "m1", "a1", std::nullopt, true, Local::nothing, Outcome::unchanged,
                ExcludedReason::unsafeId},
        RowCase{"RecordInAnotherAlbum", "m1", "a1", std::nullopt, false, Local::recordOtherAlbum, Outcome::queued,
                ExcludedReason::unsafeId},
        RowCase{"HeldAlbum", "m1", "a1", std::nullopt, false, Local::heldAlbum, Outcome::owed,
                ExcludedReason::unsafeId},
        RowCase{"New", "m1", "a1", std::nullopt, false, Local::nothing, Outcome::queued, ExcludedReason::unsafeId},
        RowCase{"LongNameFitted", "m1", "a1", std::string(300, 'a') + ".jpg", false, Local::nothing, Outcome::queued,
                ExcludedReason::unsafeId},
        RowCase{"NoName", "m1", "a1", "", false, Local::nothing, Outcome::excluded, ExcludedReason::unlistableName},
        RowCase{"DotName", "m1", "a1", ".x.jpg", false, Local::nothing, Outcome::excluded,
                ExcludedReason::unlistableName},
        RowCase{"TextFile", "m1", "a1", "notes.txt", false, Local::nothing, Outcome::excluded,
                ExcludedReason::unlistableName},
        RowCase{"UnknownExtension", "m1", "a1", "IMG.xyz", false, Local::nothing, Outcome::excluded,
                ExcludedReason::unlistableName}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumarex::testing
