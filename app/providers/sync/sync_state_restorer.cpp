/*
 * Rebuilds the sync engine's memory from the key-value store at load. One pass over the entries
 * gathers the per-record keys; the remaining keys are read one at a time by small typed helpers,
 * some of which throw on a wrong type while the softer ones read as absent. Values go straight
 * into the state's maps, and marks are set just for what the store itself still has to change,
 * such as records found in an older layout or under unsafe ids. Order matters: media records are
 * filtered before the path and checksum indexes are built from them, and the adoption replay check
 * looks at values restored before it.
 */
#include "providers/sync/sync_state_restorer.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "repositories/box_json.hpp"

namespace lumarex {

namespace {

// Being noreturn, it lets callers use the value right after their type check without an else
// branch. The views are copied into strings so that they can be joined with +.
[[noreturn]] void wrongType(std::string_view key, std::string_view wanted) {
  throw SyncRecordReadError("sync state: \"" + std::string(key) + "\" is not " + std::string(wanted));
}

// The stored value of a key as JSON; none when absent or null.
std::optional<SyncJson> json(const SyncStateStore& store, std::string_view key) {
  auto value = store.get(key);
  if (!value || value->isNull()) return std::nullopt;
  return orderedJsonFromBoxValue(*value);
}

// A value that is not text throws, while text goes to parseSyncTime and its result is returned as
// it is.
std::optional<SyncTime> storedTime(const SyncStateStore& store, std::string_view key) {
  const auto value = json(store, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) wrongType(key, "a text");
  return parseSyncTime(value->get<std::string>());
}

std::optional<std::string> storedText(const SyncStateStore& store, std::string_view key) {
  const auto value = json(store, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) wrongType(key, "a text");
  return value->get<std::string>();
}

std::optional<std::int64_t> storedInteger(const SyncStateStore& store, std::string_view key) {
  const auto value = json(store, key);
  if (!value) return std::nullopt;
  // A JSON float such as 3.0 fails this test and throws, because nlohmann keeps floats apart from
  // integers.
  if (!value->is_number_integer() && !value->is_number_unsigned()) wrongType(key, "an integer");
  return value->get<std::int64_t>();
}

int storedCount(const SyncStateStore& store, std::string_view key) {
  const auto value = storedInteger(store, key);
  if (!value) return 0;
  // No write stores a count outside this range; one read as none.
  if (*value < 0 || *value > std::numeric_limits<int>::max()) return 0;
  // The range check makes this cast lossless: with a 32-bit int, 5000000000 has already returned 0
  // instead of being cut to some other number.
  return static_cast<int>(*value);
}

// An absent key and a stored false give the same result, so a caller that must tell them apart has
// to ask the store with contains, as the adoption replay check in restore does.
bool storedFlag(const SyncStateStore& store, std::string_view key) {
  const auto value = json(store, key);
  if (!value) return false;
  if (!value->is_boolean()) wrongType(key, "a flag");
  return value->get<bool>();
}

// A list's texts; other elements are skipped.
std::vector<std::string> storedTexts(const SyncStateStore& store, std::string_view key) {
  std::vector<std::string> out;
  const auto value = json(store, key);
  if (!value) return out;
  if (!value->is_array()) wrongType(key, "a list");
  // A list such as ["a", 7, "b"] gives a and b in stored order; duplicates stay unless the caller
  // puts them in a set.
  for (const auto& element : *value)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

// An absent key gives an empty object, so callers can loop over the result without a test of their
// own.
SyncJson storedMap(const SyncStateStore& store, std::string_view key) {
  auto value = json(store, key);
  if (!value) return SyncJson::object();
  if (!value->is_object()) wrongType(key, "a map");
  // Returning *value alone would copy the whole map, since it is a part of the optional and not a
  // local variable.
  return std::move(*value);
}

// A map value, or none for anything else (the softer keys).
std::optional<SyncJson> mapOrNone(const SyncStateStore& store, std::string_view key) {
  auto value = json(store, key);
  // Where storedMap throws, a wrong type here counts as absent, so one damaged value costs its own
  // content and not the whole restore.
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

// The per-record keys, read in one pass over the store: media records (a
// required text missing throws), owed work and location checks that read
// (others stay in the box untouched), and excluded rows.
struct PerRecordEntries {
  SyncMap<SyncMediaRecord> media;
  SyncMap<OwedDownload> owed;
  SyncMap<OwedDeletion> owedDeletions;
  SyncMap<LocationCheck> locationChecks;
  std::vector<std::pair<std::string, ExcludedRow>> excluded;

  // Sorts each entry by its key prefix. With mediaOnly set, entries after the media test are left
  // undecoded into records, which is all readMediaRecords needs.
  PerRecordEntries(const SyncStateStore& store, SyncTime now, bool mediaOnly) {
    store.forEachEntry([&](std::string_view key, const BoxValue& value) {
      // Gives the rest of the key after the prefix, so "m:42" with prefix "m:" gives "42", and
      // none when the prefix does not match.
      const auto idAfter = [&](std::string_view prefix) -> std::optional<std::string> {
        if (!key.starts_with(prefix)) return std::nullopt;
        return std::string(key.substr(prefix.size()));
      };
      if (auto id = idAfter("m:")) {
        // A value that is not a map is passed over without an error, unlike a map that fromJson
        // refuses. The end position is a hint that speeds up insertion when ids arrive in
        // ascending order; a wrong hint does not change the result.
        if (value.is<BoxMap>())
          media.insert_or_assign(media.end(), std::move(*id),
                                 SyncMediaRecord::fromJson(orderedJsonFromBoxValue(value), now));
        return;
      }
      if (mediaOnly) return;
      // Returns whether the key had the prefix, not whether its record was read. An unreadable
      // record therefore still ends the chain of tests for its key.
      const auto readInto = [&](std::optional<std::string> id, auto& into, auto read) {
        if (!id) return false;
        if (isSafeSyncId(*id) && !value.isNull())
          if (auto record = read(orderedJsonFromBoxValue(value))) into.insert_or_assign(std::move(*id), *record);
        return true;
      };
      // The order of this test and the next is free: "owedDeletion:" does not begin with "owed:",
      // as the colon must follow directly.
      if (readInto(idAfter("owedDeletion:"), owedDeletions,
                   [&](const SyncJson& v) { return OwedDeletion::fromStored(v, now); }))
        return;
      if (readInto(idAfter("owed:"), owed, [&](const SyncJson& v) { return OwedDownload::fromStored(v, now); })) return;
      if (readInto(idAfter("locationCheck:"), locationChecks,
                   [](const SyncJson& v) { return LocationCheck::fromStored(v); }))
        return;
      // Rows are kept here even when they carry no item, because restore needs them to take out a
      // row of the same id that came from the older map.
      if (auto id = idAfter("excluded:"))
        excluded.emplace_back(std::move(*id), ExcludedRow::fromStored(orderedJsonFromBoxValue(value), now));
    });
  }
};

// Adds the records of the older "mediaRecords" map that have no key of
// their own.
void addLegacyMediaRecords(const SyncStateStore& store, SyncMap<SyncMediaRecord>& records, SyncTime now,
                           SyncIds* legacyIds) {
  if (const auto legacy = mapOrNone(store, "mediaRecords")) {
    for (const auto& [id, value] : legacy->items()) {
      // A record under its own key wins over the one in the map, so the map can be read again
      // after a partial move without overwriting newer data.
      if (records.contains(id) || !value.is_object()) continue;
      records.emplace(id, SyncMediaRecord::fromJson(value, now));
      // Holds just the ids taken from the map. Restore relies on this to know which records have
      // no key of their own to delete.
      if (legacyIds != nullptr) legacyIds->insert(id);
    }
  }
}

}  // namespace

// Returns unsafe ids as they were read and touches no engine state; the filtering and the marks
// belong to restore.
SyncMap<SyncMediaRecord> SyncStateRestorer::readMediaRecords(const SyncStateStore& store, SyncTime now,
                                                             SyncIds* legacyIds) {
  auto records = std::move(PerRecordEntries(store, now, true).media);
  addLegacyMediaRecords(store, records, now, legacyIds);
  return records;
}

void SyncStateRestorer::restore(SyncEngineState& s, const SyncStateStore& store, SyncTime now) {
  // 1. Media records.
  PerRecordEntries perRecord(store, now, false);
  SyncIds legacyIds;
  auto records = std::move(perRecord.media);
  addLegacyMediaRecords(store, records, now, &legacyIds);
  // Marks every id taken from the map, unsafe ones included; the filter in step 3 takes those
  // marks back.
  s.marks_.dirtyMediaIds.insert(legacyIds.begin(), legacyIds.end());

  // 2. The maps written whole.
  s.albumRecords.clear();
  // Kept in a local because items() refers to the object. Looping over storedMap(...).items()
  // directly would, before C++23, read a temporary that is already destroyed.
  const SyncJson albums = storedMap(store, "albumRecords");
  for (const auto& [id, value] : albums.items()) {
    if (!isSafeSyncId(id)) continue;
    // An album that does not read is skipped, while an entry of the next two maps that is not
    // itself a map ends the restore with an error.
    if (auto record = SyncAlbumRecord::fromStored(value, now)) s.albumRecords.emplace(id, std::move(*record));
  }
  s.suppressedMedia.clear();
  const SyncJson suppressed = storedMap(store, "suppressedMedia");
  for (const auto& [path, value] : suppressed.items()) {
    if (!value.is_object()) wrongType("suppressedMedia", "a map of maps");
    s.suppressedMedia.emplace(path, SuppressedMediaRecord::fromJson(value));
  }
  s.pendingMediaMoves.clear();
  const SyncJson moves = storedMap(store, "pendingMediaMoves");
  for (const auto& [id, value] : moves.items()) {
    if (!value.is_object()) wrongType("pendingMediaMoves", "a map of maps");
    // Read before the ids are checked, so a move that fromStored refuses throws even when its id
    // is unsafe and it would have been dropped.
    auto move = PendingMediaMove::fromStored(value);
    if (isSafeSyncId(id) && isSafeSyncId(move.toAlbumId)) s.pendingMediaMoves.emplace(id, std::move(move));
  }

  // 3. Records with unsafe ids leave; their keys go at the next write.
  for (auto it = records.begin(); it != records.end();) {
    if (isSafeSyncId(it->first) && isSafeSyncId(it->second.albumId)) {
      ++it;
      continue;
    }
    // A dropped record must not stay marked for writing, since the map no longer holds anything to
    // write for it.
    s.marks_.dirtyMediaIds.erase(it->first);
    // Only a record with its own "m:" key has something to delete. One from the older map never
    // had such a key, so dropping it from memory is enough.
    if (!legacyIds.contains(it->first)) s.marks_.removedMediaIds.insert(it->first);
    // erase returns the next position, which is why the loop header does not advance the iterator.
    it = records.erase(it);
  }
  // 4. The path index, a later record winning.
  s.mediaRecords_ = std::move(records);
  s.pathIndex_.clear();
  s.checksumIndex_.clear();
  for (const auto& [id, record] : s.mediaRecords_) {
    s.pathIndex_.insert_or_assign(record.localPath, id);
    s.indexChecksum(record);
  }

  // 5. Cursor, user, sets.
  s.lastSuccessfulSyncAt = storedTime(store, "lastSuccessfulSyncAt");
  s.lastManifestAt = storedTime(store, "lastManifestAt");
  s.pendingManifestCursor = storedTime(store, "pendingManifestCursor");
  s.pendingManifestAfterUpdatedAt = storedText(store, "pendingManifestAfterUpdatedAt");
  s.pendingManifestAfterId = storedText(store, "pendingManifestAfterId");
  s.pullFailureStreak = storedCount(store, "pullFailureStreak");
  s.stateUserId = storedInteger(store, "stateUserId");
  for (auto& path : storedTexts(store, "restoredPaths")) s.restoredPaths.insert(std::move(path));
  for (auto& id : storedTexts(store, "pendingAlbumDeletions")) s.pendingAlbumDeletions.insert(std::move(id));
  s.mediaLocationAccessMissing = storedFlag(store, "mediaLocationAccessMissing");
  {
    auto ids = storedTexts(store, "absentAlbumIds");
    s.absentAlbumIds = SyncIds(ids.begin(), ids.end());
  }
  s.tooLargeFingerprints = storedTexts(store, "tooLargeFingerprints");
  s.conflictDownloads.clear();
  if (const auto conflicts = mapOrNone(store, "conflictDownloads"))
    for (const auto& [id, value] : conflicts->items()) {
      if (!isSafeSyncId(id)) continue;
      if (auto direct = DirectDownload::fromStored(value, now)) s.conflictDownloads.emplace(id, std::move(*direct));
    }

  // 6. Owed work and location checks; what does not read stays in the box.
  s.owedDownloads_ = std::move(perRecord.owed);
  s.owedDeletions_ = std::move(perRecord.owedDeletions);
  s.locationChecks_ = std::move(perRecord.locationChecks);

  // 7.
  s.pullFailuresInWindow = storedFlag(store, "pullFailuresInWindow");
  s.stalledDrainStreak = storedCount(store, "stalledDrainStreak");

  // 8. Excluded rows: the older map first, then the own keys.
  s.excludedRows_.clear();
  // Rows without an item are not taken over, yet every id of the map is marked, so the next write
  // deals with each of them.
  if (const auto legacy = mapOrNone(store, "excludedRows")) {
    for (const auto& [id, value] : legacy->items()) {
      auto row = ExcludedRow::fromStored(value, now);
      if (row.item) s.excludedRows_.insert_or_assign(id, std::move(row));
      s.marks_.dirtyExcludedIds.insert(id);
    }
    s.marks_.legacyExcludedRowsPending = true;
  }
  for (auto& [id, row] : perRecord.excluded) {
    // The own key has the last word. If the map gave row A an item but the key "excluded:A" reads
    // without one, A is removed again and marked.
    if (row.item) {
      s.excludedRows_.insert_or_assign(id, std::move(row));
    } else {
      s.excludedRows_.erase(id);
      s.marks_.dirtyExcludedIds.insert(id);
    }
  }

  // 9.
  {
    auto ids = storedTexts(store, "hiddenRemoteAlbumIds");
    s.hiddenRemoteAlbumIds = SyncIds(ids.begin(), ids.end());
  }
  // An absent key is passed on as JSON null, so fromStored has to accept null; the camera album
  // and the location backfill below depend on the same.
  s.reconcile = ReconcileState::fromStored(json(store, "reconcile").value_or(SyncJson()));
  {
    auto ids = storedTexts(store, "reconcileTouched");
    s.reconcileTouched_ = SyncIds(ids.begin(), ids.end());
  }
  s.reconcileGeneration = storedInteger(store, "reconcileGeneration").value_or(0);
  s.albumAdoptionPassDone = storedFlag(store, "albumAdoptionPassDone");
  s.adoptionReplay = storedFlag(store, "adoptionReplay");
  s.adoptionReplayStarted = storedFlag(store, "adoptionReplayStarted");

  // 10. A state from before the adoption pass replays it.
  if (!store.contains("albumAdoptionPassDone") && !store.contains("adoptionReplay") &&
      (s.lastManifestAt || s.pendingManifestAfterId || !s.albumRecords.empty() || !s.mediaRecords_.empty())) {
    // Reached when neither flag was ever stored, not even as false, and the state shows earlier
    // sync work. An empty store fails the second condition, so a first start does not replay.
    s.adoptionReplay = true;
    s.adoptionReplayStarted = false;
  }

  // 11.
  s.failedAlbumRows_.clear();
  if (const auto rows = mapOrNone(store, "failedAlbumRows"))
    for (const auto& [id, value] : rows->items()) {
      if (!value.is_object()) continue;
      // One unreadable row is dropped here. Without the catch its error would leave restore and
      // turn persistence off for everything.
      try {
        s.failedAlbumRows_.insert_or_assign(id, SyncAlbumManifestItem::fromJson(value, now));
      } catch (const SyncRecordReadError&) {
      }
    }
  {
    auto ids = storedTexts(store, "serverDeletedAlbumIds");
    s.serverDeletedAlbumIds_ = SyncIds(ids.begin(), ids.end());
  }
  s.cameraAlbum = CameraAlbumState::fromStored(json(store, "cameraAlbum").value_or(SyncJson()));
  s.locationBackfill = LocationBackfill::fromStored(json(store, "locationBackfill").value_or(SyncJson()));
  s.uploadAsNew_.clear();
  // Two shapes are read: a map from id to checksum, and a plain list of ids. The list ["a", "b"]
  // becomes a and b, both without a checksum.
  if (const auto value = json(store, "uploadAsNew")) {
    if (value->is_object()) {
      // A checksum that is not text keeps its id and is stored as none, so the entry itself is not
      // lost.
      for (const auto& [id, checksum] : value->items())
        s.uploadAsNew_.insert_or_assign(
            id, checksum.is_string() ? std::optional<std::string>(checksum.get<std::string>()) : std::nullopt);
    } else if (value->is_array()) {
      for (const auto& id : *value)
        if (id.is_string()) s.uploadAsNew_.insert_or_assign(id.get<std::string>(), std::nullopt);
      // Marks the value so that the next write replaces the list.
      s.marks_.uploadAsNewDirty = true;
    }
  }
}

}  // namespace lumarex
