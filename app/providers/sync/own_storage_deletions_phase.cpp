#include "providers/sync/own_storage_deletions_phase.hpp"

namespace lumarex {

Task<void> OwnStorageDeletionsPhase::removeDeletedFromOwnStorage(const RunContext&) {
  co_return;
}

}  // namespace lumarex
