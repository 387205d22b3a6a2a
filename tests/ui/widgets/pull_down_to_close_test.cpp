// Pull-down-to-close fed the way GTK feeds it, in a 720-pixel window.
#include "ui/widgets/pull_down_to_close.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

// Puts content far taller than the window into a scrolled window, and counts how often the pull
// asks to close.
class PullDownToCloseTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    content_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // At 3000 pixels against a 720-pixel window there is room to scroll, so a test can set the
    // vertical adjustment to 200.
    content_->set_size_request(300, 3000);
    scrolled = std::make_unique<Gtk::ScrolledWindow>();
    scrolled->add(*content_);
  }
  // The base teardown runs first, while the widgets the test showed still exist.
  void TearDown() override {
    UiTest::TearDown();
    scrolled.reset();
    content_.reset();
  }
  // Sends the pull in steps of -10 and then ends the gesture: 130 pixels make 13 scroll calls and
  // one end. An amount that is no multiple of ten is rounded up to the next step.
  void pullByTouchpad(ui::PullDownToClose& pull, double pixels) {
    for (double done = 0; done < pixels; done += 10) pull.touchpadScroll(-10);
    pull.touchpadScrollEnd();
  }
  std::unique_ptr<Gtk::Box> content_;
  std::unique_ptr<Gtk::ScrolledWindow> scrolled;
  int closes_ = 0;
};

TEST_F(PullDownToCloseTest, PullPastTheThresholdClosesOnceAndShortOfItSpringsBack) {
  ui::PullDownToClose pull([this] { ++closes_; }, *scrolled);
  show(pull, 400, 720);
  expectCleanLayout();
  pullByTouchpad(pull, 100);
  EXPECT_EQ(closes_, 0);
  EXPECT_FALSE(pull.tracker().leaving());
  // The second pull has to start from rest, or what is left of the first 100 pixels could count
  // towards the 130.
  EXPECT_TRUE(pumpUntil([&] { return pull.contentOffset() == 0; }));

  pullByTouchpad(pull, 130);
  EXPECT_TRUE(pumpUntil([&] { return closes_ == 1; }));
  EXPECT_TRUE(pull.tracker().leaving());
  pullByTouchpad(pull, 300);  // nothing more once leaving
  pumpFor(50ms);
  EXPECT_EQ(closes_, 1);
}

TEST_F(PullDownToCloseTest, TouchDragStartingInsideTheContentNeverCloses) {
  ui::PullDownToClose pull([this] { ++closes_; }, *scrolled);
  show(pull, 400, 720);
  // The drag begins while the content is scrolled down by 200. It stays without effect even though
  // the adjustment is back at 0 when the update for 400 comes, so the position at dragBegin()
  // decides.
  scrolled->get_vadjustment()->set_value(200);
  pull.dragBegin();
  scrolled->get_vadjustment()->set_value(0);
  pull.dragUpdate(400);
  pull.dragEnd();
  pumpFor(50ms);
  EXPECT_EQ(closes_, 0);

  // The same drag from the top closes.
  pull.dragBegin();
  pull.dragUpdate(60);
  pull.dragUpdate(150);
  pull.dragEnd();
  EXPECT_TRUE(pumpUntil([&] { return closes_ == 1; }));
}

TEST_F(PullDownToCloseTest, DisabledPullDoesNothing) {
  ui::PullDownToClose pull([this] { ++closes_; }, *scrolled, false);
  show(pull, 400, 720);
  // 400 is well past the 130 that closes an enabled pull, so it is the false given to the
  // constructor that keeps the content at offset 0.
  pullByTouchpad(pull, 400);
  pumpFor(50ms);
  EXPECT_EQ(closes_, 0);
  EXPECT_EQ(pull.contentOffset(), 0);
}

}  // namespace
}  // namespace lumarex::testing
