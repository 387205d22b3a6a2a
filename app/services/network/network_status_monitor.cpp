/*
 * Reduces connectivity reports to one `NetworkTransport`, either on request or as a signal emitted
 * on the main context that is current when a report arrives.
 */
#include "services/network/network_status_monitor.hpp"

#include <glib.h>

#include <utility>

#include "core/main_context.hpp"
#include "services/network/network_manager_connectivity.hpp"

namespace lumarex {

IoNetworkStatusMonitor::IoNetworkStatusMonitor(std::shared_ptr<ConnectivityService> service)
    : service_(std::move(service)), changed_(std::make_shared<sigc::signal<void(NetworkTransport)>>()) {
  // The weak pointer lets reports and posted emissions that arrive after the monitor is gone end
  // without effect.
  std::weak_ptr<sigc::signal<void(NetworkTransport)>> listeners = changed_;
  service_->subscribe([listeners](const ConnectivityService::Report& report) {
    auto transport = classifyConnections(report);
    // Posting makes listeners run after the service's callback, not inside it.
    postTo(currentContextRef().get(), [listeners, transport] {
      if (auto signal = listeners.lock()) signal->emit(transport);
    });
  });
}

Task<NetworkTransport> IoNetworkStatusMonitor::currentTransport() {
  try {
    auto report = co_await service_->check();
    co_return classifyConnections(report);
  } catch (...) {
    // A failed query becomes `unknown`, so callers need not handle exceptions from the service.
    co_return NetworkTransport::unknown;
  }
}

std::unique_ptr<NetworkStatusMonitor> createPlatformNetworkStatusMonitor() {
  return std::make_unique<IoNetworkStatusMonitor>(std::make_shared<NetworkManagerConnectivity>());
}

}  // namespace lumarex
