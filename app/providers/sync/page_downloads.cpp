/*
 * Works through the pull queue in nested passes: a batch is chosen within the budget, links are
 * fetched for it, and its rows are downloaded one after another. The queue lives in the sync state
 * and can change during waits, so a row is taken out before its transfer starts and is found by
 * id, not by position. Failed rows are collected aside and rejoin the queue when the pass ends.
 * The page step compares the queue's length before and after a pass to tell progress from a stall.
 */
#include "providers/sync/page_downloads.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "models/sync/run_budget.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/download_item.hpp"
#include "providers/sync/library_changes.hpp"
#include "providers/sync/media_record_steps.hpp"
#include "providers/sync/owed_work.hpp"
#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_state_persistence.hpp"
#include "services/api/api_exception.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

namespace {

constexpr int kStalledPassesBeforeHandOver = 3;
// A link that expires 90 seconds from now, by the service's clock, falls inside this margin and is
// fetched anew.
constexpr std::chrono::seconds kLinkExpiryMargin{120};

// Only these two reasons drop a row for good; a row without a link for another reason becomes an
// owed download.
bool deletedOnService(const SyncDownloadLinks& links, const std::string& id) {
  const auto reason = links.unavailable.find(id);
  return reason != links.unavailable.end() && (reason->second == "deleted" || reason->second == "not_found");
}

bool holds(const std::vector<SyncMediaManifestItem>& queue, const std::string& id) {
  return std::ranges::any_of(queue, [&](const SyncMediaManifestItem& row) { return row.clientMediaId == id; });
}

void removeFromQueue(std::vector<SyncMediaManifestItem>& queue, const std::string& id) {
  const auto at =
      std::ranges::find_if(queue, [&](const SyncMediaManifestItem& row) { return row.clientMediaId == id; });
  if (at != queue.end()) queue.erase(at);
}

}  // namespace

// A row that does not fit is passed over, not a reason to stop, so smaller rows behind it can fill
// the batch. With 100 bytes left and admitted rows of 60, 50 and 30, the second would make 110 and
// is skipped, the third makes 90, and the result is positions 0 and 2.
std::vector<std::size_t> downloadBatch(const std::vector<SyncMediaManifestItem>& rows, const RunBudget& budget) {
  std::vector<std::size_t> batch;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (batch.size() >= kDownloadLinkBatch) break;
    if (budget.itemsLeft && static_cast<std::int64_t>(batch.size()) >= *budget.itemsLeft) break;
    // A negative size counts as 0, so it cannot lower the sum and let other rows in.
    const std::int64_t size = std::max<std::int64_t>(rows[i].sizeBytes, 0);
    if (!budget.admits(size)) continue;
    if (!batch.empty() && budget.bytesLeft && sum + size > *budget.bytesLeft) continue;
    sum += size;
    batch.push_back(i);
  }
  return batch;
}

// An unknown transport counts as allowed. A refusal also marks the run as deferred by the network,
// so asking has a side effect.
bool PageDownloads::transfersAllowed() {
  if (!state_.lastTransport || transportAllowsTransfers(*state_.lastTransport, with_.settings.syncOnMobileData()))
    return true;
  state_.networkDeferred = true;
  return false;
}

