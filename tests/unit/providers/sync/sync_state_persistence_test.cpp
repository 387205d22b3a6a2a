// The "sync_state" store: the stored form of a whole state, the older forms,
// restore failures, failing writes and the serial chain of writes and clears.

#include "providers/sync/sync_state_persistence.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "repositories/box_json.hpp"
#include "storage/box_store/box.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "support/wait.hpp"
#include "unit/providers/sync/memory_sync_state_store.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FailingSyncStateStore;
using testing::MemorySyncStateStore;

// Checks how SyncStatePersistence moves a SyncEngineState into a key-value store and back. A store
// is attached first; restoreAtLoad then fills the state, and persistState writes the records
// marked as changed together with the whole maps, clearing the marks of what was stored. Some
// tests use a real box in a temporary folder, the others a store in memory, which a wrapper can
// make fail at a chosen write or hold at a gate so that calls overlap. fixtureText reads in binary
// mode, because one test compares the stored form byte for byte.
std::string fixtureText(const std::string& name) {
  std::ifstream in(fs::path(LUMAREX_TESTS_SOURCE_DIR) / "data" / "sync_state" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A store holding the entries of a JSON map, in its order.
std::shared_ptr<MemorySyncStateStore> storeOf(const SyncJson& map) {
  auto store = std::make_shared<MemorySyncStateStore>();
  // Fills the entries directly, so the store looks like one left by an earlier run.
  for (const auto& [key, value] : map.items()) store->entries.emplace_back(key, boxValueFromJson(value));
  return store;
}

// The output follows the order of the entries, so a comparison of dumped texts also checks the
// order in which keys were first written.
SyncJson dump(const MemorySyncStateStore& store) {
  SyncJson out = SyncJson::object();
  for (const auto& [key, value] : store.entries) out[key] = orderedJsonFromBoxValue(value);
  return out;
}

// Everything follows from the id and the album, so two states filled the same way hold equal
// records and their stores can be compared.
SyncMediaRecord mediaRecord(const std::string& id, const std::string& albumId = "album-a") {
  SyncMediaRecord record;
  record.clientMediaId = id;
  record.albumId = albumId;
  record.localPath = "/lib/" + id + ".jpg";
  record.fingerprint = id + ".jpg|10|1000";
  record.remoteUpdatedAt = SyncTime(1'700'000'000'000'000us);
  return record;
}

SyncMediaManifestItem row(const std::string& id) {
  SyncMediaManifestItem item;
  item.clientMediaId = id;
  item.clientAlbumId = "album-a";
  item.originalFilename = id + ".jpg";
  item.mediaKind = "image";
  item.mimeType = "image/jpeg";
  item.updatedAt = SyncTime(1'700'000'000'000'000us);
  return item;
}

class SyncStatePersistenceTest : public ::testing::Test {
 protected:
  // Drives the task to its end and passes its exception on, which the EXPECT_THROW checks rely on.
  // Tests that need two calls in flight start the tasks themselves instead.
  template <typename T>
  T run(Task<T> task) {
    return runUntilComplete(std::move(task));
  }

  // Marks everything the restore read, as if each record had just changed.
  static void markEverything(SyncEngineState& state) {
    // A restore leaves no marks, so a persist into another store would leave out the per-record
    // keys. This loop walks a copy because storeRecord changes the map it reads from.
    const auto records = state.mediaRecords();
    for (const auto& [id, record] : records) state.storeRecord(record);
    // No copy is needed here: these calls take just the id and set a mark, and the entries stay as
    // they are.
    for (const auto& [id, owed] : state.owedDownloads()) state.markOwedDirty(id);
    for (const auto& [id, owed] : state.owedDeletions()) state.markOwedDeletionDirty(id);
    for (const auto& [id, check] : state.locationChecks()) state.markLocationCheckDirty(id);
    for (const auto& [id, excluded] : state.excludedRows()) state.markExcludedDirty(id);
    const auto uploadAsNew = state.uploadAsNew();
    for (const auto& [id, checksum] : uploadAsNew) state.setUploadAsNew(id, checksum);
    const auto failed = state.failedAlbumRows();
    for (const auto& [id, albumRow] : failed) state.putFailedAlbumRow(albumRow);
    const auto deleted = state.serverDeletedAlbumIds();
    for (const auto& id : deleted) {
      // Taken out first, so that adding the id is a real change and not a repeat.
      state.removeServerDeletedAlbumId(id);
      state.addServerDeletedAlbumId(id);
    }
    // Copied before the clear, which would otherwise leave the loop nothing to note again.
    const auto touched = state.reconcileTouched();
    state.clearReconcileTouched();
    for (const auto& id : touched) state.noteReconcileTouched(id);
  }

  // A state with something of every per-record kind marked.
  void fillState(SyncEngineState& state) {
    state.stateUserId = 7;
    state.storeRecord(mediaRecord("m-1"));
    state.storeRecord(mediaRecord("m-2"));
    // Stored and removed again, so that the state holds a removal mark for an id it has no record
    // of.
    state.storeRecord(mediaRecord("m-gone"));
    state.removeRecord("m-gone");
    state.putOwedDownload("o-1", OwedDownload{row("o-1"), OwedKind::missing, 1, std::nullopt});
    state.putOwedDeletion("d-1", OwedDeletion{row("d-1"), 0, std::nullopt});
    // A mark without an entry stands for a deletion that is no longer owed.
    state.markOwedDeletionDirty("d-gone");
    state.putExcludedRow("x-1", ExcludedRow{"album-a", ExcludedReason::noAlbum, row("x-1")});
    state.setUploadAsNew("u-1", std::nullopt);
    state.noteReconcileTouched("m-1");
  }

  ManualTime time_;
};

// ---- The stored form ---------------------------------------------------------------------

TEST_F(SyncStatePersistenceTest, AWholeBoxReadsAndWritesBackByteForByte) {
  const std::string text = fixtureText("whole_box.json");
  const SyncJson fixture = SyncJson::parse(text);
  auto source = storeOf(fixture);

  SyncEngineState state;
  SyncStatePersistence reader(state, time_);
  reader.attach(source);
  ASSERT_TRUE(reader.restoreAtLoad());
  // Without this the target would get the maps but none of the keys that belong to single records.
  markEverything(state);

  auto target = std::make_shared<MemorySyncStateStore>();
  SyncStatePersistence writer(state, time_);
  writer.attach(target);
  run(writer.persistState());
  // The manifest pull writes the reconcile pages apart.
  target->entries.emplace_back("reconcileSeen:0", *source->get("reconcileSeen:0"));
  // The fixture has to keep this exact layout: two spaces of indent, the keys in the order they
  // are written, and one line break at the end.
  EXPECT_EQ(dump(*target).dump(2) + "\n", text);
  EXPECT_TRUE(state.marks().empty());
}

TEST_F(SyncStatePersistenceTest, ARealBoxGivesBackTheStateItWasWritten) {
  // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/lumarex-sync-state-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const SyncJson fixture = SyncJson::parse(fixtureText("whole_box.json"));
  SyncEngineState original;
  {
    SyncStatePersistence reader(original, time_);
    reader.attach(storeOf(fixture));
    ASSERT_TRUE(reader.restoreAtLoad());
    markEverything(original);
  }
  {
    // The lock, the opener and the persistence live in this block alone. They are gone before the
    // same folder is opened again below, so the second half reads what reached the disk.
    AppInstanceLock lock;
    AppBoxOpener opener(lock);
    opener.rootAt(dir);
    SyncStatePersistence persistence(original, time_);
    persistence.attach(std::make_shared<BoxSyncStateStore>(run(opener.open("sync_state"))));
    run(persistence.persistState());
  }
  AppInstanceLock lock;
  AppBoxOpener opener(lock);
  opener.rootAt(dir);
  SyncEngineState restored;
  SyncStatePersistence persistence(restored, time_);
  auto store = run(openSyncStateStore(opener));
  // The opener may give back no store, and attaching nothing would make the checks below
  // meaningless.
  ASSERT_NE(store, nullptr);
  persistence.attach(store);
  ASSERT_TRUE(persistence.restoreAtLoad());
  EXPECT_EQ(restored.mediaRecords(), original.mediaRecords());
  // The path index has no key of its own in the box; the restore rebuilds it from the records. The
  // loop below checks the lookup by checksum in the same way, passing over records that have none.
  EXPECT_EQ(restored.pathIndex(), original.pathIndex());
  for (const auto& [id, record] : original.mediaRecords()) {
    if (!record.checksumSha256) continue;
    const SyncIds* sameSum = restored.idsWithChecksum(*record.checksumSha256);
    ASSERT_NE(sameSum, nullptr) << id;
    EXPECT_TRUE(sameSum->contains(id)) << id;
  }
  EXPECT_EQ(restored.albumRecords, original.albumRecords);
  EXPECT_EQ(restored.owedDownloads(), original.owedDownloads());
  EXPECT_EQ(restored.owedDeletions(), original.owedDeletions());
  EXPECT_EQ(restored.locationChecks(), original.locationChecks());
  EXPECT_EQ(restored.excludedRows(), original.excludedRows());
  EXPECT_EQ(restored.conflictDownloads, original.conflictDownloads);
  EXPECT_EQ(restored.uploadAsNew(), original.uploadAsNew());
  EXPECT_EQ(restored.failedAlbumRows(), original.failedAlbumRows());
  EXPECT_EQ(restored.reconcile, original.reconcile);
  EXPECT_EQ(restored.cameraAlbum, original.cameraAlbum);
  EXPECT_EQ(restored.locationBackfill, original.locationBackfill);
  EXPECT_EQ(restored.lastManifestAt, original.lastManifestAt);
  EXPECT_EQ(restored.stateUserId, original.stateUserId);
  // Reading must not count as changing, or the first persist after a start would write every
  // record again.
  EXPECT_TRUE(restored.marks().empty());
  fs::remove_all(dir);
}

// The direct downloads are fetched in the order they were asked for, across
// restarts too.
TEST_F(SyncStatePersistenceTest, DirectDownloadsKeepTheirOrderThroughARealBox) {
  char pattern[] = "/tmp/lumarex-conflicts-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  // Deliberately unsorted: a container or a store that sorts its keys would give "m-a", "m-b",
  // "m-q", "m-z".
  const std::vector<std::string> order = {"m-z", "m-a", "m-q", "m-b"};
  {
    SyncEngineState state;
    for (const std::string& id : order) {
      SyncMediaManifestItem item;
      item.clientMediaId = id;
      item.clientAlbumId = "album-a";
      item.updatedAt = SyncTime(1'700'000'000'000'000us);
      // One entry differs in its flag, to show that the flag travels with its own id.
      state.conflictDownloads.insert_or_assign(id, DirectDownload{.item = item, .refetch = id == "m-q"});
    }
    AppInstanceLock lock;
    AppBoxOpener opener(lock);
    opener.rootAt(dir);
    SyncStatePersistence persistence(state, time_);
    persistence.attach(std::make_shared<BoxSyncStateStore>(run(opener.open("sync_state"))));
    run(persistence.persistState());
  }
  AppInstanceLock lock;
  AppBoxOpener opener(lock);
  opener.rootAt(dir);
  SyncEngineState restored;
  SyncStatePersistence persistence(restored, time_);
  persistence.attach(run(openSyncStateStore(opener)));
  ASSERT_TRUE(persistence.restoreAtLoad());
  std::vector<std::string> ids;
  for (const auto& [id, direct] : restored.conflictDownloads) ids.push_back(id);
  EXPECT_EQ(ids, order);
  EXPECT_TRUE(restored.conflictDownloads.at("m-q").refetch);
  fs::remove_all(dir);
}

TEST_F(SyncStatePersistenceTest, AnEmptyStateWritesOnlyTheMapsAndTheUser) {
  SyncEngineState state;
  state.stateUserId = 3;
  state.storeRecord(mediaRecord("m-1"));
  auto store = std::make_shared<MemorySyncStateStore>();
  SyncStatePersistence persistence(state, time_);
  persistence.attach(store);
  run(persistence.persistState());
  // The three maps are written even when empty, while parts such as the conflict downloads get no
  // key until they hold something. The list is also the order of the writes, with the media
  // records first and the user last.
  EXPECT_EQ(store->keys(),
            (std::vector<std::string>{"m:m-1", "albumRecords", "suppressedMedia", "pendingMediaMoves", "stateUserId"}));
}

// ---- Older forms -----------------------------------------------------------------------------

TEST_F(SyncStatePersistenceTest, OlderFormsReadAndTheNextWriteStoresTheNewKeys) {
  // Mixes older forms with damaged entries. "m-2" is in the old map and under its own key, with
  // different paths. An album record that is just a time is the older form, and the list in
  // "uploadAsNew" contains a number that has to be skipped.
  const SyncJson legacy = SyncJson::parse(R"({
    "mediaRecords": {
      "m-1": {"clientMediaId": "m-1", "albumId": "album-a", "localPath": "/lib/a.jpg"},
      "m-2": {"clientMediaId": "m-2", "albumId": "album-a", "localPath": "/lib/b.jpg"},
      "m-3": "not a record"
    },
    "m:m-2": {"clientMediaId": "m-2", "albumId": "album-a", "localPath": "/lib/own.jpg"},
    "m:m-bad": {"clientMediaId": "m-bad", "albumId": "a/b", "localPath": "/lib/c.jpg"},
    "albumRecords": {"album-a": "2026-03-01T08:00:00.000Z", "bad id": {"signature": "x|true|true"}},
    "uploadAsNew": ["u-1", 4, "u-2"],
    "excludedRows": {"x-1": "album-a", "x-2": {"albumId": "album-a", "reason": "noAlbum",
                                              "item": {"clientMediaId": "x-2"}}},
    "excluded:x-3": {"albumId": "album-a"},
    "owed:o 1": {"item": {"clientMediaId": "o 1"}},
    "owed:o-2": {"item": {"clientMediaId": 5}},
    "albumAdoptionPassDone": true
  })");
  auto store = storeOf(legacy);
  SyncEngineState state;
  SyncStatePersistence persistence(state, time_);
  persistence.attach(store);
  // Damaged entries of these kinds are dropped one by one and do not fail the restore as a whole.
  ASSERT_TRUE(persistence.restoreAtLoad());

  EXPECT_EQ(state.record("m-1")->localPath, "/lib/a.jpg");
  EXPECT_EQ(state.record("m-2")->localPath, "/lib/own.jpg") << "its own key wins over the older map";
  EXPECT_EQ(state.record("m-3"), nullptr);
  EXPECT_EQ(state.record("m-bad"), nullptr) << "an album id with a slash drops the record";
  EXPECT_EQ(state.albumRecords.size(), 1u);
  // The older form held a time and no signature, so the signature reads as empty.
  EXPECT_EQ(state.albumRecords.at("album-a").signature, "");
  EXPECT_EQ(state.uploadAsNew().size(), 2u);
  EXPECT_EQ(state.excludedRows().size(), 1u);
  EXPECT_TRUE(state.excludedRows().contains("x-2"));
  EXPECT_TRUE(state.owedDownloads().empty());

  // Writes the records under their own keys and takes the old map away. The checks below look at
  // the store after this call alone.
  run(persistence.finishLegacyMediaRecordMigration());
  EXPECT_FALSE(store->contains("mediaRecords"));
  EXPECT_TRUE(store->contains("m:m-1"));
  EXPECT_EQ(orderedJsonFromBoxValue(*store->get("m:m-2"))["localPath"], "/lib/own.jpg");
  EXPECT_FALSE(store->contains("m:m-bad"));
  // The list has become a map from id to checksum; the older form knew no checksums, so the values
  // are null.
  EXPECT_EQ(orderedJsonFromBoxValue(*store->get("uploadAsNew")).dump(), R"({"u-1":null,"u-2":null})");
  EXPECT_FALSE(store->contains("excludedRows"));
  // The old map had just an album id for "x-1" and no row, so there is nothing to carry over to a
  // key of its own.
  EXPECT_FALSE(store->contains("excluded:x-1"));
  EXPECT_TRUE(store->contains("excluded:x-2"));
  EXPECT_FALSE(store->contains("excluded:x-3")) << "a row without item loses its key";
  EXPECT_TRUE(store->contains("owed:o 1")) << "an owed download under an unsafe id stays untouched";
  EXPECT_TRUE(store->contains("owed:o-2"));
  EXPECT_TRUE(state.marks().empty());
}

TEST_F(SyncStatePersistenceTest, AStateFromBeforeTheAdoptionPassReplaysIt) {
  SyncEngineState state;
  SyncStatePersistence persistence(state, time_);
  // A manifest was pulled before, but the box has no sign that the adoption pass ran. That
  // combination asks for the replay, which is noted here and not yet started.
  persistence.attach(storeOf(SyncJson::parse(R"({"lastManifestAt": "2026-03-01T08:00:00.000Z"})")));
  ASSERT_TRUE(persistence.restoreAtLoad());
  EXPECT_TRUE(state.adoptionReplay);
  EXPECT_FALSE(state.adoptionReplayStarted);
}

// ---- Restore failures ------------------------------------------------------------------------

TEST_F(SyncStatePersistenceTest, ValuesThatBreakTheRulesTurnPersistenceOff) {
  // Each text breaks one rule: a record without a path, a string in place of a list, a number in
  // place of a time, a list in place of a map, and entries that lack their fields. Unlike the
  // damaged entries above, one of these is enough to fail the whole restore.
  const std::vector<const char*> broken{
      R"({"m:m-1": {"clientMediaId": "m-1", "albumId": "album-a"}})",
      R"({"restoredPaths": "/lib/a.jpg"})",
      R"({"lastManifestAt": 17})",
      R"({"albumRecords": ["album-a"]})",
      R"({"pendingMediaMoves": {"m-1": {"clientMediaId": "m-1"}}})",
      R"({"suppressedMedia": {"/lib/a.jpg": "m-1"}})",
  };
  for (const char* text : broken) {
    auto store = storeOf(SyncJson::parse(text));
    SyncEngineState state;
    SyncStatePersistence persistence(state, time_);
    persistence.attach(store);
    EXPECT_FALSE(persistence.restoreAtLoad()) << text;
    EXPECT_FALSE(state.persistenceAvailable) << text;
    // A real change is marked, so the persist has something to write. It must finish without
    // throwing and still leave the box as it was found.
    state.storeRecord(mediaRecord("m-9"));
    run(persistence.persistState());
    EXPECT_FALSE(store->contains("m:m-9")) << "nothing is written without persistence: " << text;
  }
}

TEST_F(SyncStatePersistenceTest, SofterKeysOfTheWrongTypeReadAsEmpty) {
  SyncEngineState state;
  SyncStatePersistence persistence(state, time_);
  // The wrong types here cost only their own values. For "locationBackfill" the test asks no more
  // than that the restore succeeds.
  persistence.attach(storeOf(SyncJson::parse(
      R"({"conflictDownloads": [1], "reconcile": "x", "cameraAlbum": 3, "failedAlbumRows": {"a": 1},
          "uploadAsNew": 5, "locationBackfill": true})")));
  ASSERT_TRUE(persistence.restoreAtLoad());
  EXPECT_TRUE(state.conflictDownloads.empty());
  EXPECT_TRUE(state.reconcile.isEmpty());
  EXPECT_TRUE(state.cameraAlbum.isEmpty());
  EXPECT_TRUE(state.failedAlbumRows().empty());
  EXPECT_TRUE(state.uploadAsNew().empty());
}

// ---- Failing writes --------------------------------------------------------------------------

TEST_F(SyncStatePersistenceTest, AFailedWriteKeepsExactlyTheUnwrittenMarks) {
  // The writes of one clean persist, and what the box holds after it.
  SyncEngineState reference;
  fillState(reference);
  auto clean = std::make_shared<MemorySyncStateStore>();
  SyncStatePersistence cleanWriter(reference, time_);
  cleanWriter.attach(clean);
  run(cleanWriter.persistState());
  // One entry per batch, each the list of keys in that batch. The position in this list is what
  // the loop below uses to choose the failing write.
  const auto writes = clean->writes;
  ASSERT_GE(writes.size(), 8u);
  // Counts from 1, to match failWrite. A key that no batch holds gives 0, which lies below every
  // failAt and so means "no mark expected".
  const auto indexOf = [&](const std::string& key) {
    for (std::size_t i = 0; i < writes.size(); ++i)
      if (std::ranges::find(writes[i], key) != writes[i].end()) return static_cast<int>(i) + 1;
    return 0;
  };

  for (int failAt = 1; failAt <= static_cast<int>(writes.size()); ++failAt) {
    SCOPED_TRACE("failing write " + std::to_string(failAt));
    SyncEngineState state;
    fillState(state);
    // A copy, because the persist below clears marks in the state itself.
    const SyncDirtyMarks before = state.marks();
    auto memory = std::make_shared<MemorySyncStateStore>();
    auto failing = std::make_shared<FailingSyncStateStore>(memory);
    failing->failWrite = failAt;
    SyncStatePersistence persistence(state, time_);
    persistence.attach(failing);
    EXPECT_THROW(run(persistence.persistState()), std::runtime_error);

    // The failing write stores nothing, so its own marks stay along with those of the later ones.
    // If a key belongs to write 3, its mark is gone when write 4 fails and kept when write 3 or an
    // earlier one does.
    const auto kept = [&](const SyncIds& marked, const std::string& prefix) {
      SyncIds out;
      for (const auto& id : marked)
        if (indexOf(prefix + id) >= failAt) out.insert(id);
      return out;
    };
    const SyncDirtyMarks& after = state.marks();
    EXPECT_EQ(after.dirtyMediaIds, kept(before.dirtyMediaIds, "m:"));
    EXPECT_EQ(after.removedMediaIds, kept(before.removedMediaIds, "m:"));
    EXPECT_EQ(after.dirtyOwedIds, kept(before.dirtyOwedIds, "owed:"));
    EXPECT_EQ(after.dirtyOwedDeletionIds, kept(before.dirtyOwedDeletionIds, "owedDeletion:"));
    EXPECT_EQ(after.dirtyExcludedIds, kept(before.dirtyExcludedIds, "excluded:"));
    EXPECT_EQ(after.uploadAsNewDirty, indexOf("uploadAsNew") >= failAt);
    EXPECT_EQ(after.reconcileTouchedDirty, indexOf("reconcileTouched") >= failAt);

    // With 0 no write fails, so the second persist runs to its end from the marks that were left.
    failing->failWrite = 0;
    run(persistence.persistState());
    EXPECT_TRUE(state.marks().empty());
    EXPECT_EQ(dump(*memory), dump(*clean)) << "a later write stores what the failed one did not";
  }
}

TEST_F(SyncStatePersistenceTest, AChangeMadeDuringAFailedWriteIsKept) {
  SyncEngineState state;
  state.storeRecord(mediaRecord("m-1"));
  auto memory = std::make_shared<MemorySyncStateStore>();
  auto failing = std::make_shared<FailingSyncStateStore>(memory);
  AsyncQueue gate;
  // Takes the only turn of the gate, so the store's write has to wait. Holding the turn by pointer
  // lets the test choose the moment to let go.
  auto closed = std::make_unique<AsyncQueue::Turn>(
      runUntilComplete([](AsyncQueue& q) -> Task<AsyncQueue::Turn> { co_return co_await q.acquire(); }(gate)));
  failing->gate = &gate;
  failing->failWrite = 1;
  SyncStatePersistence persistence(state, time_);
  persistence.attach(failing);
  auto write = persistence.persistState();
  // Runs the persist up to the gate, with the put of "m-1" already on its way.
  write.start();
  state.removeRecord("m-1");  // while the put of m-1 waits
  closed.reset();
  ASSERT_TRUE(lumarex::testing::waitFor([&] { return write.done(); }));
  EXPECT_THROW(write.result(), std::runtime_error);
  // The failed write gives its marks back, but it must not bring back one that a newer change has
  // replaced. Otherwise "m-1" would be marked both for a put, with no record left to write, and
  // for removal.
  EXPECT_TRUE(state.marks().dirtyMediaIds.empty()) << "the removal made meanwhile wins";
  EXPECT_EQ(state.marks().removedMediaIds, SyncIds{"m-1"});
}

// ---- Wipes, clears and the serial chain -----------------------------------------------------

TEST_F(SyncStatePersistenceTest, AWipeThatFailsLeavesPersistenceOff) {
  SyncEngineState state;
  auto memory = std::make_shared<MemorySyncStateStore>();
  auto failing = std::make_shared<FailingSyncStateStore>(memory);
  SyncStatePersistence persistence(state, time_);
  persistence.attach(failing);
  state.storeRecord(mediaRecord("m-1"));
  run(persistence.persistState());
  ASSERT_TRUE(memory->contains("m:m-1"));

  // From here the old user's "m:m-1" cannot be taken out of the box.
  failing->failClear = true;
  state.resetForUser(9);
  // Returns without throwing; the failure shows in persistenceAvailable instead.
  run(persistence.wipePersistedState());
  EXPECT_FALSE(state.persistenceAvailable);
  state.storeRecord(mediaRecord("m-new"));
  run(persistence.persistState());
  EXPECT_FALSE(memory->contains("m:m-new")) << "the new user's records never join the old user's box";
}

TEST_F(SyncStatePersistenceTest, AWipeWritesTheFreshState) {
  SyncEngineState state;
  auto memory = std::make_shared<MemorySyncStateStore>();
  SyncStatePersistence persistence(state, time_);
  persistence.attach(memory);
  state.storeRecord(mediaRecord("m-1"));
  state.stateUserId = 1;
  run(persistence.persistState());
  state.resetForUser(2);
  run(persistence.wipePersistedState());
  EXPECT_TRUE(state.persistenceAvailable);
  // The wipe writes the reset state by itself, without a persistState call: the old record is
  // gone, the three maps are there empty, and the user is the new one.
  EXPECT_EQ(memory->keys(),
            (std::vector<std::string>{"albumRecords", "suppressedMedia", "pendingMediaMoves", "stateUserId"}));
}

TEST_F(SyncStatePersistenceTest, APurgeDuringASlowWriteLeavesNoMediaKey) {
  SyncEngineState state;
  for (int i = 0; i < 20; ++i) state.storeRecord(mediaRecord("m-" + std::to_string(i)));
  auto memory = std::make_shared<MemorySyncStateStore>();
  auto slow = std::make_shared<FailingSyncStateStore>(memory);
  AsyncQueue gate;
  auto closed = std::make_unique<AsyncQueue::Turn>(
      runUntilComplete([](AsyncQueue& q) -> Task<AsyncQueue::Turn> { co_return co_await q.acquire(); }(gate)));
  slow->gate = &gate;
  SyncStatePersistence persistence(state, time_);
  persistence.attach(slow);

  auto write = persistence.persistState();
  write.start();
  // Asked for while the write is held at the gate, so it has to queue behind it. If it ran first,
  // the write would go on afterwards and put the media keys back into a cleared store.
  auto purge = persistence.clearStore();
  purge.start();
  closed.reset();
  ASSERT_TRUE(lumarex::testing::waitFor([&] { return write.done() && purge.done(); }));
  write.result();
  purge.result();
  EXPECT_TRUE(memory->keysWithPrefix("m:").empty());
  // Stricter than the check before it: clearStore leaves nothing at all, whereas a wipe goes on to
  // write the fresh state.
  EXPECT_TRUE(memory->entries.empty());
}

TEST_F(SyncStatePersistenceTest, WritesAskedForDuringOneJoinTheNext) {
  SyncEngineState state;
  state.storeRecord(mediaRecord("m-1"));
  auto memory = std::make_shared<MemorySyncStateStore>();
  auto slow = std::make_shared<FailingSyncStateStore>(memory);
  AsyncQueue gate;
  auto closed = std::make_unique<AsyncQueue::Turn>(
      runUntilComplete([](AsyncQueue& q) -> Task<AsyncQueue::Turn> { co_return co_await q.acquire(); }(gate)));
  slow->gate = &gate;
  SyncStatePersistence persistence(state, time_);
  persistence.attach(slow);

  std::vector<Task<void>> writes;
  // The first call reaches the gate and waits there; the other three arrive during that write.
  for (int i = 0; i < 4; ++i) {
    writes.push_back(persistence.persistState());
    writes.back().start();
  }
  closed.reset();
  ASSERT_TRUE(lumarex::testing::waitFor([&] { return std::ranges::all_of(writes, [](auto& w) { return w.done(); }); }));
  // Each persist writes "albumRecords" once in a batch of its own, even when the map is empty, so
  // counting these batches counts the persists. Four separate ones would give 4.
  const auto albumWrites = std::ranges::count_if(
      memory->writes, [](const auto& keys) { return keys == std::vector<std::string>{"albumRecords"}; });
  EXPECT_EQ(albumWrites, 2) << "the first write, then one for the three asked for meanwhile";
}

TEST_F(SyncStatePersistenceTest, TheThrottledWriteWaitsFiveSeconds) {
  SyncEngineState state;
  auto memory = std::make_shared<MemorySyncStateStore>();
  SyncStatePersistence persistence(state, time_);
  persistence.attach(memory);
  // Sets the time of the last write, from which the five seconds are measured.
  run(persistence.persistState());
  state.storeRecord(mediaRecord("m-1"));
  // At 4999 ms the call writes nothing and keeps the mark of "m-1". One millisecond later exactly
  // 5000 ms have passed, which is enough, and the kept mark is written.
  time_.advance(4999ms);
  run(persistence.persistStateThrottled());
  EXPECT_FALSE(memory->contains("m:m-1"));
  time_.advance(1ms);
  run(persistence.persistStateThrottled());
  EXPECT_TRUE(memory->contains("m:m-1"));

  // A clock set back behind the last write does not hold writes back.
  state.storeRecord(mediaRecord("m-2"));
  // The time since the last write is now minus one hour. Compared simply with five seconds, it
  // would hold writes back until the clock caught up.
  time_.setWallTime(time_.now() - 1h);
  run(persistence.persistStateThrottled());
  EXPECT_TRUE(memory->contains("m:m-2"));
}

}  // namespace
}  // namespace lumarex
