// Album writes (last writer wins, the camera marker), deletions, moves with
// their verdicts and the own-storage deletion queue, over raw HTTPS.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "raw_https.hpp"
#include "service/sync_state.hpp"
#include "service/test_service_fixture.hpp"

namespace lumarex::test_service {
namespace {

using nlohmann::json;

// Exercises the sync routes of one signed-in account and checks what they answer and what they
// leave behind. Requests go through call, which sends the token and checks the status; putAlbum
// builds on it. What the tests do not create over HTTP, such as media rows, a shared album or the
// storage settings, is written straight into the service's state through library, which seedMedia
// uses. A typical test seeds rows, changes them through a route, then reads the manifest, the
// status or the queue.
class Library : public TestServiceFixture {
 protected:
  void SetUp() override {
    TestServiceFixture::SetUp();
    SeededAccount seeded;
    seeded.email = "lib@example.org";
    seeded.syncEnabled = true;
    token_ = state().createSignedInAccount(seeded, "laptop");
    accountId_ = state().with([](ServiceData& data) { return data.accountByEmail("lib@example.org")->id; });
  }

  // A null `body` sends no body at all, where dump() would send the text "null". A wrong status is
  // recorded but does not end the test, and an answer that is not JSON gives a discarded value
  // instead of an exception.
  json call(const std::string& method, const std::string& path, const json& body, int expectedStatus) {
    const RawAnswer answer = rawHttps(service().port(), service().caFile(), method, "/api" + path,
                                      body.is_null() ? std::string() : body.dump(), token_);
    EXPECT_EQ(answer.status, expectedStatus) << method << " " << path << ": " << answer.body;
    return json::parse(answer.body, nullptr, false);
  }

  json putAlbum(const std::string& id, const std::string& title, const std::string& clientTime, bool camera = false) {
    json body = {{"clientAlbumId", id},
                 {"title", title},
                 {"isPinned", false},
                 {"isFavorite", true},
                 {"clientUpdatedAt", clientTime}};
    // Without a claim the field is left out altogether, which lets a test write an album without
    // touching the marker.
    if (camera) body["deviceFolder"] = "camera";
    return call("PUT", "/sync/albums", body, 200)["data"];
  }

  template <class F>
  auto library(F&& f) {
    // Finds the account's library anew for each call and returns the result of `f` by value, so no
    // reference into the service's state leaves with().
    return state().with(
        [&](ServiceData& data) { return f(data.area<SyncState>().library(accountId_), data.area<SyncState>(), data); });
  }

  void seedMedia(const std::string& id, const std::string& album, bool addedByOther = false) {
    library([&](SyncLibrary&, SyncState& sync, ServiceData& data) {
      SyncMediaRow row;
      row.clientMediaId = id;
      row.clientAlbumId = album;
      // The deletion queue later names the item by this key, for example "media/m1".
      row.objectKey = "media/" + id;
      // Puts in the row alone; no bytes are stored for it. `addedByOther` matters for moves out of
      // a shared album.
      row.addedByOtherMember = addedByOther;
      sync.putMedia(accountId_, row, data.now());
    });
  }

