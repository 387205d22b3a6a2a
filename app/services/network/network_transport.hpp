#pragma once

#include <string>
#include <vector>

namespace lumarex {

// The kind of network the computer uses now.
enum class NetworkTransport { offline, wifi, ethernet, mobile, vpnOrOther, unknown };

// "NetworkTransport." and the value's name.
std::string toString(NetworkTransport transport);

// The kind of one active connection, as the platform reports it; `none`
// stands for no connection at all.
enum class ConnectionKind { wifi, ethernet, mobile, vpn, bluetooth, other, satellite, none };

// Wi-Fi wins over Ethernet, Ethernet over mobile data, any of them over a VPN
// or another link; nothing (or only none) is offline; anything else unknown.
NetworkTransport classifyConnections(const std::vector<ConnectionKind>& kinds);

}  // namespace lumarex
