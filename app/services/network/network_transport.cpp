/*
 * Reduces the platform's list of active connections to the one transport the app reports, and
 * gives each transport a printable name. Neither function keeps state.
 */
#include "services/network/network_transport.hpp"

#include <algorithm>

namespace lumarex {

std::string toString(NetworkTransport transport) {
  switch (transport) {
    case NetworkTransport::offline:
      return "NetworkTransport.offline";
    case NetworkTransport::wifi:
      return "NetworkTransport.wifi";
    case NetworkTransport::ethernet:
      return "NetworkTransport.ethernet";
    case NetworkTransport::mobile:
      return "NetworkTransport.mobile";
    case NetworkTransport::vpnOrOther:
      return "NetworkTransport.vpnOrOther";
    case NetworkTransport::unknown:
      return "NetworkTransport.unknown";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "NetworkTransport.unknown";
}

NetworkTransport classifyConnections(const std::vector<ConnectionKind>& kinds) {
  auto has = [&](ConnectionKind kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
  // all_of holds for an empty list too, so {} and {none, none} are both offline, while {none,
  // wifi} goes on to the ranking below.
  if (std::all_of(kinds.begin(), kinds.end(), [](ConnectionKind k) { return k == ConnectionKind::none; })) {
    return NetworkTransport::offline;
  }
  if (has(ConnectionKind::wifi)) return NetworkTransport::wifi;
  if (has(ConnectionKind::ethernet)) return NetworkTransport::ethernet;
  if (has(ConnectionKind::mobile)) return NetworkTransport::mobile;
  if (has(ConnectionKind::vpn)) return NetworkTransport::vpnOrOther;
  if (has(ConnectionKind::other) || has(ConnectionKind::bluetooth)) return NetworkTransport::vpnOrOther;
  // What remains is a satellite link, alone or beside none.
  return NetworkTransport::unknown;
}

}  // namespace lumarex
