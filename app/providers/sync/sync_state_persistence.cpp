/*
 * Keeps the state of the sync engine in a key-value store and reads it back at load. Every write
 * takes its turn on one chain, and requests that pile up behind a running write are met by a
 * single one. Large collections are stored with one key per record and written by dirty marks,
 * while small values are put again each time or their key deleted when they are empty. The store
 * can be dropped after a failure; the engine then runs from memory and writes return without
 * effect. For that reason the store is checked again after each wait for a turn.
 */
#include "providers/sync/sync_state_persistence.hpp"

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "providers/sync/sync_crash_point.hpp"
#include "providers/sync/sync_state_restorer.hpp"
#include "repositories/box_json.hpp"

namespace lumarex {

namespace {

BoxValue stored(const SyncJson& json) {
  return boxValueFromJson(json);
}

BoxValue textList(const auto& texts) {
  BoxList list;
  list.items.reserve(texts.size());
  for (const auto& text : texts) list.items.emplace_back(std::string(text));
  return BoxValue(std::move(list));
}

// In this helper and the ones below, no value means that putOrDelete removes the key. An empty
// field therefore leaves no old value behind in the store.
std::optional<BoxValue> timeOrNone(const std::optional<SyncTime>& time) {
  if (!time) return std::nullopt;
  return BoxValue(formatSyncTime(*time));
}

std::optional<BoxValue> textOrNone(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return BoxValue(*text);
}

std::optional<BoxValue> listOrNone(const auto& texts) {
  if (texts.empty()) return std::nullopt;
  return textList(texts);
}

// False is stored as a missing key, so a reader has to take absence as false; countOrNone does the
// same with zero.
std::optional<BoxValue> trueOrNone(bool flag) {
  if (!flag) return std::nullopt;
  return BoxValue(true);
}

std::optional<BoxValue> countOrNone(std::int64_t count) {
  if (count == 0) return std::nullopt;
  return BoxValue(count);
}

}  // namespace

SyncStatePersistence::SyncStatePersistence(SyncEngineState& state, const Clock& clock) : state_(state), clock_(clock) {}

SyncTime SyncStatePersistence::now() const {
  return localtime::fromClock(clock_.now());
}

// A null store is allowed: it marks persistence as unavailable, and the writes below then return
// at their first check.
void SyncStatePersistence::attach(std::shared_ptr<SyncStateStore> store) {
  store_ = std::move(store);
  state_.persistenceAvailable = static_cast<bool>(store_);
}

// Lets exceptions of the restorer through; restoreAtLoad is the caller that handles them.
void SyncStatePersistence::restoreState() {
  if (!store_) return;
  SyncStateRestorer::restore(state_, *store_, now());
}

// Returns true only if the stored state was read in full. An exception is turned into false, so
// loading can go on without a store.
bool SyncStatePersistence::restoreAtLoad() {
  if (!store_) {
    state_.persistenceAvailable = false;
    return false;
  }
  try {
    restoreState();
    return true;
  } catch (const std::exception& error) {
    log::warning(std::string("sync state: the stored state does not read (") + error.what() +
                 "); running without persistence");
    // With the store dropped, persistState returns at once, so stored data that could not be read
    // is not overwritten with the state in memory.
    store_.reset();
    state_.persistenceAvailable = false;
    return false;
  }
}

SyncMap<SyncMediaRecord> SyncStatePersistence::readMediaRecords(const SyncStateStore& store, SyncTime now,
                                                                SyncIds* legacyIds) {
  return SyncStateRestorer::readMediaRecords(store, now, legacyIds);
}

// ---- Writing ------------------------------------------------------------------------

Task<void> SyncStatePersistence::write(SyncStateStore::Entries puts, std::vector<std::string> deletes) {
  // Expects a store and the turn on the chain. Puts and deletes are two batches, not one
  // transaction: if the second fails, the new values are already stored and the old keys remain.
  // Empty batches are skipped, so callers need not test for them.
  if (!puts.empty()) {
    syncCrashPoint("box-write");
    co_await store_->putBatch(std::move(puts));
  }
  if (!deletes.empty()) {
    syncCrashPoint("box-write");
    co_await store_->deleteBatch(std::move(deletes));
  }
}

// Asks for the key before deleting, because many optional fields are empty in every write and
// would otherwise each cost a delete batch.
Task<void> SyncStatePersistence::putOrDelete(std::string_view key, std::optional<BoxValue> value) {
  if (value) {
    SyncStateStore::Entries puts;
    puts.emplace_back(std::string(key), std::move(*value));
    co_await write(std::move(puts), {});
  } else if (store_->contains(key)) {
    co_await write({}, {std::string(key)});
  }
}

// Joins requests by number. If requests 5, 6 and 7 are waiting when 5 gets its turn, its write
// covers up to 7, and 6 and 7 return without writing. If that write throws, covered_ stays where
// it was and 6 tries again.
Task<void> SyncStatePersistence::persistState() {
  if (!store_) co_return;
  const std::uint64_t ticket = ++requested_;
  auto turn = co_await chain_.acquire();
  // A write that began after this request and succeeded has stored it.
  if (covered_ >= ticket || !store_) co_return;
  // Read before the write starts: a request that arrives while batches are going out gets a higher
  // number and writes again, since its change may have come too late for this one.
  const std::uint64_t covers = requested_;
  co_await persistInTurn();
  covered_ = std::max(covered_, covers);
}

// Does not wait for a turn, so during a write it can still return the older value.
std::optional<BoxValue> SyncStatePersistence::storedValue(std::string_view key) const {
  if (!store_) return std::nullopt;
  return store_->get(key);
}

// Takes the prefix by value, because the coroutine may still be waiting when the caller's string
// is gone.
Task<void> SyncStatePersistence::deleteKeysWithPrefix(std::string prefix) {
  if (!store_) co_return;
  auto turn = co_await chain_.acquire();
  if (!store_) co_return;
  // Listed after the turn is reached, so keys stored by writes ahead in the chain are found too.
  std::vector<std::string> keys = store_->keysWithPrefix(prefix);
  if (!keys.empty()) co_await write({}, std::move(keys));
}

Task<void> SyncStatePersistence::putKey(std::string key, BoxValue value) {
  if (!store_) co_return;
  auto turn = co_await chain_.acquire();
  if (!store_) co_return;
  co_await putOrDelete(key, std::move(value));
}

// A call within the throttle period is dropped, not postponed. Its dirty marks stay in the state,
// and the next write that goes through stores them.
Task<void> SyncStatePersistence::persistStateThrottled() {
  // A clock set back behind the last write does not hold writes back.
  const auto since = now() - state_.lastPersistAt;
  if (since >= std::chrono::microseconds::zero() && since < kSyncPersistThrottle) co_return;
  co_await persistState();
}

// The caller must hold the turn and have checked the store, which is used here without another
// test. Each batch is a write of its own, so a failure halfway leaves earlier keys new and later
// ones old.
Task<void> SyncStatePersistence::persistInTurn() {
  // Noted before anything is written, so a failed attempt also counts for the throttle and is not
  // repeated at once.
  state_.lastPersistAt = now();
  // The marks are taken out at the start. Changes made while a batch is suspended leave their
  // marks in the state, for the next write.
  SyncDirtyMarks marks = state_.takeMarks();
  SyncEngineState& s = state_;
  // Each batch clears its marks only once it is written; a failure hands
  // back the marks of the batch that failed and of every later one.
  try {
    if (!marks.dirtyMediaIds.empty()) {
      SyncStateStore::Entries puts;
      // A marked id whose record is gone is passed over here; this batch does not delete its key.
      for (const auto& id : marks.dirtyMediaIds)
        if (const auto* record = s.record(id)) puts.emplace_back("m:" + id, stored(record->toJson()));
      co_await write(std::move(puts), {});
      marks.dirtyMediaIds.clear();
    }
    // Runs after the puts, so an id marked both dirty and removed ends up without a key.
    if (!marks.removedMediaIds.empty()) {
      std::vector<std::string> deletes;
      for (const auto& id : marks.removedMediaIds) deletes.push_back("m:" + id);
      co_await write({}, std::move(deletes));
      marks.removedMediaIds.clear();
    }

    {
      // These three maps carry no marks and are written whole each time. When empty they are
      // stored as empty objects, unlike most fields below, whose keys are then deleted.
      SyncJson albums = SyncJson::object();
      for (const auto& [id, record] : s.albumRecords) albums[id] = record.toJson();
      co_await putOrDelete("albumRecords", stored(albums));
      SyncJson suppressed = SyncJson::object();
      for (const auto& [path, record] : s.suppressedMedia) suppressed[path] = record.toJson();
      co_await putOrDelete("suppressedMedia", stored(suppressed));
      SyncJson moves = SyncJson::object();
      for (const auto& [id, move] : s.pendingMediaMoves) moves[id] = move.toJson();
      co_await putOrDelete("pendingMediaMoves", stored(moves));
    }

    co_await putOrDelete("lastSuccessfulSyncAt", timeOrNone(s.lastSuccessfulSyncAt));
    co_await putOrDelete("lastManifestAt", timeOrNone(s.lastManifestAt));
    co_await putOrDelete("pendingManifestCursor", timeOrNone(s.pendingManifestCursor));
    co_await putOrDelete("pendingManifestAfterUpdatedAt", textOrNone(s.pendingManifestAfterUpdatedAt));
    co_await putOrDelete("pendingManifestAfterId", textOrNone(s.pendingManifestAfterId));
    co_await putOrDelete("pullFailureStreak", countOrNone(s.pullFailureStreak));
    co_await putOrDelete("stateUserId",
                         s.stateUserId ? std::optional<BoxValue>(BoxValue(*s.stateUserId)) : std::nullopt);
    co_await putOrDelete("restoredPaths", listOrNone(s.restoredPaths));
    co_await putOrDelete("pendingAlbumDeletions", listOrNone(s.pendingAlbumDeletions));
    co_await putOrDelete("mediaLocationAccessMissing", trueOrNone(s.mediaLocationAccessMissing));
    co_await putOrDelete("absentAlbumIds", listOrNone(s.absentAlbumIds));
    co_await putOrDelete("tooLargeFingerprints", listOrNone(s.tooLargeFingerprints));
    {
      std::optional<BoxValue> conflicts;
      if (!s.conflictDownloads.empty()) {
        SyncJson map = SyncJson::object();
        for (const auto& [id, direct] : s.conflictDownloads) map[id] = direct.toJson();
        conflicts = stored(map);
      }
      co_await putOrDelete("conflictDownloads", std::move(conflicts));
    }

    // One record per key: the ids with a record are written, the others'
    // keys deleted.
    const auto perRecord = [this](SyncIds& ids, std::string prefix, auto lookup) -> Task<void> {
      // With nothing marked there is no access to the store. The ids come in by reference, so
      // clearing them here also clears them in the marks that the catch block would hand back.
      if (ids.empty()) co_return;
      SyncStateStore::Entries puts;
      std::vector<std::string> deletes;
      for (const auto& id : ids) {
        if (auto json = lookup(id))
          puts.emplace_back(prefix + id, stored(*json));
        else
          deletes.push_back(prefix + id);
      }
      if (!puts.empty()) {
        co_await write(std::move(puts), {});
        // Ids that have a record leave the marks before the deletes go out. If deleting then
        // fails, the records just put are not written a second time.
        std::erase_if(ids, [&](const std::string& id) { return lookup(id).has_value(); });
      }
      co_await write({}, std::move(deletes));
      ids.clear();
    };
    // Builds the lookup for one map. It keeps a reference, not a copy, so each call sees the map
    // as it is at that moment.
    const auto jsonOf = [](const auto& map) {
      return [&map](const std::string& id) -> std::optional<SyncJson> {
        const auto it = map.find(id);
        if (it == map.end()) return std::nullopt;
        return it->second.toJson();
      };
    };
    // An owed download with the id 42 is stored under "owed:42", so a change to it rewrites one
    // key and not the whole collection.
    co_await perRecord(marks.dirtyOwedIds, "owed:", jsonOf(s.owedDownloads()));
    co_await perRecord(marks.dirtyOwedDeletionIds, "owedDeletion:", jsonOf(s.owedDeletions()));
    co_await perRecord(marks.dirtyLocationCheckIds, "locationCheck:", jsonOf(s.locationChecks()));

    co_await putOrDelete("pullFailuresInWindow", trueOrNone(s.pullFailuresInWindow));
    co_await putOrDelete("stalledDrainStreak", countOrNone(s.stalledDrainStreak));

    co_await perRecord(marks.dirtyExcludedIds, "excluded:", jsonOf(s.excludedRows()));
    // The old combined key goes only after the rows have been written one by one above. If that
    // write fails, the old key is still there to read from.
    if (marks.legacyExcludedRowsPending) {
      if (store_->contains("excludedRows")) co_await write({}, {"excludedRows"});
      marks.legacyExcludedRowsPending = false;
    }

    co_await putOrDelete("hiddenRemoteAlbumIds", listOrNone(s.hiddenRemoteAlbumIds));
    co_await putOrDelete("reconcile",
                         s.reconcile.isEmpty() ? std::nullopt : std::optional<BoxValue>(stored(s.reconcile.toJson())));

    // This value and the three after it are rewritten whole, but only when marked. The flag is
    // cleared after the write, so an exception hands it back still set.
    if (marks.uploadAsNewDirty) {
      std::optional<BoxValue> value;
      if (!s.uploadAsNew().empty()) {
        SyncJson map = SyncJson::object();
        // An id without a checksum is stored as null. Leaving it out would lose the id itself at
        // the next load.
        for (const auto& [id, checksum] : s.uploadAsNew()) map[id] = checksum ? SyncJson(*checksum) : SyncJson(nullptr);
        value = stored(map);
      }
      co_await putOrDelete("uploadAsNew", std::move(value));
      marks.uploadAsNewDirty = false;
    }
    if (marks.failedAlbumRowsDirty) {
      std::optional<BoxValue> value;
      if (!s.failedAlbumRows().empty()) {
        SyncJson map = SyncJson::object();
        for (const auto& [id, row] : s.failedAlbumRows()) map[id] = row.toJson();
        value = stored(map);
      }
      co_await putOrDelete("failedAlbumRows", std::move(value));
      marks.failedAlbumRowsDirty = false;
    }
    if (marks.serverDeletedAlbumIdsDirty) {
      co_await putOrDelete("serverDeletedAlbumIds", listOrNone(s.serverDeletedAlbumIds()));
      marks.serverDeletedAlbumIdsDirty = false;
    }
    if (marks.reconcileTouchedDirty) {
      co_await putOrDelete("reconcileTouched", listOrNone(s.reconcileTouched()));
      marks.reconcileTouchedDirty = false;
    }

    co_await putOrDelete("reconcileGeneration", countOrNone(s.reconcileGeneration));
    co_await putOrDelete("albumAdoptionPassDone", trueOrNone(s.albumAdoptionPassDone));
    co_await putOrDelete("adoptionReplay", trueOrNone(s.adoptionReplay));
    co_await putOrDelete("adoptionReplayStarted", trueOrNone(s.adoptionReplayStarted));
    co_await putOrDelete("cameraAlbum", s.cameraAlbum.isEmpty()
                                            ? std::nullopt
                                            : std::optional<BoxValue>(stored(s.cameraAlbum.toJson())));
    co_await putOrDelete("locationBackfill", s.locationBackfill.isEmpty()
                                                 ? std::nullopt
                                                 : std::optional<BoxValue>(stored(s.locationBackfill.toJson())));
  } catch (...) {
    // Rethrown so that persistState does not advance covered_; a request waiting behind this one
    // then makes its own attempt.
    state_.returnMarks(marks);
    throw;
  }
}

// ---- Migration, wipe and clear -------------------------------------------------------

Task<void> SyncStatePersistence::finishLegacyMediaRecordMigration() {
  // Writes the state first and deletes the old key second, so a failure in between leaves the old
  // records in place. persistState has given back its turn by the time the second one is asked
  // for; calling it while holding a turn would wait forever.
  if (!store_ || !store_->contains("mediaRecords")) co_return;
  try {
    co_await persistState();
    auto turn = co_await chain_.acquire();
    if (store_ && store_->contains("mediaRecords")) co_await write({}, {"mediaRecords"});
  } catch (const std::exception& error) {
    log::warning(std::string("sync state: moving the older media records failed (") + error.what() +
                 "); trying again at the next start");
  }
}

// The state in memory is kept. Requests still waiting for their turn find no store and return.
Task<void> SyncStatePersistence::giveUpStore() {
  store_.reset();
  state_.persistenceAvailable = false;
  co_return;
}

// Expects the turn and a store. A false result means that the store has been given up, so the
// caller must not write afterwards.
Task<bool> SyncStatePersistence::clearInTurn() {
  // The result goes through a flag because giveUpStore has to be awaited, which C++ does not allow
  // inside the handler.
  bool cleared = true;
  try {
    co_await store_->clear();
  } catch (const std::exception& error) {
    log::warning(std::string("sync state: clearing the stored state failed (") + error.what() +
                 "); running without persistence");
    cleared = false;
  }
  if (!cleared) co_await giveUpStore();
  co_return cleared;
}

// Leaves the store empty and writes nothing back, unlike wipePersistedState. Resetting the state
// in memory is up to the caller, as purgeLocalState does beforehand.
Task<void> SyncStatePersistence::clearStore() {
  if (!store_) co_return;
  auto turn = co_await chain_.acquire();
  if (!store_) co_return;
  co_await clearInTurn();
}

// Clears and writes in one turn, so no other write can come between the two. The caller resets the
// state in memory first; otherwise the old user's values would be stored again.
Task<void> SyncStatePersistence::wipePersistedState() {
  if (!store_) co_return;
  auto turn = co_await chain_.acquire();
  if (!store_) co_return;
  if (!co_await clearInTurn()) co_return;
  // Every record now in memory belongs to the new state: write it whole.
  try {
    co_await persistInTurn();
    covered_ = requested_;
  } catch (const std::exception& error) {
    log::warning(std::string("sync state: writing the fresh state failed (") + error.what() +
                 "); the next write stores it");
  }
}

}  // namespace lumarex
