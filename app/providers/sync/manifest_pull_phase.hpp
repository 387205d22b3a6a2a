#pragma once

#include <optional>

#include "core/task.hpp"
#include "models/sync/sync_manifest.hpp"
#include "providers/sync/album_rows_phase.hpp"
#include "providers/sync/displaced_albums.hpp"
#include "providers/sync/matching_file_adoption.hpp"
#include "providers/sync/sync_phase.hpp"
#include "providers/sync/tombstones_phase.hpp"

namespace lumarex {

class DownloadsPhase;
class ReconcilePhase;
class SyncStatePersistence;

// The pull of the service's manifest: retries, pages, the pull queue and the
// cursor of the window. A window is read page by page; the cursor moves on
// only once every page of it was read, applied and drained.
class ManifestPullPhase final : public SyncPhase {
 public:
  ManifestPullPhase(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence,
                    DownloadsPhase& downloads, ReconcilePhase& reconcile)
      : SyncPhase(state, with),
        persistence_(persistence),
        downloads_(downloads),
        reconcile_(reconcile),
        tombstones_(state, with, persistence),
        albumRows_(state, with, persistence, tombstones_),
        adoption_(state, with, persistence),
        displaced_(state, with, persistence, albumRows_, adoption_) {}

  TombstonesPhase& tombstones() { return tombstones_; }
  AlbumRowsPhase& albumRows() { return albumRows_; }
  MatchingFileAdoption& adoption() { return adoption_; }
  DisplacedAlbums& displaced() { return displaced_; }

  // The pull of one run.
  Task<void> pullRemoteManifest(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                const SyncTuning& tuning);

  // Fetches one page and applies it; true when `pullQueue` holds its
  // downloads, false when the run stopped.
  Task<bool> fillPullQueue(const RunContext& run, LibraryChanges& changes);

  // Follows a move made on the service: the file of `record` goes into the
  // target album's folder and the record follows it. False when the file is
  // not plainly the moved item or could not be moved.
  Task<bool> applyRemoteMediaMove(SyncMediaRecord record, SyncMediaManifestItem row, std::string targetAlbumId,
                                  LibraryChanges& changes);

  // Closes the window when it is complete.
  Task<void> maybeAdvanceManifestCursor(const RunContext& run);

  // Stores the ids met on the page for the reconcile's finish, under the
  // page's number, and counts the page. A failing write is only logged: the
  // finish then misses those ids and asks the service about them.
  Task<void> commitReconcilePage();

  // The status says the account did not change since the last whole window.
  bool canSkipManifestFetch() const;
  // Whether the account may have changed after `since`.
  bool accountChangedSince(std::optional<SyncTime> since) const;

  // An open window read again from its first page: the deletions held to
  // its last page and the names its live rows use are not stored, so a
  // window cut short is walked whole again. Rows met twice are in step.
  static void restartOpenWindow(SyncEngineState& state);

 private:
  enum class RowEnd { next, stop };
  Task<RowEnd> applyMediaRow(const RunContext& run, const SyncMediaManifestItem& row, LibraryChanges& changes,
                             std::vector<SyncMediaManifestItem>& downloads);
  // What the album rows of a page did to the album list.
  struct AlbumRowsEffect {
    bool deleted = false;
    bool appeared = false;
  };
  Task<bool> applyAlbumRows(const RunContext& run, const SyncManifest& page, LibraryChanges& changes,
                            AlbumRowsEffect& effect);
  void noteExcluded(const SyncMediaManifestItem& row, ExcludedReason reason);
  bool wouldBeListed(const SyncMediaManifestItem& row) const;
  Task<void> persistQuietly();

  SyncStatePersistence& persistence_;
  DownloadsPhase& downloads_;
  ReconcilePhase& reconcile_;
  TombstonesPhase tombstones_;
  AlbumRowsPhase albumRows_;
  MatchingFileAdoption adoption_;
  DisplacedAlbums displaced_;
};

}  // namespace lumarex
