#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/media_record_steps.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class AlbumRowsPhase;
class MatchingFileAdoption;
class SyncStatePersistence;

// Two albums of this device that are one album of the account: `displaced`,
// the synced album in a folder the library manages, and `owner`, a folder
// directly in the albums root named after it, found by discovery and never
// synced. The account's album really lives in the owner's folder.
struct DisplacedPair {
  Album displaced;
  Album owner;
};

// Finds displaced pairs and merges a pair when that is safe: the synced
// album's identity moves onto the owner's folder and its sync records are
// bound to the files found there. Otherwise both albums are held, so that
// nothing is uploaded into or downloaded into them and the owner is not
// pushed as a new album. Also holds unsynced folders that look like an
// account album whose row failed to apply. Nothing is moved or deleted on a
// doubt: a folder that cannot be read holds its pair.
class DisplacedAlbums final : public SyncPhase {
 public:
  DisplacedAlbums(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence,
                  AlbumRowsPhase& albumRows, MatchingFileAdoption& adoption)
      : SyncPhase(state, with),
        persistence_(persistence),
        albumRows_(albumRows),
        adoption_(adoption),
        records_(state, with, persistence) {}

  // One settle pass; true when at least one pair was merged (the caller
  // then hands the changes on and reloads its albums). `rediscover` reads
  // the album list again with discovery; `startingPage` (the first page of a
  // whole window) asks for no adoption replay after a merge. A pass that
  // stops or cannot read the albums leaves the hold sets as they were.
  Task<bool> settleDisplacedAlbums(const RunContext& run, LibraryChanges& changes, bool rediscover = false,
                                   bool startingPage = false);

  // The pairs of `albums` in list order (outer displaced, inner owner); none
  // without an albums root.
  std::vector<DisplacedPair> displacedPairs(const std::vector<Album>& albums,
                                            const std::optional<std::string>& albumsRoot) const;

  // The album's folder is gone and so is every file its records name; false
  // on any failure.
  Task<bool> recordedFilesAllGone(const Album& album);

 private:
  Task<void> applyDisplacedMerge(const RunContext& run, LibraryChanges& changes, const Album& displaced,
                                 const Album& merged, const std::string& ownerId);
  // Binds the records of `albumId` to unclaimed files of the merged folder
  // of the same size and SHA-256; a record without such a file is dropped
  // and its download owed. False when the run stopped.
  Task<bool> rebindRecords(const RunContext& run, const Album& merged);
  // Drops every record of the album whose file the scan does not find, and
  // owes its download.
  Task<void> dropRecordsWithoutFiles(const RunContext& run, const Album& merged);
  std::string identityOfFolder(const std::string& folder) const;

  SyncStatePersistence& persistence_;
  AlbumRowsPhase& albumRows_;
  MatchingFileAdoption& adoption_;
  MediaRecordSteps records_;
};

// The owed-download row that brings a record's file down again.
SyncMediaManifestItem owedItemFromRecord(const SyncMediaRecord& record);

// Whether an owed download no longer needs fetching: a conflict copy once
// its item has no record or a real one; a missing file once a real record
// (not an upload placeholder) is at least as new as the owed row.
bool owedSettled(const SyncEngineState& state, const OwedDownload& owed);

}  // namespace lumarex
