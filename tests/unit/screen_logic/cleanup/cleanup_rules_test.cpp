// The cleanup screen's and review page's rules: messages after a deletion,
// pruning to the library, the not-ready rule, pre-ticking, the list's
// entries (a failure never claims a tidy library), the progress throttles
// and one reload for many requests.
#include "screen_logic/cleanup/cleanup_rules.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace lumarex::cleanup {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The album is the part of the id before "::", so "a::1" lies in album "a". An id without the
// separator would become its own album id, because substr then takes the whole string.
AlbumMediaItem item(const std::string& id, std::int64_t size = 100) {
  AlbumMediaItem out;
  out.id = id;
  out.albumId = id.substr(0, id.find("::"));
  out.path = "/library/" + id;
  out.sizeBytes = size;
  return out;
}

// Comparing ids keeps the expectations short and still checks the order of the items.
std::vector<std::string> idsOf(const std::vector<AlbumMediaItem>& items) {
  std::vector<std::string> ids;
  for (const auto& i : items) ids.push_back(i.id);
  return ids;
}

struct MessageCase {
  std::string name;
  DeletionWording wording;
  std::size_t succeeded;
  std::size_t failed;
  std::string en;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MessageCase. A failing case is then printed by its name.
void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.name;
}

class DeletionMessages : public ::testing::TestWithParam<MessageCase> {};

// Singular and plural are chosen separately for each count, as "3 files" beside "1 file" shows.
// When nothing succeeded, one fixed sentence replaces both counts, whether three files failed or
// none were asked for.
TEST_P(DeletionMessages, CountsBothOutcomes) {
  const auto& c = GetParam();
  EXPECT_EQ(deletionMessage(lookupAppLocalizations("en"), c.wording, c.succeeded, c.failed), c.en);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeletionMessages,
    ::testing::Values(
        MessageCase{"RemovedOne", DeletionWording::removed, 1, 0, "Removed 1 file."},
        MessageCase{"RemovedSomeFailedOne", DeletionWording::removed, 3, 1,
                    "Removed 3 files. 1 file could not be moved to the trash and was left where it is."},
        MessageCase{"MovedSomeFailedSome", DeletionWording::moved, 2, 4,
                    "Moved 2 files. 4 files could not be moved to the trash and were left where they are."},
        MessageCase{"NothingWent", DeletionWording::moved, 0, 3, "Lumarex could not delete this file right now."},
        MessageCase{"NothingAsked", DeletionWording::removed, 0, 0, "Lumarex could not delete this file right now."}),
    [](const auto& info) { return info.param.name; });

// With a::1 gone, a::2 moves to the front as the item to keep, and only b::3 can still be freed: 5
// bytes. The library's items have the default 100 bytes here, so the 5 also shows that the sizes
// come from the group. The look-alike group is left with a::7 alone and is dropped, since one item
// has nothing to be compared with.
TEST(Pruned, KeepsGroupsToTheLibraryAndLetsTheFirstLeftKeep) {
  const SimilarMediaGroup exact{SimilarityKind::identical, {item("a::1", 5), item("a::2", 5), item("b::3", 5)}, 10};
  const SimilarMediaGroup alike{SimilarityKind::nearIdentical, {item("a::7", 9), item("a::8", 4)}, 4};
  const auto groups = pruned({exact, alike}, {item("a::2"), item("b::3"), item("a::7")});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].kind, SimilarityKind::identical);
  EXPECT_THAT(idsOf(groups[0].items), ElementsAre("a::2", "b::3"));
  EXPECT_EQ(groups[0].reclaimableBytes, 5);
  EXPECT_THAT(pruned({}, {item("a::1")}), IsEmpty());
}

// Both conditions must hold before items may be called never opened. Fifty viewed items are enough
// for a library of 1000 but not for one of 4000, and the ninetieth day itself already counts.
// Without a start date the answer is not ready, however many items were viewed.
TEST(NotReady, NeedsNinetyDaysAndEnoughViewedItems) {
  const auto now = localtime::fromLocal({2026, 6, 1, 12, 0, 0});
  std::map<std::string, int> counts;
  for (int i = 0; i < 50; ++i) counts["a::" + std::to_string(i)] = 1;
  const CleanupThresholds thresholds;
  EXPECT_TRUE(neverOpenedNotReady(1000, now, std::nullopt, counts, thresholds));
  EXPECT_TRUE(neverOpenedNotReady(1000, now, now - std::chrono::days(89), counts, thresholds));
  EXPECT_FALSE(neverOpenedNotReady(1000, now, now - std::chrono::days(90), counts, thresholds));
  // 4000 items need 80 viewed.
  EXPECT_TRUE(neverOpenedNotReady(4000, now, now - std::chrono::days(90), counts, thresholds));
}

