#pragma once

#include <memory>

#include "services/api/owned_api_client.hpp"

namespace lumarex {

class ApiClient;
class Clock;
class Timers;
class AppLockPlatform;
class DeviceAppLockProvider;
class AuthProvider;
class TwoFactorProvider;
class AccountDeletionProvider;

// The account area of the app's objects: the one API client that serves
// every repository, the factory for screens that own a client, the session
// and the app lock. The app publishes it only once all of them are built.
struct AccountServices {
  ApiClient& api;
  const ApiClientFactory& makeOwnApiClient;
  // The wall and steady clocks the lock and its dialogs count on.
  const Clock& clock;
  // The timers the account screens wait on.
  Timers& timers;
  // The signed-in session.
  AuthProvider& auth;
  // The 2-step state of the session.
  TwoFactorProvider& twoFactor;
  // The app lock, loaded (off unless the user turned it on). Screens reach
  // it through the neighbours' lock; the lock gate and the security
  // settings need the device lock itself.
  DeviceAppLockProvider& appLock;
  // Marks views that show secrets and copies secrets; one per process,
  // never empty.
  std::shared_ptr<AppLockPlatform> appLockPlatform;
  // The deletion of the account.
  AccountDeletionProvider& accountDeletion;
};

}  // namespace lumarex
