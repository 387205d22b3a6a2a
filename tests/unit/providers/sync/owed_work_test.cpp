// Owed downloads and deletions: the wait between tries, a newer row for an
// owed download, and which rows may be owed at all.
#include "providers/sync/owed_work.hpp"

#include <gtest/gtest.h>

#include "providers/sync/sync_engine_state.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

// A fixed base time; the tests pass it, or small offsets from it, as the current time and as row
// times.
const SyncTime kT0 = SyncTime{} + std::chrono::hours(24 * 20000);

// The parks flag tells whether the kind of work can be parked, which changes the wait only from
// the fifth attempt on.
struct WaitCase {
  int attempts;
  bool parks;
  std::chrono::seconds wait;
};

class OwedWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(OwedWait, DoublesFrom300SecondsToItsCap) {
  const WaitCase& c = GetParam();
  EXPECT_EQ(owedWaitAfter(c.attempts, c.parks), c.wait) << c.attempts << (c.parks ? " parks" : "");
}

// The wait is 300 s doubled for each attempt after the first: attempt 7 gives 300 * 64 = 19200 s,
// and attempt 8 would give 38400 s but is capped at 21600 s. Zero and negative counts give the
// first wait, and 1000 shows that the doubling must not overflow. With parking, attempt 4 still
// gives 2400 s and attempt 5 jumps to a week.
INSTANTIATE_TEST_SUITE_P(Attempts, OwedWait,
                         ::testing::Values(WaitCase{0, false, 300s}, WaitCase{1, false, 300s}, WaitCase{2, false, 600s},
                                           WaitCase{3, false, 1200s}, WaitCase{5, false, 4800s},
                                           WaitCase{7, false, 19200s}, WaitCase{8, false, 21600s},
                                           WaitCase{17, false, 21600s}, WaitCase{1000, false, 21600s},
                                           WaitCase{-3, false, 300s}, WaitCase{4, true, 2400s},
                                           WaitCase{5, true, 604800s}, WaitCase{40, true, 604800s}));

// Passing nullopt or an empty string as the album builds a row that belongs to no usable album.
SyncMediaManifestItem row(std::string id, SyncTime updatedAt, std::optional<std::string> album = "a1") {
  SyncMediaManifestItem item;
  item.clientMediaId = std::move(id);
  item.clientAlbumId = std::move(album);
  item.originalFilename = "IMG_1.jpg";
  item.updatedAt = updatedAt;
  return item;
}

// The first call only records the deletion, with no attempts and no wait; each later call for the
// same id counts as a failed try.
TEST(OwedDeletionTest, EachFailureWaitsLongerAndKeepsTheFirstRow) {
  SyncEngineState state;
  const SyncMediaManifestItem first = row("m1", kT0);
  oweDeletion(state, first, kT0);
  ASSERT_TRUE(state.owedDeletions().contains("m1"));
  EXPECT_EQ(state.owedDeletions().at("m1"), (OwedDeletion{first, 0, std::nullopt})) << "due at once";

  // The row times of these calls are newer, yet the first row is kept. The second failure waits
  // 600 s counted from its own time, kT0 + 20 s, not from the first call.
  oweDeletion(state, row("m1", kT0 + 1h), kT0 + 10s);
  oweDeletion(state, row("m1", kT0 + 2h), kT0 + 20s);
  const OwedDeletion& owed = state.owedDeletions().at("m1");
  EXPECT_EQ(owed.item, first);
  EXPECT_EQ(owed.attempts, 2);
  EXPECT_EQ(owed.notBefore, kT0 + 20s + 600s);
  EXPECT_TRUE(state.marks().dirtyOwedDeletionIds.contains("m1"));

  // An id with a space is not safe, so the call must leave no entry behind.
  oweDeletion(state, row("bad id", kT0), kT0);
  EXPECT_FALSE(state.owedDeletions().contains("bad id"));
}

TEST(OwedDownloadTest, ANewerRowRestartsTheTriesAndAnOlderOneChangesNothing) {
  SyncEngineState state;
  ASSERT_TRUE(oweDownload(state, row("m1", kT0), OwedKind::conflict));
  // The entry is given 6 attempts and a day's wait, so that a restart of the tries would show. Its
  // marks are then taken, so any mark seen later comes from the calls below.
  OwedDownload tried = state.owedDownloads().at("m1");
  tried.attempts = 6;
  tried.notBefore = kT0 + 24h;
  state.putOwedDownload("m1", tried);
  (void)state.takeMarks();

  EXPECT_FALSE(oweDownload(state, row("m1", kT0)));
  EXPECT_FALSE(oweDownload(state, row("m1", kT0 - 1s)));
  EXPECT_EQ(state.owedDownloads().at("m1"), tried);
  EXPECT_TRUE(state.marks().empty()) << "an older or equal row marks nothing";

  // One microsecond is enough to count as newer. The row is replaced, the attempts and the wait
  // are reset, the kind stays conflict, and the id is marked dirty.
  const SyncMediaManifestItem newer = row("m1", kT0 + 1us);
  EXPECT_TRUE(oweDownload(state, newer));
  EXPECT_EQ(state.owedDownloads().at("m1"), (OwedDownload{newer, OwedKind::conflict, 0, std::nullopt}));
  EXPECT_TRUE(state.marks().dirtyOwedIds.contains("m1"));
}

// Each row breaks one condition: deleted, no album, empty album id, a slash in the album id, a
// space in the media id. A refusal returns false and stores nothing.
TEST(OwedDownloadTest, OnlyLiveRowsWithSafeIdsAndAnAlbumAreOwed) {
  SyncEngineState state;
  SyncMediaManifestItem tombstone = row("m1", kT0);
  tombstone.deletedAt = kT0;
  EXPECT_FALSE(oweDownload(state, tombstone));
  EXPECT_FALSE(oweDownload(state, row("m2", kT0, std::nullopt)));
  EXPECT_FALSE(oweDownload(state, row("m3", kT0, "")));
  EXPECT_FALSE(oweDownload(state, row("m4", kT0, "a/1")));
  EXPECT_FALSE(oweDownload(state, row("m 5", kT0)));
  EXPECT_TRUE(state.owedDownloads().empty());
}

}  // namespace
}  // namespace lumarex::testing
