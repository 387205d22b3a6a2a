#pragma once

#include "core/task.hpp"
#include "ui/screens/account/two_factor/two_factor_ui_services.hpp"

namespace lumarex::ui {

// The small flows that chain the 2-step dialogs. They start in the scope of
// the screen that asked: when it goes, the flow ends, while the provider's
// requests and the codes' dialog finish on their own. Failures of the
// operations show from the provider's state, not here.

// Shows the codes the provider holds, once; the provider forgets them when
// their dialog closes.
Task<void> showCodes(TwoFactorUiServices services);
// The set-up dialog; the new codes after a set-up.
Task<void> startSetup(TwoFactorUiServices services);
// Asks for a code, issues new recovery codes with it and shows them.
Task<void> regenerateCodes(TwoFactorUiServices services);
// Asks for a code and turns 2-step verification off with it.
Task<void> disableTwoStep(TwoFactorUiServices services);

}  // namespace lumarex::ui
