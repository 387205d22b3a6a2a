#pragma once

#include "services/api/owned_api_client.hpp"

namespace lumarex {

class ApiClient;
class AppLockProvider;

// The account area of the app's objects, as far as it is built: the one
// API client that serves every repository, the factory for screens that
// own a client, and the app lock.
struct AccountServices {
  ApiClient& api;
  const ApiClientFactory& makeOwnApiClient;
  // The app lock, once loaded; screens may find none.
  AppLockProvider* appLock = nullptr;
};

}  // namespace lumarex
