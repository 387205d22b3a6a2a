/*
 * Opens dialogs and transient messages through the navigator or message host that a key leads to,
 * and gives an empty result or false when there is none.
 */
#include "ui/toolkit/dialogs.hpp"

namespace lumarex::ui {

namespace {
// Gives showDialog, itself no coroutine, a task to return without a navigator.
Task<RouteResult> noResult() {
  co_return RouteResult{};
}
}  // namespace

Task<RouteResult> showDialog(const NavigatorKey& key, RouteBuilder build, bool dismissible) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) return noResult();
  RouteConfig config;
  config.kind = RouteKind::dialog;
  config.dismissible = dismissible;
  config.build = std::move(build);
  return navigator->push(std::move(config));
}

bool showMessage(const NavigatorKey& key, SnackBar message) {
  SnackBarHost* host = key.messenger();
  if (host == nullptr) return false;
  host->show(std::move(message));
  return true;
}

}  // namespace lumarex::ui
