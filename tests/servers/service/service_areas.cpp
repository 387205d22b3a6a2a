#include "service/account_records.hpp"
#include "service/own_storage_state.hpp"
#include "service/public_album_state.hpp"
#include "service/shared_activity_state.hpp"
#include "service/sharing_state.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

void registerAccountRoutes(TestService& service) {
  registerAuthRoutes(service);
  registerTwoFactorRoutes(service);
  registerAccountSettingsRoutes(service);
}

// One line per area. A later area (sync, sharing …) adds its register
// function here and keeps routes and state in files of its own.
void registerServiceAreas(TestService& service) {
  registerAccountRoutes(service);
  registerSyncRoutes(service);
  registerPlainByteRoutes(service);
  registerOwnStorageRoutes(service);
  registerSharingRoutes(service);
  registerPublicAlbumRoutes(service);
  registerSharedActivityRoutes(service);
}

}  // namespace lumarex::test_service
