#include "ui/toolkit/ui_action.hpp"

#include <exception>

#include "core/async.hpp"
#include "core/log.hpp"
#include "ui/toolkit/snack_bar.hpp"

namespace lumarex::ui {
namespace {

void report(const NavigatorKey& key, const std::string& name, const std::string& fallbackMessage,
            const std::exception_ptr& error) {
  log::failure(name, error);
  if (SnackBarHost* host = key.messenger()) host->showInstead(SnackBar{.text = fallbackMessage});
}

}  // namespace

Task<void> guardUiAction(NavigatorKey key, std::string name, std::string fallbackMessage, Task<void> task) {
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (const Cancelled&) {
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  try {
    report(key, name, fallbackMessage, error);
  } catch (...) {
    // Reporting must not become the failure it reports.
    log::failure("The failure of a user action could not be shown", std::current_exception());
  }
}

void runUiAction(const NavigatorKey& key, std::string name, std::string fallbackMessage, Task<void> task) {
  // Runs to its end on its own: an action the user set off (a save, a move,
  // a share) finishes even when the view that started it goes.
  spawn(guardUiAction(key, std::move(name), std::move(fallbackMessage), std::move(task)), "User action failed");
}

}  // namespace lumarex::ui
