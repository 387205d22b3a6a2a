/*
 * Chains the 2-step dialogs with the provider's requests, each step awaiting the one before. A
 * flow stops as soon as a dialog is cancelled or a request reports no success, and new codes are
 * shown only after a success.
 */
#include "ui/screens/account/two_factor/two_factor_flows.hpp"

#include "providers/two_factor_provider.hpp"
#include "ui/screens/account/two_factor/code_prompt_dialog.hpp"
#include "ui/screens/account/two_factor/recovery_codes_dialog.hpp"
#include "ui/screens/account/two_factor/two_factor_setup_dialog.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

// Null when no navigator is mounted, which the callers take as a reason to stop before asking
// anything.
const AppLocalizations* textsOf(const NavigatorKey& key) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) return nullptr;
  return &catalogueOf(navigator->root().localeScope());
}

}  // namespace

// The provider calls back with the codes and awaits the dialog's task. The key and platform are
// captured by value for that call.
Task<void> showCodes(TwoFactorUiServices services) {
  co_await services.twoFactor.showRecoveryCodes(
      [key = services.key, platform = services.platform](std::vector<std::string> codes) {
        return showRecoveryCodesDialog(key, platform, std::move(codes));
      });
}

Task<void> startSetup(TwoFactorUiServices services) {
  const bool enabled = co_await showTwoFactorSetupDialog(services);
  if (enabled) co_await showCodes(services);
}

Task<void> regenerateCodes(TwoFactorUiServices services) {
  const AppLocalizations* texts = textsOf(services.key);
  if (texts == nullptr) co_return;
  const auto code = co_await askForCode(services.key, texts->twoStepRegenerateCodesAction());
  // Only a cancelled prompt stops here; an empty code still goes to the provider.
  if (!code) co_return;
  const bool issued = co_await services.twoFactor.regenerateRecoveryCodes(*code);
  if (issued) co_await showCodes(services);
}

Task<void> disableTwoStep(TwoFactorUiServices services) {
  const AppLocalizations* texts = textsOf(services.key);
  if (texts == nullptr) co_return;
  const auto code = co_await askForCode(services.key, texts->twoStepDisableConfirmTitle(),
                                        texts->twoStepDisableConfirmMessage(), texts->twoStepDisableAction());
  if (!code) co_return;
  co_await services.twoFactor.disable(*code);
}

}  // namespace lumarex::ui
