#pragma once

#include <optional>

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/snack_bar.hpp"

namespace lumarex::ui {

// Shows a modal dialog on the navigator the key names. The task ends with
// the dialog's result: empty when it was dismissed (Escape, a click outside),
// and at once empty when no navigator is mounted.
Task<RouteResult> showDialog(const NavigatorKey& key, RouteBuilder build, bool dismissible = true);

// Shows a transient message through the key's message host; false (and
// nothing shown) when no navigator is mounted.
bool showMessage(const NavigatorKey& key, SnackBar message);

}  // namespace lumarex::ui
