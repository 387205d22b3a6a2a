#pragma once

namespace lumarex {

// Where the main window stands with the user: in front and taking input
// (resumed), shown but not the active window (inactive), iconified or
// withdrawn (hidden, then paused), or gone (detached).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

}  // namespace lumarex
