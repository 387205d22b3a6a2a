#include "providers/sync/adoption_phase.hpp"

#include "providers/sync/run_context.hpp"
#include "providers/sync/sync_collaborators.hpp"
#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

Task<void> AdoptionPhase::beginAdoptionReplay(const RunContext&) {
  co_return;
}

}  // namespace lumarex
