#pragma once

#include <functional>
#include <vector>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/download_item.hpp"
#include "providers/sync/page_downloads.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class SyncStatePersistence;

// The download drains of a run: the rows of the current manifest page, the
// downloads owed from earlier runs and the direct downloads after a
// conflict. All share the link request, the per-row download and the run's
// budget; none lets an error escape but those that end the run.
class DownloadsPhase final : public SyncPhase {
 public:
  // Binds local files that already hold the bytes of these owed rows, so
  // that they need no download; set by the engine, none: nothing is bound.
  using AdoptLocalFiles = std::function<Task<void>(const RunContext& run, std::vector<SyncMediaManifestItem> rows)>;

  DownloadsPhase(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence)
      : SyncPhase(state, with),
        persistence_(persistence),
        items_(state, with),
        page_(state, with, persistence, items_) {}

  // The direct downloads, oldest first; the first that does not fit the
  // budget ends the drain. Writes the state when it handled any.
  Task<void> drainConflictDownloads(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                    const SyncTuning& tuning);

  // The owed downloads that are due, in batches of links. Settled rows and
  // rows whose album cannot take them leave first, then local copies are
  // adopted; a failed try waits longer, and a row that keeps failing by its
  // own fault is parked. Writes the state when anything changed.
  Task<void> drainOwedDownloads(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                const SyncTuning& tuning);

  // True when the page is done.
  Task<bool> drainCurrentPage(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                              const SyncTuning& tuning);

  void setAdoptLocalFiles(AdoptLocalFiles adopt) { adoptLocalFiles_ = std::move(adopt); }
  DownloadItem& items() { return items_; }

 private:
  // Drops settled owed rows and moves those whose album cannot take them to
  // the excluded rows; true when anything changed.
  bool tidyOwedDownloads();
  // Adopts local copies for the due rows of albums not met yet in this run;
  // true when that settled any owed row.
  Task<bool> adoptBeforeDownloading(const RunContext& run);
  // The due owed rows whose album's downloads are not held, in id order.
  std::vector<SyncMediaManifestItem> dueOwedRows() const;
  bool transfersAllowed();
  // Counts a failed try of an owed row that is still owed.
  void noteOwedFailure(const std::string& id, bool rowFault);
  // After a download step threw: the row the step put back at the front of
  // the page goes again, since it stays owed or direct.
  void takeBackFromPage(const SyncMediaManifestItem& row);
  Task<void> pauseAfterItem(const SyncTuning& tuning);

  SyncStatePersistence& persistence_;
  DownloadItem items_;
  PageDownloads page_;
  AdoptLocalFiles adoptLocalFiles_;
};

}  // namespace lumarex
