#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex {
class AppLockPlatform;
}

namespace lumarex::ui {

// Shows recovery codes, one per line, until the user presses done (Escape
// and clicks outside do nothing); the copy action puts all of them on the
// clipboard as a sensitive copy. Ends when it closes; at once when no
// navigator is mounted.
Task<void> showRecoveryCodesDialog(NavigatorKey key, std::shared_ptr<AppLockPlatform> platform,
                                   std::vector<std::string> codes);

}  // namespace lumarex::ui
