#pragma once

#include <chrono>

#include "services/api/api_client.hpp"
#include "services/sync/sync_time_limits.hpp"

namespace lumarex {

// How long calls to the service and the sync engine's transfers may take.
// The app keeps the defaults; a driver with test hooks shortens them so that
// a request the test service holds runs out of time within seconds.
struct ServiceTimeLimits {
  // Each call of the shared API client that brings no time of its own.
  std::chrono::milliseconds apiCall{ApiClient::kDefaultTimeout};
  SyncTimeLimits sync;

  bool operator==(const ServiceTimeLimits&) const = default;
};

}  // namespace lumarex
