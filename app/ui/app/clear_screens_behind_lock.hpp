#pragma once

#include <chrono>
#include <functional>

#include "core/task.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// Resets the screens after the session was ended over the app lock: the
// navigator (when mounted) is left with only the sign-in route "/", shown
// without a transition; the image cache is emptied so no picture of the
// ended session stays in memory; then two frames are let through, each wait
// ending after `frameWait` at the latest.
// `emptyImageCache` empties the process's image cache, including the images
// still in use.
Task<void> clearScreensBehindLock(NavigatorKey key, std::function<void()> emptyImageCache,
                                  std::chrono::milliseconds frameWait = std::chrono::seconds(1));

// Waits until `widget`'s window has painted its next frame, or `limit` has
// passed (also when the widget has no frame clock).
Task<void> waitForFrameEnd(Gtk::Widget* widget, std::chrono::milliseconds limit);

}  // namespace lumarex::ui
