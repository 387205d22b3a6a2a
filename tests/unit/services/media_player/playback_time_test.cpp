#include "services/media_player/playback_time.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lumarex {
namespace {

using namespace std::chrono_literals;

TEST(PlaybackTime, FormatsDurations) {
  const std::pair<std::chrono::milliseconds, const char*> cases[] = {
      {0ms, "0:00"},
      {-5ms, "0:00"},
      {999ms, "0:00"},
      {5s, "0:05"},
      {59min + 59s, "59:59"},
      {1h + 2min + 3s, "1:02:03"},
      {10h + 999ms, "10:00:00"},
  };
  for (const auto& [duration, text] : cases) EXPECT_EQ(formatDuration(duration), text) << duration.count();
}

TEST(PlaybackTime, SeekTargetsRoundToTheMillisecondWithinTheVideo) {
  EXPECT_EQ(seekTargetForFraction(2001ms, 0.5), 1001ms);  // 1000.5 rounds up
  EXPECT_EQ(seekTargetForFraction(3ms, 1.0 / 3.0), 1ms);
  EXPECT_EQ(seekTargetForFraction(2000ms, 1.7), 2000ms);
  EXPECT_EQ(seekTargetForFraction(2000ms, -0.2), 0ms);
  EXPECT_EQ(seekTargetForFraction(2000ms, std::nan("")), 0ms);
  EXPECT_EQ(seekTargetForFraction(0ms, 0.5), 0ms);
}

TEST(PlaybackTime, MuteRestoresFullVolume) {
  EXPECT_EQ(toggledMuteVolume(35), 0);
  EXPECT_EQ(toggledMuteVolume(0), 100);
  EXPECT_EQ(toggledMuteVolume(toggledMuteVolume(35)), 100);
  EXPECT_EQ(toggledMuteVolume(-1), 100);
}

}  // namespace
}  // namespace lumarex
