/*
 * Checks the decisions behind the album dialogs and the sync indicator: which actions an album
 * offers, which albums can receive imports, when a typed title confirms a deletion, and which sync
 * state is shown. The tests call free functions with plain values or a fake sync status and
 * compare what comes back. The action and indicator tables are parameterised, and each case's name
 * ends up in the test's name and in failure messages.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_neighbours.hpp"
#include "ui/features/album_dialogs/album_actions_dialog.hpp"
#include "ui/features/album_dialogs/album_delete_dialog.hpp"
#include "ui/features/album_dialogs/import_files_target_dialog.hpp"
#include "ui/features/sync_status/sync_indicator_state.hpp"

namespace lumarex {
namespace {

using A = SidebarAlbumMenuAction;
using ui::SyncIndicatorState;

// The defaults describe the user's own unshared album with every right; the cases switch off only
// what their role lacks.
Album albumOf(std::string id, std::string title, bool shared = false, bool canEditMedia = true,
              bool canManageShare = true) {
  Album album;
  album.id = std::move(id);
  album.title = std::move(title);
  album.shared = shared;
  album.canEditMedia = canEditMedia;
  album.canManageShare = canManageShare;
  return album;
}

struct RowsCase {
  const char* name;
  Album album;
  std::vector<A> rows;
};
// GoogleTest finds this by argument type and prints the case name; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const RowsCase& c, std::ostream* os) {
  *os << c.name;
}

class AlbumActionRowsTest : public ::testing::TestWithParam<RowsCase> {};

// Compares whole vectors, so the order of the rows counts as well as which ones are there.
TEST_P(AlbumActionRowsTest, OfferWhatTheRoleAllows) {
  EXPECT_EQ(ui::albumActionRows(GetParam().album), GetParam().rows);
}

// The editing right decides on rename, and the sharing right on share and deleteAlbum: the
// collaborator has only the first and gains just rename over the viewer. Being shared changes
// nothing by itself, as "own" and "sharedOwner" offer the same rows.
INSTANTIATE_TEST_SUITE_P(
    Roles, AlbumActionRowsTest,
    ::testing::Values(
        RowsCase{"own",
                 albumOf("a", "Own"),
                 {A::rename, A::share, A::togglePin, A::toggleFavorite, A::details, A::toggleHidden, A::deleteAlbum}},
        RowsCase{"viewer",
                 albumOf("b", "Viewer", true, false, false),
                 {A::togglePin, A::toggleFavorite, A::details, A::toggleHidden}},
        RowsCase{"collaborator",
                 albumOf("c", "Collaborator", true, true, false),
                 {A::rename, A::togglePin, A::toggleFavorite, A::details, A::toggleHidden}},
        RowsCase{"sharedOwner",
                 albumOf("d", "Owner", true, true, true),
                 {A::rename, A::share, A::togglePin, A::toggleFavorite, A::details, A::toggleHidden, A::deleteAlbum}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportTargetAlbumsTest, WritableAlbumsByTitleIgnoringCase) {
  const std::vector<Album> albums{albumOf("1", "beach"), albumOf("2", "Viewed", true, false, false),
                                  albumOf("3", "city"), albumOf("4", "Alps"),
                                  albumOf("5", "Edited together", true, true, false)};
  std::vector<std::string> titles;
  // Sorting by character codes would put "Edited together" before "beach", since capitals come
  // first. "Viewed" drops out because its media can't be edited.
  for (const Album& album : ui::importTargetAlbums(albums)) titles.push_back(album.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Alps", "beach", "city", "Edited together"}));
  EXPECT_TRUE(ui::importTargetAlbums({albumOf("2", "Viewed", true, false, false)}).empty());
}

TEST(AlbumDeleteConfirmationTest, OnlyTheExactTitleConfirms) {
  struct Case {
    const char* typed;
    bool confirms;
  };
  // Each wrong entry differs in one way: case, a space after or before, a part of the title, or
  // nothing at all. None is trimmed or folded into a match.
  for (const Case& c : {Case{"Summer Trip", true}, Case{"summer trip", false}, Case{"Summer Trip ", false},
                        Case{" Summer Trip", false}, Case{"Summer", false}, Case{"", false}}) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\"");
    EXPECT_EQ(ui::albumDeleteConfirmed(c.typed, "Summer Trip"), c.confirms);
  }
  // A title with its own surrounding spaces must be typed with them.
  EXPECT_TRUE(ui::albumDeleteConfirmed(" Odd ", " Odd "));
  EXPECT_FALSE(ui::albumDeleteConfirmed("Odd", " Odd "));
}

// The inputs to the indicator and the one state they must give. Several conditions may hold at
// once, which is how the cases test precedence.
struct IndicatorCase {
  const char* name;
  bool engine;
  bool running;
  std::optional<SyncUiErrorKind> error;
  bool serverEnded;
  bool reserveSpace;
  SyncIndicatorState shows;
};
void PrintTo(const IndicatorCase& c, std::ostream* os) {
  *os << c.name;
}

class SyncIndicatorPrecedenceTest : public ::testing::TestWithParam<IndicatorCase> {};

TEST_P(SyncIndicatorPrecedenceTest, FirstMatchWins) {
  const IndicatorCase& c = GetParam();
  testing::FakeSyncStatus sync;
  sync.set({.inProgress = c.running, .lastErrorKind = c.error});
  const NoSyncEngine noEngine;
  // The cast gives both branches the common base type; the fake and NoSyncEngine are otherwise
  // different types that the conditional operator can't join.
  EXPECT_EQ(ui::syncIndicatorState(c.engine ? static_cast<const SyncStatusSource&>(sync) : noEngine, c.serverEnded,
                                   c.reserveSpace),
            c.shows);
}

constexpr auto kFailed = SyncUiErrorKind::connection;
// The cases go down in precedence: no engine, running, signed out, failure, then nothing or
// reserved space. The higher ones also switch on conditions below them, so "noEngine" has
// everything set and still shows nothing, not even the reserved space.
INSTANTIATE_TEST_SUITE_P(
    Table, SyncIndicatorPrecedenceTest,
    ::testing::Values(
        IndicatorCase{"noEngine", false, true, kFailed, true, true, SyncIndicatorState::nothing},
        IndicatorCase{"runningBeatsFailureAndSignOut", true, true, kFailed, true, false, SyncIndicatorState::syncing},
        IndicatorCase{"signOutBeatsFailure", true, false, kFailed, true, false, SyncIndicatorState::serverSignedOut},
        IndicatorCase{"failure", true, false, kFailed, false, false, SyncIndicatorState::problem},
        IndicatorCase{"cleanWithoutReserve", true, false, std::nullopt, false, false, SyncIndicatorState::nothing},
        IndicatorCase{"cleanWithReserve", true, false, std::nullopt, false, true, SyncIndicatorState::reservedSpace}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumarex
