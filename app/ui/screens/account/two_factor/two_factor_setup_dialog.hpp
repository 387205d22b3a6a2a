#pragma once

#include "core/task.hpp"
#include "ui/screens/account/two_factor/two_factor_ui_services.hpp"

namespace lumarex::ui {

// Turns 2-step verification on: asks the service for a set-up (and for the
// account password when the service wants it), shows the QR code and the
// key, and confirms with a code of the authenticator. True when 2-step was
// turned on; false when cancelled or when no navigator is mounted. Only
// the cancel button, or Escape while nothing runs, closes it.
Task<bool> showTwoFactorSetupDialog(TwoFactorUiServices services);

}  // namespace lumarex::ui
