// The camera marker kept from manifest pages: which rows mark the camera
// album, when an earlier marker goes, and what a marker settles.
#include "providers/sync/camera_markers.hpp"

#include <gtest/gtest.h>

#include "providers/sync/sync_engine_state.hpp"

namespace lumarex::testing {
namespace {

// The role alone decides sharing: without one the row is unshared, with one both shared and
// sharedRole are set. A default time is enough for deletedAt, because it is the field being set
// that makes the row a deleted one.
SyncAlbumManifestItem row(std::string id, bool camera, bool deleted = false,
                          std::optional<AlbumShareRole> role = std::nullopt) {
  SyncAlbumManifestItem item;
  item.clientAlbumId = std::move(id);
  if (camera) item.deviceFolder = "camera";
  if (deleted) item.deletedAt = SyncTime{};
  item.shared = role.has_value();
  item.sharedRole = role;
  return item;
}

// One page of rows applied to a state that already holds markedBefore. The complete flag says
// whether the rows are the whole listing, and it is also the value expected in known afterwards.
struct MarkerCase {
  const char* name;
  std::vector<SyncAlbumManifestItem> rows;
  bool complete;
  std::optional<std::string> markedBefore;
  std::optional<std::string> markedAfter;
};

class CameraMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(CameraMarkers, KeepTheMarkedAlbum) {
  const MarkerCase& c = GetParam();
  SyncEngineState state;
  state.cameraAlbum.markedId = c.markedBefore;
  noteCameraMarkers(state, c.rows, c.complete);
  EXPECT_EQ(state.cameraAlbum.markedId, c.markedAfter);
  // A partial page leaves known false even when it did mark an album, as in
  // NotOfOthersSharedAlbums.
  EXPECT_EQ(state.cameraAlbum.known, c.complete);
}

// In the first case b comes before a on the page and a still wins, so the choice does not depend
// on row order. The last three cases start with a marked: a partial page that lacks a proves
// nothing and keeps it, while a row for a without the camera folder, or a complete listing without
// a, clears it.
INSTANTIATE_TEST_SUITE_P(
    Pages, CameraMarkers,
    ::testing::Values(
        MarkerCase{"FirstInTextOrder", {row("b", true), row("a", true), row("c", false)}, true, std::nullopt, "a"},
        MarkerCase{"NotOfOthersSharedAlbums",
                   {row("a", true, false, AlbumShareRole::viewer), row("b", true, false, AlbumShareRole::owner)},
                   false,
                   std::nullopt,
                   "b"},
        MarkerCase{"NotOfDeletedRows", {row("a", true, true)}, true, std::nullopt, std::nullopt},
        MarkerCase{"NotOfUnsafeIds", {row("a b", true)}, true, std::nullopt, std::nullopt},
        MarkerCase{"KeptOnAPageWithoutIt", {row("b", false)}, false, "a", "a"},
        MarkerCase{"GoneWhenItsRowLostIt", {row("a", false)}, false, "a", std::nullopt},
        MarkerCase{"GoneFromACompleteListing", {row("b", false)}, true, "a", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraMarkersTest, AMarkerSettlesTheQuestionAndTheWishes) {
  SyncEngineState state;
  state.cameraAlbum.questionIds = {"x", "y"};
  state.cameraAlbum.wantedId = "x";
  state.cameraAlbum.linkTargetId = "y";
  state.cameraAlbum.refusedId = "z";
  // Neither x nor y is the marked album m, so the open question, the wish and the link target all
  // go. The refusal of z outlasts a marker.
  noteCameraMarkers(state, {row("m", true)}, false);
  EXPECT_FALSE(state.cameraAlbum.questionOpen());
  EXPECT_FALSE(state.cameraAlbum.wantedId);
  EXPECT_FALSE(state.cameraAlbum.linkTargetId);
  EXPECT_EQ(state.cameraAlbum.refusedId, "z");

  state.cameraAlbum.linkTargetId = "m";
  noteCameraMarkers(state, {row("m", true)}, false);
  EXPECT_EQ(state.cameraAlbum.linkTargetId, "m") << "the marked album stays the link target";

  // An empty but complete listing shows that no album is marked, which drops both the marker and
  // the refusal that survived the two partial pages.
  noteCameraMarkers(state, {}, true);
  EXPECT_FALSE(state.cameraAlbum.markedId);
  EXPECT_FALSE(state.cameraAlbum.refusedId) << "no marker anywhere: the refusal is over";
}

}  // namespace
}  // namespace lumarex::testing
