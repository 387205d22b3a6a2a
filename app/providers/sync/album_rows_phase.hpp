#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class SyncStatePersistence;
class TombstonesPhase;

// Why a media row of this album cannot be applied; none when it can.
std::optional<ExcludedReason> albumExclusion(const SyncEngineState& state, const std::optional<std::string>& albumId);
// Revives the excluded rows whose album became available (they are owed
// again unless recorded); true when any did.
bool reviveExcludedRows(SyncEngineState& state);

// Applies the manifest's album rows to the local library: live rows create,
// adopt or update the local album of their id; tombstones remove the
// album's synced files and the album, unless the user keeps files of their
// own in it. Also owns the media rows excluded because of their album.
class AlbumRowsPhase final : public SyncPhase {
 public:
  AlbumRowsPhase(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence,
                 TombstonesPhase& tombstones)
      : SyncPhase(state, with), persistence_(persistence), tombstones_(tombstones) {}

  // Applies again the album rows that failed before; first step of every
  // pull. True when one of them applied.
  Task<bool> retryFailedAlbumRows(const RunContext& run, LibraryChanges& changes);

  // True when the local album and its record are in step with the live
  // row; false when it failed (then kept for a retry) or the store was
  // purged.
  Task<bool> applyRemoteAlbumRow(const RunContext& run, const SyncAlbumManifestItem& row, LibraryChanges& changes);
  // True when done, false when the run stopped.
  Task<bool> applyRemoteAlbumDeletion(const RunContext& run, std::string albumId);

  // The local album took another id: the records, the settings and the
  // album list follow it. The settings' re-keying is awaited.
  Task<void> carryAlbumIdentity(const std::string& previousId, const Album& album);

  std::optional<ExcludedReason> albumExclusion(const std::optional<std::string>& albumId) const {
    return lumarex::albumExclusion(state_, albumId);
  }
  bool reviveExcludedRows() { return lumarex::reviveExcludedRows(state_); }

 private:
  Task<void> adoptLocalAlbumIfMatching(const SyncAlbumManifestItem& row);
  bool titleClaimedByAnother(const std::string& id, const std::string& title, const SyncMap<std::string>& titles) const;
  bool folderNameClaimedByAnother(const std::string& id, const std::string& title,
                                  const SyncMap<std::string>& titles) const;
  bool accountTitleIsAmbiguousHere(const SyncAlbumManifestItem& row) const;
  std::set<std::string> syncedAlbumIds() const;
  // Whether the album's folder still holds a file of the user's; a scan
  // that fails counts as yes, so nothing is deleted on a guess.
  Task<bool> holdsOtherFiles(const RunContext& run, const Album& album);

  SyncStatePersistence& persistence_;
  TombstonesPhase& tombstones_;
};

}  // namespace lumarex
