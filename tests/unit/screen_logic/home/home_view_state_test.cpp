// The home screen's navigation as the user drives it: sequences of
// transitions and what content and highlight they leave behind, and the
// sidebar width rules of the wide layout.
#include "screen_logic/home/home_view_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "screen_logic/home/home_browser.hpp"
#include "screen_logic/home/home_layout_rules.hpp"

namespace lumarex::home {
namespace {

using Step = std::function<void(HomeViewState&, std::set<std::string>& known)>;

// What a sequence leaves behind. The open album and the highlight are checked apart because either
// can be set without the other.
struct Expected {
  std::optional<std::string> openAlbumId;
  // Empty when nothing is highlighted. It can still name an album that was closed or is no longer
  // known.
  std::string highlight;
  // The key of the content that buildBrowser picks, such as "album:a1" or "tag:sea".
  std::string identity;
};

struct NavigationCase {
  std::string name;
  // Opened by the constructor, without a check against the known albums and without a highlight.
  std::optional<std::string> initialAlbumId;
  std::vector<Step> steps;
  Expected expected;
};

void PrintTo(const NavigationCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds the set by reference: a lookup sees albums that earlier steps removed, and the set must
// outlive the returned function.
HomeViewState::AlbumKnown knownIn(const std::set<std::string>& known) {
  return [&known](const std::string& id) { return known.contains(id); };
}

// Like the builders below, this copies its argument into the step, because the table is built long
// before a step runs.
Step grid(const std::string& id) {
  return [id](HomeViewState& s, auto&) { s.openGridAlbum(id, TileRect{10, 20, 200, 150}); };
}
Step sidebar(const std::string& id) {
  return [id](HomeViewState& s, auto& known) { s.selectSidebarAlbum(id, knownIn(known)); };
}
Step utility(SidebarUtilityAction action) {
  return [action](HomeViewState& s, auto&) { s.handleSidebarUtilityAction(action); };
}
// With drawerOpen the back action is spent on the drawer, and the content stays.
Step back(bool drawerOpen = false) {
  return [drawerOpen](HomeViewState& s, auto& known) { s.handleUtilityBack(drawerOpen, knownIn(known)); };
}
Step closeUtility() {
  return [](HomeViewState& s, auto& known) { s.closeUtilityView(knownIn(known)); };
}
Step closeAlbum() {
  return [](HomeViewState& s, auto&) { s.closeAlbumView(); };
}
// Unlike closeAlbum, this also clears the highlight.
Step albumsEntry() {
  return [](HomeViewState& s, auto&) { s.openAlbumsList(); };
}
// Removes the album from the library without telling the state, so a later step has to find out
// through its lookup. deleted below does both.
Step forget(const std::string& id) {
  return [id](HomeViewState&, auto& known) { known.erase(id); };
}
Step tag(const std::string& t) {
  return [t](HomeViewState& s, auto&) { s.chooseTag(t); };
}
Step occasion(const std::string& id) {
  return [id](HomeViewState& s, auto&) { s.chooseOccasion({id, "Trip to " + id}); };
}
Step deleted(const std::string& id) {
  return [id](HomeViewState& s, auto& known) {
    known.erase(id);
    s.albumDeleted(id);
  };
}

class HomeNavigation : public ::testing::TestWithParam<NavigationCase> {};

// Runs the steps in order on one state and one set of albums, then asks buildBrowser what would be
// shown. Only the end is compared, not the content between steps.
TEST_P(HomeNavigation, EndsWithTheExpectedContent) {
  const auto& c = GetParam();
  std::set<std::string> known{"a1", "a2", "hidden"};
  HomeViewState state(c.initialAlbumId);
  int changes = 0;
  // Set after construction, so opening the initial album is not counted.
  state.onChanged = [&] { ++changes; };
  for (const auto& step : c.steps) step(state, known);
  // Worked out after the steps, since they may have removed the open album from the set.
  const bool openKnown = state.openAlbumId() && known.contains(*state.openAlbumId());
  // A finished load with visible albums rules out the spinner and the failure page, so the
  // identity depends on the navigation alone.
  auto choice = buildBrowser(state, {.openAlbumKnown = openKnown, .firstLoadDone = true, .visibleAlbumsEmpty = false});
  EXPECT_EQ(state.openAlbumId(), c.expected.openAlbumId);
  EXPECT_EQ(state.highlightedAlbumId(), c.expected.highlight);
  EXPECT_EQ(choice.identity, c.expected.identity);
  // Counts over the whole sequence, so a step that changes nothing, such as choosing an unknown
  // album, passes if another step reported a change.
  if (!c.steps.empty()) EXPECT_GT(changes, 0);
}

// Opening a utility remembers the open album, and closing it reopens that album if it is still
// known. In SwitchingUtilities, search remembers a1, the sidebar then opens a2, and map remembers
// a2. allVideos finds no album open and keeps a2, which closeUtility brings back. In the
// RememberedAlbumDeleted row the lookup fails, so the grid shows while the highlight stays on a2.
// Back from the items of a tag or an occasion goes to their list first, and only a second back
// closes the utility.
INSTANTIATE_TEST_SUITE_P(
    Transitions, HomeNavigation,
    ::testing::Values(
        NavigationCase{
            "MapThenTrashThenCloseReopensTheAlbum",
            {},
            {grid("a1"), utility(SidebarUtilityAction::map), utility(SidebarUtilityAction::recycleBin), closeUtility()},
            {"a1", "a1", "album:a1"}},
        NavigationCase{"UtilityWithoutAlbumReturnsToTheGrid",
                       {},
                       {utility(SidebarUtilityAction::viewFavorites), back()},
                       {{}, "", "albums"}},
        NavigationCase{"RememberedAlbumDeletedMeanwhileShowsTheGrid",
                       {},
                       {sidebar("a2"), utility(SidebarUtilityAction::allPhotos), forget("a2"), back()},
                       {{}, "a2", "albums"}},
        NavigationCase{"TagItemsBackShowsTheTagList",
                       {},
                       {utility(SidebarUtilityAction::tagView), tag("sea"), back()},
                       {{}, "", "tagBrowse"}},
        NavigationCase{"TagListBackClosesTheUtility",
                       {},
                       {grid("a1"), utility(SidebarUtilityAction::tagView), tag("sea"), back(), back()},
                       {"a1", "a1", "album:a1"}},
        NavigationCase{"OccasionItemsBackShowsTheOccasions",
                       {},
                       {utility(SidebarUtilityAction::occasions), occasion("o7"), back()},
                       {{}, "", "occasions"}},
        NavigationCase{"OccasionsBackClosesTheUtility",
                       {},
                       {utility(SidebarUtilityAction::occasions), occasion("o7"), back(), back()},
                       {{}, "", "albums"}},
        NavigationCase{"OccasionItemsHaveTheirOwnIdentity",
                       {},
                       {utility(SidebarUtilityAction::occasions), occasion("o7")},
                       {{}, "", "occasion:o7"}},
        NavigationCase{"DrawerOpenFirstBackOnlyClosesTheDrawer",
                       {},
                       {utility(SidebarUtilityAction::tagView), tag("sea"), back(true)},
                       {{}, "", "tag:sea"}},
        NavigationCase{"AlbumsEntryClearsTheHighlight", {}, {grid("a1"), albumsEntry()}, {{}, "", "albums"}},
        NavigationCase{"AlbumsOwnCloseKeepsTheHighlight", {}, {grid("a1"), closeAlbum()}, {{}, "a1", "albums"}},
        NavigationCase{
            "UnknownSidebarAlbumChangesNothing", {}, {grid("a1"), sidebar("gone")}, {"a1", "a1", "album:a1"}},
        NavigationCase{"HiddenInitialAlbumOpens", "hidden", {}, {"hidden", "", "album:hidden"}},
        NavigationCase{"SwitchingUtilitiesKeepsTheFirstRememberedAlbum",
                       {},
                       {sidebar("a1"), utility(SidebarUtilityAction::search), sidebar("a2"),
                        utility(SidebarUtilityAction::map), utility(SidebarUtilityAction::allVideos), closeUtility()},
                       {"a2", "a2", "album:a2"}},
        NavigationCase{"DeletingTheHighlightedOpenAlbumClosesIt", {}, {grid("a1"), deleted("a1")}, {{}, "", "albums"}},
        NavigationCase{
            "DeletingAnotherAlbumLeavesTheOpenOne", {}, {grid("a1"), deleted("a2")}, {"a1", "a1", "album:a1"}},
        // An album opened at start is not highlighted; its deletion still
        // closes it, so it cannot reopen when an album with its id returns.
        NavigationCase{"DeletingAnUnhighlightedOpenAlbumClosesIt",
                       "a1",
                       {deleted("a1"), [](HomeViewState&, auto& known) { known.insert("a1"); }},
                       {{}, "", "albums"}}),
    [](const auto& info) { return info.param.name; });

TEST(HomeViewStateTest, TheSourceRectangleComesOnlyFromTheGridAndGoesWithTheAlbum) {
  std::set<std::string> known{"a1"};
  HomeViewState state;
  state.openGridAlbum("a1", TileRect{1, 2, 3, 4});
  EXPECT_EQ(state.openAlbumSourceRect(), (TileRect{1, 2, 3, 4}));
  state.handleSidebarUtilityAction(SidebarUtilityAction::map);
  // Opening the utility drops the rectangle for good: the album reopened below comes back without
  // it.
  EXPECT_FALSE(state.openAlbumSourceRect());
  state.closeUtilityView(knownIn(known));
  EXPECT_EQ(state.openAlbumId(), "a1");
  EXPECT_FALSE(state.openAlbumSourceRect());
  // A sidebar choice has no tile to start from, even for an album first opened from the grid.
  state.selectSidebarAlbum("a1", knownIn(known));
  EXPECT_FALSE(state.openAlbumSourceRect());
}

TEST(HomeViewStateTest, OnThisDayFillsTheWindowAndTheSidebarFlagFlips) {
  HomeViewState state;
  EXPECT_TRUE(state.desktopSidebarOpen());
  // With neither an album nor a utility open, the albums entry is the selected one.
  EXPECT_TRUE(state.albumsEntrySelected());
  state.handleSidebarUtilityAction(SidebarUtilityAction::onThisDay);
  EXPECT_TRUE(state.fullWindowContent());
  EXPECT_FALSE(state.albumsEntrySelected());
  // The flag flips even while the content fills the window.
  state.toggleDesktopSidebar();
  EXPECT_FALSE(state.desktopSidebarOpen());
}

// One state of the library and the content it must lead to, with no navigation beyond the album
// opened at the start.
struct LibraryCase {
  std::string name;
  std::optional<std::string> openAlbumId;
  // Fields that a row leaves out keep their defaults from HomeLibraryFacts.
  HomeLibraryFacts facts;
  HomeContentKind kind;
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << c.name;
}

class HomeContentChoice : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(HomeContentChoice, FollowsTheLibrary) {
  const auto& c = GetParam();
  HomeViewState state(c.openAlbumId);
  EXPECT_EQ(buildBrowser(state, c.facts).kind, c.kind);
}

// An unfinished first load wins over an initial album that is not known yet. After it, an unknown
// album gives way to the grid, and a failed load is shown only when there are no visible albums to
// show instead.
INSTANTIATE_TEST_SUITE_P(
    Library, HomeContentChoice,
    ::testing::Values(LibraryCase{"FirstLoadShowsTheSpinner", {}, {.firstLoadDone = false}, HomeContentKind::loading},
                      // The initial album is not in the list yet: spinner, then the album.
                      LibraryCase{"InitialAlbumWhileLoading", "a1", {.firstLoadDone = false}, HomeContentKind::loading},
                      LibraryCase{"InitialAlbumOnceListed", "a1", {.openAlbumKnown = true}, HomeContentKind::album},
                      LibraryCase{"UnknownOpenAlbumShowsTheGrid",
                                  "gone",
                                  {.firstLoadDone = true, .visibleAlbumsEmpty = false},
                                  HomeContentKind::albumGrid},
                      LibraryCase{"LoadFailureWithoutAlbums",
                                  {},
                                  {.firstLoadDone = true, .loadFailed = true, .visibleAlbumsEmpty = true},
                                  HomeContentKind::loadFailed},
                      LibraryCase{"LoadFailureWithKnownAlbumsShowsThem",
                                  {},
                                  {.firstLoadDone = true, .loadFailed = true, .visibleAlbumsEmpty = false},
                                  HomeContentKind::albumGrid}),
    [](const auto& info) { return info.param.name; });

// Has nothing but an id, which shows that the list helpers ask no more of an album type.
struct Named {
  std::string id;
};

TEST(HomeAlbumListsTest, HiddenAlbumsLeaveTheListButKeepTheHighlight) {
  const std::vector<Named> all{{"a"}, {"b"}, {"c"}};
  // Hiding b leaves a and c in their old order.
  auto visible = visibleAlbums(all, {"b"});
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[1].id, "c");
  // The lookup runs over all albums, so the hidden b keeps its highlight, while the unknown z
  // gives an empty one.
  EXPECT_EQ(effectiveHighlight(all, "b"), "b");
  EXPECT_EQ(effectiveHighlight(all, "z"), "");
  EXPECT_EQ(findAlbumById(all, std::optional<std::string>("")), nullptr);
  EXPECT_EQ(findAlbumById(all, std::nullopt), nullptr);
  // The result points into the vector that was passed, so it is valid only while that vector lives
  // and is not reallocated.
  EXPECT_EQ(findAlbumById(all, std::optional<std::string>("c")), &all[2]);
}

// Widths for one call of the sidebar rule. The window width only selects the device class; the
// limit comes from maxWidth.
struct WidthCase {
  std::string name;
  double windowWidth;
  double stored;
  // The width asked for by a drag in progress; when set, it is used in place of the stored one.
  std::optional<double> drag;
  double maxWidth;
  double shown;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << c.name;
}

class SidebarWidth : public ::testing::TestWithParam<WidthCase> {};

// Goes through deviceClassForWidth as well, so the rows at 1279 and 1280 also test the border
// between tablet and desktop.
TEST_P(SidebarWidth, IsClamped) {
  const auto& c = GetParam();
  auto rule = sidebarWidthRule(deviceClassForWidth(c.windowWidth), c.stored);
  EXPECT_EQ(rule.resolvedSidebarWidth(c.drag, c.maxWidth), c.shown);
}

// On the desktop the width is held between 200 and 600, and a small maxWidth lowers the upper
// limit: 800 leaves 499. With 300 the limit would fall under the minimum, and 200 wins. A tablet
// has the fixed width 232, whatever is stored or dragged.
INSTANTIATE_TEST_SUITE_P(Rules, SidebarWidth,
                         ::testing::Values(WidthCase{"Stored700Shows600", 1400, 700, {}, 1400, 600},
                                           WidthCase{"DragRightStopsAt600", 1400, 300, 900, 1400, 600},
                                           WidthCase{"DragLeftStopsAt200", 1400, 300, 50, 1400, 200},
                                           WidthCase{"NarrowestDesktopStillAllows600", 1280, 600, {}, 1280, 600},
                                           WidthCase{"LargePaddingLowersTheLimit", 1280, 600, {}, 800, 499},
                                           WidthCase{"HugePaddingNeverBelow200", 1280, 600, {}, 300, 200},
                                           WidthCase{"TabletIgnoresTheStoredWidth", 1000, 450, {}, 1000, 232},
                                           WidthCase{"TabletIgnoresADrag", 1279, 450, 500, 1279, 232}),
                         [](const auto& info) { return info.param.name; });

TEST(HomeLayoutRulesTest, DeviceClassesAndPadding) {
  EXPECT_EQ(deviceClassForWidth(899), DeviceClass::mobile);
  // Each class starts at its border: 900 is already a tablet and 1280 already a desktop.
  EXPECT_EQ(deviceClassForWidth(900), DeviceClass::tablet);
  EXPECT_EQ(deviceClassForWidth(1279), DeviceClass::tablet);
  EXPECT_EQ(deviceClassForWidth(1280), DeviceClass::desktop);
  EXPECT_FALSE(usesWideLayout(899));
  // The wide layout begins at the same 900 as the tablet class, so the two borders must move
  // together.
  EXPECT_TRUE(usesWideLayout(900));
  EXPECT_EQ(horizontalPadding(true), 24);
  EXPECT_EQ(horizontalPadding(false), 16);
}

}  // namespace
}  // namespace lumarex::home
