/*
 * Measures what a widget's frames cost and reports percentiles as JSON. Once attached, the draw
 * signal stamps the start times, and the frame clock's after-paint signal turns them into a
 * finished sample. Samples collect in four series, which summarize ranks when json() is called.
 * Canvases that time themselves can add samples directly, without attaching.
 */
#include "support/ui_frame_stats.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

namespace lumarex::bench {
namespace {

// Counts only time this thread spends on a processor, so waiting shows up in the wall time but not
// here.
std::int64_t threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t wallNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::string number(double value) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal mark is a point, as JSON requires: 1.5 becomes
  // 1.500.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  return std::string(buffer, result.ptr);
}

std::string summaryJson(const std::vector<double>& values) {
  const SeriesSummary s = summarize(values);
  return "{\"count\":" + std::to_string(s.count) + ",\"p50\":" + number(s.p50) + ",\"p95\":" + number(s.p95) +
         ",\"p99\":" + number(s.p99) + ",\"max\":" + number(s.max) + "}";
}

}  // namespace

SeriesSummary summarize(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  // Nearest rank: the smallest value with at least p % of the series at or
  // below it.
  auto rank = [&](double p) {
    const auto n = static_cast<double>(values.size());
    // Of 10 sorted values, p50 gives rank 5 (index 4), while p95 gives 9.5, rounded up to rank 10
    // (index 9).
    const auto index = static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100.0 * n))) - 1;
    return values[std::min(index, values.size() - 1)];
  };
  return {values.size(), rank(50), rank(95), rank(99), values.back()};
}

UiFrameStats::~UiFrameStats() {
  detach();
}

// Attaching again drops the earlier hooks but keeps the recorded samples. An unrealized widget has
// no frame clock, so its draws would be stamped but never recorded.
void UiFrameStats::attach(Gtk::Widget& widget, std::function<std::size_t()> itemsDrawn) {
  detach();
  itemsQuery_ = std::move(itemsDrawn);
  draw_ = widget.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        drawStartNs_ = threadCpuNs();
        drawStartWallNs_ = wallNs();
        // False lets the widget's own drawing go on. The handler is connected to run before the
        // default one, so the stamp precedes that drawing.
        return false;
      },
      false);
  clock_ = gtk_widget_get_frame_clock(widget.gobj());
  if (clock_ != nullptr) {
    // The reference keeps the clock alive for detach, even if the widget has lost its window by
    // then.
    g_object_ref(clock_);
    afterPaint_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(&UiFrameStats::onAfterPaint), this);
  }
}

// May be called repeatedly. Clearing the last frame time keeps the gap between two attachments
// from being counted as a frame interval.
void UiFrameStats::detach() {
  draw_.disconnect();
  if (clock_ != nullptr) {
    g_signal_handler_disconnect(clock_, afterPaint_);
    g_object_unref(clock_);
  }
  clock_ = nullptr;
  afterPaint_ = 0;
  drawStartNs_ = -1;
  drawStartWallNs_ = -1;
  lastFrameUs_ = -1;
}

void UiFrameStats::onAfterPaint(GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<UiFrameStats*>(data);
  const std::int64_t frameUs = gdk_frame_clock_get_frame_time(clock);
  // The first frame only sets the starting point. Frame times of 1,000,000 and 1,016,667 µs give
  // an interval of 16.667 ms; a repeated time adds none.
  if (self->lastFrameUs_ >= 0 && frameUs > self->lastFrameUs_) {
    self->recordFrameInterval(std::chrono::microseconds(frameUs - self->lastFrameUs_));
  }
  self->lastFrameUs_ = frameUs;
  if (self->drawStartNs_ < 0) return;  // the widget did not draw in this frame
  // This query runs before the end times are read, so its own cost is part of the draw and it
  // should stay cheap.
  const std::size_t items = self->itemsQuery_ ? self->itemsQuery_() : 0;
  self->recordDraw(std::chrono::nanoseconds(wallNs() - self->drawStartWallNs_),
                   std::chrono::nanoseconds(threadCpuNs() - self->drawStartNs_), items);
  // Without this, a later frame in which the widget does not draw would be recorded with the old
  // start.
  self->drawStartNs_ = -1;
  self->drawStartWallNs_ = -1;
}

void UiFrameStats::recordDraw(std::chrono::nanoseconds wall, std::chrono::nanoseconds cpu, std::size_t items) {
  drawWallMs_.push_back(std::chrono::duration<double, std::milli>(wall).count());
  drawCpuMs_.push_back(std::chrono::duration<double, std::milli>(cpu).count());
  itemsDrawn_.push_back(static_cast<double>(items));
}

void UiFrameStats::recordFrameInterval(std::chrono::nanoseconds interval) {
  frameIntervalMs_.push_back(std::chrono::duration<double, std::milli>(interval).count());
}

// Drops the samples but leaves the hooks and the last frame time, so the next interval still
// starts at the frame before the reset.
void UiFrameStats::reset() {
  drawWallMs_.clear();
  drawCpuMs_.clear();
  itemsDrawn_.clear();
  frameIntervalMs_.clear();
}

std::string UiFrameStats::json() const {
  return "{\"draw_wall_ms\":" + summaryJson(drawWallMs_) + ",\"draw_cpu_ms\":" + summaryJson(drawCpuMs_) +
         ",\"items_drawn\":" + summaryJson(itemsDrawn_) + ",\"frame_interval_ms\":" + summaryJson(frameIntervalMs_) +
         "}";
}

}  // namespace lumarex::bench
