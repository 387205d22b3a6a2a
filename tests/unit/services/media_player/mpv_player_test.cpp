#include "services/media_player/mpv_player.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "services/media_player/playable_path.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kFixtures = LUMAREX_VIDEO_FIXTURES;

// A player with sound off whose commands are logged, and what its streams
// said.
struct Probe {
  std::vector<std::vector<std::string>> commands;
  std::vector<bool> playing;
  bool completed = false;
  std::chrono::milliseconds position{-1};
  std::chrono::milliseconds duration{0};
  std::optional<double> volume;
  std::optional<VideoParams> params;
  std::vector<std::string> errors;
  int frames = 0;
  std::unique_ptr<MpvPlayer> player;

  Probe() {
    std::setlocale(LC_NUMERIC, "C");
    player = std::make_unique<MpvPlayer>(MpvPlayerOptions{
        .audioOutput = "null",
        .commandLog = [this](const std::vector<std::string>& words) { commands.push_back(words); },
    });
    player->listen({
        .playing = [this](bool now) { playing.push_back(now); },
        .completed = [this](bool now) { completed = now; },
        .position = [this](std::chrono::milliseconds at) { position = at; },
        .duration = [this](std::chrono::milliseconds d) { duration = d; },
        .volume = [this](double v) { volume = v; },
        .videoParams = [this](const VideoParams& p) { params = p; },
        .error = [this](const std::string& text) { errors.push_back(text); },
        .frame = [this] { ++frames; },
    });
  }
  ~Probe() {
    if (player && !player->disposed()) runUntilComplete(player->dispose());
  }
  bool isPlaying() const { return !playing.empty() && playing.back(); }
  int loadfiles() const {
    int count = 0;
    for (const auto& words : commands) count += !words.empty() && words.front() == "loadfile";
    return count;
  }
};

struct RefusedPath {
  const char* label;
  std::string path;
};
void PrintTo(const RefusedPath& path, std::ostream* out) {
  *out << path.label;
}

class PathsTheyRefuse : public ::testing::TestWithParam<RefusedPath> {};

TEST_P(PathsTheyRefuse, NeverReachLibmpv) {
  Probe probe;
  EXPECT_THROW(runUntilComplete(probe.player->open(GetParam().path, true)), MediaPlayerError);
  EXPECT_EQ(probe.loadfiles(), 0);
  EXPECT_FALSE(playableFilePath(GetParam().path));
}

const fs::path& scratch() {
  static const fs::path dir = [] {
    auto path = fs::temp_directory_path() / ("lumarex-player-" + std::to_string(::getpid()));
    fs::create_directories(path / "folder.mp4");
    ::mkfifo((path / "fifo.mp4").c_str(), 0600);
    return path;
  }();
  return dir;
}

