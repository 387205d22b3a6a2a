#pragma once

#include <memory>
#include <optional>

#include "providers/share_provider.hpp"
#include "services/remote_image/remote_image_fetcher.hpp"
#include "services/remote_image/remote_image_loader.hpp"
#include "services/sharing/share_repository.hpp"
#include "startup/sharing_services.hpp"

namespace lumarex {

struct CompositionRoot;

// The sharing area's objects, owned by the composition root.
struct SharingArea {
  std::unique_ptr<ShareRepository> repository;
  std::unique_ptr<ShareProvider> shares;
  std::unique_ptr<RemoteImageFetcher> remoteImageFetcher;
  std::unique_ptr<RemoteImageLoader> remoteImages;
  std::optional<SharingServices> services;
};

// Builds the share repository over the shared API client and the sharing
// state holder over the session, that repository and the sync engine (whose
// run an accepted invitation starts), and the one loader of public albums'
// pictures over the app's HTTP client. Needs the account and sync areas.
void buildSharingArea(CompositionRoot& root);

}  // namespace lumarex
