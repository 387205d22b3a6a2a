#pragma once

#include <cstddef>
#include <vector>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"

namespace lumarex {

class DownloadItem;
class LibraryChanges;
class RunBudget;
class RunContext;
class SyncEngineState;
class SyncStatePersistence;
struct SyncCollaborators;
struct SyncTuning;

// Why one pass over the pull queue ended.
enum class DrainStop { finished, budget, network, failure, stopped };

// Link requests hold at most this many ids.
inline constexpr std::size_t kDownloadLinkBatch = 100;

// The positions in `rows` of the next batch to ask links for: rows the
// budget admits, in order, with their byte sum within the bytes left (the
// first row taken aside), at most 100 and at most the items left.
std::vector<std::size_t> downloadBatch(const std::vector<SyncMediaManifestItem>& rows, const RunBudget& budget);

// Brings down the rows of the current manifest page (the pull queue) in
// batches of links, inside the run's budget.
class PageDownloads {
 public:
  PageDownloads(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence, DownloadItem& items)
      : state_(state), with_(with), persistence_(persistence), items_(items) {}

  // True when the page is done: the queue is empty, or after three passes in
  // a row without progress its rest was handed to the owed downloads.
  Task<bool> drainCurrentPage(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                              const SyncTuning& tuning);
  // One pass; failed rows go back to the end of the queue. True when it
  // ended on the budget or the network with no failed row.
  Task<bool> drainDownloads(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                            const SyncTuning& tuning);
  // One pass over the queue; rows that failed are appended to `failed`.
  Task<DrainStop> drainDownloadsOnce(const RunContext& run, RunBudget& budget, LibraryChanges& changes,
                                     const SyncTuning& tuning, std::vector<SyncMediaManifestItem>& failed);

 private:
  bool transfersAllowed();

  SyncEngineState& state_;
  SyncCollaborators& with_;
  SyncStatePersistence& persistence_;
  DownloadItem& items_;
};

}  // namespace lumarex
