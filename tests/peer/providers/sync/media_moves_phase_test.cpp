// Moves between albums made on this device, sent to the loopback service
// and settled by its verdicts, with real album folders.
#include "models/record_type_error.hpp"
#include "peer/providers/sync/sync_push_fixture.hpp"
#include "services/sync/sync_media_moves.hpp"

namespace lumarex::testing {
namespace {

// Fixture with two albums that exist as real folders, in the client's state and on the service
// under the same ids. Tests plant finished moves with moved(), send them with pushMoves(), then
// read the outcome from the state, the disk and the request log.
class MediaMovesTest : public SyncPushTest {
 public:
  void SetUp() override {
    SyncPushTest::SetUp();
    from = drive(library->albums->createLocalAlbum("From"));
    to = drive(library->albums->createLocalAlbum("To"));
    // moved() dereferences both directory paths without a check, so set-up has to stop here if
    // either album came without a folder.
    ASSERT_TRUE(from.directoryPath && to.directoryPath);
    for (const Album& album : {from, to}) state->albumsById.insert_or_assign(album.id, album);
    onService([&](SyncLibrary& library, ServiceData& data) {
      for (const Album& album : {from, to}) {
        test_service::SyncAlbumRow row;
        row.clientAlbumId = album.id;
        row.updatedAt = data.now();
        library.albums[album.id] = row;
      }
    });
  }