Task<DrainStop> PageDownloads::drainDownloadsOnce(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                                  const SyncTuning& tuning,
                                                  std::vector<SyncMediaManifestItem>& failed) {
  auto& queue = state_.pullQueue;
  while (!queue.empty()) {
    if (!run.current()) co_return DrainStop::stopped;
    if (!transfersAllowed()) co_return DrainStop::network;
    std::vector<SyncMediaManifestItem> batch;
    // The rows are copied because the queue shrinks while the batch is being worked through.
    for (const std::size_t at : downloadBatch(queue, budget)) batch.push_back(queue[at]);
    if (batch.empty()) co_return DrainStop::budget;

    std::vector<std::string> ids;
    for (const auto& row : batch) ids.push_back(row.clientMediaId);
    SyncDownloadLinks links;
    std::exception_ptr linkFailure;
    try {
      links = co_await with_.syncRepository.fetchDownloadLinks(std::move(ids), run.sessionToken().value_or(""));
    } catch (...) {
      linkFailure = std::current_exception();
    }
    if (linkFailure) {
      // No row of this batch has left the queue yet, so a failed link request loses nothing.
      handleItemFailure(state_, linkFailure);
      co_return DrainStop::failure;
    }
    if (!run.current()) co_return DrainStop::stopped;

    // The expiry check applies only after one download of the batch was tried. Without this, links
    // that arrive already close to their end would be requested again and again with no row
    // attempted.
    bool attempted = false;
    for (const SyncMediaManifestItem& row : batch) {
      if (!run.current()) co_return DrainStop::stopped;
      const std::string& id = row.clientMediaId;
      if (deletedOnService(links, id)) {
        removeFromQueue(queue, id);
        continue;
      }
      const auto target = links.targets.find(id);
      if (target == links.targets.end()) {
        // The row moves from the queue to the owed downloads, so a missing link does not hold up
        // the page.
        removeFromQueue(queue, id);
        oweDownload(state_, row);
        handleItemFailure(state_, std::make_exception_ptr(ApiException("Download target unavailable.")));
        continue;
      }
      // Earlier rows of the batch may have used up the budget since it was chosen. The row stays
      // queued, and the next batch choice applies the same test.
      if (!budget.admits(std::max<std::int64_t>(row.sizeBytes, 0))) continue;
      if (!transfersAllowed()) co_return DrainStop::network;
      // A link about to run out is asked for again with the rest of the batch.
      if (attempted && target->second.expiresAt &&
          *target->second.expiresAt < with_.now() + state_.serverClockOffset + kLinkExpiryMargin)
        break;

      removeFromQueue(queue, id);
      // Measured after the removal: a different length after the download means that something
      // else changed the queue, and the row is then not put back.
      const std::size_t lengthAtStart = queue.size();
      const bool done = co_await items_.downloadManifestItem(run, row, target->second, changes, tuning);
      attempted = true;
      if (!run.current()) {
        // An interrupted row returns to the front only under the same session token, with the
        // queue's length unchanged and no row of that id in it. Otherwise it could enter another
        // session's queue or stand there twice.
        if (!done && run.sessionToken() == with_.auth.token() && queue.size() == lengthAtStart && !holds(queue, id))
          queue.insert(queue.begin(), row);
        co_return DrainStop::stopped;
      }
      if (!done) {
        // A row refused a place under its name is excluded, not retried.
        if (queue.size() == lengthAtStart && !state_.excludedRows().contains(id)) failed.push_back(row);
        continue;
      }
      budget.consume(std::max<std::int64_t>(row.sizeBytes, 0), true);
      ++state_.transfersDone;
      co_await persistence_.persistStateThrottled();
      if (!run.current()) co_return DrainStop::stopped;
      co_await applyLibraryChangesThrottled(state_, with_.albumsProvider, changes, with_.now());
      if (!run.current()) co_return DrainStop::stopped;
      if (tuning.pauseBetweenItems.count() > 0) {
        co_await delay(with_.timers, tuning.pauseBetweenItems);
      } else {
        co_await yieldToLoop();
      }
    }
  }
  co_return DrainStop::finished;
}

Task<bool> PageDownloads::drainDownloads(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                         const SyncTuning& tuning) {
  auto& queue = state_.pullQueue;
  // The total covers finished and waiting rows: 2 done and 8 queued give 10.
  if (!queue.empty()) state_.transfersTotal = static_cast<std::int64_t>(queue.size()) + state_.transfersDone;
  // Failed rows stay out of the queue during the pass; put back at once, they would keep its loop
  // from ending.
  std::vector<SyncMediaManifestItem> failed;
  DrainStop stop = DrainStop::finished;
  std::exception_ptr error;
  try {
    stop = co_await drainDownloadsOnce(run, budget, changes, tuning, failed);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // The failed rows are put back before the error travels on, or they would be lost to the next
    // pass.
    if (!failed.empty() && run.current()) queue.insert(queue.end(), failed.begin(), failed.end());
    std::rethrow_exception(error);
  }
  if (run.current()) queue.insert(queue.end(), failed.begin(), failed.end());
  if (!failed.empty()) co_return false;
  // Tells a planned end from a link failure or a stopped run, which the caller must not confuse
  // when it counts stalls.
  co_return stop == DrainStop::budget || stop == DrainStop::network;
}

Task<bool> PageDownloads::drainCurrentPage(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                           const SyncTuning& tuning) {
  auto& queue = state_.pullQueue;
  const std::size_t before = queue.size();
  const bool passEnded = co_await drainDownloads(run, budget, changes, tuning);
  if (!run.current()) co_return false;
  if (queue.empty()) {
    state_.stalledDrainStreak = 0;
    co_return true;
  }
  // Failed rows are back in the queue by now, so only rows that left it for good count as
  // progress. Five rows that all fail leave 5 of 5: two such passes raise the streak to 2, and the
  // third hands the rows over. A pass ended by budget or network leaves the streak as it is.
  if (queue.size() < before) {
    state_.stalledDrainStreak = 0;
  } else if (!passEnded && ++state_.stalledDrainStreak >= kStalledPassesBeforeHandOver) {
    // Three passes without progress: the page must not hold the manifest
    // cursor for ever; its rows are retried as owed downloads.
    state_.stalledDrainStreak = 0;
    state_.itemFailuresInRun += static_cast<int>(queue.size());
    for (const SyncMediaManifestItem& row : queue) oweDownload(state_, row);
    queue.clear();
    // Saved right after the hand-over, so that the emptied queue and the new owed downloads are
    // stored together.
    co_await persistence_.persistState();
    co_return true;
  }
  co_await persistence_.persistState();
  co_return false;
}

}  // namespace lumarex
