#pragma once

#include <functional>

#include "core/navigator_key.hpp"

typedef struct _GtkWindow GtkWindow;

namespace lumarex::ui {

// The window that the app's navigator is shown in, asked each time a system
// dialog opens; null while the navigator is not mounted or not in a window.
std::function<GtkWindow*()> dialogParentOf(NavigatorKey key);

}  // namespace lumarex::ui
