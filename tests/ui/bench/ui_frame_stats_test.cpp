/*
 * Checks how bench samples become a count, percentiles and a maximum, first on plain numbers and
 * then on a live canvas that is attached, drawn, read as JSON and detached.
 */
#include "support/ui_frame_stats.hpp"

#include <gtkmm/drawingarea.h>

#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

TEST(UiFrameStatsSummary, NearestRankPercentiles) {
  std::vector<double> hundred;
  // Counting down from 100 hands summarize the samples in reverse, so it has to order them itself:
  // rank 50 of 100 is then the value 50, and rank 95 is 95.
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  EXPECT_EQ(bench::summarize(hundred), (bench::SeriesSummary{100, 50, 95, 99, 100}));
  EXPECT_EQ(bench::summarize({7}), (bench::SeriesSummary{1, 7, 7, 7, 7}));
  EXPECT_EQ(bench::summarize({}), bench::SeriesSummary{});
}

class UiFrameStatsTest : public UiTest {};

TEST_F(UiFrameStatsTest, CountsTheDrawsAndFramesOfACanvas) {
  Gtk::DrawingArea canvas;
  show(canvas, 200, 200);
  bench::UiFrameStats stats;
  stats.attach(canvas, [] { return std::size_t{12}; });
  for (int frame = 0; frame < 4; ++frame) {
    canvas.queue_draw();
    ASSERT_TRUE(waitForFrame());
  }
  ASSERT_TRUE(pumpUntil([&] { return stats.draws() >= 4; }));
  const std::string json = stats.json();
  // Each draw in wall-clock time, the figure, with its CPU time beside it.
  const std::string counted = "{\"count\":" + std::to_string(stats.draws()) + ",";
  EXPECT_NE(json.find("\"draw_wall_ms\":" + counted), std::string::npos) << json;
  EXPECT_NE(json.find("\"draw_cpu_ms\":" + counted), std::string::npos) << json;
  EXPECT_NE(json.find("\"items_drawn\":{\"count\":"), std::string::npos) << json;
  // The callback given to attach answers 12 each time, so the median is exactly 12.
  EXPECT_NE(json.find("\"p50\":12.000"), std::string::npos) << json;
  // This find has to fail: a match would mean that no interval between frames was recorded.
  EXPECT_EQ(json.find("\"frame_interval_ms\":{\"count\":0"), std::string::npos) << json;
  stats.detach();
  const std::size_t draws = stats.draws();
  canvas.queue_draw();
  ASSERT_TRUE(waitForFrame());
  EXPECT_EQ(stats.draws(), draws);
}

}  // namespace
}  // namespace lumarex::testing
