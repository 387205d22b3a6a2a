#pragma once

#include <gtk/gtk.h>

#include <chrono>

namespace lumarex::ui {

// The time a frame painted now in `widget` is shown at, near enough: its
// frame clock's time and half the clock's interval (half a 60 Hz tick when
// the clock does not say). Without a frame clock: now and half a tick. The
// frame clock's time is the monotonic clock's, as is the steady clock.
std::chrono::steady_clock::time_point frameShowTime(GtkWidget* widget);

}  // namespace lumarex::ui
