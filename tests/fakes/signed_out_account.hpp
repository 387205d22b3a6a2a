/*
 * Wires real session, repository and provider objects into one account stack, with only the app
 * lock's record kept in memory. The constructor builds the session on its repository and token
 * store, then creates the app lock around that session and loads it. After that, group() only
 * gathers the finished objects.
 */
#pragma once

#include <memory>
#include <utility>

#include "core/async.hpp"
#include "fakes/memory_app_lock_store.hpp"
#include "providers/account_deletion_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "providers/two_factor_provider.hpp"
#include "services/account/account_repository.hpp"
#include "services/account/auth_repository.hpp"
#include "services/account/two_factor_repository.hpp"
#include "services/app_lock/app_lock_platform.hpp"
#include "services/session/preferences_session_token_store.hpp"
#include "startup/account_services.hpp"

namespace lumarex::testing {

// The account group of an app nobody signed in to, over `preferences`: a
// real session without a token, its 2-step state and account deletion, and
// an app lock that is off. `group()` publishes it, or the same objects
// around another session.
class SignedOutAccount {
 public:
  SignedOutAccount(ApiClient& api, const ApiClientFactory& makeOwnApiClient, const Clock& clock, Timers& timers,
                   PreferencesSource preferences)
      : api_(api),
        makeOwnApiClient_(makeOwnApiClient),
        clock_(clock),
        timers_(timers),
        preferences_(std::move(preferences)),
        session({authRepository_, api, tokens_, preferences_, timers}) {
    DeviceAppLockProvider::Services lock;
    lock.store = std::make_shared<MemoryAppLockStore>();
    lock.platform = platform_;
    lock.session = &session;
    lock.onForget = []() -> Task<void> { co_return; };
    lock.clock = &clock;
    appLock = std::make_unique<DeviceAppLockProvider>(std::move(lock));
    // Blocks until the load task ends, so a test receives an app lock that has already read its
    // store.
    runUntilComplete(appLock->load());
  }

  AccountServices group() { return group(session); }
  // Only the published session changes here: twoFactor, accountDeletion and appLock stay bound to
  // the `session` member, even when `auth` is another one.
  AccountServices group(AuthProvider& auth) {
    return AccountServices{.api = api_,
                           .makeOwnApiClient = makeOwnApiClient_,
                           .clock = clock_,
                           .timers = timers_,
                           .auth = auth,
                           .twoFactor = twoFactor,
                           .appLock = *appLock,
                           .appLockPlatform = platform_,
                           .accountDeletion = accountDeletion};
  }

 private:
  // Held by reference, as are the three members below, so the caller must keep all four alive as
  // long as this object.
  ApiClient& api_;
  const ApiClientFactory& makeOwnApiClient_;
  const Clock& clock_;
  Timers& timers_;
  // Members initialise in declaration order: tokens_ reads preferences_, and session takes both,
  // so they must stay above it.
  PreferencesSource preferences_;
  PreferencesSessionTokenStore tokens_{preferences_};
  AuthRepository authRepository_{api_};
  TwoFactorRepository twoFactorRepository_{api_};
  AccountRepository accountRepository_{api_};
  std::shared_ptr<AppLockPlatform> platform_ = std::make_shared<AppLockPlatform>(nullptr);

 public:
  AuthProvider session;
  TwoFactorProvider twoFactor{twoFactorRepository_, session};
  AccountDeletionProvider accountDeletion{accountRepository_, session};
  // Declared last so that it is destroyed before `session`, whose address it was given.
  std::unique_ptr<DeviceAppLockProvider> appLock;
};

}  // namespace lumarex::testing
