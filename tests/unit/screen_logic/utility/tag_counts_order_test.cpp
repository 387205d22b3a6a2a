// The tag list's order: UTF-16 code units, no collation, tags as stored.
#include "screen_logic/utility/tag_counts_order.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace lumarex::utility {
namespace {

struct OrderCase {
  std::string name;
  std::map<std::string, int> counts;
  std::vector<std::string> order;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class TagOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TagOrderTest, SortsByCodeUnits) {
  const auto& c = GetParam();
  std::vector<std::string> tags;
  for (const auto& row : tagCountsInOrder(c.counts)) {
    tags.push_back(row.tag);
    EXPECT_EQ(row.count, c.counts.at(row.tag));
  }
  EXPECT_EQ(tags, c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TagOrderTest,
    ::testing::Values(OrderCase{"UpperCaseFirst", {{"a", 1}, {"B", 2}, {"b", 3}}, {"B", "a", "b"}},
                      // U+1F600 is a surrogate pair (D83D ...), below U+E000 in code units.
                      OrderCase{"AstralBeforePrivateUse",
                                {{"\xee\x80\x80", 1}, {"\xf0\x9f\x98\x80", 2}},
                                {"\xf0\x9f\x98\x80", "\xee\x80\x80"}},
                      OrderCase{"BlanksKeptAsStored", {{"  ", 4}, {" a", 1}, {"a", 2}}, {"  ", " a", "a"}},
                      OrderCase{"Empty", {}, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumarex::utility
