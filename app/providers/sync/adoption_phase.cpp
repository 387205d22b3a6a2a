#include "providers/sync/adoption_phase.hpp"

namespace lumarex {

Task<void> AdoptionPhase::beginAdoptionReplay(const RunContext&) {
  co_return;
}

}  // namespace lumarex
