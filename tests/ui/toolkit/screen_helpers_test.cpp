/*
 * Covers two helpers for screens: one runs a coroutine and turns its failure into a log line and a
 * message, the other waits for a painted frame. The small tasks at the top supply the ways to
 * fail: an exception, a cancellation and a thrown int. The frame tests then show that the wait
 * ends after a paint or when the window is hidden, and that a destroyed waiter stays asleep.
 */
#include <gtkmm/drawingarea.h>

#include <stdexcept>

#include "core/async.hpp"
#include "core/cancelled.hpp"
#include "core/testing/manual_time.hpp"
#include "support/log_capture.hpp"
#include "toolkit_fixture.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/ui_action.hpp"

namespace lumarex::testing {
namespace {

class ScreenHelpersTest : public UiTest {};

// Sets the flag before its first suspension, so a caller can tell that the task ran at once. The
// flag is held by reference and must outlive the task.
Task<void> failing(bool& started) {
  started = true;
  co_await yieldToLoop();
  throw std::runtime_error("disk gone");
}

Task<void> cancelled() {
  co_await yieldToLoop();
  throw Cancelled();
}

// An int has no what(), so this reaches only a catch-all handler and has to be logged as "unknown
// error".
Task<void> throwsNonException() {
  co_await yieldToLoop();
  throw 42;
}

TEST_F(ScreenHelpersTest, AFailingActionLogsOneLineAndShowsTheFallback) {
  ManualTime time;
  ui::NavigatorKey key;
  ui::AppRoot root(key, &time);
  root.navigator().setInitialRoute(page("/home"));
  show(root);
  // One message is on display and one waits. After the failure the count of waiting messages is
  // still 1 and the fallback is current, so it took the place of "Earlier news" instead of joining
  // the queue.
  root.messages().show({"Earlier news"});
  root.messages().show({"Waiting news"});
  LogCapture logs;
  bool started = false;
  ui::runUiAction(key, "Album rename failed", "Could not rename.", failing(started));
  EXPECT_TRUE(started);  // runs at once, up to its first wait
  ASSERT_TRUE(pumpUntil([&] { return logs.contains("Album rename failed"); }));
  // Counts matching lines, since contains() alone would not notice the failure being logged twice.
  std::size_t lines = 0;
  for (const auto& line : logs.lines()) lines += line.find("Album rename failed") != std::string::npos;
  EXPECT_EQ(lines, 1u);
  EXPECT_TRUE(logs.contains("Album rename failed: disk gone"));
  ASSERT_NE(root.messages().current(), nullptr);
  EXPECT_EQ(root.messages().current()->text, "Could not rename.");
  EXPECT_EQ(root.messages().waiting(), 1u);  // the waiting one still follows
}

// Here guardUiAction is run to its end, so an exception that got past it would surface in
// runUntilComplete and fail the test.
TEST_F(ScreenHelpersTest, NothingEscapesWithOrWithoutANavigator) {
  ManualTime time;
  ui::NavigatorKey key;
  ui::AppRoot root(key, &time);
  root.navigator().setInitialRoute(page("/home"));
  show(root);
  LogCapture logs;
  // Told to stop: no line, no message.
  runUntilComplete(ui::guardUiAction(key, "Stopped action", "Never shown.", cancelled()));
  EXPECT_FALSE(logs.contains("Stopped action"));
  EXPECT_EQ(root.messages().current(), nullptr);
  // Something that is not an exception.
  runUntilComplete(ui::guardUiAction(key, "Odd action", "Odd failure.", throwsNonException()));
  EXPECT_TRUE(logs.contains("Odd action: unknown error"));
  EXPECT_EQ(root.messages().current()->text, "Odd failure.");
  // No navigator mounted: logged, nothing shown, nothing thrown.
  bool started = false;
  // The temporary key belongs to no root, so the log is the one place where this failure can be
  // seen.
  runUntilComplete(ui::guardUiAction(ui::NavigatorKey{}, "Unmounted action", "Nowhere.", failing(started)));
  EXPECT_TRUE(logs.contains("Unmounted action: disk gone"));
}

TEST_F(ScreenHelpersTest, AfterFrameFollowsAPaintedFrame) {
  Gtk::DrawingArea area;
  show(area, 100, 100);
  int paints = 0;
  // Connected after show(), so only later frames count. Returning false lets the normal drawing go
  // on.
  area.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) {
    ++paints;
    return false;
  });
  bool resumed = false;
  // A coroutine lambda reaches its captures through the closure object, so the closure must stay
  // alive until the coroutine ends; hence the named local.
  auto waiter = [&]() -> Task<void> {
    co_await ui::afterFrame(area);
    resumed = true;
    EXPECT_GE(paints, 1);
  };
  spawn(waiter());
  // spawn() has already run the task up to its wait, so this shows that the wait does not complete
  // on the spot.
  EXPECT_FALSE(resumed);
  EXPECT_TRUE(pumpUntil([&] { return resumed; }));
}

TEST_F(ScreenHelpersTest, AfterFrameGoesOnWhenTheWindowIsHidden) {
  Gtk::DrawingArea area;
  show(area, 100, 100);
  // Hidden before the wait: at the next idle step.
  window().hide();
  EXPECT_FALSE(area.get_mapped());
  bool resumed = false;
  auto waiter = [&]() -> Task<void> {
    co_await ui::afterFrame(area);
    resumed = true;
  };
  spawn(waiter());
  EXPECT_TRUE(pumpUntil([&] { return resumed; }));

  // Hidden while waiting: no frame comes, the wait still ends.
  window().show();
  ASSERT_TRUE(pumpUntil([&] { return area.get_mapped(); }));
  resumed = false;
  spawn(waiter());
  // No loop turn lies between spawn and hide, so the waiter is already suspended when its window
  // goes away.
  window().hide();
  EXPECT_TRUE(pumpUntil([&] { return resumed; }));
}

TEST_F(ScreenHelpersTest, AWaiterDestroyedBeforeTheFrameIsNeverResumed) {
  Gtk::DrawingArea area;
  show(area, 100, 100);
  bool resumed = false;
  {
    auto waiter = [&]() -> Task<void> {
      co_await ui::afterFrame(area);
      resumed = true;
    };
    Task<void> task = waiter();
    // The task suspends in the wait and is destroyed at the closing brace. A callback left behind
    // would then resume a dead coroutine, and the frame awaited below gives it the chance to show.
    task.start();
  }
  EXPECT_TRUE(waitForFrame());
  flush();
  EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace lumarex::testing
