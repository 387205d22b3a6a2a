#pragma once

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// Asks whether signing in may delete another account's library from this
// device. True: delete it. False when the user cancels, dismisses the dialog
// (Escape, a click outside) or no navigator is mounted.
// `leftBySessionEnd`: that account was signed out by the service, not by its
// owner, which the text says.
Task<bool> confirmLibraryTakeoverDialog(NavigatorKey key, bool leftBySessionEnd);

}  // namespace lumarex::ui
