#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/app_lock_provider.hpp"
#include "services/app_lock/biometric_unlock.hpp"

namespace lumarex::ui {

// The wait text's "m:ss" for the time left: whole seconds (fractions
// dropped), at least 1 and at most a day; minutes are not padded.
std::string appLockRemainingText(std::chrono::microseconds left);

// What a PIN check that did not unlock means for the user: the running
// wait, the attempts left before the next wait or before the sign-out (the
// reset when nobody is signed in), or the plain failure.
std::string pinCheckFailureMessage(const AppLocalizations& texts, const AppLockProvider& lock, const Clock& clock,
                                   PinCheckOutcome outcome, bool signedIn);

// How a biometric kind is named in sentences such as "Use {method}".
std::string biometricKindLabel(const AppLocalizations& texts, BiometricKind kind);

}  // namespace lumarex::ui
