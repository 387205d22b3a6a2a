#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <variant>

#include "core/task.hpp"
#include "services/http/http_client.hpp"
#include "services/remote_image/remote_image_outcome.hpp"

namespace lumarex {

// How far a remote image fetch may go.
struct RemoteImagePolicy {
  // For the whole exchange, so a body that stalls ends too.
  std::chrono::milliseconds timeout{30'000};
  std::size_t maxBytes = 20 * 1024 * 1024;
  bool operator==(const RemoteImagePolicy&) const = default;
};

// The bytes of one remote image, or why there are none.
using RemoteImageBytes = std::variant<std::string, RemoteImageFailure>;

// Fetches pictures whose addresses strangers chose (a public album's
// previews) through the app's HTTP client: https with a host only, checked
// before anything is sent; no redirect followed; no header of ours, so no
// credentials go along; at most `maxBytes` read. Other schemes never reach
// any loader.
class RemoteImageFetcher {
 public:
  explicit RemoteImageFetcher(HttpClient& http, RemoteImagePolicy policy = {}) : http_(http), policy_(policy) {}

  // The body of a 200 answer for `url`, or the failure. A stop ends the
  // exchange (within about a second) and the task with Cancelled, as does
  // destroying the task while it waits.
  Task<RemoteImageBytes> fetch(std::string url, std::stop_token stop = {});

  const RemoteImagePolicy& policy() const noexcept { return policy_; }

 private:
  HttpClient& http_;
  RemoteImagePolicy policy_;
};

}  // namespace lumarex
