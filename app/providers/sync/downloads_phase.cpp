/*
 * Drains the downloads that wait in the engine state: owed rows with links fetched in batches,
 * direct rows with one link each, and page rows through page_. In both loops here a row goes from
 * its map to a link request and then to items_.downloadManifestItem; a finished download leaves
 * its map and is charged to the budget, a failed one is noted for a later try. The maps can change
 * while a coroutine is suspended, so loops walk copies, look rows up again by id, and ask
 * run.current() before they go on. An error thrown by the download step itself ends the drain.
 */
#include "providers/sync/downloads_phase.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "models/sync/run_budget.hpp"
#include "models/sync/sync_tuning.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/album_rows_phase.hpp"
#include "providers/sync/displaced_albums.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/media_record_steps.hpp"
#include "providers/sync/owed_download_attempts.hpp"
#include "providers/sync/owed_work.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "services/api/api_exception.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

namespace {

// Time a link must still have left before a further download of the same batch is started with it.
constexpr std::chrono::seconds kLinkExpiryMargin{120};
constexpr const char* kTargetUnavailable = "Download target unavailable.";

// Only these two reasons mean the media will not come back, so the caller may drop the row. With
// another reason, or none, the row has to stay owed.
bool goneFromService(const SyncDownloadLinks& links, const std::string& id) {
  const auto reason = links.unavailable.find(id);
  return reason != links.unavailable.end() && (reason->second == "deleted" || reason->second == "not_found");
}

// A record that only reserves its id for a local file still to be uploaded.
bool waitsForUpload(const SyncMediaRecord& record) {
  // A default time means no service version was ever recorded for the id, so a direct download may
  // still fill this record.
  return record.remoteUpdatedAt == SyncTime{};
}

// A negative size counts as 0, so a row of size -1 cannot give bytes back to the budget.
std::int64_t sizeOf(const SyncMediaManifestItem& row) {
  return std::max<std::int64_t>(row.sizeBytes, 0);
}

}  // namespace

// An unknown transport counts as allowed. A refusal also sets networkDeferred, which leaves a mark
// in the state that work was held back by the network and not finished.
bool DownloadsPhase::transfersAllowed() {
  if (!state_.lastTransport || transportAllowsTransfers(*state_.lastTransport, with_.settings.syncOnMobileData()))
    return true;
  state_.networkDeferred = true;
  return false;
}

// The row may have been settled while the download was suspended, and then there is nothing to
// count. rowFault says whether the row itself is to blame, as opposed to the link request or the
// service.
void DownloadsPhase::noteOwedFailure(const std::string& id, bool rowFault) {
  const auto owed = state_.owedDownloads().find(id);
  if (owed == state_.owedDownloads().end()) return;
  state_.putOwedDownload(id, owedDownloadFailedAt(owed->second, with_.now(), rowFault));
}

// Only the front is compared, because that is where the download step puts a row back. When
// another row stands there, the page is left as it is.
void DownloadsPhase::takeBackFromPage(const SyncMediaManifestItem& row) {
  auto& queue = state_.pullQueue;
  if (!queue.empty() && queue.front().clientMediaId == row.clientMediaId) queue.erase(queue.begin());
}

// Even with no pause set the loop is yielded to, so a long drain of small files does not keep
// other tasks from running.
Task<void> DownloadsPhase::pauseAfterItem(const SyncTuning& tuning) {
  if (tuning.pauseBetweenItems.count() > 0) {
    co_await delay(with_.timers, tuning.pauseBetweenItems);
  } else {
    co_await yieldToLoop();
  }
}

bool DownloadsPhase::tidyOwedDownloads() {
  bool changed = reviveExcludedRows(state_);
  // A copy is walked because settling removes entries from the map that would otherwise be under
  // iteration.
  const SyncMap<OwedDownload> snapshot = state_.owedDownloads();
  for (const auto& [id, owed] : snapshot) {
    if (owedSettled(state_, owed)) {
      state_.settleOwedDownload(id);
      changed = true;
    } else if (const auto reason = albumExclusion(state_, owed.item.clientAlbumId)) {
      state_.putExcludedRow(
          id, ExcludedRow{.albumId = owed.item.clientAlbumId.value_or(""), .reason = *reason, .item = owed.item});
      state_.settleOwedDownload(id);
      changed = true;
    }
  }
  return changed;
}

