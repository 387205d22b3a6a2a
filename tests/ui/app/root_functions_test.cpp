// The functions the application root hands to other objects: the library
// takeover question and the reset of the screens after a sign-out over the
// app lock.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>

#include "ui/app/clear_screens_behind_lock.hpp"
#include "ui/app/library_takeover_dialog.hpp"
#include "ui/app/shared_move_notice.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

// Runs a task on the loop and keeps its outcome.
template <typename T>
class Outcome {
 public:
  // The task starts inside the constructor and runs up to its first suspension there, so a test
  // can check its early effects right after the declaration, without pumping the loop.
  explicit Outcome(Task<T> task) : task_(drive(std::move(task), state_)) { task_.start(); }
  bool done() const { return state_->value.has_value(); }
  // Call only once done() is true: before that the optional is empty and must not be dereferenced.
  T value() const { return *state_->value; }

 private:
  // Empty until the task returns. A task that throws never reaches the assignment, so done() stays
  // false and the waiting test runs into its timeout.
  struct State {
    std::optional<T> value;
  };
  // Static, with both arguments by value: they live in the coroutine's own frame, so a suspended
  // run needs no pointer back to the Outcome.
  static Task<void> drive(Task<T> task, std::shared_ptr<State> state) { state->value = co_await std::move(task); }
  std::shared_ptr<State> state_ = std::make_shared<State>();  // before task_, which is made from it
  Task<void> task_;
};

// Outcome keeps a value and std::optional cannot hold void, so this gives the void task a result:
// true means the clearing ran to its end.
Task<bool> clearThenTrue(ui::NavigatorKey key, std::function<void()> emptyCache, std::chrono::milliseconds wait) {
  co_await ui::clearScreensBehindLock(std::move(key), std::move(emptyCache), wait);
  co_return true;
}

// Animations are switched off for each test and on again before the toolkit is torn down, because
// the switch is global and would otherwise carry over into later tests.
class RootFunctionsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    ui::animations::setEnabled(false);
  }
  void TearDown() override {
    ui::animations::setEnabled(true);
    ToolkitTest::TearDown();
  }
};

// One root serves all three cases; only the delete button answers true, while cancel and Escape
// both answer false.
TEST_F(RootFunctionsTest, TakeoverAnswersByTheChosenAction) {
  struct Case {
    const char* button;  // null: Escape
    bool expected;
  };
  showRoot();
  root_->localeScope().setLocale("en");
  nav().setInitialRoute(page("home"));
  for (const Case& c :
       {Case{"library-takeover-delete", true}, Case{"library-takeover-cancel", false}, Case{nullptr, false}}) {
    Outcome<bool> answer(ui::confirmLibraryTakeoverDialog(key_, false));
    ASSERT_TRUE(pumpUntil([&] { return find("library-takeover-dialog") != nullptr; }));
    // Finding the dialog only shows that it is in the widget tree; the frame lets it be laid out
    // before input is sent.
    waitForFrame();
    if (c.button) {
      auto* button = findAs<Gtk::Button>(c.button);
      ASSERT_NE(button, nullptr);
      click(*button);
    } else {
      key(GDK_KEY_Escape);
    }
    ASSERT_TRUE(pumpUntil([&] { return answer.done(); })) << (c.button ? c.button : "Escape");
    EXPECT_EQ(answer.value(), c.expected) << (c.button ? c.button : "Escape");
    // The answer can arrive before the dialog is gone. Without this wait the next case could find
    // the old dialog and act on it.
    ASSERT_TRUE(pumpUntil([&] { return find("library-takeover-dialog") == nullptr; }));
  }
}

TEST_F(RootFunctionsTest, TakeoverSaysWhyTheOtherLibraryWasLeft) {
  showRoot();
  root_->localeScope().setLocale("en");
  nav().setInitialRoute(page("home"));
  for (bool bySessionEnd : {false, true}) {
    Outcome<bool> answer(ui::confirmLibraryTakeoverDialog(key_, bySessionEnd));
    ASSERT_TRUE(pumpUntil([&] { return find("library-takeover-body") != nullptr; }));
    waitForFrame();
    EXPECT_EQ(findAs<Gtk::Label>("library-takeover-title")->get_text(), "Photos from another account");
    const std::string body = findAs<Gtk::Label>("library-takeover-body")->get_text();
    // Comparing with the flag checks both directions: the sentence must be there after a session
    // end and must be absent otherwise.
    EXPECT_EQ(body.find("signed out by the server") != std::string::npos, bySessionEnd) << body;
    EXPECT_EQ(findAs<Gtk::Button>("library-takeover-delete")->get_label(), "Delete them from this device");
    EXPECT_EQ(findAs<Gtk::Button>("library-takeover-cancel")->get_label(), "Cancel sign-in");
    click(*findAs<Gtk::Button>("library-takeover-cancel"));
    ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  }
}

