#include "core/async_queue.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/async.hpp"

namespace lumarex {
namespace {

TEST(AsyncQueue, TurnsGoInArrivalOrderAndDoNotOverlap) {
  AsyncQueue queue;
  std::vector<int> order;
  auto worker = [&](int id) -> Task<void> {
    auto turn = co_await queue.acquire();
    order.push_back(id);
    co_await yieldToLoop();
    co_await yieldToLoop();
    order.push_back(-id);
  };
  auto all = [&]() -> Task<void> {
    Task<void> a = worker(1), b = worker(2), c = worker(3);
    c.start();
    a.start();
    b.start();
    co_await std::move(a);
    co_await std::move(b);
    co_await std::move(c);
  };
  runUntilComplete(all());
  EXPECT_EQ(order, (std::vector<int>{3, -3, 1, -1, 2, -2}));
  EXPECT_FALSE(queue.busy());
}

// A waiter dropped after its turn came but before it ran hands the turn on.
TEST(AsyncQueue, ADroppedWaiterHandsItsTurnOn) {
  AsyncQueue queue;
  std::vector<int> order;
  auto worker = [&](int id) -> Task<void> {
    auto turn = co_await queue.acquire();
    order.push_back(id);
  };
  auto scenario = [&]() -> Task<void> {
    auto turn = co_await queue.acquire();
    Task<void> dropped = worker(2);
    Task<void> kept = worker(3);
    dropped.start();
    kept.start();
    turn.release();          // the turn goes to the first waiter...
    dropped = Task<void>();  // ...which is gone before it runs
    co_await std::move(kept);
  };
  runUntilComplete(scenario());
  EXPECT_EQ(order, std::vector<int>{3});
  EXPECT_FALSE(queue.busy());
}

}  // namespace
}  // namespace lumarex
