// The system clock as a build for users has it: compiled here without test
// hooks, it never looks at the story's variable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "core/clock.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

TEST(SystemClockWithoutTestHooks, IgnoresTheStoryTime) {
  ::setenv(kTestNowVariable, "2001-02-03T04:05", 1);
  const auto before = std::chrono::system_clock::now();
  const auto now = SystemClock().now();
  const auto after = std::chrono::system_clock::now();
  ::unsetenv(kTestNowVariable);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace lumarex
