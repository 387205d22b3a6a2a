#pragma once

#include <functional>
#include <memory>

#include "services/api/api_client.hpp"
#include "services/http/http_client.hpp"
#include "services/http/service_endpoint.hpp"

namespace lumarex {

// An ApiClient over a fresh HTTP client of its own, for a short-lived screen
// or repository: the same endpoint and transport rules as the shared one,
// but no e-mail-verification hook. Closing it (or dropping it) ends its
// running requests.
struct OwnedApiClient {
  explicit OwnedApiClient(ServiceEndpoint endpoint) : http(std::move(endpoint)), api(http) {}
  HttpClient http;
  ApiClient api;
};

// Makes an OwnedApiClient with the composition root's endpoint.
using ApiClientFactory = std::function<std::unique_ptr<OwnedApiClient>()>;

}  // namespace lumarex
