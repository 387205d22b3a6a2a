#include "models/own_storage/location_decision.hpp"

namespace lumarex {

LocationDecision decideLocation(const LocationFacts& facts, const std::string& newId) {
  const bool sameAddress = facts.storedCredentials && facts.storedCredentials->baseUrl == facts.newAddress;
  if (!facts.verifiedConfiguration) {
    // Nothing in use yet: whatever is here becomes the place everyone fills.
    if (facts.markerId) return {*facts.markerId, false, false, true, false};
    return {newId, true, false, true, false};
  }
  if (!facts.knownId) {
    // In use, but the service never learned its location id.
    if (facts.markerId) return {*facts.markerId, false, false, false, true};
    if (sameAddress) return {newId, true, false, false, true};
  } else if (facts.markerId == facts.knownId && (sameAddress || !facts.storedCredentials)) {
    return {*facts.knownId, false, false, false, false};
  }
  // Another place than the one in use: the user decides.
  return {newId, true, true, true, false};
}

}  // namespace lumarex
