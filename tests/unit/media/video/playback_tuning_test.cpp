/*
 * Checks that playback tuning reaches a libmpv player and passes over a player of another backend.
 * The name and value pairs go to the player through applyVideoPlaybackTuning, or one at a time
 * through setPlatformMediaPlayerProperty. A stub fails the test when a property arrives, while a
 * real player has its properties read back. The real player needs the numeric locale set and the
 * kit initialised before it is created, and is disposed of at the end.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "core/async.hpp"
#include "media/video/media_player.hpp"
#include "media/video/video_playback_tuning.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

// A player of another backend: any call that reaches it fails the test.
class OtherPlayer final : public MediaPlayer {
 public:
  MediaPlayerBackend backend() const override { return MediaPlayerBackend::other; }
  Task<void> setProperty(std::string, std::string, Duration) override {
    ADD_FAILURE() << "a property reached a player of another backend";
    co_return;
  }
  Task<void> command(std::vector<std::string>, Duration) override { co_return; }
  std::optional<std::string> property(const std::string&) override { return std::nullopt; }
  std::optional<RawScreenshot> screenshotRaw(const std::function<bool(const RawScreenshotInfo&)>&) override {
    return std::nullopt;
  }
  void onError(std::function<void(const std::string&)>) override {}
  Task<void> dispose(Duration) override { co_return; }
};

TEST(PlaybackTuning, PlatformTuningNeverRetriesInSoftware) {
  const auto tuning = VideoPlaybackTuning::platform();
  EXPECT_FALSE(tuning.retriesInSoftware());
  EXPECT_EQ(tuning.properties.front(), (std::pair<std::string, std::string>{"tone-mapping", "hable"}));
  // A named hardware decoder turns the retry on, which shows that the answer follows from the
  // hardwareDecoding field.
  EXPECT_TRUE((VideoPlaybackTuning{.hardwareDecoding = "mediacodec-copy"}.retriesInSoftware()));
}

TEST(PlaybackTuning, OtherBackendIsLeftAlone) {
  OtherPlayer player;
  EXPECT_NO_THROW(runUntilComplete(setPlatformMediaPlayerProperty(player, "hwdec", "no")));
}

TEST(PlaybackTuning, SetsPropertiesOnTheLibmpvPlayer) {
  // libmpv refuses to create a handle unless LC_NUMERIC is "C", so this comes before the player is
  // made.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(MediaPlayerKit::initialize());
  auto player = MediaPlayerKit::create(MediaPlayerSettings{.videoOutput = "null", .muted = true});
  runUntilComplete(applyVideoPlaybackTuning(*player, VideoPlaybackTuning::platform()));
  EXPECT_EQ(player->property("tone-mapping"), "hable");
  EXPECT_EQ(player->property("target-prim"), "bt.709");
  // The kit's errors reach the caller.
  EXPECT_THROW(runUntilComplete(setPlatformMediaPlayerProperty(*player, "no-such-property", "1")), MediaPlayerError);
  runUntilComplete(player->dispose(2s));
}

}  // namespace
}  // namespace lumarex
