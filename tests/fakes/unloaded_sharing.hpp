#pragma once

#include "providers/share_provider.hpp"
#include "services/sharing/share_repository.hpp"
#include "startup/sharing_services.hpp"

namespace lumarex::testing {

// The real sharing state holder over a test's session and client, never
// loaded: it follows no session and sends nothing until a test loads it.
struct UnloadedSharing {
  UnloadedSharing(AuthProvider& auth, ApiClient& api)
      : repository(api), shares(auth, repository, {}), services{.shares = shares} {}

  ShareRepository repository;
  ShareProvider shares;
  SharingServices services;
};

}  // namespace lumarex::testing
