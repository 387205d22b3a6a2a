/*
 * Pins down when an event reaches its listeners. emit() only puts the event on its way, and
 * FakeHost::flush() runs the steps that deliver it, so what a test does between the two calls
 * happens while the event is pending. Listeners write into local counters and lists, which are
 * compared after the flush.
 */
#include "core/async_broadcast.hpp"

#include <gtest/gtest.h>
#include <sigc++/sigc++.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/testing/fake_host.hpp"
#include "support/log_capture.hpp"

namespace lumarex {
namespace {

using engine::FakeHost;

TEST(AsyncBroadcastTest, DeliversInALaterStepInOrder) {
  AsyncBroadcast<std::string> source;
  std::vector<std::string> seen;
  source.connect([&](const std::string& s) { seen.push_back(s); });
  source.emit("a");
  source.emit("b");
  EXPECT_TRUE(seen.empty()) << "delivered inside the emitting step";
  FakeHost::flush();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

// The late listener connects after emit(1) but before its delivery, and still hears only 2: the
// listeners are settled at the emit, not at the flush.
TEST(AsyncBroadcastTest, OnlyListenersConnectedAtTheEmitGetTheEvent) {
  AsyncBroadcast<int> source;
  std::vector<std::string> seen;
  source.connect([&](const int& n) { seen.push_back("early " + std::to_string(n)); });
  source.emit(1);
  source.connect([&](const int& n) { seen.push_back("late " + std::to_string(n)); });
  FakeHost::flush();
  source.emit(2);
  FakeHost::flush();
  EXPECT_EQ(seen, (std::vector<std::string>{"early 1", "early 2", "late 2"}));
}

TEST(AsyncBroadcastTest, NothingIsKeptForLaterListeners) {
  AsyncBroadcast<> source;
  source.emit();
  FakeHost::flush();
  int calls = 0;
  source.connect([&] { ++calls; });
  FakeHost::flush();
  EXPECT_EQ(calls, 0);
}

// Three events go out and the kept listener hears them all. The dropped one was connected when the
// second was emitted but gone before the flush, so it hears one: being connected at the emit is
// not enough.
TEST(AsyncBroadcastTest, DisconnectedOrDestroyedListenersGetNothingMore) {
  struct Viewer : sigc::trackable {
    int calls = 0;
    void onEvent() { ++calls; }
  };
  AsyncBroadcast<> source;
  int kept = 0;
  int dropped = 0;
  source.connect([&] { ++kept; });
  auto connection = source.connect([&] { ++dropped; });
  auto viewer = std::make_unique<Viewer>();
  // Points into the viewer, so it may be read only until viewer.reset().
  int* viewerCalls = &viewer->calls;
  // Viewer derives from sigc::trackable, so a slot made with mem_fun is disconnected by itself
  // when the viewer is destroyed.
  source.connect(sigc::mem_fun(*viewer, &Viewer::onEvent));
  source.emit();
  FakeHost::flush();
  EXPECT_EQ(*viewerCalls, 1);

  source.emit();  // on its way while the listeners go
  connection.disconnect();
  viewer.reset();
  FakeHost::flush();
  source.emit();
  FakeHost::flush();
  EXPECT_EQ(kept, 3);
  EXPECT_EQ(dropped, 1);
}

TEST(AsyncBroadcastTest, AFailingListenerDoesNotKeepTheEventFromOthers) {
  testing::LogCapture log;
  AsyncBroadcast<int> source;
  std::vector<int> seen;
  source.connect([](const int&) { throw std::runtime_error("listener broke"); });
  source.connect([&](const int& n) { seen.push_back(n); });
  source.emit(7);
  FakeHost::flush();
  EXPECT_EQ(seen, std::vector<int>{7});
  EXPECT_TRUE(log.contains("listener broke"));
}

TEST(AsyncBroadcastTest, ListenersMayConnectAndDisconnectWhileAnEventIsDelivered) {
  AsyncBroadcast<int> source;
  std::vector<std::string> seen;
  // Declared ahead of the first listener, which captures it by reference, and filled in once the
  // second one is connected.
  sigc::connection second;
  source.connect([&](const int& n) {
    seen.push_back("first " + std::to_string(n));
    // The second listener is cut off before its turn in the same delivery, so "second 1" is not
    // recorded. The listener added below misses event 1 and starts with 2; the check on n keeps
    // event 2 from adding another.
    second.disconnect();
    if (n == 1) source.connect([&](const int& m) { seen.push_back("added " + std::to_string(m)); });
  });
  second = source.connect([&](const int& n) { seen.push_back("second " + std::to_string(n)); });
  source.emit(1);
  FakeHost::flush();
  source.emit(2);
  FakeHost::flush();
  EXPECT_EQ(seen, (std::vector<std::string>{"first 1", "first 2", "added 2"}));
}

TEST(AsyncBroadcastTest, EventsOnTheirWayWhenTheSourceGoesAreDropped) {
  int calls = 0;
  {
    AsyncBroadcast<> source;
    source.connect([&] { ++calls; });
    source.emit();
  }
  // The step queued by emit() may still run here although its source is gone, and must then do
  // nothing.
  FakeHost::flush();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace lumarex
