#pragma once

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

  SyncEngineState& state_;
  SyncCollaborators& with_;
};

}  // namespace lumarex
