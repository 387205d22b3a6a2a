// The camera album steps of a run on a device without a camera folder: the
// account's marker is followed from the manifest, and nothing else of the
// camera decision happens.
#include "providers/sync/camera_album_steps.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "peer/providers/sync/sync_provider_fixture.hpp"
#include "providers/sync/library_changes.hpp"

namespace lumarex::testing {
namespace {

using test_service::SyncAlbumRow;

TEST_F(SyncProviderTest, ARunOverMarkedAlbumsFollowsTheMarkerAndHoldsNothing) {
  signInSyncing();
  const std::int64_t account = accountId();
  service().state().with([&](test_service::ServiceData& data) {
    // The larger id is put first, so taking the first row that arrives would give "b7". The
    // expected "a1" shows that the order of the ids decides.
    for (const char* id : {"b7", "a1"}) {
      SyncAlbumRow row{.clientAlbumId = id, .title = std::string("Camera ") + id, .cameraMarker = true};
      data.area<test_service::SyncState>().putAlbum(account, row, data.now());
    }
  });
  drive(library->albumsState->load());
  // Made before the engine is built, so the run on loading finds one local album that the account
  // lacks and sends it up.
  drive(library->albumsState->createEmptyAlbum("Holiday"));

  buildAndLoad();

  // A reference to the live state: the checks below see what the calls on the engine change.
  const SyncEngineState& state = engine->state();
  EXPECT_TRUE(state.cameraAlbum.known);
  EXPECT_EQ(state.cameraAlbum.markedId, "a1") << "the smallest marked id";
  EXPECT_TRUE(state.cameraUploadHolds.empty());
  EXPECT_TRUE(state.cameraElsewhereHolds.empty());
  EXPECT_TRUE(state.cameraDownloadHolds.empty());
  EXPECT_FALSE(state.cameraElsewhereAlbumId);
  EXPECT_FALSE(state.cameraAlbum.questionOpen());
  EXPECT_FALSE(engine->cameraQuestionCandidates());
  EXPECT_FALSE(engine->cameraAlbumQuestionDue());
  // No question is open, so an answer is refused whether it names a marked album or none, and
  // noting the question as asked leaves no trace.
  EXPECT_FALSE(drive(engine->answerCameraAlbumQuestion(std::string("a1"))));
  EXPECT_FALSE(drive(engine->answerCameraAlbumQuestion(std::nullopt)));
  drive(engine->noteCameraAlbumQuestionAsked());
  EXPECT_FALSE(state.cameraAlbum.asked);

  // The new local album went up without claiming the marker.
  std::size_t albumWrites = 0;
  for (const auto& entry : service().log().entries()) {
    // Other requests of the run are skipped. The single write expected is "Holiday"; the two
    // albums that came from the account are not written back.
    if (entry.method != "PUT" || entry.apiPath != "/sync/albums") continue;
    ++albumWrites;
    EXPECT_FALSE(nlohmann::json::parse(entry.body).contains("deviceFolder")) << entry.body;
  }
  EXPECT_EQ(albumWrites, 1u);

  // A later page that takes the markers away is followed too.
  service().state().with([&](test_service::ServiceData& data) {
    for (const char* id : {"b7", "a1"}) {
      // The same ids are put again without the marker, so the next pull brings them as changed
      // rows.
      SyncAlbumRow row{.clientAlbumId = id, .title = std::string("Camera ") + id, .cameraMarker = false};
      data.area<test_service::SyncState>().putAlbum(account, row, data.now());
    }
  });
  drive(engine->syncNow("manual"));
  EXPECT_EQ(engine->state().cameraAlbum.markedId, std::nullopt);
  // `known` stays true although no id is marked: the account is known to have no marker, which
  // differs from not having heard of it yet.
  EXPECT_TRUE(engine->state().cameraAlbum.known);
}

TEST(CameraAlbumSteps, WithoutACameraFolderTheStoredStateIsCarriedUnchanged) {
  SyncEngineState state;
  // Each id has a different value, so the comparison with `before` at the end notices a field that
  // was dropped or swapped.
  state.cameraAlbum = CameraAlbumState{.known = true,
                                       .markedId = "a1",
                                       .wantedId = "w1",
                                       .refusedId = "r1",
                                       .linkTargetId = "t1",
                                       .appliedMarkedId = "x1"};
  // Holds left over from an earlier run. Unlike the stored camera state these must be cleared, or
  // they would go on holding their ids.
  state.cameraUploadHolds = {"stale"};
  state.cameraDownloadHolds = {"stale"};
  state.cameraElsewhereAlbumId = "stale";
  const CameraAlbumState before = state.cameraAlbum;
  Generation generation;
  LifeGuard life;
  const RunContext run(generation, life.token(), {});
  LibraryChanges changes;

  // The census runs before the settling step, and both see the same state. The false answer and
  // the untouched `changes` together say that no album was altered.
  runUntilComplete(takeCameraCensus(state, run));
  EXPECT_FALSE(runUntilComplete(settleCameraAlbum(state, changes, run)));

  EXPECT_EQ(state.cameraAlbum, before);
  EXPECT_TRUE(state.cameraUploadHolds.empty());
  EXPECT_TRUE(state.cameraDownloadHolds.empty());
  EXPECT_FALSE(state.cameraElsewhereAlbumId);
  EXPECT_FALSE(changes.albumsChanged());
  EXPECT_FALSE(cameraAlbumQuestionDue(state));
}

// The count for c1 comes from two sources, records and owed downloads, and the ids are chosen so
// that they overlap.
TEST(CameraAlbumSteps, AnOpenQuestionCountsEachItemOnceForItsCandidate) {
  SyncEngineState state;
  state.cameraAlbum.questionIds = {"c1", "c2", "c3"};
  // Titles have three sources: c1 gets its name from the account's titles, c2 from the local
  // album, and c3, known to neither, is shown by its id.
  state.ownServerAlbumTitles["c1"] = "Camera";
  Album local;
  local.id = "c2";
  local.title = "Camera (2)";
  state.albumsById["c2"] = local;
  for (const char* id : {"m1", "m2"}) {
    state.storeRecord(SyncMediaRecord{.clientMediaId = id, .albumId = "c1", .localPath = std::string("/c1/") + id});
  }
  // A record in another album. It outweighs the download owed to c1 below, so m9 is not counted
  // there.
  state.storeRecord(SyncMediaRecord{.clientMediaId = "m9", .albumId = "other", .localPath = "/o/m9"});
  const auto owe = [&](const char* id, const char* album) {
    state.putOwedDownload(id, OwedDownload{.item = {.clientMediaId = id, .clientAlbumId = std::string(album)}});
  };
  // Records give c1 the items m1 and m2. Of the owed ones m3 is new, m1 is counted already and m9
  // has its record elsewhere, which makes 3.
  owe("m3", "c1");
  owe("m1", "c1");
  owe("m9", "c1");

  rebuildCameraQuestion(state);

  ASSERT_TRUE(state.cameraQuestionCandidates);
  EXPECT_EQ(*state.cameraQuestionCandidates,
            (std::vector<CameraAlbumCandidate>{{"c1", "Camera", 3}, {"c2", "Camera (2)", 0}, {"c3", "c3", 0}}));
}

}  // namespace
}  // namespace lumarex::testing