Task<bool> DownloadsPhase::adoptBeforeDownloading(const RunContext& run) {
  const SyncTime now = with_.now();
  std::vector<SyncMediaManifestItem> rows;
  SyncIds albums;
  for (const auto& [id, owed] : state_.owedDownloads()) {
    const std::string albumId = owed.item.clientAlbumId.value_or("");
    // owedAlbumsInRun is only extended after the loop, so several due rows of one album are all
    // gathered the first time that album is met.
    if (!owed.dueAt(now) || state_.record(id) != nullptr || !state_.albumsById.contains(albumId) ||
        state_.downloadsHeldFor(albumId) || state_.owedAlbumsInRun.contains(albumId))
      continue;
    rows.push_back(owed.item);
    albums.insert(albumId);
  }
  // The albums are marked before the early return and the await, so each is searched for local
  // copies at most once in a run, even when nothing can be adopted.
  state_.owedAlbumsInRun.insert(albums.begin(), albums.end());
  if (rows.empty() || !adoptLocalFiles_) co_return false;
  co_await adoptLocalFiles_(run, rows);
  if (!run.current()) co_return false;
  bool settled = false;
  for (const SyncMediaManifestItem& row : rows) {
    const auto owed = state_.owedDownloads().find(row.clientMediaId);
    // The adopter returns no result, so each row is checked again; only those whose bytes are now
    // held locally leave the owed downloads.
    if (owed != state_.owedDownloads().end() && owedSettled(state_, owed->second))
      settled = state_.settleOwedDownload(row.clientMediaId) || settled;
  }
  co_return settled;
}

std::vector<SyncMediaManifestItem> DownloadsPhase::dueOwedRows() const {
  const SyncTime now = with_.now();
  std::vector<SyncMediaManifestItem> rows;
  for (const auto& [id, owed] : state_.owedDownloads())
    if (owed.dueAt(now) && !state_.downloadsHeldFor(owed.item.clientAlbumId.value_or(""))) rows.push_back(owed.item);
  return rows;
}

Task<void> DownloadsPhase::drainOwedDownloads(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                              const SyncTuning& tuning) {
  if (state_.owedDownloads().empty()) co_return;
  budget.pushing = false;
  bool changed = tidyOwedDownloads();
  // The awaited call stands left of the || so that it runs even when the tidying already changed
  // something.
  changed = co_await adoptBeforeDownloading(run) || changed;
  if (!run.current()) co_return;

  std::vector<SyncMediaManifestItem> rows = dueOwedRows();
  if (!rows.empty()) {
    // The total covers finished, due and page rows: with 2 done, 5 due and 10 in the page it
    // becomes 17, so progress continues from the transfers already made.
    state_.transfersTotal = static_cast<std::int64_t>(rows.size()) + state_.transfersDone +
                            static_cast<std::int64_t>(state_.pullQueue.size());
  }
  while (!rows.empty()) {
    if (!run.current()) co_return;
    if (!transfersAllowed()) break;
    const std::vector<std::size_t> picked = downloadBatch(rows, budget);
    if (picked.empty()) break;
    std::vector<SyncMediaManifestItem> batch;
    for (const std::size_t at : picked) batch.push_back(rows[at]);
    // Erasing from the last pick backwards keeps the earlier indexes valid, given ascending picks:
    // for 0, 2 and 5, removing 5 first leaves 0 and 2 pointing at the same rows.
    for (auto at = picked.rbegin(); at != picked.rend(); ++at)
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*at));

    std::vector<std::string> ids;
    for (const auto& row : batch) ids.push_back(row.clientMediaId);
    SyncDownloadLinks links;
    std::exception_ptr linkFailure;
    try {
      links = co_await with_.syncRepository.fetchDownloadLinks(std::move(ids), run.sessionToken().value_or(""));
    } catch (...) {
      linkFailure = std::current_exception();
    }
    // Handled outside the catch block because a coroutine cannot co_await inside a handler. One
    // failed request counts against every row of the batch, though not as the row's fault, and
    // ends this drain.
    if (linkFailure) {
      if (!run.current()) co_return;
      for (const auto& row : batch) noteOwedFailure(row.clientMediaId, false);
      changed = true;
      handleItemFailure(state_, linkFailure);
      co_await persistence_.persistState();
      co_return;
    }
    if (!run.current()) co_return;

    bool attempted = false;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!run.current()) co_return;
      const SyncMediaManifestItem& row = batch[i];
      const std::string& id = row.clientMediaId;
      const auto owed = state_.owedDownloads().find(id);
      // Read before the try, since a failure noted below may itself park the row.
      const bool parkedBefore = owed != state_.owedDownloads().end() && owed->second.parked();
      if (goneFromService(links, id)) {
        changed = state_.settleOwedDownload(id) || changed;
        continue;
      }
      const auto target = links.targets.find(id);
      if (target == links.targets.end()) {
        noteOwedFailure(id, false);
        changed = true;
        if (!parkedBefore) handleItemFailure(state_, std::make_exception_ptr(ApiException(kTargetUnavailable)));
        continue;
      }
      // The batch has already left rows, so a row that no longer fits is passed over for the rest
      // of this drain and stays owed. Smaller rows after it may still fit.
      if (!budget.admits(sizeOf(row))) continue;
      if (!transfersAllowed()) {
        // The expiry is in the service's time, so the device clock is corrected first. At 12:02:00
        // with an offset of 90 s the limit is 12:05:30, and a link expiring at 12:05:00 is fetched
        // anew. Requiring an earlier attempt in the batch guarantees progress: links that are
        // short-lived from the start would otherwise be requested again without end.
        if (changed) co_await persistence_.persistState();
        co_return;
      }
      // A link about to run out: this row and the rest of the batch are
      // asked for again.
      if (attempted && target->second.expiresAt &&
          *target->second.expiresAt < with_.now() + state_.serverClockOffset + kLinkExpiryMargin) {
        rows.insert(rows.begin(), batch.begin() + static_cast<std::ptrdiff_t>(i), batch.end());
        break;
      }

      const int failuresBefore = state_.itemFailuresInRun;
      // Cleared before each download so that the value read after a failure belongs to this row
      // and not to an earlier one.
      state_.lastDownloadFailureWasRowFault = false;
      bool done = false;
      std::exception_ptr runEnding;
      try {
        done = co_await items_.downloadManifestItem(run, row, target->second, changes, tuning);
      } catch (...) {
        runEnding = std::current_exception();
      }
      if (runEnding) {
        takeBackFromPage(row);
        std::rethrow_exception(runEnding);
      }
      attempted = true;
      if (!run.current()) co_return;
      if (done) {
        state_.settleOwedDownload(id);
        changed = true;
        budget.consume(sizeOf(row), true);
        ++state_.transfersDone;
        // The throttled write may skip this row; changed is set, so the write at the end of the
        // drain covers it.
        co_await persistence_.persistStateThrottled();
        if (!run.current()) co_return;
        co_await applyLibraryChangesThrottled(state_, with_.albumsProvider, changes, with_.now());
        if (!run.current()) co_return;
        co_await pauseAfterItem(tuning);
        if (!run.current()) co_return;
      } else {
        noteOwedFailure(id, state_.lastDownloadFailureWasRowFault);
        changed = true;
        // A parked row's retry never makes the run partial.
        if (parkedBefore) state_.itemFailuresInRun = failuresBefore;
      }
    }
  }
  if (changed) co_await persistence_.persistState();
}

