#pragma once

#include <memory>

#include "ui/toolkit/navigator.hpp"

namespace lumarex {
class AppLockPlatform;
class TwoFactorProvider;
}  // namespace lumarex

namespace lumarex::ui {

// What the 2-step dialogs need: the navigator they open on, the 2-step
// state, and the platform calls that mark views showing secrets and copy
// them. The provider must outlive the dialogs; the platform is shared so a
// clean-up after a dialog closed still has it.
struct TwoFactorUiServices {
  NavigatorKey key;
  TwoFactorProvider& twoFactor;
  std::shared_ptr<AppLockPlatform> platform;
};

}  // namespace lumarex::ui
