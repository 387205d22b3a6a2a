#pragma once

namespace lumarex {

class SyncProvider;
class SyncRepository;

// What the screens reach of the sync area besides the status the
// neighbours carry: the engine itself (its load after the first frame, the
// window's lifecycle, the sign-out warning's count) and its repository, on
// which the own-storage settings build. Both live until the process ends.
struct SyncServices {
  SyncProvider& engine;
  SyncRepository& repository;
};

}  // namespace lumarex
