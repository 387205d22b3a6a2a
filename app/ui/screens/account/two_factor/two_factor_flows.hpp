#pragma once

#include "core/generation.hpp"
#include "core/task.hpp"
#include "ui/screens/account/two_factor/two_factor_ui_services.hpp"

namespace lumarex::ui {

// The small flows that chain the 2-step dialogs. `shown` is the token of the
// screen that started the flow: a step after an await runs only while it
// lives. Failures of the operations show from the provider's state, not here.

// Shows the codes the provider holds, once, then forgets them.
Task<void> showCodes(TwoFactorUiServices services);
// The set-up dialog; the new codes after a set-up.
Task<void> startSetup(TwoFactorUiServices services, LifeToken shown);
// Asks for a code, issues new recovery codes with it and shows them.
Task<void> regenerateCodes(TwoFactorUiServices services, LifeToken shown);
// Asks for a code and turns 2-step verification off with it.
Task<void> disableTwoStep(TwoFactorUiServices services, LifeToken shown);

}  // namespace lumarex::ui
