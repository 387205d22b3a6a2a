#pragma once

#include <functional>
#include <vector>

#include "core/task.hpp"
#include "services/network/network_transport.hpp"

namespace lumarex {

// What the platform tells about the active connections: a one-off query and
// a stream of reports, each a list of connection kinds.
class ConnectivityService {
 public:
  using Report = std::vector<ConnectionKind>;

  virtual ~ConnectivityService() = default;

  // The kinds active now; throws when the platform cannot be asked.
  virtual Task<Report> check() = 0;

  // From now on `onReport` receives every list that differs from the one
  // before, on the calling thread's loop; errors are not reported.
  virtual void subscribe(std::function<void(const Report&)> onReport) = 0;
};

}  // namespace lumarex
