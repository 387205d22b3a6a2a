// The media push over real album folders and the loopback service: which
// deletions it sends, and how records follow files that moved, were
// re-spelled or only touched.
#include "peer/providers/sync/sync_push_fixture.hpp"

namespace lumarex::testing {
namespace {

// Fixture that pushes one album folder again and again and reads the effect from two sides: the
// records in the client's state and the requests in the service's log. Tests clear the log between
// pushes, so the counts cover only what came after.
class MediaPushTest : public SyncPushTest {
 public:
  std::vector<Album> albums() {
    std::vector<Album> out;
    for (const auto& [id, album] : state->albumsById) out.push_back(album);
    return out;
  }
  // One run's push: the per-run state and the budget start anew.
  void pushOnce() {
    // The reset also puts the run back to before its pull, so an edit found by this push is held
    // and not sent. Tests that need a pulled run must set that flag between the reset and the
    // push, and so can't use this helper.
    state->resetPerRun(false);
    budget = RunBudget{tuning};
    const RunContext run = runContext();
    drive(push->pushMedia(run, albums(), budget, tuning));
  }
  std::size_t deletes() {
    std::size_t n = 0;
    // Counts every DELETE in the log whatever its path, so a deletion sent to an unexpected
    // address would show up too.
    for (const auto& entry : service().log().entries()) n += entry.method == "DELETE" ? 1 : 0;
    return n;
  }
  std::size_t initiates() { return count("POST /sync/uploads/initiate"); }
  std::string path(const std::string& name) { return (folder / name).string(); }
  std::string idAt(const std::string& name) {
    const SyncMediaRecord* record = state->recordForPath(path(name));
    // Empty when no record points at the path, which is why tests assert that an id isn't empty
    // before they compare with it.
    return record ? record->clientMediaId : std::string();
  }
};

// One way a file can go missing between two pushes, with the deletions the second push may send
// and whether the record of a.jpg outlives it.
struct DeletionCase {
  const char* name;
  std::function<void(MediaPushTest&)> change;
  std::size_t deletes;
  bool aStays;
};

// A file's absence counts as a deletion only when the folder can be believed. The first row is the
// one real deletion; in the others something casts doubt on the listing or the album, and the push
// must send nothing and keep the record.
TEST_F(MediaPushTest, DeletionSafetyTable) {
  const std::vector<DeletionCase> table = {
      {"a file really deleted", [](MediaPushTest& t) { fs::remove(t.path("a.jpg")); }, 1, false},
      {"the album folder unmounted", [](MediaPushTest& t) { fs::rename(t.folder, t.folder.string() + ".away"); }, 0,
       true},
      {"an unreadable subfolder",
       [](MediaPushTest& t) {
         // The walk reports that it couldn't see the whole album, so the missing a.jpg may merely
         // be out of sight.
         t.walker.incomplete.insert(kAlbum);
         fs::remove(t.path("a.jpg"));
       },
       0, true},
      {"every recorded file missing while the folder lists",
       [](MediaPushTest& t) {
         fs::remove(t.path("a.jpg"));
         fs::remove(t.path("b.jpg"));
         // The new file keeps the folder from being empty, so the rule under test is that all
         // recorded files vanished at once, not that the listing came back bare.
         t.write("c.jpg", "a new file");
       },
       0, true},
      {"the album refused an upload as view-only in the run",
       [](MediaPushTest& t) {
         // The role changes after the first push, so the client learns of it only when the upload
         // of c.jpg is refused. The missing a.jpg must then not be sent as a deletion in that same
         // run.
         t.onService([](SyncLibrary& library, ServiceData&) {
           test_service::SyncAlbumRow album;
           album.clientAlbumId = kAlbum;
           album.sharedRole = "viewer";
           library.albums[kAlbum] = album;
         });
         fs::remove(t.path("a.jpg"));
         t.write("c.jpg", "a new file");
       },
       0, true},
  };
  for (const DeletionCase& row : table) {
    SCOPED_TRACE(row.name);
    // The unmounted row leaves its folder under the other name, so it is removed and the album
    // folder made again before the next row writes files.
    if (fs::exists(folder.string() + ".away")) fs::remove_all(folder.string() + ".away");
    fs::create_directories(folder);
    fresh();
    // A mark left over from the unreadable row would hold back deletions in later rows and let
    // them pass for the wrong reason.
    walker.incomplete.clear();
    write("a.jpg", "first");
    write("b.jpg", "second");
    pushOnce();
    // The id is taken before the change, because afterwards no record may be left to look up by
    // path.
    const std::string a = idAt("a.jpg");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(idAt("b.jpg").empty());
    service().log().clear();

    row.change(*this);
    pushOnce();

    EXPECT_EQ(deletes(), row.deletes);
    EXPECT_EQ(state->record(a) != nullptr, row.aStays);
    EXPECT_EQ(budget.deletionsSent, static_cast<std::int64_t>(row.deletes));
    if (!row.aStays) {
      const bool onService = service().state().with([&](ServiceData& data) {
        const auto& media = serviceLibrary(data).media;
        const auto found = media.find(a);
        // The service may drop the row or keep it with a deletion time; either counts as deleted.
        return found != media.end() && !found->second.deletedAt;
      });
      EXPECT_FALSE(onService);
    }
  }
}

// Files that a first push uploads, a change on disk, the uploads expected after it, and a check
// that receives the ids the files had before the change.
struct ReanchorCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::function<void(MediaPushTest&)> change;
  std::size_t uploads;
  std::function<void(MediaPushTest&, const std::map<std::string, std::string>&)> check;
};

TEST_F(MediaPushTest, ReanchorTable) {
  using Ids = std::map<std::string, std::string>;
  const std::vector<ReanchorCase> table = {
      {"a rename inside the album",
       {{"a.jpg", "AAAA"}, {"b.jpg", "BBBB"}},
       [](MediaPushTest& t) { fs::rename(t.path("a.jpg"), t.path("renamed.jpg")); },
       0,
       [](MediaPushTest& t, const Ids& before) { EXPECT_EQ(t.idAt("renamed.jpg"), before.at("a.jpg")); }},
      {"a duplicate suffix dropped",
       {{"c (2).jpg", "CCCC"}},
       [](MediaPushTest& t) { fs::rename(t.path("c (2).jpg"), t.path("c.jpg")); },
       0,
       [](MediaPushTest& t, const Ids& before) { EXPECT_EQ(t.idAt("c.jpg"), before.at("c (2).jpg")); }},
      {"a touch without change",
       {{"d.jpg", "DDDD"}},
       [](MediaPushTest& t) {
         // Only the modification time moves, by 30 seconds, while the bytes stay. The record has
         // to take on the new fingerprint, or the file would look changed again on the next scan.
         fs::last_write_time(t.path("d.jpg"), fs::last_write_time(t.path("d.jpg")) + std::chrono::seconds(30));
       },
       0,
       [](MediaPushTest& t, const Ids& before) {
         const SyncMediaRecord* record = t.state->recordForPath(t.path("d.jpg"));
         ASSERT_NE(record, nullptr);
         EXPECT_EQ(record->clientMediaId, before.at("d.jpg"));
         EXPECT_EQ(record->fingerprint, t.fileAt(t.path("d.jpg")).fingerprint);
       }},
      {"a new file at a moved file's old path",
       {{"e.jpg", "EEEE"}},
       [](MediaPushTest& t) {
         fs::rename(t.path("e.jpg"), t.path("moved.jpg"));
         // This extra push lets the record follow the file to moved.jpg before the old path is
         // taken again. The log was cleared earlier, so the single expected upload covers both
         // pushes: none for the rename, one for the new picture.
         t.pushOnce();
         t.write("e.jpg", "a new picture");
       },
       1,
       [](MediaPushTest& t, const Ids& before) {
         EXPECT_EQ(t.idAt("moved.jpg"), before.at("e.jpg"));
         // The id comes from the album, the name and the content hash, so new bytes at an old path
         // get an id of their own and don't inherit the moved item's.
         EXPECT_EQ(t.idAt("e.jpg"), *fallbackSyncMediaId(kAlbum, "e.jpg", *sha256HexNow(t.path("e.jpg"))));
       }},
  };
  for (const ReanchorCase& row : table) {
    SCOPED_TRACE(row.name);
    fresh();
    Ids before;
    for (const auto& [name, bytes] : row.files) write(name, bytes);
    pushOnce();
    for (const auto& [name, bytes] : row.files) before[name] = idAt(name);
    // Makes sure the first push really uploaded each file, without which zero uploads in the
    // second would prove nothing.
    ASSERT_EQ(initiates(), row.files.size());
    service().log().clear();

    row.change(*this);
    pushOnce();

    EXPECT_EQ(initiates(), row.uploads);
    EXPECT_EQ(deletes(), 0u);
    EXPECT_EQ(state->itemFailuresInRun, 0);
    row.check(*this, before);
  }
}

TEST_F(MediaPushTest, NothingChangedSendsNothing) {
  write("a.jpg", "first");
  write("b.jpg", "second");
  pushOnce();
  service().log().clear();
  pushOnce();
  EXPECT_TRUE(service().log().entries().empty());
  EXPECT_TRUE(state->pendingUploads.empty());
  // Both files were still scanned, so the silence comes from comparing fingerprints and not from
  // skipping the folder.
  EXPECT_EQ(state->scanFingerprints.size(), 2u);
}

TEST_F(MediaPushTest, OpenManifestWindowDefersNewFiles) {
  // A position left in the manifest means the service's list hasn't been read to its end. A new
  // file is then queued in pendingUploads and not sent, as its item might still turn up in the
  // unread part.
  state->nextManifestAfterId = "m-9";
  write("a.jpg", "first");
  pushOnce();
  EXPECT_EQ(initiates(), 0u);
  ASSERT_EQ(state->pendingUploads.size(), 1u);
  EXPECT_EQ(state->pendingUploads.front().path, path("a.jpg"));
}

// The two flags are separate because an edit can be neither sent nor held: when a newer copy is
// due, the push leaves the edit to the placing of that copy.
struct EditCase {
  const char* name;
  // Readies the run after the first push sent "first" as a.jpg and the file
  // was edited to "edited".
  std::function<void(MediaPushTest&, const std::string& id)> ready;
  bool sentByThePush;
  bool heldForThePull;
};

// An edit replaces the service's copy of an item, so it goes up only once the
// run has pulled, and never while a newer copy of the item waits to come down
// (placing that copy keeps both versions).
TEST_F(MediaPushTest, EditsWaitForThePullAndForANewerCopy) {
  const std::vector<EditCase> table = {
      {"before the run's pull", [](MediaPushTest&, const std::string&) {}, false, true},
      {"after the run's pull", [](MediaPushTest& t, const std::string&) { t.state->pulledInRun = true; }, true, false},
      {"a newer copy owed",
       [](MediaPushTest& t, const std::string& id) {
         // With the pull marked as done, the owed download is the only thing left that can stop
         // the upload.
         t.state->pulledInRun = true;
         OwedDownload owed;
         owed.item.clientMediaId = id;
         owed.item.clientAlbumId = kAlbum;
         owed.item.originalFilename = "a.jpg";
         t.state->putOwedDownload(id, owed);
       },
       false, false},
      {"a newer copy on the page being drained",
       [](MediaPushTest& t, const std::string& id) {
         t.state->pulledInRun = true;
         SyncMediaManifestItem row;
         row.clientMediaId = id;
         row.clientAlbumId = kAlbum;
         // Here the newer copy isn't an owed download yet, just a row of the pulled page still
         // waiting its turn, and it must block the edit all the same.
         t.state->pullQueue.push_back(row);
       },
       false, false},
  };
  for (const EditCase& row : table) {
    SCOPED_TRACE(row.name);
    fresh();
    write("a.jpg", "first");
    pushOnce();
    const std::string id = idAt("a.jpg");
    ASSERT_FALSE(id.empty());
    const std::optional<std::string> before = serviceChecksum(id);
    service().log().clear();

    // The longer text changes the file's size, so the edit is noticed even if both writes fall on
    // the same timestamp.
    write("a.jpg", "edited, and longer");
    state->resetPerRun(false);
    budget = RunBudget{tuning};
    row.ready(*this, id);
    const RunContext run = runContext();
    drive(push->pushMedia(run, albums(), budget, tuning));

    EXPECT_EQ(initiates(), row.sentByThePush ? 1u : 0u);
    EXPECT_EQ(state->editsAwaitingPull.size(), row.heldForThePull ? 1u : 0u);
    EXPECT_EQ(serviceChecksum(id) != before, row.sentByThePush);
    EXPECT_EQ(state->itemFailuresInRun, 0);
    // An edit replaces the content under the same id, whether or not it was sent.
    EXPECT_EQ(idAt("a.jpg"), id);
  }
}

// Both steps share one run, with no reset between them: the push holds the two edits, and
// uploadEditsAfterPull() then decides on each again with what the pull has found.
TEST_F(MediaPushTest, HeldEditsGoUpAfterThePullUnlessANewerCopyCameMeanwhile) {
  write("a.jpg", "first");
  write("b.jpg", "second");
  pushOnce();
  const std::string a = idAt("a.jpg");
  const std::string b = idAt("b.jpg");
  const std::optional<std::string> bBefore = serviceChecksum(b);
  write("a.jpg", "a edited");
  write("b.jpg", "b edited");
  state->resetPerRun(false);
  budget = RunBudget{tuning};
  const RunContext run = runContext();
  drive(push->pushMedia(run, albums(), budget, tuning));
  ASSERT_EQ(state->editsAwaitingPull.size(), 2u);
  service().log().clear();

  // The pull found another device's version of b.jpg and could not fetch it yet.
  state->pulledInRun = true;
  OwedDownload owed;
  owed.item.clientMediaId = b;
  owed.item.clientAlbumId = kAlbum;
  state->putOwedDownload(b, owed);
  drive(push->uploadEditsAfterPull(run, budget, tuning));

  EXPECT_EQ(initiates(), 1u);
  EXPECT_EQ(serviceChecksum(a), sha256HexNow(path("a.jpg")));
  EXPECT_EQ(serviceChecksum(b), bBefore);
  // The edit of b.jpg isn't kept in either queue, although it wasn't sent. Its newer copy is still
  // owed, and the library stays marked dirty.
  EXPECT_TRUE(state->editsAwaitingPull.empty());
  EXPECT_TRUE(state->pendingUploads.empty());
  EXPECT_TRUE(state->localLibraryDirty);
}

}  // namespace
}  // namespace lumarex::testing
