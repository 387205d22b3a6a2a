#pragma once

#include <chrono>
#include <exception>

#include "core/task.hpp"
#include "models/sync/sync_records.hpp"
#include "providers/sync/download_placement.hpp"
#include "services/sync/sync_transfer_targets.hpp"

namespace lumarex {

class LibraryChanges;
class RunContext;
class SyncEngineState;
struct SyncCollaborators;
struct SyncTuning;

// Brings one row's bytes down: into a private staging file, checked against
// the row's SHA-256, placed in its album and recorded.
class DownloadItem {
 public:
  // The stall limit is the repository's.
  DownloadItem(SyncEngineState& state, SyncCollaborators& with);

  // True when the row's file is in place and recorded; false when it failed
  // (counted as an item failure) or the run stopped. Throws only what ends
  // the run. The staging file is gone on every path.
  Task<bool> downloadManifestItem(const RunContext& run, const SyncMediaManifestItem& item, SyncDownloadTarget target,
                                  LibraryChanges& changes, const SyncTuning& tuning);

  // A fault of the row itself, which retrying soon will not mend: the bytes
  // failed their checksum, or the storage refused them with a 4xx.
  static bool isRowFault(std::exception_ptr error);

  DownloadPlacement& placement() { return placement_; }

  // A download that receives no byte for this long is given up.
  std::chrono::milliseconds stallLimit;

 private:
  // Downloads, checks and places; none when the row was refused a place or
  // the run stopped. The staging file is left for the caller.
  Task<std::optional<std::string>> fetchAndPlace(const RunContext& run, const SyncMediaManifestItem& item,
                                                 const std::optional<SyncMediaRecord>& existing,
                                                 SyncDownloadTarget target, const std::string& staging,
                                                 const SyncTuning& tuning);
  Task<void> dropStaging(const std::string& path);

  SyncEngineState& state_;
  SyncCollaborators& with_;
  DownloadPlacement placement_;
};

}  // namespace lumarex
