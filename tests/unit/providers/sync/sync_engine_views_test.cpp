// The derived views of the sync engine's state, on the manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "core/testing/manual_time.hpp"
#include "models/record_time.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// Checks the answers that the sync engine derives from its state and the clock: when an owed
// download may be tried again, which albums show as held, what a push can send, and when the
// engine is idle enough to compare. A test builds its state by hand with the small builders below,
// asks a view about it and compares the answer; no store or server takes part. Time comes from a
// ManualTime, which nowOf turns into the SyncTime that the views take as an argument, so it moves
// where a test moves it.
SyncTime nowOf(const ManualTime& time) {
  return localtime::fromClock(time.now());
}

// A text that does not parse fails the test but does not stop it, because a function that returns
// a value cannot use the ASSERT macros. The caller then goes on with the default SyncTime, which
// is the epoch.
SyncTime utc(std::string_view text) {
  const auto parsed = parseIsoTime(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? parsed->moment : SyncTime{};
}

SyncMediaManifestItem row(std::string id, std::string albumId) {
  SyncMediaManifestItem item;
  item.clientMediaId = std::move(id);
  item.clientAlbumId = std::move(albumId);
  item.originalFilename = "IMG_1.jpg";
  item.mediaKind = "image";
  item.mimeType = "image/jpeg";
  return item;
}

// The item's id comes from the number of attempts, so two downloads with the same count carry the
// same item id. Tests that need both in one state put them under different keys.
OwedDownload owed(int attempts, std::optional<SyncTime> notBefore, std::string albumId = "album-a") {
  OwedDownload download;
  download.item = row("m-" + std::to_string(attempts), std::move(albumId));
  download.attempts = attempts;
  download.notBefore = notBefore;
  return download;
}

// The fields left at their defaults matter: the tests below count on an album that can be edited,
// holds no items, and is neither linked nor shared.
Album album(std::string id) {
  Album a;
  a.id = std::move(id);
  a.title = "Album";
  a.directoryPath = "/pictures/" + a.id;
  return a;
}

// The fingerprint is the marker of an upload still to come, not the usual name, size and time, so
// no file size can be read from it.
SyncMediaRecord placeholder(std::string id, std::string albumId, std::string path) {
  SyncMediaRecord record;
  record.clientMediaId = std::move(id);
  record.albumId = std::move(albumId);
  record.localPath = std::move(path);
  record.fingerprint = std::string(kPendingUploadFingerprint);
  return record;
}

// ---- Backoff -------------------------------------------------------------------

struct DueCase {
  const char* name;
  int attempts;
  // Without a value the download has no not-before time at all; a negative value puts it in the
  // past.
  std::optional<std::chrono::seconds> ahead;  // not-before time from now
  bool due;
};

class OwedDownloadDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(OwedDownloadDue, FollowsTheBackoffOfItsAttempts) {
  const DueCase& c = GetParam();
  ManualTime time;
  const SyncTime now = nowOf(time);
  std::optional<SyncTime> notBefore;
  if (c.ahead) notBefore = now + *c.ahead;
  EXPECT_EQ(owed(c.attempts, notBefore).dueAt(now), c.due);
}

// A download waits while its not-before time lies ahead, but no further ahead than the longest
// backoff for its attempts plus 300 s of slack. For four failures the cap is 6 h: 2 h ahead waits,
// 6 h and 300 s still waits, 6 h and 301 s is due. From five failures on the cap is seven days, so
// the same 8 h that is due after four failures still waits after five.
INSTANTIATE_TEST_SUITE_P(
    Backoff, OwedDownloadDue,
    ::testing::Values(DueCase{"NoNotBefore", 0, std::nullopt, true}, DueCase{"NotBeforeIsNow", 1, 0s, true},
                      DueCase{"NotBeforePassed", 3, -1s, true}, DueCase{"FourFailsTwoHoursAhead", 4, 2h, false},
                      DueCase{"FourFailsEightHoursAhead", 4, 8h, true},
                      DueCase{"FourFailsAtCapAndSlack", 4, 6h + 300s, false},
                      DueCase{"FourFailsPastCapAndSlack", 4, 6h + 301s, true},
                      DueCase{"ParkedEightHoursAhead", 5, 8h, false},
                      DueCase{"ParkedSevenDaysAndSlackHonoured", 5, std::chrono::days(7) + 300s, false},
                      DueCase{"ParkedPastSevenDaysAndSlack", 5, std::chrono::days(7) + 301s, true},
                      DueCase{"ManyFailsParkedToo", 12, std::chrono::days(6), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Both not-before times are fixed before the clock goes back 30 days. After that they lie 30 days
// and 1 h, and 36 days, ahead, beyond the caps of 6 h and seven days, so both count as over.
// Without the cap these downloads would wait more than a month.
TEST(OwedDownloadDue, AClockSetBackMakesEveryBackoffOver) {
  ManualTime time;
  const SyncTime stampedAt = nowOf(time);
  const OwedDownload waiting = owed(4, stampedAt + 1h);
  const OwedDownload parked = owed(5, stampedAt + std::chrono::days(6));
  EXPECT_FALSE(waiting.dueAt(nowOf(time)));
  EXPECT_FALSE(parked.dueAt(nowOf(time)));

  time.setWallTime(time.now() - std::chrono::days(30));
  EXPECT_TRUE(waiting.dueAt(nowOf(time)));
  EXPECT_TRUE(parked.dueAt(nowOf(time)));
}

// The arguments are the not-before time, now and the cap. The first two calls span the whole
// range, where a plain subtraction would overflow. In the third, now plus the cap would pass the
// latest time, yet the wait of 1 h lies within 6 h and must still hold.
TEST(OwedDownloadDue, TimesAtTheEndsOfTheirRangeNeverOverflow) {
  const SyncTime earliest{SyncTime::duration(std::numeric_limits<SyncTime::rep>::min())};
  const SyncTime latest{SyncTime::duration(std::numeric_limits<SyncTime::rep>::max())};
  EXPECT_TRUE(backoffOver(latest, earliest, std::chrono::days(7)));
  EXPECT_TRUE(backoffOver(earliest, latest, std::chrono::days(7)));
  EXPECT_FALSE(backoffOver(latest, latest - 1h, std::chrono::hours(6)));
}

// Parking depends on the count of failures and not on the not-before time: "m-9" has none and
// still counts, while "m-4" is one failure short.
TEST(SyncEngineViews, ParkedDownloadsAreThoseWithFiveOrMoreFailures) {
  ManualTime time;
  SyncEngineState state;
  state.putOwedDownload("m-4", owed(4, std::nullopt));
  state.putOwedDownload("m-5", owed(5, nowOf(time) + std::chrono::days(7) + 300s));
  state.putOwedDownload("m-9", owed(9, std::nullopt));
  EXPECT_EQ(state.parkedDownloadCount(), 2u);
}

TEST(SyncEngineViews, OwedDueSkipsAlbumsWhoseDownloadsAreHeld) {
  ManualTime time;
  SyncEngineState state;
  EXPECT_FALSE(state.owedDue(nowOf(time)));

  state.putOwedDownload("m-1", owed(1, std::nullopt, "album-a"));
  // The item inside has the same id as the one above; the key and the album keep the two apart.
  state.putOwedDownload("m-2", owed(1, nowOf(time) + 1h, "album-b"));
  EXPECT_TRUE(state.owedDue(nowOf(time)));

  state.displacedDownloadHolds.insert("album-a");
  EXPECT_FALSE(state.owedDue(nowOf(time))) << "the due one is held, the other waits";
  // Emptied first, so that the next answer rests on the camera hold alone.
  state.displacedDownloadHolds.clear();
  state.cameraDownloadHolds.insert("album-a");
  EXPECT_FALSE(state.owedDue(nowOf(time)));

  // Exactly one hour on, the not-before time equals now, which counts as passed. "album-a" is
  // still held, so the true answer can come only from "album-b".
  time.advance(std::chrono::duration_cast<std::chrono::milliseconds>(1h));
  EXPECT_TRUE(state.owedDue(nowOf(time))) << "album-b's backoff is over";
}

// ---- Holds -------------------------------------------------------------------

TEST(SyncEngineViews, HeldAlbumIdsListAnAlbumHeldTwiceOnce) {
  SyncEngineState state;
  state.displacedUploadHolds = {"a", "b"};
  // "b" is now in two of the sets, which hold four entries between them but name three albums.
  state.newAlbumHoldsShown = {"b"};
  state.cameraElsewhereHolds = {"c"};
  EXPECT_EQ(state.heldAlbumIds(), (SyncIds{"a", "b", "c"}));
  EXPECT_EQ(state.heldAlbumCount(), 3u);
}

TEST(SyncEngineViews, HeldAlbumIdsAreTheShownHoldsOnly) {
  struct Case {
    const char* set;
    // A pointer to member lets one loop fill a different set for each row.
    SyncIds SyncEngineState::*field;
    bool shown;
  };
  // Each set is filled alone in a fresh state, so a row tells whether that one set reaches the
  // view. A new set of holds needs a row of its own here, as the table does not find it by itself.
  const Case cases[] = {
      {"displacedUploadHolds", &SyncEngineState::displacedUploadHolds, true},
      {"displacedNewAlbumHolds", &SyncEngineState::displacedNewAlbumHolds, true},
      {"displacedDownloadHolds", &SyncEngineState::displacedDownloadHolds, true},
      {"newAlbumHoldsShown", &SyncEngineState::newAlbumHoldsShown, true},
      {"cameraElsewhereHolds", &SyncEngineState::cameraElsewhereHolds, true},
      {"newAlbumHolds", &SyncEngineState::newAlbumHolds, false},
      {"overlappingAlbums", &SyncEngineState::overlappingAlbums, false},
      {"cameraUploadHolds", &SyncEngineState::cameraUploadHolds, false},
      {"cameraDownloadHolds", &SyncEngineState::cameraDownloadHolds, false},
  };
  for (const Case& c : cases) {
    SyncEngineState state;
    (state.*c.field).insert("x");
    EXPECT_EQ(state.heldAlbumCount(), c.shown ? 1u : 0u) << c.set;
  }
}

// ---- Sending placeholders ---------------------------------------------------------

TEST(SyncEngineViews, ARawPlaceholderBecomesSendableWhenTheStatusReportsRaw) {
  // Neither record changes during the test; only the status does. The view must therefore read the
  // status at each call, so that a raw file turned away earlier can go once support is reported.
  // The jpeg shows that a missing status does not hold back other files.
  SyncEngineState state;
  state.albumsById.emplace("album-a", album("album-a"));
  const SyncMediaRecord raw = placeholder("m-1", "album-a", "/pictures/album-a/IMG_0001.CR2");
  const SyncMediaRecord jpeg = placeholder("m-2", "album-a", "/pictures/album-a/IMG_0002.jpg");

  EXPECT_FALSE(state.pushCanSend(raw)) << "no status yet";
  EXPECT_TRUE(state.pushCanSend(jpeg));

  state.status = SyncStatus{};
  EXPECT_FALSE(state.pushCanSend(raw));

  SyncStatus later;
  later.rawSupport = true;
  state.status = later;
  EXPECT_TRUE(state.pushCanSend(raw));
}

TEST(SyncEngineViews, PushCanSendRefusesWhatCannotGoUpNow) {
  struct Case {
    const char* name;
    std::string albumId;
    std::string fingerprint;
    std::optional<std::int64_t> maxUploadBytes;
    bool tooLargePath;
    bool sendable;
  };
  // The size is the next to last part of the fingerprint, counted from the end because a title may
  // contain bars: "a|b|6000|1700000000000" gives 6000, which is over 5000, while counting from the
  // front would find "b". A file of exactly the limit may go, and a limit of 0 means none. The
  // rows without a limit are refused on other grounds.
  const Case cases[] = {
      {"Sendable", "album-a", "IMG.jpg|2000|1700000000000", 5000, false, true},
      {"UnknownAlbum", "album-x", "IMG.jpg|2000|1700000000000", std::nullopt, false, false},
      {"ViewOnlyAlbum", "album-v", "IMG.jpg|2000|1700000000000", std::nullopt, false, false},
      {"TooLargeThisRun", "album-a", "IMG.jpg|2000|1700000000000", std::nullopt, true, false},
      {"LargerThanTheLimit", "album-a", "IMG.jpg|6000|1700000000000", 5000, false, false},
      {"ExactlyTheLimit", "album-a", "IMG.jpg|5000|1700000000000", 5000, false, true},
      {"NoLimitAtZero", "album-a", "IMG.jpg|6000|1700000000000", 0, false, true},
      {"TitleWithBars", "album-a", "a|b|6000|1700000000000", 5000, false, false},
      {"PlaceholderHasNoSize", "album-a", "pending-upload", 5000, false, true},
  };
  for (const Case& c : cases) {
    SyncEngineState state;
    state.albumsById.emplace("album-a", album("album-a"));
    Album viewOnly = album("album-v");
    viewOnly.canEditMedia = false;
    state.albumsById.emplace("album-v", viewOnly);
    SyncStatus status;
    status.maxUploadBytes = c.maxUploadBytes;
    state.status = status;
    SyncMediaRecord record = placeholder("m-1", c.albumId, "/pictures/" + c.albumId + "/IMG.jpg");
    record.fingerprint = c.fingerprint;
    // The set holds local paths and not media ids.
    if (c.tooLargePath) state.tooLargePathsInRun.insert(record.localPath);
    EXPECT_EQ(state.pushCanSend(record), c.sendable) << c.name;
  }
}

// ---- Idle for comparison and camera links --------------------------------------------

TEST(SyncEngineViews, IdleForComparisonNeedsAPulledManifestAndNothingPending) {
  ManualTime time;
  const SyncTime now = nowOf(time);
  // The baseline has to be idle by itself. Otherwise the rows below would pass whatever their one
  // change does.
  auto idle = [&] {
    SyncEngineState state;
    state.lastManifestAt = now;
    state.albumsById.emplace("album-a", album("album-a"));
    return state.idleForComparison(now);
  };
  EXPECT_TRUE(idle());

  struct Case {
    const char* name;
    std::function<void(SyncEngineState&)> change;
  };
  // Each row adds one reason not to be idle. The last one depends on the "album-a" of the
  // baseline, since a placeholder of an unknown album cannot be sent and would not count as
  // pending.
  const Case cases[] = {
      {"NoManifestYet", [](SyncEngineState& s) { s.lastManifestAt.reset(); }},
      {"CursorPending", [&](SyncEngineState& s) { s.pendingManifestCursor = now; }},
      {"AfterIdPending", [](SyncEngineState& s) { s.pendingManifestAfterId = "m-9"; }},
      {"NextPageWaits", [](SyncEngineState& s) { s.nextManifestAfterId = "m-9"; }},
      {"WindowEndWaits", [](SyncEngineState& s) { s.nextManifestAfterUpdatedAt = "2026-01-01T00:00:00.000Z"; }},
      {"UploadsWait", [](SyncEngineState& s) { s.pendingUploads.push_back({}); }},
      {"PageDownloadsWait", [](SyncEngineState& s) { s.pullQueue.push_back(row("m-1", "album-a")); }},
      {"ConflictDownloadsWait", [](SyncEngineState& s) { s.conflictDownloads.emplace("m-1", DirectDownload{}); }},
      {"MovesWait", [](SyncEngineState& s) { s.pendingMediaMoves.emplace("m-1", PendingMediaMove{}); }},
      {"AlbumDeletionsWait", [](SyncEngineState& s) { s.pendingAlbumDeletions.insert("album-b"); }},
      {"OwedDeletionsWait", [](SyncEngineState& s) { s.putOwedDeletion("m-1", OwedDeletion{}); }},
      {"OwedDownloadDue", [](SyncEngineState& s) { s.putOwedDownload("m-1", owed(1, std::nullopt)); }},
      {"SendablePlaceholder",
       [](SyncEngineState& s) { s.storeRecord(placeholder("m-1", "album-a", "/pictures/album-a/a.jpg")); }},
  };
  for (const Case& c : cases) {
    SyncEngineState state;
    state.lastManifestAt = now;
    state.albumsById.emplace("album-a", album("album-a"));
    c.change(state);
    EXPECT_FALSE(state.idleForComparison(now)) << c.name;
  }

  // Work that cannot go ahead now must not block the comparison, or one placeholder of a missing
  // album would hold it back for as long as the record stays.
  SyncEngineState waiting;
  waiting.lastManifestAt = now;
  waiting.putOwedDownload("m-1", owed(1, now + 1h));
  waiting.storeRecord(placeholder("m-2", "album-gone", "/pictures/gone/a.jpg"));
  EXPECT_TRUE(waiting.idleForComparison(now)) << "an owed download not due and a placeholder that cannot go";
}

TEST(SyncEngineViews, CameraCanLinkToAnEmptyManagedAlbumOnly) {
  SyncEngineState state;
  // An album the state does not know gives no reason to refuse.
  EXPECT_TRUE(state.cameraCanLinkTo("unknown"));

  state.albumsById.emplace("empty", album("empty"));
  EXPECT_TRUE(state.cameraCanLinkTo("empty"));

  Album linked = album("linked");
  linked.storageType = AlbumStorageType::linked;
  Album shared = album("shared");
  shared.shared = true;
  Album full = album("full");
  full.itemCount = 3;
  // Each of the three differs from the accepted album in one field, so each refusal has a single
  // cause.
  for (const Album& a : {linked, shared, full}) {
    state.albumsById.emplace(a.id, a);
    EXPECT_FALSE(state.cameraCanLinkTo(a.id)) << a.id;
  }

  // The album's item count is still 0 here. A stored record alone is enough to make it count as
  // not empty.
  SyncMediaRecord record = placeholder("m-1", "empty", "/pictures/empty/a.jpg");
  state.storeRecord(record);
  EXPECT_FALSE(state.cameraCanLinkTo("empty")) << "a media record belongs to it";
}

// ---- Small helpers -------------------------------------------------------------

TEST(SyncEngineViews, WholeSecondsTruncateTheMilliseconds) {
  EXPECT_EQ(wholeSeconds(utc("1970-01-01T00:00:01.999Z")), 1);
  EXPECT_EQ(wholeSeconds(utc("1970-01-01T00:00:01.999999Z")), 1);
  EXPECT_EQ(wholeSeconds(utc("1970-01-01T00:00:00.000Z")), 0);
  EXPECT_EQ(wholeSeconds(utc("2026-12-17T10:00:00.500Z")), 1'797'501'600);
  // Half a second before the epoch is -0.5 s, which goes to 0 when cut towards zero; rounding down
  // would give -1.
  EXPECT_EQ(wholeSeconds(utc("1969-12-31T23:59:59.500Z")), 0) << "truncated, not floored";
}

TEST(SyncEngineViews, TransportsThatAllowTransfers) {
  struct Case {
    NetworkTransport transport;
    bool withoutMobileSetting;
    bool withMobileSetting;
  };
  // The setting makes a difference for mobile alone. Offline refuses either way, and an unknown
  // transport is allowed rather than blocked.
  const Case cases[] = {
      {NetworkTransport::offline, false, false},  {NetworkTransport::mobile, false, true},
      {NetworkTransport::wifi, true, true},       {NetworkTransport::ethernet, true, true},
      {NetworkTransport::vpnOrOther, true, true}, {NetworkTransport::unknown, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transportAllowsTransfers(c.transport, false), c.withoutMobileSetting) << toString(c.transport);
    EXPECT_EQ(transportAllowsTransfers(c.transport, true), c.withMobileSetting) << toString(c.transport);
  }
}

TEST(SyncEngineViews, ManifestWindowIncompleteWhileAnAfterIdWaits) {
  SyncEngineState state;
  EXPECT_FALSE(state.manifestWindowIncomplete());
  state.nextManifestAfterId = "m-1";
  EXPECT_TRUE(state.manifestWindowIncomplete());
  // Cleared first, to show that the pending id is enough without the other.
  state.nextManifestAfterId.reset();
  state.pendingManifestAfterId = "m-1";
  EXPECT_TRUE(state.manifestWindowIncomplete());
}

TEST(SyncAlbumSignature, ThePinnedFlagIsTheNextToLastPart) {
  struct Case {
    std::string signature;
    std::optional<bool> pinned;
  };
  // Parts are counted from the end because a title may contain bars. In "a|false|b|true|true" the
  // next to last part is true, while the second from the front would be false. Fewer than three
  // parts, or a word other than true or false, gives no answer, which a caller can tell from "not
  // pinned".
  const Case cases[] = {
      {"Holiday|true|false", true},
      {"Holiday|false|true", false},
      {"Cats | Dogs|true|false", true},
      {"a|false|b|true|true", true},
      {"|false|false", false},
      {"Holiday|true", std::nullopt},
      {"Holiday", std::nullopt},
      {"", std::nullopt},
      {"Holiday|yes|false", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SyncAlbumRecord::pinnedOfSignature(c.signature), c.pinned) << c.signature;
  }
  // Runs the writer and the reader on the same title with a bar, so a change to the format on one
  // side alone fails here.
  SyncAlbumManifestItem albumRow;
  albumRow.title = "Cats | Dogs";
  albumRow.isPinned = true;
  const std::string signature = SyncAlbumRecord::signatureForManifestItem(albumRow);
  EXPECT_EQ(signature, "Cats | Dogs|true|false");
  EXPECT_EQ(SyncAlbumRecord::pinnedOfSignature(signature), true);
}

TEST(SyncTimeText, StoredTimesAreUtcToTheMicrosecondAndBadTextsReadAsNone) {
  struct Case {
    const char* text;
    std::optional<const char*> storedAgain;
  };
  // Offsets are turned into UTC, so 19:00 at +01:00 is stored as 18:00. Microseconds appear only
  // when the time has them; otherwise three digits are written, even for whole seconds. One
  // millisecond past the last accepted time is refused, and so is a day that does not exist, such
  // as 30 February.
  const Case cases[] = {
      {"2026-03-15T18:00:00.250Z", "2026-03-15T18:00:00.250Z"},
      {"2026-03-15T18:00:00.250793Z", "2026-03-15T18:00:00.250793Z"},
      {"2026-03-15T19:00:00+01:00", "2026-03-15T18:00:00.000Z"},
      {"1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00.000Z"},
      {"+275760-09-13T00:00:00.000Z", "+275760-09-13T00:00:00.000Z"},
      {"+275760-09-13T00:00:00.001Z", std::nullopt},
      {"-271821-04-19T23:59:59.999Z", std::nullopt},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto time = parseSyncTime(c.text);
    // Has to stop the test on a mismatch, because the next line reads the expected text whenever a
    // time was parsed.
    ASSERT_EQ(time.has_value(), c.storedAgain.has_value()) << c.text;
    if (time) EXPECT_EQ(formatSyncTime(*time), *c.storedAgain) << c.text;
  }
  // A time from a clock set far ahead still gives an answer, never a throw.
  const auto far = parseSyncTime("+275760-09-13T00:00:00.000Z");
  ASSERT_TRUE(far.has_value());
  ManualTime time;
  // A not-before time this far ahead is beyond the cap, so the download is due at once instead of
  // waiting for that year.
  EXPECT_TRUE(owed(1, far).dueAt(nowOf(time)));
}

}  // namespace
}  // namespace lumarex
