/*
 * Tests the easing curves, the animation controller and the frame callbacks. The curve checks are
 * plain arithmetic; the rest show a drawing area in a real window and run the main loop until a
 * signal or callback arrives. SetUp leaves animations off, so a test that wants real ticks turns
 * them on after show.
 */
#include "ui/toolkit/animation.hpp"

#include <gtkmm/drawingarea.h>

#include "core/async.hpp"
#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

TEST(CurveTest, EndsAreFixedAndShapesDiffer) {
  const ui::Curve* all[] = {&ui::curves::linear,         &ui::curves::easeIn,        &ui::curves::easeOut,
                            &ui::curves::easeInOut,      &ui::curves::easeInCubic,   &ui::curves::easeOutCubic,
                            &ui::curves::easeInOutCubic, &ui::curves::fastOutSlowIn, &ui::curves::decelerate};
  for (const ui::Curve* c : all) {
    EXPECT_DOUBLE_EQ(c->transform(0.0), 0.0);
    EXPECT_DOUBLE_EQ(c->transform(1.0), 1.0);
    // Input outside 0 to 1 must be clamped, not extrapolated.
    EXPECT_DOUBLE_EQ(c->transform(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(c->transform(2.0), 1.0);
    double previous = 0.0;
    for (int i = 1; i <= 20; ++i) {
      const double v = c->transform(i / 20.0);
      // The samples lie 0.05 apart; the tiny allowance forgives rounding between neighbours.
      EXPECT_GE(v + 1e-9, previous) << "not monotonic at " << i;
      previous = v;
    }
  }
  EXPECT_DOUBLE_EQ(ui::curves::linear.transform(0.3), 0.3);
  // Ease-out cubic runs ahead early, ease-in lags behind.
  EXPECT_GT(ui::curves::easeOutCubic.transform(0.25), 0.5);
  EXPECT_LT(ui::curves::easeIn.transform(0.25), 0.15);
  EXPECT_NEAR(ui::curves::easeInOut.transform(0.5), 0.5, 1e-6);
  // 0.75 is 1 - (1 - 0.5) squared.
  EXPECT_DOUBLE_EQ(ui::curves::decelerate.transform(0.5), 0.75);
}

class AnimationTest : public UiTest {};

// The main loop doesn't run between forward() and the checks, so both signals must fire inside the
// call itself, with the end value as the single one reported. reverse() has to complete the same
// way, which brings the count to 2.
TEST_F(AnimationTest, DisabledAnimationsJumpToTheEnd) {
  Gtk::DrawingArea area;
  show(area, 100, 100);
  ui::AnimationController controller(area, std::chrono::milliseconds(500), ui::curves::easeOutCubic);
  std::vector<double> values;
  int completed = 0;
  controller.signal_value().connect([&](double v) { values.push_back(v); });
  controller.signal_completed().connect([&] { ++completed; });
  controller.forward();
  EXPECT_EQ(values, (std::vector<double>{1.0}));
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(controller.isAnimating());
  controller.reverse();
  EXPECT_DOUBLE_EQ(controller.value(), 0.0);
  EXPECT_EQ(completed, 2);
}

TEST_F(AnimationTest, EnabledAnimationTicksOnTheFrameClockThenCompletes) {
  Gtk::DrawingArea area;
  show(area, 100, 100);
  ui::animations::setEnabled(true);
  ui::AnimationController controller(area, std::chrono::milliseconds(120), ui::curves::easeOutCubic);
  std::vector<double> values;
  int completed = 0;
  controller.signal_value().connect([&](double v) { values.push_back(v); });
  controller.signal_completed().connect([&] { ++completed; });
  const auto started = std::chrono::steady_clock::now();
  controller.forward();
  EXPECT_TRUE(controller.isAnimating());
  // Fatal, because the checks on the values below make sense once the run has ended. The time
  // floor of 100 ms sits 20 ms under the nominal duration.
  ASSERT_TRUE(pumpUntil([&] { return completed == 1; }, 2000ms));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  ASSERT_GE(values.size(), 2u);
  EXPECT_DOUBLE_EQ(values.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  // Frames in between, not just the two ends.
  EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](double v) { return v > 0.0 && v < 1.0; }));
}

// The draw handler is connected after show has already painted, so `painted` can only come from a
// new frame. The check before pumping proves that the callback isn't run on the spot.
TEST_F(AnimationTest, PostFrameCallbackRunsAfterAFrame) {
  Gtk::DrawingArea area;
  show(area, 100, 100);
  bool painted = false;
  bool called = false;
  area.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) {
    painted = true;
    return false;
  });
  ui::addPostFrameCallback(area, [&] {
    called = true;
    EXPECT_TRUE(painted);
  });
  EXPECT_FALSE(called);
  EXPECT_TRUE(pumpUntil([&] { return called; }));
}

TEST_F(AnimationTest, EndOfFrameWaitsForAFrameOrTimesOut) {
  Gtk::DrawingArea area;
  show(area, 100, 100);
  EXPECT_TRUE(runUntilComplete(ui::endOfFrame(area, std::chrono::milliseconds(1000))));
  // Belongs to no window, so no frame can arrive and the wait must end by its timeout.
  Gtk::DrawingArea unshown;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(runUntilComplete(ui::endOfFrame(unshown, std::chrono::milliseconds(50))));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(45));
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

TEST_F(AnimationTest, ControllerOutlivingItsHostIsHarmless) {
  auto area = std::make_unique<Gtk::DrawingArea>();
  show(*area, 100, 100);
  ui::animations::setEnabled(true);
  ui::AnimationController controller(*area, std::chrono::milliseconds(500));
  controller.forward();
  EXPECT_TRUE(controller.isAnimating());
  // The host dies in the middle of a run while the controller lives on. The controller has to
  // notice and stop, or a later tick would reach a destroyed widget.
  area.reset();
  EXPECT_FALSE(controller.isAnimating());
  // Connected after the host is gone, so the count covers reverse() alone.
  int completed = 0;
  controller.signal_completed().connect([&] { ++completed; });
  controller.reverse();  // no host: completes at once
  EXPECT_EQ(completed, 1);
}

}  // namespace
}  // namespace lumarex::testing
