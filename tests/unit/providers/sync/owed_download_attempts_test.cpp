// Failed tries of owed and direct downloads: the waits, parking, and the
// hand-over of a direct download to the owed ones.
#include "providers/sync/owed_download_attempts.hpp"

#include <gtest/gtest.h>

#include "providers/sync/sync_engine_state.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

// A fixed time, 20000 whole days after the epoch of SyncTime, so that no result depends on the
// real clock.
const SyncTime kT0 = SyncTime{} + std::chrono::hours(24 * 20000);

SyncMediaManifestItem row(const std::string& id) {
  SyncMediaManifestItem item;
  item.clientMediaId = id;
  item.clientAlbumId = "a1";
  item.originalFilename = "IMG_1.jpg";
  item.updatedAt = kT0 - 1h;
  return item;
}

// One failed try: the attempts before it, whether the row itself was at fault, and the attempts
// and wait expected after it.
struct AttemptCase {
  int attemptsBefore;
  bool rowFault;
  int attemptsAfter;
  std::chrono::seconds wait;
};

class OwedDownloadAttempt : public ::testing::TestWithParam<AttemptCase> {};

// The wait follows from the new attempt count: 300 s after the first failure, doubling to 2400 s
// after the fourth. Item and kind must pass through unchanged, since only the schedule may move.
TEST_P(OwedDownloadAttempt, WaitsFiveTenTwentyFortyMinutesAndParksOnlyOnFaultsOfTheRow) {
  const AttemptCase& c = GetParam();
  const OwedDownload owed{.item = row("m1"), .kind = OwedKind::conflict, .attempts = c.attemptsBefore};
  const OwedDownload next = owedDownloadFailedAt(owed, kT0, c.rowFault);
  EXPECT_EQ(next.attempts, c.attemptsAfter);
  EXPECT_EQ(next.notBefore, kT0 + c.wait);
  EXPECT_EQ(next.item, owed.item);
  EXPECT_EQ(next.kind, OwedKind::conflict);
  EXPECT_EQ(next.parked(), c.attemptsAfter >= 5);
  // The end of the wait is inclusive: one second earlier the row is not due, at notBefore itself
  // it is.
  EXPECT_FALSE(next.dueAt(kT0 + c.wait - 1s));
  EXPECT_TRUE(next.dueAt(kT0 + c.wait));
}

// Failures that are not the row's fault stop counting at 4, so an outage cannot park a row however
// long it lasts. That is why 4 stays 4 with a 2400 s wait, and why 5 and 9 fall back to 4.
INSTANTIATE_TEST_SUITE_P(Tries, OwedDownloadAttempt,
                         ::testing::Values(AttemptCase{0, false, 1, 300s}, AttemptCase{1, false, 2, 600s},
                                           AttemptCase{2, true, 3, 1200s}, AttemptCase{3, false, 4, 2400s},
                                           AttemptCase{4, false, 4, 2400s},
                                           // The fifth fault of the row parks it for a week.
                                           AttemptCase{4, true, 5, 604800s}, AttemptCase{5, true, 6, 604800s},
                                           // A network failure of a parked row brings it back after 40 minutes.
                                           AttemptCase{5, false, 4, 2400s}, AttemptCase{9, false, 4, 2400s}));

// The longest wait given is a week, so a notBefore a year ahead cannot come from a normal failure,
// for example after the clock was moved back. It is ignored, while one 6 days ahead still holds
// the row.
TEST(OwedDownloadDue, ANotBeforeAYearAheadIsDueAtOnce) {
  const OwedDownload owed{.item = row("m1"), .attempts = 5, .notBefore = kT0 + 24h * 365};
  EXPECT_TRUE(owed.dueAt(kT0));
  const OwedDownload waiting{.item = row("m1"), .attempts = 5, .notBefore = kT0 + 24h * 6};
  EXPECT_FALSE(waiting.dueAt(kT0));
}

// The first two failures only raise attempts on the direct download. The third removes it and
// creates an owed one with attempts back at 0, so the row gets the full series of owed tries. A
// refetch becomes missing, anything else conflict.
TEST(DirectDownloadFailure, ThreeFailedTriesHandTheRowToTheOwedDownloadsOfItsKind) {
  struct Case {
    bool refetch;
    OwedKind kind;
  };
  for (const Case c : {Case{false, OwedKind::conflict}, Case{true, OwedKind::missing}}) {
    SCOPED_TRACE(c.refetch ? "refetch" : "conflict");
    SyncEngineState state;
    state.conflictDownloads["m1"] = DirectDownload{.item = row("m1"), .refetch = c.refetch};
    noteDirectDownloadFailure(state, "m1");
    noteDirectDownloadFailure(state, "m1");
    ASSERT_TRUE(state.conflictDownloads.contains("m1"));
    EXPECT_EQ(state.conflictDownloads.at("m1").attempts, 2);
    EXPECT_FALSE(state.owedDownloads().contains("m1"));
    noteDirectDownloadFailure(state, "m1");
    EXPECT_FALSE(state.conflictDownloads.contains("m1"));
    ASSERT_TRUE(state.owedDownloads().contains("m1"));
    EXPECT_EQ(state.owedDownloads().at("m1").kind, c.kind);
    EXPECT_EQ(state.owedDownloads().at("m1").attempts, 0);
  }
}

}  // namespace
}  // namespace lumarex::testing
