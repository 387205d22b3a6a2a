/*
 * Checks that change notifications are held back while a batch is open and come out as one when
 * the outermost batch ends.
 */
#include "core/change_notifier.hpp"

#include <gtest/gtest.h>

namespace lumarex {
namespace {

class Counter : public ChangeNotifier {
 public:
  void bump() { notifyListeners(); }
  void bumpMany(int n) {
    auto batch = this->batch();
    for (int i = 0; i < n; ++i) bump();
  }
};

TEST(ChangeNotifier, NestedBatchesFoldIntoOneNotification) {
  Counter c;
  int heard = 0;
  c.signal_changed().connect([&] { ++heard; });
  c.bump();
  EXPECT_EQ(heard, 1);
  {
    auto outer = c.batch();
    // The inner batch ends here without a sound, as the outer one is still open. Its 10,000
    // changes and the single one below make one notification, taking heard from 1 to 2.
    c.bumpMany(10'000);
    c.bump();
    EXPECT_EQ(heard, 1);
  }
  EXPECT_EQ(heard, 2);
}

TEST(ChangeNotifier, ABatchWithoutChangesIsSilent) {
  Counter c;
  int heard = 0;
  c.signal_changed().connect([&] { ++heard; });
  { auto batch = c.batch(); }
  EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace lumarex
