// The test crash points: what LUMAREX_TEST_CRASH asks for, and a point that
// ends its process at the asked pass only (in a child process).

#include "providers/sync/sync_crash_point.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

namespace lumarex {
namespace {

TEST(SyncCrashRequest, ReadsTheNameAndThePass) {
  struct Case {
    const char* text;
    std::optional<SyncCrashRequest> request;
  };
  // Text after the last colon is the pass only if all of it is a number, so "a:b:3" is pass 3 of
  // "a:b", while "persist:2x" is a name as a whole, with pass 1. A number below 1 or an empty name
  // gives no request.
  const Case cases[] = {
      {"persist", SyncCrashRequest{"persist", 1}},
      {"persist:2", SyncCrashRequest{"persist", 2}},
      {"box-write:12", SyncCrashRequest{"box-write", 12}},
      {"a:b", SyncCrashRequest{"a:b", 1}},
      {"a:b:3", SyncCrashRequest{"a:b", 3}},
      {"persist:", SyncCrashRequest{"persist:", 1}},
      {"persist:2x", SyncCrashRequest{"persist:2x", 1}},
      {"persist:0", std::nullopt},
      {"persist:-1", std::nullopt},
      {":3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseSyncCrashRequest(c.text), c.request) << c.text;
  }
}

#ifdef LUMAREX_TEST_HOOKS

// Passes the point three times, telling each pass that it survived.
void passThreeTimes(const char* wanted) {
  ::setenv("LUMAREX_TEST_CRASH", wanted, 1);
  for (int pass = 1; pass <= 3; ++pass) {
    syncCrashPoint("after-write");
    std::fprintf(stderr, "survived pass %d\n", pass);
    // SIGKILL runs no exit handlers, so the text must be out before the next pass may end the
    // process.
    std::fflush(stderr);
  }
  // Ends the child with a code of its own, which tells survival of all three passes from a kill.
  std::exit(0);
}

TEST(SyncCrashPointDeathTest, FiresOnTheAskedPassOnly) {
  // This style starts the test binary again for each child, so the variable set there and the
  // passes counted there stay out of the parent and of the other children.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The kill comes inside the second call, before its message: pass 1 is the last text written.
  // Without a number the first pass is meant, so the next check expects no output at all.
  EXPECT_EXIT(passThreeTimes("after-write:2"), ::testing::KilledBySignal(SIGKILL), "survived pass 1\n$");
  EXPECT_EXIT(passThreeTimes("after-write"), ::testing::KilledBySignal(SIGKILL), "^$");
}

TEST(SyncCrashPointDeathTest, OtherPointsAndLaterPassesDoNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(passThreeTimes("before-write:2"), ::testing::ExitedWithCode(0), "survived pass 3\n$");
  // Pass 4 is never reached in three passes, so the child ends normally even though the name
  // matches.
  EXPECT_EXIT(passThreeTimes("after-write:4"), ::testing::ExitedWithCode(0), "survived pass 3\n$");
}

#else

TEST(SyncCrashPointDeathTest, ABuildWithoutTestHooksHasNoCrashPoints) {
  GTEST_SKIP() << "crash points act only in builds with test hooks";
}

#endif

}  // namespace
}  // namespace lumarex
