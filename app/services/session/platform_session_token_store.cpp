/*
 * Chooses the session token store once, at creation, and moves the supplied services into it.
 */
#include "services/session/platform_session_token_store.hpp"

#include <glib.h>

#include <utility>

#include "services/session/preferences_session_token_store.hpp"
#include "services/session/private_file_session_token_store.hpp"
#include "services/session/secure_session_token_store.hpp"

namespace lumarex {

bool isSessionTestRun() {
#ifdef LUMAREX_TEST_HOOKS
  const char* value = g_getenv(kTestRunVariable);
  return value != nullptr && *value != '\0';
#else
  return false;
#endif
}

std::unique_ptr<SessionTokenStore> createPlatformSessionTokenStore(SessionTokenStoreServices services) {
  // Returns before makeSecretStore is called, so a test run creates no secret store.
  if (isSessionTestRun()) return std::make_unique<PreferencesSessionTokenStore>(std::move(services.preferences));
  SecureSessionTokenStore::Services secure;
  secure.secrets = services.makeSecretStore();
  // The fallback takes a copy of preferences because the next statement moves the original; in the
  // opposite order it would receive a moved-from source.
  secure.fallback =
      std::make_shared<PrivateFileSessionTokenStore>(std::move(services.supportDirectory), services.preferences);
  secure.preferences = std::move(services.preferences);
  secure.isFreshInstall = std::move(services.isFreshInstall);
  secure.timers = services.timers;
  return std::make_unique<SecureSessionTokenStore>(std::move(secure));
}

}  // namespace lumarex