// The count of an item that has left the library is dropped. An item never viewed, a::3, gets no
// entry rather than a zero, which matters to code that takes the map's size as the number of
// viewed items.
TEST(CountsOfItems, KeepsOnlyTheLibrarysItems) {
  const auto kept = countsOfItems({{"a::1", 2}, {"gone::2", 5}}, {item("a::1"), item("a::3")});
  EXPECT_EQ(kept, (std::map<std::string, int>{{"a::1", 2}}));
}

struct TickCase {
  CleanupReason reason;
  std::vector<std::string> ticked;
};

class PreTicking : public ::testing::TestWithParam<TickCase> {};

// The item in reviewFirstIds stays unticked even where the reason ticks the rest. For the reasons
// that call for a judgement by eye the selection starts empty.
TEST_P(PreTicking, TicksAllButTheCopiesInAnotherAlbumWhereTheReasonSaysSo) {
  CleanupSuggestion suggestion;
  suggestion.reason = GetParam().reason;
  suggestion.items = {item("a::1"), item("b::2"), item("a::3")};
  suggestion.reviewFirstIds = {"b::2"};
  EXPECT_EQ(initialSelection(suggestion), GetParam().ticked);
}

INSTANTIATE_TEST_SUITE_P(Table, PreTicking,
                         ::testing::Values(TickCase{CleanupReason::screenshots, {"a::1", "a::3"}},
                                           TickCase{CleanupReason::messagingImages, {"a::1", "a::3"}},
                                           TickCase{CleanupReason::exactDuplicates, {"a::1", "a::3"}},
                                           TickCase{CleanupReason::nearDuplicates, {}},
                                           TickCase{CleanupReason::neverOpened, {}},
                                           TickCase{CleanupReason::largeVideos, {}}));

// One ticked item is enough for the button to clear everything, so a partial selection is emptied
// and not completed. Selecting all includes b::2, which the pre-ticking above leaves out.
TEST(SelectAllOrNone, NoneWhenAnythingIsTickedElseAllWithTheOtherAlbumsCopies) {
  const std::vector<AlbumMediaItem> items{item("a::1"), item("b::2")};
  EXPECT_THAT(selectAllOrNone(items, {"a::1"}), IsEmpty());
  EXPECT_THAT(selectAllOrNone(items, {}), ElementsAre("a::1", "b::2"));
  EXPECT_THAT(selectAllOrNone({}, {}), IsEmpty());
  // The result follows the order of the items, not that of the ticks, and an id no longer listed
  // is skipped.
  EXPECT_THAT(idsOf(selectedOf(items, {"b::2", "gone::3", "a::1"})), ElementsAre("a::1", "b::2"));
}

// The second argument holds the copies still on offer. Each group's first item is added in front
// of them as the one to keep, so {a::3, a::8} gives the cards a::1 with a::3 and a::7 with a::8.
TEST(ShownGroups, OnlyLookAlikesAsCardsWithTheSuggestionsSizes) {
  CleanupSuggestion suggestion;
  suggestion.reason = CleanupReason::nearDuplicates;
  suggestion.groups = {{SimilarityKind::nearIdentical, {item("a::1"), item("a::2"), item("a::3")}, 200},
                       {SimilarityKind::nearIdentical, {item("a::7"), item("a::8")}, 100}};
  const auto shown = shownGroups(suggestion, {item("a::3"), item("a::8")});
  ASSERT_TRUE(shown.has_value());
  ASSERT_EQ(shown->size(), 2u);
  EXPECT_THAT(idsOf((*shown)[0].items), ElementsAre("a::1", "a::3"));
  // The size stays at the suggestion's 200, although the one copy left in this card has only 100
  // bytes.
  EXPECT_EQ((*shown)[0].reclaimableBytes, 200);

  // Without a::8 the second group has just its keeper left, so its card goes.
  const auto afterRemoval = shownGroups(suggestion, {item("a::3")});
  ASSERT_TRUE(afterRemoval.has_value());
  ASSERT_EQ(afterRemoval->size(), 1u);
  EXPECT_THAT(*shownGroups(suggestion, {}), IsEmpty());

  // No value means that this reason has no cards at all. That differs from the empty list above,
  // where cards apply but none are left.
  suggestion.reason = CleanupReason::exactDuplicates;
  EXPECT_FALSE(shownGroups(suggestion, {item("a::3")}).has_value());
}

