#include "providers/sync/tombstones_phase.hpp"

namespace lumarex {

Task<void> TombstonesPhase::retryOwedDeletions(const RunContext&, LibraryChanges&) {
  co_return;
}

Task<void> TombstonesPhase::claimDeferredTombstones(const RunContext&, LibraryChanges&) {
  co_return;
}

}  // namespace lumarex
