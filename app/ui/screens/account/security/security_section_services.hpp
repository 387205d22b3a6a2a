#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/local_time.hpp"
#include "services/api/owned_api_client.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class AppLockPlatform;
class AuthProvider;
class DeviceAppLockProvider;
class TwoFactorProvider;
}  // namespace lumarex

namespace lumarex::ui {

// What the security settings section needs of the app. The references and
// the lock must outlive the section.
struct SecuritySectionServices {
  NavigatorKey key;
  AuthProvider& auth;
  TwoFactorProvider& twoFactor;
  // None: the app has no lock, and the section shows no lock block.
  DeviceAppLockProvider* appLock = nullptr;
  std::shared_ptr<AppLockPlatform> platform;
  const Clock& clock;
  // The e-mail change builds its own service client with this.
  ApiClientFactory makeApiClient;
  // Whether the desktop asks for 24-hour times; none: the locale's form.
  std::function<std::optional<bool>()> use24HourClock;
};

// A moment as the section shows dates with times: the local weekday, month
// and day in the language of `scope`, a space, and the hour and minute.
std::string sectionDateTime(const LocaleScope& scope, const SecuritySectionServices& services,
                            localtime::Moment moment);

}  // namespace lumarex::ui
