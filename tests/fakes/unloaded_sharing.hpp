#pragma once

#include "providers/share_provider.hpp"
#include "services/api/owned_api_client.hpp"
#include "services/remote_image/remote_image_fetcher.hpp"
#include "services/remote_image/remote_image_loader.hpp"
#include "services/sharing/share_repository.hpp"
#include "startup/sharing_services.hpp"

namespace lumarex::testing {

// The real sharing state holder over a test's session and client, never
// loaded: it follows no session and sends nothing until a test loads it.
// Public albums' pictures come through the same client.
struct UnloadedSharing {
  UnloadedSharing(AuthProvider& auth, OwnedApiClient& client)
      : repository(client.api),
        shares(auth, repository, {}),
        fetcher(client.http),
        remoteImages(fetcher),
        services{.shares = shares, .remoteImages = remoteImages} {}

  ShareRepository repository;
  ShareProvider shares;
  RemoteImageFetcher fetcher;
  RemoteImageLoader remoteImages;
  SharingServices services;
};

}  // namespace lumarex::testing
