#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class SyncStatePersistence;

// What applying a media tombstone came to: the file is gone and its record
// too; removing it failed (the deletion is owed); nothing local to remove
// or the file stays; the run stopped.
enum class TombstoneResult { applied, failed, nothingToDo, stopped };

// Deletions reported by the service: tombstones, owed deletions and the
// deferred tombstones of a window. Files leave only through the trash, so
// a deletion here can always be undone by the user.
class TombstonesPhase final : public SyncPhase {
 public:
  TombstonesPhase(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence)
      : SyncPhase(state, with), persistence_(persistence) {}

  // Retries the owed deletions that are due; called by every pull before
  // the manifest.
  Task<void> retryOwedDeletions(const RunContext& run, LibraryChanges& changes);

  // A tombstone: the record's file goes to the trash and the record goes;
  // without a record the file is claimed by name only when it is plainly
  // the deleted one.
  Task<TombstoneResult> applyRemoteMediaDeletion(const RunContext& run, const SyncMediaManifestItem& row);
  // During a reconcile: a file edited here since it was synced stays and
  // goes up again as a new item.
  Task<TombstoneResult> applyReconcileTombstone(const RunContext& run, const SyncMediaManifestItem& row);
  Task<TombstoneResult> claimRecordlessTombstone(const RunContext& run, const SyncMediaManifestItem& row);

  // Settles the tombstones held to the last page of a window.
  Task<void> claimDeferredTombstones(const RunContext& run, LibraryChanges& changes);

  // Moves the file into the trash; true when it is gone. Without a trash
  // nothing is removed.
  Task<bool> removeLocally(std::string path, std::string albumId);

  // Files moved into the trash since the last call.
  int takeTrashedCount() { return std::exchange(trashed_, 0); }

 private:
  // Moves the recorded file of `row`'s item to the trash and drops its record.
  Task<TombstoneResult> trashRecordedFile(const RunContext& run, const SyncMediaManifestItem& row);

  Task<std::optional<std::string>> fingerprintOf(const std::string& path, const std::string& albumId) const;
  // The local file is the deleted one by its content, when the row says
  // what that content was.
  Task<bool> contentMatches(const std::string& path, const SyncMediaManifestItem& row) const;
  void reportItemFailure(const std::string& path);

  SyncStatePersistence& persistence_;
  int trashed_ = 0;
};

}  // namespace lumarex