// The facts are given by position: the number of suggestions, whether one of them is the
// never-opened one, whether a search runs, whether it failed, and whether the viewing history is
// not ready.
struct EntriesCase {
  std::string name;
  CleanupListFacts facts;
  std::vector<CleanupEntry> entries;
};

void PrintTo(const EntriesCase& c, std::ostream* os) {
  *os << c.name;
}

class Entries : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(Entries, ListTopToBottom) {
  EXPECT_EQ(cleanupEntries(GetParam().facts), GetParam().entries);
}

using E = CleanupEntry;
// The empty entry, which claims a tidy library, needs all of the other facts to be off. The total
// appears as soon as there is a suggestion. Scanning and failure stand above the suggestions, and
// the not-ready note comes last.
INSTANTIATE_TEST_SUITE_P(
    Table, Entries,
    ::testing::Values(
        EntriesCase{"TidyWithEvidence", {0, false, false, false, false}, {E::subtitle, E::empty}},
        EntriesCase{"NotReadyInsteadOfTidy", {0, false, false, false, true}, {E::subtitle, E::notReady}},
        EntriesCase{"NeverTidyWhileSearching", {0, false, true, false, false}, {E::subtitle, E::scanning}},
        EntriesCase{"SuggestionsThenNotReadyLast",
                    {2, false, true, false, true},
                    {E::subtitle, E::total, E::scanning, E::suggestion, E::suggestion, E::notReady}},
        EntriesCase{"NoNotReadyBesideANeverOpenedSuggestion",
                    {1, true, false, false, true},
                    {E::subtitle, E::total, E::suggestion}},
        EntriesCase{"AFailedSearchIsNoTidyLibrary", {0, false, false, true, false}, {E::subtitle, E::failed}},
        EntriesCase{"AFailureAboveWhatWasFound",
                    {1, false, false, true, false},
                    {E::subtitle, E::total, E::failed, E::suggestion}}),
    [](const auto& info) { return info.param.name; });

// Within a phase the multiples of 25 are shown, and 60 because it is the end. The very first item
// is not shown: a fresh throttle does not treat the exact phase as a new one.
TEST(ProgressThrottle, PhasedShowsEveryTwentyFifthItemEachNewPhaseAndEachEnd) {
  ProgressThrottle throttle;
  std::vector<int> shown;
  for (int done = 1; done <= 60; ++done) {
    if (throttle.showPhased({SimilarSearchPhase::exact, done, 60})) shown.push_back(done);
  }
  EXPECT_THAT(shown, ElementsAre(25, 50, 60));
  // Item 1 of 10 is neither a multiple of 25 nor the end, so it is the change of phase that shows
  // it. The stored values then match what was shown.
  EXPECT_TRUE(throttle.showPhased({SimilarSearchPhase::hashing, 1, 10}));
  EXPECT_EQ(throttle.phase(), SimilarSearchPhase::hashing);
  EXPECT_EQ(throttle.done(), 1);
  EXPECT_EQ(throttle.total(), 10);
}

// Here the steps run from the last value shown and not from zero: after 1 comes 26, and 30 follows
// as the end.
TEST(ProgressThrottle, CountedStartsAgainOnANewTotal) {
  ProgressThrottle throttle;
  std::vector<int> shown;
  for (int done = 1; done <= 30; ++done) {
    if (throttle.showCounted(done, 30)) shown.push_back(done);
  }
  EXPECT_THAT(shown, ElementsAre(1, 26, 30));
  EXPECT_TRUE(throttle.showCounted(0, 5));
  EXPECT_FALSE(throttle.showCounted(1, 5));
  EXPECT_TRUE(throttle.showCounted(5, 5));
}

// A refused begin is remembered, and finish returns true to tell the caller to load again. Five
// refusals leave a single mark, so the second finish returns false and the gate is idle.
TEST(ReloadGate, ManyRequestsDuringALoadMakeOneMoreLoad) {
  ReloadGate gate;
  ASSERT_TRUE(gate.begin());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(gate.begin());
  EXPECT_TRUE(gate.finish());
  ASSERT_TRUE(gate.begin());
  EXPECT_FALSE(gate.finish());
  EXPECT_FALSE(gate.loading());
}

}  // namespace
}  // namespace lumarex::cleanup
