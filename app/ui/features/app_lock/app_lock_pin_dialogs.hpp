#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// What the PIN dialogs need of the app: the lock, whether someone is signed
// in (only the wording of failures changes), and the clock the waits are
// counted on. All must outlive the dialogs.
struct AppLockDialogServices {
  DeviceAppLockProvider& lock;
  const SignedInFacts& session;
  const Clock& clock;
};

// Chooses a new PIN (`changing` false: the caller turns the lock on with it)
// or changes the PIN (`changing` true: the current PIN is checked by
// changePin). The new PIN, or none when cancelled or when the check signed
// the user out.
Task<std::optional<std::string>> showAppLockNewPinDialog(NavigatorKey key, AppLockDialogServices services,
                                                         bool changing);

// Turns the lock off with the PIN: true when it was removed; false when
// cancelled or signed out.
Task<bool> showAppLockDisableDialog(NavigatorKey key, AppLockDialogServices services);

// Proves the PIN through `check` before a change that weakens the lock:
// true when it answered accepted. `unavailableMessage` replaces the general
// text for an unavailable check. The dialog waits for `check` only while it
// is there: what the check must finish belongs to its owner (the lock's own
// requests finish when the dialog goes).
Task<bool> showAppLockProofDialog(NavigatorKey key, AppLockDialogServices services, std::string title,
                                  std::string message, std::function<Task<PinCheckOutcome>(std::string)> check,
                                  std::optional<std::string> unavailableMessage = std::nullopt);

}  // namespace lumarex::ui
