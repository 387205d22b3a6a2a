#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/auth_provider.hpp"
#include "services/session/preferences_session_token_store.hpp"
#include "support/recording_local_data.hpp"

namespace lumarex::testing {

// The loopback service with a real session over it: the holders that talk
// to the service for a signed-in user are tested against this. The token
// lives in preferences in memory, on a manual clock.
class SignedInServiceTest : public ServiceClientTest {
 protected:
  static constexpr const char* kPassword = "correct horse battery";
  static constexpr const char* kEmail = "ana@example.org";

  void SetUp() override {
    ServiceClientTest::SetUp();
    preferences = std::make_shared<MemoryPreferencesStore>();
    tokenStore = std::make_unique<PreferencesSessionTokenStore>(source());
    authRepository = std::make_unique<AuthRepository>(api());
    auth = std::make_unique<AuthProvider>(AuthProviderServices{*authRepository, api(), *tokenStore, source(), time});
    auth->setLocalDataDelegate(localData.delegate());
  }
  // Holders built over `auth` go before it.
  void TearDown() override {
    auth.reset();
    ServiceClientTest::TearDown();
  }

  PreferencesSource source() {
    return [store = preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
  }
  // Signs in as the account of kEmail, made on the service at the first
  // sign-in (with 2-step when `twoStep`), and clears the request log.
  void signIn(bool twoStep = false) {
    const bool known =
        service().state().with([](test_service::ServiceData& data) { return data.accountByEmail(kEmail) != nullptr; });
    if (!known) service().state().createAccount(test_service::SeededAccount{.email = kEmail, .twoStep = twoStep});
    const auto result = runUntilComplete(auth->login("linux", kEmail, kPassword));
    if (result.requiresSecondStep()) {
      runUntilComplete(auth->completeSecondStep(*result.challengeToken, service().state().currentTotp(kEmail)));
    } else {
      ASSERT_TRUE(result.session);
    }
    ASSERT_TRUE(auth->isAuthenticated());
    service().log().clear();
  }
  template <typename T>
  T drive(Task<T> task) {
    return runUntilComplete(std::move(task));
  }
  std::size_t count(const char* call) { return service().log().count(call); }

  ManualTime time;
  std::shared_ptr<MemoryPreferencesStore> preferences;
  std::unique_ptr<PreferencesSessionTokenStore> tokenStore;
  std::unique_ptr<AuthRepository> authRepository;
  RecordingLocalData localData;
  std::unique_ptr<AuthProvider> auth;
};

}  // namespace lumarex::testing
