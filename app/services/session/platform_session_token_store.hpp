#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "core/timers.hpp"
#include "services/secrets/secret_store.hpp"
#include "services/session/session_token_store.hpp"

namespace lumarex {

// The variable that marks a test run: when set (non-empty) in a build with
// test hooks, the session token lives in the preferences alone. Tests only;
// nothing the app ships sets it.
inline constexpr const char* kTestRunVariable = "LUMAREX_TEST_RUN";

struct SessionTokenStoreServices {
  // Made only when the keyring is used.
  std::function<std::shared_ptr<SecretStore>()> makeSecretStore;
  PreferencesSource preferences;
  std::function<Task<bool>()> isFreshInstall;
  std::filesystem::path supportDirectory;
  // Must outlive the store.
  Timers* timers = nullptr;
};

// Whether this process is a test run that keeps its token in the preferences.
bool isSessionTestRun();

// The preferences store in a test run, else the keyring with the private
// file as its fallback.
std::unique_ptr<SessionTokenStore> createPlatformSessionTokenStore(SessionTokenStoreServices services);

}  // namespace lumarex
