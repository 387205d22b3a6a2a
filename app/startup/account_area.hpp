#pragma once

#include <memory>
#include <optional>

#include "services/api/api_client.hpp"
#include "services/api/owned_api_client.hpp"
#include "services/http/http_client.hpp"
#include "services/http/service_endpoint.hpp"
#include "startup/account_services.hpp"

namespace lumarex {

struct CompositionRoot;

// The account area's objects, owned by the composition root.
struct AccountArea {
  std::optional<ServiceEndpoint> endpoint;
  // One HTTP client and one ApiClient over it for every repository.
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<ApiClient> api;
  ApiClientFactory makeOwnApiClient;
  std::optional<AccountServices> services;
};

// Builds the HTTP client and the shared ApiClient over the build's endpoint
// (with the test override in builds with test hooks).
void buildAccountClients(CompositionRoot& root);

}  // namespace lumarex
