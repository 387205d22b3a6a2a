// The session in the real desktop keyring: signed in, then read back by the
// next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/auth_provider.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "service/test_service_fixture.hpp"
#include "services/secrets/libsecret_secret_store.hpp"
#include "services/session/secure_session_token_store.hpp"

namespace lumarex::testing {
namespace {

// Puts a keyring peer and a folder for the fallback token file beside the loopback service. The
// keyring and the preferences belong to the fixture, so they outlive a provider and carry its
// session to the next one.
class AuthProviderOverKeyring : public ServiceClientTest {
 protected:
  void SetUp() override {
    ServiceClientTest::SetUp();
    support = test_service::makeTemporaryFolder("lumarex-auth-keyring");
  }
  void TearDown() override {
    std::filesystem::remove_all(support);
    ServiceClientTest::TearDown();
  }

  // Builds a new store with its own keyring client on each call. Two stores therefore share the
  // keyring, the folder and the preferences, but no token held in memory.
  std::unique_ptr<SecureSessionTokenStore> makeStore() {
    SecureSessionTokenStore::Services services;
    services.secrets = std::make_shared<LibsecretSecretStore>(LibsecretSecretStore::Options{.prompt = false});
    services.fallback = std::make_shared<PrivateFileSessionTokenStore>(support, source());
    services.preferences = source();
    services.isFreshInstall = []() -> Task<bool> { co_return false; };
    services.timers = &timers;
    return std::make_unique<SecureSessionTokenStore>(std::move(services));
  }

  // The lambda holds its own shared pointer, so the preferences live as long as any source made
  // here.
  PreferencesSource source() {
    return [store = preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
  }

  SecretServicePeer keyring;
  GLibTimers timers;
  std::filesystem::path support;
  std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
};

TEST_F(AuthProviderOverKeyring, NextStartReadsTheSession) {
  service().state().createAccount(test_service::SeededAccount{.email = "ana@example.org"});
  AuthRepository repository(api());
  std::string token;
  {
    // The inner block destroys the first provider and its store before the second pair exists. The
    // token is copied out as a string because the comparison comes after that.
    auto store = makeStore();
    AuthProvider provider({repository, api(), *store, source(), timers});
    runUntilComplete(provider.loadCached());
    runUntilComplete(provider.login("linux", "ana@example.org", "correct horse battery"));
    ASSERT_TRUE(provider.token());
    token = *provider.token();
  }
  // The token lives in the keyring, not in the preferences.
  EXPECT_FALSE(preferences->getString(SessionTokenStore::kTokenPreference));

  auto store = makeStore();
  AuthProvider restarted({repository, api(), *store, source(), timers});
  runUntilComplete(restarted.loadCached());
  // The start does not wait for the keyring; the test does.
  runUntilComplete(restarted.storedTokenRead());
  EXPECT_EQ(restarted.token(), token);
  EXPECT_TRUE(restarted.isAuthenticated());
  EXPECT_FALSE(restarted.keyringLocked());
  // Asks the service about the token that came back from the keyring; the session must still
  // belong to the same account afterwards.
  runUntilComplete(restarted.validateToken());
  EXPECT_EQ(restarted.email(), "ana@example.org");
}

}  // namespace
}  // namespace lumarex::testing
