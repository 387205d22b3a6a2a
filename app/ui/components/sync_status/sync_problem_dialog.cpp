#include "ui/components/sync_status/sync_problem_dialog.hpp"

namespace lumarex::ui {

std::string syncErrorMessageFor(const AppLocalizations& texts, SyncUiErrorKind, const std::optional<std::string>&) {
  return texts.syncErrorGeneric();
}

Task<void> showSyncProblemDialog(NavigatorKey, SyncStatusSource&, std::function<void()>) {
  co_return;
}

}  // namespace lumarex::ui