  std::string token_;
  std::int64_t accountId_ = 0;
};

TEST_F(Library, AnOlderAlbumWriteGetsTheServicesValuesBack) {
  putAlbum("a1", "Summer", "2026-06-01T10:00:00Z");
  // One minute older than the stored write, so it loses. It still answers 200, and the client
  // learns the winning values from the answer.
  const json older = putAlbum("a1", "Old name", "2026-06-01T09:59:00Z");
  EXPECT_EQ(older["title"], "Summer");
  EXPECT_EQ(older["clientUpdatedAt"], "2026-06-01T10:00:00Z");
  // One second newer is enough to win.
  const json newer = putAlbum("a1", "Autumn", "2026-06-01T10:00:01Z");
  EXPECT_EQ(newer["title"], "Autumn");
  EXPECT_EQ(newer["isFavorite"], true);
  // A live album has no such key, so its presence alone marks a deleted one.
  EXPECT_FALSE(newer.contains("deletedAt"));
}

TEST_F(Library, OneAlbumPerAccountCarriesTheCameraMarker) {
  EXPECT_EQ(putAlbum("cam", "Camera", "2026-06-01T10:00:00Z", true)["deviceFolder"], "camera");
  // The second claim does not fail: the album is saved, but without the marker.
  EXPECT_FALSE(putAlbum("other", "Phone", "2026-06-01T10:00:00Z", true).contains("deviceFolder"));
  // The marker stays with its album through later writes without a claim.
  EXPECT_EQ(putAlbum("cam", "Camera roll", "2026-06-01T11:00:00Z")["deviceFolder"], "camera");
}

TEST_F(Library, DeletingAnAlbumLeavesTombstonesForItAndItsMedia) {
  putAlbum("a1", "Trip", "2026-06-01T10:00:00Z");
  seedMedia("m1", "a1");
  call("DELETE", "/sync/albums/a1", nullptr, 200);
  // The tombstone stays in the library, yet to a second deletion the album no longer exists.
  call("DELETE", "/sync/albums/a1", nullptr, 404);
  const json page = call("GET", "/sync/manifest", nullptr, 200)["data"];
  // The manifest goes on listing deleted rows, so that other clients can learn of the deletion.
  EXPECT_TRUE(page["albums"][0].contains("deletedAt"));
  EXPECT_FALSE(page["media"][0]["deletedAt"].is_null());
  // Tombstones are not counted.
  EXPECT_EQ(call("GET", "/sync/status", nullptr, 200)["data"]["library"]["mediaCount"], 0);
}

TEST_F(Library, MediaDeletionRefusesUnsafeAndUnknownIds) {
  seedMedia("m1", "a1");
  call("DELETE", "/sync/media/m1", nullptr, 200);
  call("DELETE", "/sync/media/m1", nullptr, 404);
  // The escaped space makes the id malformed, so it is refused with 422 and not looked up, which
  // would give 404.
  call("DELETE", "/sync/media/bad%20id", nullptr, 422);
}

TEST_F(Library, MovesAnswerAVerdictPerItem) {
  putAlbum("a1", "Mine", "2026-06-01T10:00:00Z");
  putAlbum("a2", "Also mine", "2026-06-01T10:00:00Z");
  // The shared album is written into the state directly, under the same key as its clientAlbumId.
  library([](SyncLibrary& library, SyncState&, ServiceData&) {
    SyncAlbumRow shared;
    shared.clientAlbumId = "s1";
    shared.sharedRole = "collaborator";
    library.albums["s1"] = shared;
  });
  seedMedia("m1", "a1");
  // These two rows sit in the same shared album and differ only in who added them, which decides
  // between "forbidden" and "moved".
  seedMedia("foreign", "s1", true);
  seedMedia("own", "s1", false);
  // The json library reads a brace list of string-keyed pairs as an object and other lists as an
  // array. The nesting here gives one object whose "moves" is an array of four objects, so the
  // brace depth matters.
  const json answer = call("POST", "/sync/media/move",
                           {{"moves",
                             {{{"clientMediaId", "m1"}, {"clientAlbumId", "a2"}},
                              {{"clientMediaId", "foreign"}, {"clientAlbumId", "a1"}},
                              {{"clientMediaId", "own"}, {"clientAlbumId", "a1"}},
                              {{"clientMediaId", "ghost"}, {"clientAlbumId", "a1"}}}}},
                           200);
  ASSERT_TRUE(answer.contains("moves")) << "the verdicts are at the top level";
  std::map<std::string, std::string> verdicts;
  // Keyed by id, so the comparison below does not depend on the order of the verdicts.
  for (const auto& entry : answer["moves"]) verdicts[entry["clientMediaId"]] = entry["status"];
  EXPECT_EQ(verdicts, (std::map<std::string, std::string>{
                          {"m1", "moved"}, {"foreign", "forbidden"}, {"own", "moved"}, {"ghost", "not_found"}}));
  // These two checks do depend on it: verdicts come in the order of the request. The moved item
  // reports its new album, the forbidden one the album it is still in.
  EXPECT_EQ(answer["moves"][0]["data"]["clientAlbumId"], "a2");
  EXPECT_EQ(answer["moves"][1]["data"]["clientAlbumId"], "s1");
}

TEST_F(Library, TheMoveEndpointCanBeMissing) {
  // An empty list is enough, as the setting is meant to answer before any move is looked at.
  const json body = {{"moves", json::array()}};
  library([](SyncLibrary&, SyncState& sync, ServiceData&) { sync.moveEndpoint = MoveEndpoint::notFound; });
  call("POST", "/sync/media/move", body, 404);
  library([](SyncLibrary&, SyncState& sync, ServiceData&) { sync.moveEndpoint = MoveEndpoint::methodNotAllowed; });
  call("POST", "/sync/media/move", body, 405);
}

TEST_F(Library, OwnStorageDeletionsAreQueuedPerLocation) {
  library([](SyncLibrary& library, SyncState&, ServiceData&) {
    // The last value is the location id that the queue requests below must name.
    library.storage = SyncStorage{true, "sftp", true, true, "loc-1"};
  });
  seedMedia("m1", "a1");
  seedMedia("m2", "a1");
  call("DELETE", "/sync/media/m1", nullptr, 200);
  call("DELETE", "/sync/media/m2", nullptr, 200);
  // Each of the two deletions has left one entry to be carried out in the user's own storage.
  EXPECT_EQ(call("GET", "/sync/status", nullptr, 200)["data"]["storage"]["pendingDeletions"], 2);
  const json queue = call("GET", "/sync/storage-deletions?locationId=loc-1", nullptr, 200);
  ASSERT_EQ(queue["deletions"].size(), 2u);
  // The item deleted first comes first.
  EXPECT_EQ(queue["deletions"][0]["objectKey"], "media/m1");
  // Another location's id gets a conflict with a reason, not an empty list that would look as if
  // nothing were left to delete.
  const json mismatch = call("GET", "/sync/storage-deletions?locationId=loc-9", nullptr, 409);
  EXPECT_EQ(mismatch["reason"], "storage_location_mismatch");

  // Reports the first entry alone as done, so the one for m2 must remain.
  call("POST", "/sync/storage-deletions/complete", {{"ids", {queue["deletions"][0]["id"]}}, {"locationId", "loc-1"}},
       200);
  // The location may be left out when reading the queue.
  const json rest = call("GET", "/sync/storage-deletions", nullptr, 200);
  ASSERT_EQ(rest["deletions"].size(), 1u);
  EXPECT_EQ(rest["deletions"][0]["objectKey"], "media/m2");
  call("POST", "/sync/storage-deletions/complete", {{"ids", {"one"}}}, 422);
}

TEST_F(Library, AlbumWritesRefuseBadBodies) {
  // Each body spoils a different field: a slash in the id, a time that is no timestamp, and text
  // where a boolean belongs. The last is refused rather than converted.
  call("PUT", "/sync/albums", {{"clientAlbumId", "a/1"}, {"title", "x"}, {"clientUpdatedAt", "2026-06-01T10:00:00Z"}},
       422);
  call("PUT", "/sync/albums", {{"clientAlbumId", "a1"}, {"title", "x"}, {"clientUpdatedAt", "soon"}}, 422);
  call("PUT", "/sync/albums",
       {{"clientAlbumId", "a1"}, {"title", "x"}, {"isPinned", "yes"}, {"clientUpdatedAt", "2026-06-01T10:00:00Z"}},
       422);
}

}  // namespace
}  // namespace lumarex::test_service
