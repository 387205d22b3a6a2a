#include "service/account_records.hpp"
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
}

}  // namespace lumarex::test_service
