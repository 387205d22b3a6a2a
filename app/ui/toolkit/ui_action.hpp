#pragma once

#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"

namespace lumarex::ui {

// Starts a coroutine the user set off (a click, a menu choice) and lets it
// run to its end on its own. Whatever it throws stops there: one English
// debug line "<name>: <error>" is logged and `fallbackMessage` replaces the
// message on screen, when a navigator is mounted. An action that was told to
// stop (Cancelled) ends silently. Nothing it throws reaches the main loop.
void runUiAction(const NavigatorKey& key, std::string name, std::string fallbackMessage, Task<void> task);

// The same, awaitable: completes when the action has ended, never throws.
Task<void> guardUiAction(NavigatorKey key, std::string name, std::string fallbackMessage, Task<void> task);

}  // namespace lumarex::ui