// With no navigator to show a dialog on, the question resolves by itself to false, the same answer
// as cancelling.
TEST_F(RootFunctionsTest, TakeoverWithoutANavigatorAnswersFalse) {
  ui::NavigatorKey unmounted;
  Outcome<bool> answer(ui::confirmLibraryTakeoverDialog(unmounted, false));
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }, 100ms));
  EXPECT_FALSE(answer.value());
}

TEST_F(RootFunctionsTest, ClearingLeavesOnlyTheSignInRouteAndEmptiesTheImageCache) {
  showRoot();
  nav().setInitialRoute(page("home"));
  (void)nav().push(page("album"));
  (void)nav().push(dialog("menu"));
  ASSERT_TRUE(pumpUntil([&] { return find("menu") != nullptr; }));
  int emptied = 0;
  // The checks that follow run before the loop is pumped: the cache callback and the replacement
  // of all three routes by "/" must happen before the task first suspends.
  Outcome<bool> cleared(clearThenTrue(
      key_, [&] { ++emptied; }, 1000ms));
  EXPECT_EQ(emptied, 1);
  auto stack = nav().stack();
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.front()->name(), std::optional<std::string>("/"));
  // Each of the two frame waits may last up to 1000 ms, so running both to their limit would take
  // 2000 ms. Finishing within 1500 ms shows that real frames ended them.
  ASSERT_TRUE(pumpUntil([&] { return cleared.done(); }, 1500ms)) << "two frames pass well before the limit";
  EXPECT_EQ(find("album"), nullptr);
  EXPECT_EQ(find("menu"), nullptr);
}

TEST_F(RootFunctionsTest, ClearingWithoutANavigatorStillEmptiesTheCacheAndWaits) {
  ui::NavigatorKey unmounted;
  int emptied = 0;
  const auto start = std::chrono::steady_clock::now();
  // With no window there are no frames, so both waits run to their limit: 2 x 100 ms gives the 200
  // ms checked below. The start time is taken before this line because the task starts in the
  // constructor.
  Outcome<bool> cleared(clearThenTrue(
      unmounted, [&] { ++emptied; }, 100ms));
  EXPECT_EQ(emptied, 1);
  ASSERT_TRUE(pumpUntil([&] { return cleared.done(); }, 2000ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms) << "each frame wait ends at its limit";
}

TEST_F(RootFunctionsTest, AFrameWaitDestroyedWhileItWaitsIsForgotten) {
  showRoot();
  // Both ends of a frame wait: the window's next frame, and the limit when
  // there is no window.
  for (Gtk::Widget* widget : {static_cast<Gtk::Widget*>(&nav().root()), static_cast<Gtk::Widget*>(nullptr)}) {
    SCOPED_TRACE(widget ? "frame" : "limit");
    bool firstResumed = false;
    bool secondResumed = false;
    // The coroutine reads `widget` through this closure and writes to `resumed` by reference, so
    // the closure and both flags must outlive the tasks made from it.
    auto wait = [&](bool& resumed) -> Task<void> {
      co_await ui::waitForFrameEnd(widget, 50ms);
      resumed = true;
    };
    {
      // Leaving the block destroys the suspended coroutine while its wait is still registered; a
      // callback left behind would resume a destroyed frame.
      Task<void> first = wait(firstResumed);
      first.start();
    }  // destroyed while it waits
    // The second wait ends by the same means as the first would have, so once it has resumed, the
    // first has had its chance to fire too.
    Task<void> second = wait(secondResumed);
    second.start();
    // Requests a redraw so that the window has a next frame to report; the null case ends at the
    // 50 ms limit instead.
    if (widget) widget->queue_draw();
    ASSERT_TRUE(pumpUntil([&] { return secondResumed; }, 2000ms));
    EXPECT_FALSE(firstResumed);
  }
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

// Counts 1 and 3 cover the singular and the plural wording. The label is looked up without
// pumping, so the notice must be in the tree when the call returns.
TEST_F(RootFunctionsTest, SharedMoveNoticeCountsThePhotos) {
  struct Case {
    std::int64_t count;
    const char* text;
  };
  for (const Case& c :
       {Case{1,
             "This photo is back in its shared album: only the person who added it can move it out. You can copy it "
             "instead."},
        Case{3,
             "3 photos are back in their shared album: only the person who added them can move them out. You can "
             "copy them instead."}}) {
    showRoot();
    root_->localeScope().setLocale("en");
    nav().setInitialRoute(page("home"));
    EXPECT_TRUE(ui::showSharedMoveNotice(key_, c.count));
    auto* text = findAs<Gtk::Label>("snack-bar-text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->get_text(), c.text);
    // Dropping the root takes the shown notice with it, so the next count starts on a fresh root
    // and cannot find the previous text.
    root_.reset();
  }
}

// The false result tells the caller that nothing was shown; the notice is not kept for a later
// navigator.
TEST_F(RootFunctionsTest, SharedMoveNoticeWithoutANavigatorIsDropped) {
  ui::NavigatorKey unmounted;
  EXPECT_FALSE(ui::showSharedMoveNotice(unmounted, 2));
}

}  // namespace
}  // namespace lumarex::testing
