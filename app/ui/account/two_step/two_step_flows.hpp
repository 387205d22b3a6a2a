#pragma once

#include "core/generation.hpp"
#include "core/task.hpp"
#include "ui/account/two_step/two_step_ui_services.hpp"

namespace lumarex::ui {

// The small flows that chain the 2-step dialogs. `shown` is the token of the
// screen that started the flow: a step after an await runs only while it
// lives. Failures of the operations show from the provider's state, not here.

// Shows the codes the provider holds, once, then forgets them.
Task<void> showCodes(TwoStepUiServices services);
// The set-up dialog; the new codes after a set-up.
Task<void> startSetup(TwoStepUiServices services, LifeToken shown);
// Asks for a code, issues new recovery codes with it and shows them.
Task<void> regenerateCodes(TwoStepUiServices services, LifeToken shown);
// Asks for a code and turns 2-step verification off with it.
Task<void> disableTwoStep(TwoStepUiServices services, LifeToken shown);

}  // namespace lumarex::ui
