/*
 * Estimates when a frame painted now appears by adding half a refresh interval to the frame
 * clock's time, or to the steady clock's when there is no widget or frame clock.
 */
#include "ui/toolkit/frame_show_time.hpp"

namespace lumarex::ui {
namespace {

constexpr std::chrono::microseconds kHalfTick{8333};

}  // namespace

std::chrono::steady_clock::time_point frameShowTime(GtkWidget* widget) {
  GdkFrameClock* clock = widget != nullptr ? gtk_widget_get_frame_clock(widget) : nullptr;
  if (clock == nullptr) return std::chrono::steady_clock::now() + kHalfTick;
  const gint64 frameTime = gdk_frame_clock_get_frame_time(clock);
  gint64 interval = 0, presentation = 0;
  gdk_frame_clock_get_refresh_info(clock, frameTime, &interval, &presentation);
  // For example, an interval of 16667 µs gives 8333 µs, the same as kHalfTick.
  const std::chrono::microseconds half = interval > 0 ? std::chrono::microseconds(interval / 2) : kHalfTick;
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(frameTime)) + half;
}

}  // namespace lumarex::ui
