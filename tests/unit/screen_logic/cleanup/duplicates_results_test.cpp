// The duplicates screen's result: which copies may be ticked when a keeper
// of one group is a copy in another, the two select rules, and the groups
// left after a deletion.
#include "screen_logic/cleanup/duplicates_results.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumarex::cleanup {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

AlbumMediaItem item(const std::string& id, std::int64_t size = 100) {
  AlbumMediaItem out;
  out.id = id;
  out.albumId = id.substr(0, id.find("::"));
  out.path = "/library/" + id;
  out.sizeBytes = size;
  return out;
}

// The first item is the keeper, so its size is left out of the reclaimable sum. The loop reads
// out.items because the parameter has already been moved from.
SimilarMediaGroup group(SimilarityKind kind, std::vector<AlbumMediaItem> items) {
  SimilarMediaGroup out{kind, std::move(items), 0};
  for (std::size_t i = 1; i < out.items.size(); ++i) out.reclaimableBytes += out.items[i].sizeBytes;
  return out;
}

std::vector<std::string> idsOf(const std::vector<AlbumMediaItem>& items) {
  std::vector<std::string> ids;
  for (const auto& i : items) ids.push_back(i.id);
  return ids;
}

// Flattens the rows into text so that the order of headings and groups can be compared in one
// line. A row without a heading must hold a group with at least one item, since both are
// dereferenced here.
std::vector<std::string> rowShape(const DuplicatesResults& results) {
  std::vector<std::string> shape;
  for (const auto& row : results.rows) {
    if (row.heading) {
      shape.push_back(*row.heading == SimilarityKind::identical ? "Identical" : "Look alike");
    } else {
      shape.push_back("group of " + row.group->items.front().id);
    }
  }
  return shape;
}

// Item a leads the first group but is a copy in the second. Removing it there would delete the
// keeper of b, so a must be missing from the removable items and from the sum. The keepers of all
// groups therefore have to be known before any copy is judged.
TEST(Adopt, AKeeperThatIsACopyElsewhereIsNeitherRemovableNorCounted) {
  // A keeps the exact group; the look-alike group is led by C and lists A.
  const auto a = item("x::a", 300);
  const auto b = item("y::b", 300);
  const auto c = item("x::c", 500);
  const auto d = item("x::d", 200);
  const auto results =
      adopt({group(SimilarityKind::identical, {a, b}), group(SimilarityKind::nearIdentical, {c, a, d})});

  EXPECT_THAT(rowShape(results), ElementsAre("Identical", "group of x::a", "Look alike", "group of x::c"));
  EXPECT_EQ(results.groupCount, 2);
  EXPECT_EQ(results.reclaimable, 300 + 200);  // b and d; a stays
  EXPECT_THAT(idsOf(results.removable), ElementsAre("y::b", "x::d"));
  EXPECT_EQ(results.removableItem("x::a"), nullptr);
  EXPECT_EQ(results.keeperIds, (std::set<std::string>{"x::a", "x::c"}));
  // Only b counts as an identical copy; d comes from the look-alike group and stays out, though it
  // is removable.
  EXPECT_EQ(results.identicalIds, std::set<std::string>{"y::b"});
}

// Of the three ticks, gone::9 is in no group and a::1 is the keeper, so only a::2 survives a new
// result.
TEST(Adopt, KeepsOnlyTheSelectionThatMayStillBeTicked) {
  const auto results = adopt({group(SimilarityKind::identical, {item("a::1"), item("a::2")})});
  EXPECT_THAT(keptSelection({"gone::9", "a::2", "a::1"}, results), ElementsAre("a::2"));
  EXPECT_THAT(idsOf(selectedItems({"a::2", "gone::9"}, results)), ElementsAre("a::2"));
}

// The first flag of the rule is set once a look-alike group is present, and it changes the label
// to the identical copies. The second flag tells whether the button is enabled.
struct SelectCase {
  std::string name;
  std::vector<SimilarMediaGroup> groups;
  bool deleting;
  SelectAllRule rule;
  std::vector<std::string> ticked;
};

