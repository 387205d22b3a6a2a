#pragma once

#include <gtkmm/widget.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumarex::bench {

// p50, p95, p99 (nearest rank) and the largest of a series; all 0 when empty.
struct SeriesSummary {
  std::size_t count = 0;
  double p50 = 0;
  double p95 = 0;
  double p99 = 0;
  double max = 0;
  bool operator==(const SeriesSummary&) const = default;
};
SeriesSummary summarize(std::vector<double> values);

// What a canvas costs per frame while a benchmark scrolls or animates it:
// the wall-clock time of each draw (the figure a target in milliseconds is
// held to) with this thread's CPU time beside it (where the time went), the
// items each draw painted and the intervals between the frames the window's
// frame clock painted. Printed as one JSON object of milliseconds and counts.
class UiFrameStats {
 public:
  UiFrameStats() = default;
  UiFrameStats(const UiFrameStats&) = delete;
  UiFrameStats& operator=(const UiFrameStats&) = delete;
  ~UiFrameStats();

  // Hooks `widget`'s draws and its window's frame clock (the widget must be
  // realized). A draw's times run from the widget's draw to the end of the
  // frame's paint, so they hold everything the frame painted after it;
  // `itemsDrawn`, when given, is asked after each paint for the items the
  // last draw painted.
  void attach(Gtk::Widget& widget, std::function<std::size_t()> itemsDrawn = {});
  void detach();

  // For canvases that time themselves.
  void recordDraw(std::chrono::nanoseconds wall, std::chrono::nanoseconds cpu, std::size_t items);
  void recordFrameInterval(std::chrono::nanoseconds interval);
  void reset();

  std::size_t draws() const { return drawCpuMs_.size(); }
  // {"draw_wall_ms":{...},"draw_cpu_ms":{...},"items_drawn":{...},
  // "frame_interval_ms":{...}}, each {"count":n,"p50":..,"p95":..,"p99":..,"max":..}.
  std::string json() const;

 private:
  static void onAfterPaint(GdkFrameClock* clock, gpointer self);

  std::vector<double> drawWallMs_;
  std::vector<double> drawCpuMs_;
  std::vector<double> itemsDrawn_;
  std::vector<double> frameIntervalMs_;

  std::function<std::size_t()> itemsQuery_;
  sigc::connection draw_;
  GdkFrameClock* clock_ = nullptr;
  gulong afterPaint_ = 0;
  std::int64_t drawStartNs_ = -1;
  std::int64_t drawStartWallNs_ = -1;
  std::int64_t lastFrameUs_ = -1;
};

}  // namespace lumarex::bench
