// The album menu's entries per sharing role, in menu order, with the
// wording of the toggles.
#include "screen_logic/home/album_menu_items.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lumarex::testing {
namespace {

// Gives the items' English wording in their order, so that one vector comparison checks which
// entries exist, their order and their text.
std::vector<std::string> labels(const std::vector<AlbumMenuItem>& items) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  std::vector<std::string> out;
  // label is a pointer to a member function of AppLocalizations; .* binds it to the English texts
  // before the call.
  for (const auto& item : items) out.push_back((english.*item.label)());
  return out;
}

struct RoleCase {
  const char* name;
  AlbumMenuFacts facts;
  std::vector<std::string> labels;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the case.
void PrintTo(const RoleCase& c, std::ostream* os) {
  *os << c.name;
}

class AlbumMenuByRole : public ::testing::TestWithParam<RoleCase> {};

TEST_P(AlbumMenuByRole, OffersTheEntriesOfTheRoleInMenuOrder) {
  EXPECT_EQ(labels(albumMenuItems(GetParam().facts)), GetParam().labels);
}

const std::vector<std::string> kAllEight{"Rename",     "Share",    "Share as link", "Delete",
                                         "Pin to top", "Favorite", "Details",       "Hide album"};

// Taken together, the rows show that Rename needs an album that is not shared or the right to edit
// media, Delete one that is not shared or the right to manage the share, and the two share entries
// that right in either case. The last four entries are there for every role. The case names become
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Roles, AlbumMenuByRole,
    ::testing::Values(RoleCase{"own", {.shared = false, .canEditMedia = true, .canManageShare = true}, kAllEight},
                      // A stale record of an own album that says it may not manage a
                      // share still renames and deletes: it is not shared.
                      RoleCase{"own_without_share_rights",
                               {.shared = false, .canEditMedia = false, .canManageShare = false},
                               {"Rename", "Delete", "Pin to top", "Favorite", "Details", "Hide album"}},
                      RoleCase{
                          "shared_owner", {.shared = true, .canEditMedia = true, .canManageShare = true}, kAllEight},
                      RoleCase{"shared_collaborator",
                               {.shared = true, .canEditMedia = true, .canManageShare = false},
                               {"Rename", "Pin to top", "Favorite", "Details", "Hide album"}},
                      RoleCase{"shared_viewer",
                               {.shared = true, .canEditMedia = false, .canManageShare = false},
                               {"Pin to top", "Favorite", "Details", "Hide album"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AlbumMenuItems, TogglesNameWhatTheyWillDo) {
  // The role facts left at their defaults give all eight entries, which the fixed positions 4, 5
  // and 7 below rely on.
  const auto items = albumMenuItems({.isPinned = true, .isFavorite = true, .hidden = true});
  EXPECT_EQ(labels(items), (std::vector<std::string>{"Rename", "Share", "Share as link", "Delete", "Unpin from top",
                                                     "Remove favorite", "Details", "Unhide album"}));
  EXPECT_EQ(items[4].icon, AlbumMenuIcon::pinFilled);
  EXPECT_EQ(items[5].icon, AlbumMenuIcon::starFilled);
  // The pin and star icons show the present state, but the eye shows the result: a hidden album
  // gets the open eye.
  EXPECT_EQ(items[7].icon, AlbumMenuIcon::eyeOpen);
  const auto plain = albumMenuItems({});
  EXPECT_EQ(plain[4].icon, AlbumMenuIcon::pinOutlined);
  EXPECT_EQ(plain[5].icon, AlbumMenuIcon::starOutlined);
  EXPECT_EQ(plain[7].icon, AlbumMenuIcon::eyeStruck);
}

}  // namespace
}  // namespace lumarex::testing
