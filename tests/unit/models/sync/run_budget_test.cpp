// The allowance of one run: the admission rule in its order at the levels
// that limit (1, 3) and the one that does not (5).
#include "models/sync/run_budget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumarex {
namespace {

// Held in 64 bits because 2048 * kMiB is 2147483648, one more than a 32-bit int can hold.
constexpr std::int64_t kMiB = 1024 * 1024;

struct Transfer {
  std::int64_t bytes;
  bool download;
};

struct AdmitCase {
  std::string name;
  int level;
  std::vector<Transfer> before;  // transfers the run already made
  // True asks for an upload, which must leave the download reserve untouched; false asks for a
  // download, which may spend it.
  bool pushing;
  std::int64_t size;
  bool admitted;
};

class BudgetAdmits : public ::testing::TestWithParam<AdmitCase> {};

// Replays the earlier transfers through consume(), so the counters and the "first transfer" flags
// stand as they would in the middle of a run, and only then asks admits().
TEST_P(BudgetAdmits, AppliesTheRulesInOrder) {
  const AdmitCase& c = GetParam();
  RunBudget budget(SyncTuning::forLevel(c.level));
  for (const Transfer& t : c.before) budget.consume(t.bytes, t.download);
  // consume() is told the direction of each transfer by its argument; admits() gets only a size,
  // so the direction of the next one is set here.
  budget.pushing = c.pushing;
  EXPECT_EQ(budget.admits(c.size), c.admitted);
}

std::vector<Transfer> uploads(int count, std::int64_t bytes) {
  return std::vector<Transfer>(count, {bytes, false});
}

// After 124 uploads at level 3, 126 items are left, one above the reserve, so another upload
// passes; after 125 none does. At level 1, 100 MiB used leaves 156: an upload of 28 leaves exactly
// 128 and passes, one of 200 does not. Size does not stop the first transfer of a run or its first
// download, so 300 MiB passes on an untouched budget.
INSTANTIATE_TEST_SUITE_P(
    Levels, BudgetAdmits,
    ::testing::Values(
        // Level 3: 250 items, 125 of them kept for downloads.
        AdmitCase{"Level3UploadsUpTo125", 3, uploads(124, 1000), true, 1000, true},
        AdmitCase{"Level3The126thUploadWaits", 3, uploads(125, 1000), true, 1000, false},
        AdmitCase{"Level3DownloadsSpendTheReserve", 3, uploads(125, 1000), false, 1000, true},
        AdmitCase{"Level3NoItemsLeftRefusesDownloads", 3, uploads(250, 1000), false, 1, false},
        // Level 1: 256 MiB, 128 MiB kept for downloads.
        AdmitCase{"Level1BigVideoAsFirstTransfer", 1, {}, true, 300 * kMiB, true},
        AdmitCase{"Level1BigVideoAfterAnotherTransfer", 1, uploads(1, 1), true, 300 * kMiB, false},
        AdmitCase{"Level1UploadCuttingIntoTheByteReserve", 1, uploads(1, 100 * kMiB), true, 200 * kMiB, false},
        AdmitCase{"Level1UploadLeavingTheByteReserve", 1, uploads(1, 100 * kMiB), true, 28 * kMiB, true},
        AdmitCase{"Level1FirstDownloadWhateverItsSize", 1, uploads(1, 100 * kMiB), false, 200 * kMiB, true},
        AdmitCase{"Level1SecondDownloadTooLarge", 1, {{1, true}}, false, 256 * kMiB, false},
        AdmitCase{"Level1UploadOfTheWholeRunFits", 1, {}, true, 256 * kMiB, true},
        AdmitCase{"Level1UploadJustOverTheRunFirst", 1, {}, true, 256 * kMiB + 1, true},
        AdmitCase{"Level1The21stUploadWaits", 1, uploads(20, 1), true, 1, false},
        // Level 5 refuses nothing.
        AdmitCase{"Level5AfterManyUploads", 5, uploads(10000, 1), true, 1, true},
        AdmitCase{"Level5HugeUploadAfterOthers", 5, uploads(3, 10 * kMiB), true, 1LL << 40, true},
        AdmitCase{"Level5HugeDownloadAfterOthers", 5, {{1, true}}, false, 1LL << 40, true}),
    [](const auto& info) { return info.param.name; });

// An even limit such as 250 gives 125 however the half is rounded. The odd limit at the end tells
// the two apart: 41 / 2 is 20, and 41 - 20 reserves 21.
TEST(RunBudget, ReservesAreTheLimitLessItsIntegerHalf) {
  struct Case {
    int level;
    std::optional<std::int64_t> items;
    std::optional<std::int64_t> bytes;
  };
  for (const Case& c : {Case{1, 20, 128 * kMiB}, Case{2, 50, 256 * kMiB}, Case{3, 125, 512 * kMiB},
                        Case{4, 300, 2048 * kMiB}, Case{5, std::nullopt, std::nullopt}}) {
    const RunBudget budget(SyncTuning::forLevel(c.level));
    EXPECT_EQ(budget.pushItemReserve, c.items) << c.level;
    EXPECT_EQ(budget.pushByteReserve, c.bytes) << c.level;
  }
  SyncTuning odd = SyncTuning::forLevel(3);
  odd.itemsPerRun = 41;
  odd.bytesPerRun = 41;
  const RunBudget budget(odd);
  EXPECT_EQ(budget.pushItemReserve, 21);
  EXPECT_EQ(budget.pushByteReserve, 21);
}

// Taking 300 MiB from 256 leaves 0, not -44 MiB, and uses one of 40 items. A later upload sets no
// download flag, and bytesTotal keeps the full limit whatever is spent.
TEST(RunBudget, ConsumeCountsAndNeverGoesNegative) {
  RunBudget budget(SyncTuning::forLevel(1));
  budget.consume(300 * kMiB, false);
  EXPECT_EQ(budget.bytesLeft, 0);
  EXPECT_EQ(budget.itemsLeft, 39);
  EXPECT_TRUE(budget.anyConsumed);
  EXPECT_FALSE(budget.downloadConsumed);
  budget.consume(5, true);
  EXPECT_EQ(budget.bytesLeft, 0);
  EXPECT_TRUE(budget.downloadConsumed);
  EXPECT_EQ(budget.bytesTotal, 256 * kMiB);

  // A missing limit stays missing after a transfer of 1 TiB; it does not turn into a number.
  RunBudget unlimited(SyncTuning::forLevel(5));
  unlimited.consume(1LL << 40, true);
  EXPECT_EQ(unlimited.itemsLeft, std::nullopt);
  EXPECT_EQ(unlimited.bytesLeft, std::nullopt);
}

}  // namespace
}  // namespace lumarex