  // A file moved on disk from the first album to the second, its record
  // already pointing at the new place, as the library reports a move; the
  // service holds the item in the first album unless `onService` is false.
  PendingMediaMove moved(const std::string& id, const std::string& name, bool known = true) {
    const std::string fromPath = *from.directoryPath + "/" + name;
    const std::string toPath = *to.directoryPath + "/" + name;
    // Only the new place gets a file. The old name stays free unless a test writes something
    // there, which decides whether a refused move can be undone on disk.
    std::ofstream(toPath) << "bytes of " << id;
    // The fingerprint is made up from the name, not read from the file, so a test can tell a
    // record that kept its fingerprint from one that was fingerprinted again.
    SyncMediaRecord record{.clientMediaId = id, .albumId = to.id, .localPath = toPath, .fingerprint = name + "|1|1"};
    // A time far in the past, so that any update time taken over from the service's verdict
    // compares as later.
    record.remoteUpdatedAt = SyncTime(std::chrono::seconds(1'000));
    state->storeRecord(record);
    PendingMediaMove move{id, from.id, fromPath, to.id, toPath};
    state->pendingMediaMoves.insert_or_assign(id, move);
    // Without this row the service has never heard of the item, which is how tests get a "not
    // found" verdict for a move that is otherwise complete on the device.
    if (known) {
      onService([&](SyncLibrary&, ServiceData& data) {
        test_service::SyncMediaRow row;
        row.clientMediaId = id;
        row.clientAlbumId = from.id;
        row.originalFilename = name;
        data.area<test_service::SyncState>().putMedia(data.accountByEmail(kEmail)->id, row, data.now());
      });
    }
    return move;
  }
  void refuseMovesInto(const Album& album) {
    // A viewer may not add to the album, so the service answers each move into it with a refusal
    // instead of an error for the whole request.
    onService([&](SyncLibrary& library, ServiceData&) { library.albums[album.id].sharedRole = "viewer"; });
  }
  void pushMoves() {
    const RunContext run = runContext();
    drive(moves->pushPendingMoves(run));
  }

  Album from;
  Album to;
};

// One move the service knows and 101 it doesn't make 102 in all. They go out in two requests, and
// the verdicts are applied per item, so an unknown item doesn't hold back the known one.
TEST_F(MediaMovesTest, VerdictsSettleEachMoveInBatches) {
  const PendingMediaMove made = moved("m-made", "a.jpg");
  const PendingMediaMove unknown = moved("m-unknown", "b.jpg", false);
  for (int i = 0; i < 100; ++i) moved("m-" + std::to_string(i), "n" + std::to_string(i) + ".jpg", false);

  pushMoves();

  EXPECT_EQ(count("POST /sync/media/move"), 2u);
  EXPECT_TRUE(state->pendingMediaMoves.empty());
  const SyncMediaRecord* done = state->record("m-made");
  EXPECT_EQ(done->albumId, to.id);
  // Passing the planted 1000 seconds shows that the record took its update time from the verdict.
  EXPECT_GT(done->remoteUpdatedAt, SyncTime(std::chrono::seconds(1'000)));
  // Not found on the service: pointed back, so the push deletes and uploads.
  const SyncMediaRecord* back = state->record("m-unknown");
  EXPECT_EQ(back->albumId, from.id);
  EXPECT_EQ(back->localPath, unknown.fromPath);
  // Pointing a record back changes its album and path only; the fingerprint stays as planted.
  EXPECT_EQ(back->fingerprint, "b.jpg|1|1");
  EXPECT_EQ(state->itemFailuresInRun, 0);
}

// Whether the service answers 404 or 405 for the whole endpoint, the outcome is that of an unknown
// item: records point back to the first album, and no failure is counted.
TEST_F(MediaMovesTest, ServiceWithoutMovesTurnsThemIntoDeleteAndUpload) {
  for (const auto endpoint : {test_service::MoveEndpoint::notFound, test_service::MoveEndpoint::methodNotAllowed}) {
    fresh();
    // The albums go into the state again after fresh(), as SetUp() ran only once, before the loop.
    for (const Album& album : {from, to}) state->albumsById.insert_or_assign(album.id, album);
    onService([&](SyncLibrary&, ServiceData& data) { data.area<test_service::SyncState>().moveEndpoint = endpoint; });
    const PendingMediaMove first = moved("m-1", "c.jpg", false);
    const PendingMediaMove second = moved("m-2", "d.jpg", false);
    pushMoves();
    EXPECT_TRUE(state->pendingMediaMoves.empty());
    EXPECT_EQ(state->record("m-1")->localPath, first.fromPath);
    EXPECT_EQ(state->record("m-2")->albumId, from.id);
    EXPECT_EQ(state->itemFailuresInRun, 0);
  }
}

// A 500 says nothing about the items, so the move stays queued and the record keeps pointing at
// the new album, where the file really is. Unlike a missing endpoint, this counts as a failure.
TEST_F(MediaMovesTest, FailedRequestKeepsTheMovesForTheNextRun) {
  service().faults().add(InjectedFault::failWith("POST", "/sync/media/move", 500));
  moved("m-1", "e.jpg");
  pushMoves();
  EXPECT_EQ(state->pendingMediaMoves.size(), 1u);
  EXPECT_EQ(state->record("m-1")->albumId, to.id);
  EXPECT_EQ(state->itemFailuresInRun, 1);
}

TEST_F(MediaMovesTest, MoveWithoutVerdictStaysPending) {
  // An answer that reads but carries no verdicts.
  service().faults().add(InjectedFault::failWith("POST", "/sync/media/move", 200));
  moved("m-1", "k.jpg");
  pushMoves();
  EXPECT_EQ(state->pendingMediaMoves.size(), 1u);
  EXPECT_EQ(state->record("m-1")->albumId, to.id);
  // The request itself succeeded, so an item left without a verdict waits for a later run and
  // isn't counted, whereas the 500 above gives a count of 1.
  EXPECT_EQ(state->itemFailuresInRun, 0);
}

// Three refused moves take two ways out. The first file can go back to its old name. The other two
// can't, so their records are dropped and the service's copy is queued for download into the first
// album.
TEST_F(MediaMovesTest, RefusedMoveIsPutBackWhenTheOldNameIsFree) {
  refuseMovesInto(to);
  std::vector<int> notices;
  with->onSharedMoveRefused = [&](int refused) { notices.push_back(refused); };
  const PendingMediaMove one = moved("m-1", "f.jpg");
  const PendingMediaMove two = moved("m-2", "g.jpg");
  const PendingMediaMove three = moved("m-3", "h.jpg");
  // The second's old name was taken meanwhile; the third's file was deleted.
  std::ofstream(two.fromPath) << "a new file";
  // With the moved file gone there is nothing left to rename back, even though the old name is
  // free.
  fs::remove(three.toPath);

  pushMoves();

  // The callback runs once with the total of three, not once for each item.
  EXPECT_EQ(notices, std::vector<int>{3});
  EXPECT_TRUE(state->pendingMediaMoves.empty());
  const SyncMediaRecord* back = state->record("m-1");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->albumId, from.id);
  EXPECT_EQ(back->localPath, one.fromPath);
  EXPECT_TRUE(fs::exists(one.fromPath));
  EXPECT_FALSE(fs::exists(one.toPath));
  // Only the name part, six characters, is compared, since the rest of the fingerprint may be read
  // anew from the file that was put back.
  EXPECT_EQ(back->fingerprint.substr(0, 6), "f.jpg|");
  EXPECT_FALSE(state->conflictDownloads.contains("m-1"));

  for (const PendingMediaMove& lost : {two, three}) {
    SCOPED_TRACE(lost.clientMediaId);
    EXPECT_EQ(state->record(lost.clientMediaId), nullptr);
    const auto again = state->conflictDownloads.find(lost.clientMediaId);
    ASSERT_NE(again, state->conflictDownloads.end());
    EXPECT_TRUE(again->second.refetch);
    EXPECT_EQ(again->second.item.clientAlbumId, from.id);
  }
  // The file that couldn't go back stays where the user moved it, now without its old record, so
  // no bytes are lost.
  EXPECT_TRUE(fs::exists(two.toPath));
  EXPECT_EQ(state->itemFailuresInRun, 0);
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

// Four entries give two results. The one without a media id is skipped, and the second entry for
// "a" replaces the first, turning its forbidden into moved.
TEST(MoveAnswerTest, ReadsVerdictsByMediaId) {
  const SyncTime now(std::chrono::seconds(5));
  const auto results = moveResultsOfAnswer(SyncJson::parse(R"({"moves": [
      {"clientMediaId": "a", "status": "forbidden", "updatedAt": null, "data": null},
      {"status": "moved"},
      {"clientMediaId": "b", "status": "moved", "updatedAt": "not a time", "data": {"clientMediaId": 7}},
      {"clientMediaId": "a", "status": "moved", "updatedAt": "2026-03-15T18:00:00.250Z",
       "data": {"clientMediaId": "a", "clientAlbumId": "x"}}]})"),
                                           now);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results.at("a").moved);
  EXPECT_TRUE(results.at("a").updatedAt);
  ASSERT_TRUE(results.at("a").row);
  EXPECT_EQ(results.at("a").row->clientAlbumId, "x");
  EXPECT_TRUE(results.at("b").moved);
  // An unreadable time or a row with a wrongly typed id leaves just that field empty; the verdict
  // "moved" for "b" still counts.
  EXPECT_FALSE(results.at("b").updatedAt);
  EXPECT_FALSE(results.at("b").row);
  EXPECT_TRUE(moveResultsOfAnswer(SyncJson::parse(R"({"data": {}})"), now).empty());
  // An answer without a list of moves means no verdicts, but a list entry that isn't an object is
  // an error.
  EXPECT_THROW(moveResultsOfAnswer(SyncJson::parse(R"({"moves": [1]})"), now), RecordTypeError);
}

}  // namespace
}  // namespace lumarex::testing
