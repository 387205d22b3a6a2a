// The two prompts after start over the real settings store: when they show,
// what they say, and what they leave remembered.
#include "ui/screens/home/home_prompts.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"

namespace lumarex::testing {
namespace {

using home::HomePrompt;
using home::HomePromptLoaders;

const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

// Fills in the trips loader alone and leaves the other one empty. The ids are captured by value,
// so the loader does not depend on the caller's list.
HomePromptLoaders trips(std::vector<std::string> ids) {
  return {.cachedTripIds = [ids]() -> Task<std::vector<std::string>> { co_return ids; }};
}

// The settings before the start, the trips the loader reports, and the outcome. An unset text
// means that no prompt may show.
struct TripsCase {
  std::string name;
  std::map<std::string, PreferenceValue> stored;
  std::vector<std::string> cached;
  std::optional<std::string> text;
  std::vector<std::string> knownAfter;
};
void PrintTo(const TripsCase& c, std::ostream* os) {
  *os << c.name;
}

class TripsPrompt : public ::testing::TestWithParam<TripsCase> {};

TEST_P(TripsPrompt, CountsOnlyNewTrips) {
  const auto& c = GetParam();
  FakeSettings settings(c.stored);
  auto prompt = runUntilComplete(home::offerTrips(*settings, trips(c.cached), en()));
  EXPECT_EQ(prompt ? std::optional(prompt->text) : std::nullopt, c.text);
  // A prompt that shows must also have recorded its time, so that the offer is no longer due and
  // does not come straight back.
  if (prompt) {
    EXPECT_EQ(prompt->actionLabel, "Have a look");
    EXPECT_EQ(prompt->opens, SidebarUtilityAction::occasions);
    EXPECT_TRUE(settings->occasionsOfferLastShownAt());
    EXPECT_FALSE(settings->tripsOfferDueNow());
  }
  // Checked whether or not a prompt showed, since trips can be remembered silently, as in
  // ShownBeforeWithoutKnownTrips.
  EXPECT_EQ(settings->knownTripIds(), c.knownAfter);
}

// The keys under which the cases seed the settings store; they must match the ones the store
// reads, or the seeded values would go unseen.
const std::string kKnown = "settings.trips_offer_known_ids";
const std::string kShown = "settings.occasions.offer_last_shown_at";

// In OnlyNewOnes t1 and t2 are known and four trips are cached, so the text counts 4 - 2 = 2 while
// the remembered list grows to four.
INSTANTIATE_TEST_SUITE_P(
    Cases, TripsPrompt,
    ::testing::Values(TripsCase{"FirstTime", {}, {"t1"}, "Lumarex found 1 trip in your library.", {"t1"}},
                      TripsCase{"OnlyNewOnes",
                                {{kKnown, std::vector<std::string>{"t1", "t2"}}},
                                {"t1", "t2", "t3", "t4"},
                                en().occasionsOfferNewBody(2),
                                {"t1", "t2", "t3", "t4"}},
                      TripsCase{"NoneNew", {{kKnown, std::vector<std::string>{"t1"}}}, {"t1"}, std::nullopt, {"t1"}},
                      TripsCase{"NoTrips", {}, {}, std::nullopt, {}},
                      // Shown before but nothing remembered (the list was forgotten): the
                      // trips are only remembered, so old trips are not offered as new.
                      TripsCase{"ShownBeforeWithoutKnownTrips",
                                {{kShown, std::string("2020-01-01T10:00:00")}},
                                {"t1", "t2"},
                                std::nullopt,
                                {"t1", "t2"}}),
    [](const auto& info) { return info.param.name; });

TEST(HomePromptsTest, FailingOrMissingLoadersShowNothing) {
  FakeSettings settings;
  // Neither lambda contains a co_return, so they are ordinary functions that throw at the call
  // itself, before there is a task to await. The offers have to catch that as well.
  HomePromptLoaders failing{
      .onThisDayCount = []() -> Task<std::int64_t> { throw std::runtime_error("no index"); },
      .cachedTripIds = []() -> Task<std::vector<std::string>> { throw std::runtime_error("no cache"); }};
  EXPECT_FALSE(runUntilComplete(home::offerOnThisDay(*settings, failing, en())));
  EXPECT_FALSE(runUntilComplete(home::offerTrips(*settings, failing, en())));
  // Empty braces leave both loaders unset, which must count as nothing to show and not be called.
  EXPECT_FALSE(runUntilComplete(home::offerOnThisDay(*settings, {}, en())));
  // A failed attempt leaves no time behind, so it does not use up the prompt.
  EXPECT_FALSE(settings->onThisDayLastShownAt());
}

TEST(HomePromptsTest, OnThisDayIsRecordedOnlyWhenItShows) {
  FakeSettings settings;
  auto count = [](std::int64_t n) {
    return HomePromptLoaders{.onThisDayCount = [n]() -> Task<std::int64_t> { co_return n; }};
  };
  // A count of zero neither shows nor records anything, so the same settings can still show the
  // prompt for a count of three just below.
  EXPECT_FALSE(runUntilComplete(home::offerOnThisDay(*settings, count(0), en())));
  EXPECT_FALSE(settings->onThisDayLastShownAt());
  auto prompt = runUntilComplete(home::offerOnThisDay(*settings, count(3), en()));
  ASSERT_TRUE(prompt);
  EXPECT_EQ(*prompt, (HomePrompt{en().onThisDayPromptBody(3), "See them", SidebarUtilityAction::onThisDay}));
  EXPECT_TRUE(settings->onThisDayLastShownAt());
}

}  // namespace
}  // namespace lumarex::testing
