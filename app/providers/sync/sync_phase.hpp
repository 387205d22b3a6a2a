#pragma once

#include <optional>
#include <vector>

#include "core/task.hpp"
#include "models/album.hpp"
#include "services/sync/local_sync_media_scanner.hpp"

namespace lumarex {

class RunBudget;
class LibraryChanges;
class RunContext;
class SyncEngineState;
struct SyncCollaborators;
struct SyncTuning;

// What every phase of a run works on: the engine's state and its
// collaborators. A phase is made once by the engine and asked by each run;
// it receives the run's context with every call and asks `current()` after
// each of its own waits.
class SyncPhase {
 protected:
  SyncPhase(SyncEngineState& state, SyncCollaborators& with) : state_(state), with_(with) {}
  ~SyncPhase() = default;
  SyncPhase(const SyncPhase&) = delete;
  SyncPhase& operator=(const SyncPhase&) = delete;

  // The run's scan of the folders of `albums` on the scanner's lane, each
  // file kept in the one album that owns it where the folders of `library`
  // (default: the state's `albumsById`) and `albums` nest or overlap. A
  // failing scan is not caught.
  Task<LocalSyncScanResult> scanAlbums(const RunContext& run, std::vector<Album> albums,
                                       std::optional<std::vector<Album>> library = std::nullopt) const;

  SyncEngineState& state_;
  SyncCollaborators& with_;
};

}  // namespace lumarex
