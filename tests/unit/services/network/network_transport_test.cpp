/*
 * Pins down two pure mappings with tables: a list of reported connection kinds to one transport,
 * and a NetworkManager type string to a kind.
 */
#include "services/network/network_transport.hpp"

#include <gtest/gtest.h>

#include "services/network/network_manager_connectivity.hpp"

namespace lumarex {
namespace {

using K = ConnectionKind;
using T = NetworkTransport;

TEST(NetworkTransportTest, ClassifiesAReport) {
  // Several kinds can be reported at once, and the rows fix which one wins: ethernet beats mobile,
  // a real link beats the VPN over it, and none entries are ignored. A lone satellite gives
  // unknown, not offline.
  const std::pair<std::vector<K>, T> cases[] = {
      {{}, T::offline},
      {{K::none}, T::offline},
      {{K::none, K::none}, T::offline},
      {{K::none, K::wifi}, T::wifi},
      {{K::wifi, K::vpn}, T::wifi},
      {{K::vpn}, T::vpnOrOther},
      {{K::bluetooth}, T::vpnOrOther},
      {{K::other}, T::vpnOrOther},
      {{K::mobile, K::ethernet}, T::ethernet},
      {{K::mobile}, T::mobile},
      {{K::mobile, K::vpn}, T::mobile},
      {{K::satellite}, T::unknown},
      {{K::satellite, K::none}, T::unknown},
  };
  for (const auto& [kinds, expected] : cases) {
    EXPECT_EQ(classifyConnections(kinds), expected) << toString(expected);
  }
  EXPECT_EQ(toString(T::vpnOrOther), "NetworkTransport.vpnOrOther");
}

TEST(NetworkTransportTest, NetworkManagerConnectionTypes) {
  const std::pair<std::string, K> cases[] = {
      {"802-11-wireless", K::wifi},
      {"802-3-ethernet", K::ethernet},
      {"gsm", K::mobile},
      {"cdma", K::mobile},
      {"vpn", K::vpn},
      {"wireguard", K::vpn},
      {"bluetooth", K::bluetooth},
      {"bridge", K::other},
      {"tun", K::other},
  };
  for (const auto& [type, expected] : cases) {
    // No row expects none, so a match proves that kindOfType set the kind.
    K kind = K::none;
    EXPECT_TRUE(NetworkManagerConnectivity::kindOfType(type, kind)) << type;
    EXPECT_EQ(kind, expected) << type;
  }
  K kind = K::none;
  // A loopback link is refused through the return value.
  EXPECT_FALSE(NetworkManagerConnectivity::kindOfType("loopback", kind));
}

}  // namespace
}  // namespace lumarex
