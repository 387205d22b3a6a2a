// The pacing rule, the paced chunk stream and the stall watchdog on manual
// time.
#include <gtest/gtest.h>

#include <deque>

#include "core/main_context.hpp"
#include "core/testing/manual_time.hpp"
#include "services/http/transfer_pace.hpp"
#include "services/sync/paced_transfer.hpp"
#include "services/sync/transfer_watchdog.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// Runs everything that is ready without blocking, so coroutines catch up with the manual clock
// before the next step or check.
void drain() {
  while (iterateCurrentContext(false)) {
  }
}

TEST(TransferPace, WaitsOnlyWhenMoreThanFiveMillisecondsAhead) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> rate;
    std::uint64_t bytes;
    std::int64_t elapsedMs;
    std::int64_t waitMs;
  };
  // The wait is the time the bytes should have taken less the time elapsed, in whole milliseconds:
  // 65'536 / 1'048'576 s is 62.5 ms, cut to 62, and 100 bytes at 1000 B/s after 40 ms leave 60. A
  // lead of up to 5 ms is let pass, and a missing, zero or negative rate means no limit.
  const std::vector<Case> cases = {
      {"first 64 KiB chunk at 1 MiB/s", 1'048'576, 65'536, 0, 62},
      {"5 ms ahead", 1000, 5, 0, 0},
      {"6 ms ahead", 1000, 6, 0, 6},
      {"behind the rate", 1000, 100, 200, 0},
      {"ahead by the elapsed time", 1000, 100, 40, 60},
      {"no rate", std::nullopt, 1'000'000, 0, 0},
      {"rate 0", 0, 1'000'000, 0, 0},
      {"negative rate", -5, 1'000'000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferPace pace(c.rate);
    EXPECT_EQ(pace.afterChunk(c.bytes, std::chrono::milliseconds(c.elapsedMs)).count(), c.waitMs);
  }
}

class PacedTransferTest : public ::testing::Test {
 protected:
  // A source of `count` chunks of `size` bytes, each byte the chunk's number.
  ByteChunkSource chunks(int count, std::size_t size) {
    // The counters are shared pointers so that copies of the source go on counting together.
    auto left = std::make_shared<int>(count);
    auto index = std::make_shared<int>(0);
    return [left, index, size]() -> Task<std::optional<std::string>> {
      if (*left == 0) co_return std::nullopt;
      --*left;
      co_return std::string(size, static_cast<char>((*index)++));
    };
  }

  // Runs the stream to its end on manual time, a millisecond at a time.
  void run(Stream<std::string> stream) {
    bool done = false;
    // Both endings set done, so a failing stream leaves the loop as well; the callers notice it by
    // the chunks that are missing.
    auto subscription = stream.listen([this](std::string chunk) { received_.push_back(std::move(chunk)); },
                                      [&done](std::exception_ptr) { done = true; }, [&done] { done = true; });
    // Work that needs no timer finishes here, before the clock moves; the unpaced test relies on
    // this for its 0 ms.
    drain();
    // The bound of 60 s of manual time turns a stuck stream into a failure instead of an endless
    // loop.
    while (!done && time_.monotonicNow() - start_ < 60s) {
      time_.advance(1ms);
      drain();
    }
    // A fatal assertion leaves only this helper, so the calling test still runs its own checks.
    ASSERT_TRUE(done);
  }

  ManualTime time_;
  // Must stay below time_, from which it is initialised.
  Clock::MonotonicTime start_ = time_.monotonicNow();
  std::vector<std::string> received_;
  int activity_ = 0;
};

TEST_F(PacedTransferTest, FourMebibytesAtOneMebibytePerSecondTakeFourSeconds) {
  run(pacedTransfer(
      chunks(64, 65'536), SyncTransferLimits{1'048'576}, [this] { ++activity_; }, time_, time_));
  // 64 chunks of 65'536 bytes are 4 MiB, and the wait after the last chunk is included. The half
  // milliseconds cut from single waits do not add up: 64 waits of 62 ms would end at 3968 ms.
  EXPECT_EQ(time_.monotonicNow() - start_, 4000ms);
  ASSERT_EQ(received_.size(), 64u);
  for (std::size_t i = 0; i < received_.size(); ++i) {
    EXPECT_EQ(received_[i], std::string(65'536, static_cast<char>(i))) << "chunk " << i << " unchanged, in order";
  }
  EXPECT_EQ(activity_, 128) << "once per chunk and once after each wait";
}

TEST_F(PacedTransferTest, UnpacedChunksPassWithoutAnyWait) {
  run(pacedTransfer(
      chunks(64, 65'536), SyncTransferLimits{}, [this] { ++activity_; }, time_, time_));
  EXPECT_EQ(time_.monotonicNow() - start_, 0ms);
  EXPECT_EQ(received_.size(), 64u);
  EXPECT_EQ(activity_, 64);
  EXPECT_EQ(time_.pendingTimers(), 0u);
}

TEST_F(PacedTransferTest, ChunksWithinTheSlackNeverWait) {
  // 4 bytes a chunk at 1000 B/s: each chunk is 4 ms of the rate; the time
  // moves on 4 ms between chunks, so the stream is never more than 4 ms ahead.
  auto left = std::make_shared<int>(50);
  ByteChunkSource slow = [this, left]() -> Task<std::optional<std::string>> {
    if (*left == 0) co_return std::nullopt;
    // The first read leaves the clock alone, which gives the 4 ms lead; each later read adds 4 ms
    // of time for 4 ms worth of bytes.
    if (*left != 50) time_.advance(4ms);
    --*left;
    co_return std::string(4, 'x');
  };
  run(pacedTransfer(
      slow, SyncTransferLimits{1000}, [this] { ++activity_; }, time_, time_));
  EXPECT_EQ(activity_, 50) << "no wait, so no second activity mark";
}

TEST_F(PacedTransferTest, ASourceErrorEndsTheStreamWithIt) {
  auto calls = std::make_shared<int>(0);
  ByteChunkSource failing = [calls]() -> Task<std::optional<std::string>> {
    // Calls 0 and 1 return chunks and the third throws, so two chunks must arrive before the
    // error.
    if ((*calls)++ == 2) throw std::runtime_error("read failed");
    co_return std::string(10, 'x');
  };
  std::string error;
  bool ended = false;
  auto subscription = pacedTransfer(failing, SyncTransferLimits{}, {}, time_, time_)
                          .listen([this](std::string chunk) { received_.push_back(std::move(chunk)); },
                                  [&](std::exception_ptr failure) {
                                    try {
                                      std::rethrow_exception(failure);
                                    } catch (const std::exception& caught) {
                                      error = caught.what();
                                    }
                                  },
                                  [&ended] { ended = true; });
  drain();
  EXPECT_EQ(received_.size(), 2u);
  EXPECT_EQ(error, "read failed");
  // A stream ends through one callback only: after an error the normal end is not reported.
  EXPECT_FALSE(ended);
}

class WatchdogTest : public ::testing::Test {
 protected:
  ManualTime time_;
  int stalls_ = 0;
  // Declared last, because it is built from time_ and its callback writes to stalls_.
  TransferWatchdog dog_{time_, time_, [this] { ++stalls_; }};
};

TEST_F(WatchdogTest, FiresOnceBetweenTheLimitAndOneCheckLater) {
  dog_.start();
  time_.advance(120s);
  EXPECT_EQ(stalls_, 0) << "120 s exactly is not more than the limit";
  EXPECT_FALSE(dog_.stalled());
  // The silence must exceed 120 s, and the next check after that comes at 130 s.
  time_.advance(10s);
  EXPECT_EQ(stalls_, 1);
  EXPECT_TRUE(dog_.stalled());
  time_.advance(300s);
  EXPECT_EQ(stalls_, 1) << "stops looking after a stall";
  EXPECT_EQ(time_.pendingTimers(), 0u);
}

TEST_F(WatchdogTest, ActivityPutsTheStallOff) {
  dog_.start();
  for (int i = 0; i < 30; ++i) {
    time_.advance(100s);
    // Thirty gaps of 100 s make 3000 s in all, but no single silence reaches the limit.
    dog_.markActivity();
  }
  EXPECT_EQ(stalls_, 0);
  time_.advance(130s);
  EXPECT_EQ(stalls_, 1);
}

TEST_F(WatchdogTest, AStoppedWatchdogNeverFires) {
  dog_.start();
  dog_.stop();
  // A second stop is allowed and changes nothing.
  dog_.stop();
  time_.advance(1h);
  EXPECT_EQ(stalls_, 0);
  EXPECT_FALSE(dog_.stalled());
}

TEST_F(WatchdogTest, AChangeOfTheTimeOfDayIsNoStall) {
  dog_.start();
  // Only the wall clock jumps by a day; the silence is measured on the monotonic clock, which
  // moves 100 s here.
  time_.setWallTime(time_.now() + 24h);
  time_.advance(100s);
  EXPECT_EQ(stalls_, 0);
}

TEST(Watchdog, TakesItsLimitsFromTheOwner) {
  ManualTime time;
  int stalls = 0;
  TransferWatchdog dog(
      time, time, [&stalls] { ++stalls; }, 2s, 100ms);
  dog.start();
  // With a limit of 2 s and a check every 100 ms, 2000 ms is still within the limit and the check
  // at 2100 ms reports the stall.
  time.advance(2000ms);
  EXPECT_EQ(stalls, 0);
  time.advance(100ms);
  EXPECT_EQ(stalls, 1);
}

}  // namespace
}  // namespace lumarex
