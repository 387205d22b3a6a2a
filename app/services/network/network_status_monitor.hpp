#pragma once

#include <sigc++/signal.h>

#include <memory>

#include "core/task.hpp"
#include "services/network/connectivity_service.hpp"
#include "services/network/network_transport.hpp"

namespace lumarex {

// Which kind of network is in use, now and on every change.
class NetworkStatusMonitor {
 public:
  virtual ~NetworkStatusMonitor() = default;
  // `unknown` when the platform cannot be asked.
  virtual Task<NetworkTransport> currentTransport() = 0;
  // One value per change report, delivered in a later loop step; a listener
  // gets only values reported after it connected.
  virtual sigc::signal<void(NetworkTransport)>& onTransportChanged() = 0;
};

class IoNetworkStatusMonitor final : public NetworkStatusMonitor {
 public:
  // Subscribes to the service's reports at once.
  explicit IoNetworkStatusMonitor(std::shared_ptr<ConnectivityService> service);

  Task<NetworkTransport> currentTransport() override;
  sigc::signal<void(NetworkTransport)>& onTransportChanged() override { return *changed_; }

 private:
  std::shared_ptr<ConnectivityService> service_;
  std::shared_ptr<sigc::signal<void(NetworkTransport)>> changed_;
};

// A monitor over NetworkManager on the system bus.
std::unique_ptr<NetworkStatusMonitor> createPlatformNetworkStatusMonitor();
inline std::unique_ptr<NetworkStatusMonitor> createNetworkStatusMonitor() {
  return createPlatformNetworkStatusMonitor();
}

}  // namespace lumarex
