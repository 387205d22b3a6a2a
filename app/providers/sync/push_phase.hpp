#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "providers/sync/media_record_steps.hpp"
#include "providers/sync/scanned_file_upload.hpp"
#include "providers/sync/sync_engine_state.hpp"
#include "providers/sync/sync_phase.hpp"

namespace lumarex {

class SyncStatePersistence;

// The push of the local library: albums, the scan and uploads of media, and
// the uploads found waiting.
class PushPhase final : public SyncPhase {
 public:
  PushPhase(SyncEngineState& state, SyncCollaborators& with, SyncStatePersistence& persistence)
      : SyncPhase(state, with),
        persistence_(persistence),
        records_(state, with, persistence),
        upload_(state, with, persistence, records_) {}

  // Scans the albums this account may change, ties every file to its record,
  // uploads what is new or changed within the budget and deletes on the
  // service what is gone from an album this push saw whole.
  Task<void> pushMedia(const RunContext& run, std::vector<Album> albums, RunBudget& budget, const SyncTuning& tuning);

  // Sends the files an earlier push left waiting, front first, within the
  // run's budget. A file that changed or went since it was listed is dropped;
  // the next scan finds it again.
  Task<void> drainPendingUploads(const RunContext& run, RunBudget& budget, const SyncTuning& tuning);

  // Sends the edits the push held back until the run's pull (see
  // `SyncEngineState::editsAwaitingPull`), as the drain above does; what the
  // budget keeps waits with the other pending uploads.
  Task<void> uploadEditsAfterPull(const RunContext& run, RunBudget& budget, const SyncTuning& tuning);

  // Tells the service the title and flags of every album changed here (and
  // the camera marker this device claims), takes the service's values where
  // another device won, and deletes on the service the albums deleted here.
  // New albums that must wait are held back and named in the hold sets.
  Task<void> pushAlbums(const RunContext& run);

  // Whether the album may carry the camera marker: an own album whose media
  // this account may change, with an id the service takes.
  static bool mayCarryCameraMarker(const Album& album);

  MediaRecordSteps& records() { return records_; }
  ScannedFileUpload& upload() { return upload_; }

 private:
  using PathSet = std::unordered_set<std::string>;
  // What the drain does with one waiting file before it is sent.
  enum class Verdict { drop, keep, send, stop };
  Verdict judgeWaiting(const LocalSyncMediaFile& file, RunBudget& budget);
  // Moves records and suppressed entries whose paths the scan found only in
  // another spelling of the same storage.
  Task<void> reanchorByPlace(const RunContext& run, const std::vector<LocalSyncMediaFile>& kept,
                             const PathSet& scannedPaths);

  Task<void> pushAlbumDeletions(const RunContext& run, const SyncIds& localIds);

  SyncStatePersistence& persistence_;
  MediaRecordSteps records_;
  ScannedFileUpload upload_;
};

}  // namespace lumarex