Task<void> DownloadsPhase::drainConflictDownloads(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                                  const SyncTuning& tuning) {
  if (state_.conflictDownloads.empty()) co_return;
  budget.pushing = false;
  bool handled = false;
  // Entries are erased while the loop runs, so it walks a copy.
  const DirectDownloads snapshot = state_.conflictDownloads;
  for (const auto& [id, direct] : snapshot) {
    if (!run.current()) co_return;
    const SyncMediaRecord* record = state_.record(id);
    // A refetch is needed only while no record exists. Other direct downloads are needed only
    // while the record still waits for its upload; once it carries a service time, or is gone, the
    // entry is dropped.
    const bool needed = direct.refetch ? record == nullptr : record != nullptr && waitsForUpload(*record);
    if (!needed) {
      state_.conflictDownloads.erase(id);
      handled = true;
      continue;
    }
    if (!budget.admits(sizeOf(direct.item))) break;
    if (!transfersAllowed()) break;

    SyncDownloadLinks links;
    std::exception_ptr linkFailure;
    try {
      links = co_await with_.syncRepository.fetchDownloadLinks({id}, run.sessionToken().value_or(""));
    } catch (...) {
      linkFailure = std::current_exception();
    }
    // Unlike in the owed drain, a failed request concerns this one row, so the loop goes on with
    // the next.
    if (linkFailure) {
      if (!run.current()) co_return;
      noteDirectDownloadFailure(state_, id);
      handled = true;
      handleItemFailure(state_, linkFailure);
      continue;
    }
    if (!run.current()) co_return;

    const auto target = links.targets.find(id);
    // Without a target the direct entry ends here. Unless the media is gone from the service, the
    // row becomes an owed download, so it is tried again under the owed rules and not lost.
    if (target == links.targets.end()) {
      state_.conflictDownloads.erase(id);
      handled = true;
      if (!goneFromService(links, id))
        oweDownload(state_, direct.item, direct.refetch ? OwedKind::missing : OwedKind::conflict);
      continue;
    }
    bool done = false;
    std::exception_ptr runEnding;
    try {
      done = co_await items_.downloadManifestItem(run, direct.item, target->second, changes, tuning);
    } catch (...) {
      runEnding = std::current_exception();
    }
    if (runEnding) {
      takeBackFromPage(direct.item);
      std::rethrow_exception(runEnding);
    }
    if (!run.current()) co_return;
    handled = true;
    if (done) {
      state_.conflictDownloads.erase(id);
      budget.consume(sizeOf(direct.item), true);
      ++state_.transfersDone;
    } else {
      noteDirectDownloadFailure(state_, id);
    }
  }
  if (handled) co_await persistence_.persistState();
}

Task<bool> DownloadsPhase::drainCurrentPage(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                            const SyncTuning& tuning) {
  // The page's drain downloads through the same items_ as the two drains above.
  co_return co_await page_.drainCurrentPage(run, budget, changes, tuning);
}

}  // namespace lumarex
