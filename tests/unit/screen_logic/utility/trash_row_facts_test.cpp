// What a trash row says: days left by whole days since the delete, the
// error colour from 3 days left down, and the size.
#include "screen_logic/utility/trash_row_facts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace lumarex::utility {
namespace {

using namespace std::chrono_literals;

// Checks a trash row's days left, urgency and text against records dated back from one fixed
// moment. Each case gives an age and a size, and the three facts are compared together, so the
// number, the colour flag and the wording cannot drift apart.
struct RowCase {
  std::string name;
  std::chrono::microseconds age;
  std::int64_t size;
  TrashRowFacts facts;
};

void PrintTo(const RowCase& c, std::ostream* os) {
  *os << c.name;
}

class TrashRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(TrashRowTest, DaysLeftColourAndSize) {
  const auto& c = GetParam();
  const localtime::Moment now = localtime::fromLocal({2026, 6, 15, 12, 0, 0});
  TrashedItem record;
  record.deletedAt = now - c.age;
  record.sizeBytes = c.size;
  EXPECT_EQ(trashRowFacts(lookupAppLocalizations("en"), record, now), c.facts);
}

// Whole days are taken from 30: an age of 29 days and 23 hours counts as 29 and leaves 1. At 31
// days the result stays at 0 instead of going negative, and the text changes to "Gone today".
INSTANTIATE_TEST_SUITE_P(
    Table, TrashRowTest,
    ::testing::Values(RowCase{"DeletedToday", 1h, 1536, {30, false, "30 days left · 1.5 KB"}},
                      RowCase{"TwentySixDaysAgoIsMuted", std::chrono::days(26), 10, {4, false, "4 days left · 10 B"}},
                      RowCase{"TwentySevenDaysAgoIsUrgent", std::chrono::days(27), 0, {3, true, "3 days left · 0 B"}},
                      RowCase{"AlmostGone", std::chrono::days(29) + 23h, 2048, {1, true, "1 day left · 2 KB"}},
                      RowCase{"GoneToday", std::chrono::days(31), 1, {0, true, "Gone today · 1 B"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumarex::utility
