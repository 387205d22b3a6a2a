#include "startup/sharing_area.hpp"

#include "startup/composition_root.hpp"

namespace lumarex {

void buildSharingArea(CompositionRoot& root) {
  SharingArea& area = root.sharing;
  area.repository = std::make_unique<ShareRepository>(*root.account.api);
  SyncProvider& engine = *root.sync.engine;
  area.shares = std::make_unique<ShareProvider>(*root.account.auth, *area.repository,
                                                [&engine](std::string reason) { return engine.syncNow(reason); });
  area.services.emplace(SharingServices{.shares = *area.shares});
}

}  // namespace lumarex
