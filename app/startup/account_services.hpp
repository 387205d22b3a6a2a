#pragma once

#include "services/api/owned_api_client.hpp"

namespace lumarex {

class ApiClient;

// The account area of the app's objects, as far as it is built: the one
// API client that serves every repository, and the factory for screens that
// own a client.
struct AccountServices {
  ApiClient& api;
  const ApiClientFactory& makeOwnApiClient;
};

}  // namespace lumarex