INSTANTIATE_TEST_SUITE_P(MpvPlayer, PathsTheyRefuse,
                         ::testing::Values(RefusedPath{"http", "http://127.0.0.1:9/clip.mp4"},
                                           RefusedPath{"av", "av://lavfi:testsrc2"},
                                           RefusedPath{"lavfi", "lavfi://testsrc2"},
                                           RefusedPath{"relative", "clip_320x240.mp4"}, RefusedPath{"empty", ""},
                                           RefusedPath{"missing", (kFixtures / "no-such-clip.mp4").string()},
                                           RefusedPath{"folder", (scratch() / "folder.mp4").string()},
                                           RefusedPath{"fifo", (scratch() / "fifo.mp4").string()}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(MpvPlayer, HandsOverTheCanonicalPathAfterTheTuning) {
  Probe probe;
  runUntilComplete(probe.player->applyTuning(VideoPlaybackTuning::platform()));
  const auto roundabout = kFixtures / ".." / kFixtures.filename() / "clip_320x240.mp4";
  runUntilComplete(probe.player->open(roundabout.string(), false));
  ASSERT_EQ(probe.loadfiles(), 1);
  EXPECT_EQ(probe.commands.back(),
            (std::vector<std::string>{"loadfile", fs::canonical(kFixtures / "clip_320x240.mp4").string(), "replace"}));
  std::vector<std::string> setBeforeLoad;
  for (const auto& words : probe.commands) {
    if (words.front() == "set") setBeforeLoad.push_back(words[1]);
  }
  EXPECT_EQ(setBeforeLoad,
            (std::vector<std::string>{"tone-mapping", "target-trc", "target-prim", "hdr-compute-peak", "pause"}));
}

TEST(MpvPlayer, PlaysRendersAndReportsTheEndWithoutUnloading) {
  Probe probe;
  probe.player->setRenderSize(160, 120);
  runUntilComplete(probe.player->open((kFixtures / "clip_320x240.mp4").string(), true));
  ASSERT_TRUE(testing::waitFor([&] { return probe.isPlaying() && probe.position > 200ms; }));
  EXPECT_EQ(probe.params, (VideoParams{320, 240, 320, 240}));
  EXPECT_NEAR(static_cast<double>(probe.duration.count()), 2000.0, 100.0);
  ASSERT_TRUE(testing::waitFor([&] { return probe.frames > 0; }));
  const VideoFrame* frame = probe.player->latestFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width(), 160);
  EXPECT_EQ(frame->height(), 120);

  ASSERT_TRUE(testing::waitFor([&] { return probe.completed; }));
  EXPECT_FALSE(probe.isPlaying());
  EXPECT_TRUE(probe.errors.empty());
  // Replay: from the start, playing again.
  runUntilComplete(probe.player->seek(0ms));
  runUntilComplete(probe.player->play());
  ASSERT_TRUE(testing::waitFor([&] { return probe.isPlaying() && !probe.completed; }));
}

TEST(MpvPlayer, RenderSizeIsCappedAtTheVideoSize) {
  Probe probe;
  probe.player->setRenderSize(1600, 1200);
  runUntilComplete(probe.player->open((kFixtures / "clip_320x240.mp4").string(), false));
  ASSERT_TRUE(testing::waitFor([&] { return probe.frames > 0 && probe.params.has_value(); }));
  // Opened paused: the first frame shows, nothing plays.
  EXPECT_FALSE(probe.isPlaying());
  probe.player->setRenderSize(1600, 1200);
  const VideoFrame* frame = probe.player->latestFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_LE(frame->width(), 320);
  EXPECT_LE(frame->height(), 240);
}

TEST(MpvPlayer, BrokenFilesArriveOnTheErrorStream) {
  for (const char* name : {"truncated_320x240.mp4", "empty.mp4"}) {
    SCOPED_TRACE(name);
    Probe probe;
    runUntilComplete(probe.player->open((kFixtures / name).string(), true));
    ASSERT_TRUE(testing::waitFor([&] { return !probe.errors.empty(); }));
    EXPECT_FALSE(probe.isPlaying());
  }
}

TEST(MpvPlayer, VolumeIsLimitedAndReported) {
  Probe probe;
  runUntilComplete(probe.player->setVolume(140));
  ASSERT_TRUE(testing::waitFor([&] { return probe.volume == 100.0; }));
  runUntilComplete(probe.player->setVolume(0));
  ASSERT_TRUE(testing::waitFor([&] { return probe.volume == 0.0; }));
}

TEST(MpvPlayer, NothingIsReportedAfterDispose) {
  Probe probe;
  runUntilComplete(probe.player->open((kFixtures / "clip_320x240.mp4").string(), true));
  ASSERT_TRUE(testing::waitFor([&] { return probe.isPlaying(); }));
  runUntilComplete(probe.player->dispose());
  const auto positionAtDispose = probe.position;
  const int framesAtDispose = probe.frames;
  // Whatever was posted before the end runs now; nothing can be posted later.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(probe.position, positionAtDispose);
  EXPECT_EQ(probe.frames, framesAtDispose);
  EXPECT_THROW(runUntilComplete(probe.player->play()), MediaPlayerError);
}

// A page that goes away without dispose still ends its player, off the
// loop; `onEnded` says when libmpv is gone, so nothing outlives the test.
TEST(MpvPlayer, ADroppedPlayerEndsOnItsOwn) {
  std::setlocale(LC_NUMERIC, "C");
  bool ended = false;
  bool playing = false;
  auto player = std::make_unique<MpvPlayer>(MpvPlayerOptions{.audioOutput = "null", .onEnded = [&] { ended = true; }});
  player->listen({.playing = [&](bool now) { playing = now; }});
  runUntilComplete(player->open((kFixtures / "clip_320x240.mp4").string(), true));
  ASSERT_TRUE(testing::waitFor([&] { return playing; }));
  player.reset();
  EXPECT_FALSE(ended) << "the end is not waited for on this loop";
  ASSERT_TRUE(testing::waitFor([&] { return ended; }));
}

}  // namespace
}  // namespace lumarex