void PrintTo(const SelectCase& c, std::ostream* os) {
  *os << c.name;
}

class SelectRules : public ::testing::TestWithParam<SelectCase> {};

// The ids do not depend on the deletion: while one runs the button is disabled, yet selectAllIds
// still gives the same copies. Blocking the action is up to the rule alone.
TEST_P(SelectRules, LabelEnablingAndWhatIsTicked) {
  const auto& c = GetParam();
  const auto results = adopt(c.groups);
  EXPECT_EQ(selectAllRule(results, c.deleting), c.rule);
  EXPECT_EQ(selectAllIds(results), c.ticked);
}

// Three items give two copies to tick, b::2 and a::3, with a::1 as the keeper.
const auto kExact = group(SimilarityKind::identical, {item("a::1"), item("b::2"), item("a::3")});
const auto kAlike = group(SimilarityKind::nearIdentical, {item("a::7"), item("a::8")});

INSTANTIATE_TEST_SUITE_P(Table, SelectRules,
                         ::testing::Values(
                             // "Select all but the keeper"
                             SelectCase{"ExactOnly", {kExact}, false, {false, true}, {"b::2", "a::3"}},
                             // "Select the identical copies": never a look-alike
                             SelectCase{"Mixed", {kExact, kAlike}, false, {true, true}, {"b::2", "a::3"}},
                             SelectCase{"LookAlikeOnlyIsDisabled", {kAlike}, false, {true, false}, {}},
                             SelectCase{"DisabledWhileDeleting", {kExact}, true, {false, false}, {"b::2", "a::3"}}),
                         [](const auto& info) { return info.param.name; });

// Ticking an id that is already present adds no second entry and does not move it.
TEST(SetTicked, AddsOnceAndRemovesKeepingOrder) {
  std::vector<std::string> ids{"a", "b"};
  setTicked(ids, "c", true);
  setTicked(ids, "a", true);
  setTicked(ids, "b", false);
  EXPECT_THAT(ids, ElementsAre("a", "c"));
}

// The exact group loses a::2 and has one item left, so it goes. The look-alike group loses a::8
// and keeps a::7 as its keeper, which leaves the 40 bytes of a::9 to reclaim.
TEST(WithoutRemoved, DropsAGroupLeftWithOneItemAndItsHeading) {
  const auto exact = group(SimilarityKind::identical, {item("a::1", 10), item("a::2", 10)});
  const auto alike = group(SimilarityKind::nearIdentical, {item("a::7", 30), item("a::8", 20), item("a::9", 40)});
  const auto before = adopt({exact, alike});

  // The rows go in with their headings, but plain groups come out. They have to pass through adopt
  // again to get headings, counts and keepers that fit what is left.
  const auto groups = withoutRemoved(before.rows, {item("a::2"), item("a::8")});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_THAT(idsOf(groups[0].items), ElementsAre("a::7", "a::9"));
  EXPECT_EQ(groups[0].reclaimableBytes, 40);

  const auto after = adopt(groups);
  EXPECT_THAT(rowShape(after), ElementsAre("Look alike", "group of a::7"));
  EXPECT_EQ(after.groupCount, 1);
  EXPECT_EQ(after.reclaimable, 40);
  // The tick on the deleted a::2 is dropped, while the one on a::9 carries over to the new result.
  EXPECT_THAT(keptSelection({"a::2", "a::9"}, after), ElementsAre("a::9"));
}

// The sum is worked out to the same 10 bytes when nothing has gone, and no rows give no groups
// even if an item is reported as removed.
TEST(WithoutRemoved, NothingRemovedGivesTheSameGroups) {
  const auto exact = group(SimilarityKind::identical, {item("a::1", 10), item("a::2", 10)});
  const auto groups = withoutRemoved(adopt({exact}).rows, {});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].reclaimableBytes, 10);
  EXPECT_THAT(withoutRemoved({}, {item("a::1")}), IsEmpty());
}

}  // namespace
}  // namespace lumarex::cleanup
