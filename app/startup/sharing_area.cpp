/*
 * Builds the sharing objects from the bottom up, repository before state holder and fetcher before
 * loader, then publishes references to the two that screens use.
 */
#include "startup/sharing_area.hpp"

#include "startup/composition_root.hpp"

namespace lumarex {

void buildSharingArea(CompositionRoot& root) {
  SharingArea& area = root.sharing;
  area.repository = std::make_unique<ShareRepository>(*root.account.api);
  SyncProvider& engine = *root.sync.engine;
  // The callback holds a plain reference, so the engine must outlive its use.
  area.shares = std::make_unique<ShareProvider>(*root.account.auth, *area.repository,
                                                [&engine](std::string reason) { return engine.syncNow(reason); });
  area.remoteImageFetcher = std::make_unique<RemoteImageFetcher>(*root.account.http);
  area.remoteImages = std::make_unique<RemoteImageLoader>(*area.remoteImageFetcher);
  area.services.emplace(SharingServices{.shares = *area.shares, .remoteImages = *area.remoteImages});
}

}  // namespace lumarex
