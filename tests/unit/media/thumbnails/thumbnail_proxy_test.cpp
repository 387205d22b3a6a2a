/*
 * Tests full-size display proxies, video frame grabs and the gate that lets HEIF decodes through
 * one at a time. The fixture builds a private program folder, bin_, and uses it as the search
 * path, so a test decides which converters exist: real ones by link, or a script that hangs. Tasks
 * are driven by runUntilComplete, or started by hand and watched with waitFor when a test has to
 * look at them half way. The gate tests hold a pass with a flag and clear it to let the next task
 * in.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/files.hpp"
#include "media/thumbnails/decode_gate.hpp"
#include "media/thumbnails/display_proxy.hpp"
#include "media/thumbnails/video_thumbnail.hpp"
#include "support/wait.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A lookup with no results, given to hidden_ so that it behaves as a decoder whose library is
// absent.
void* findsNothing(const char*) {
  return nullptr;
}

// A process that is gone: no entry, or a zombie waiting for its reaper.
bool processGone(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The program name stands in parentheses and may itself contain spaces or a ')', so the search
  // runs from the end; the state letter is two characters further on. An empty pid opens
  // /proc/stat, whose first line has no ')', so a script that has not recorded its pid does not
  // pass for a dead process.
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

class DisplayProxies : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    heic_ = dir_ / "still.heic";
    fs::copy_file(fs::path(LUMAREX_MEDIA_FIXTURES) / "exif.heic", heic_);
  }

  // A directory holding only the named programs, as links to the real ones.
  void offer(const std::string& program) {
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
      if (fs::exists(fs::path(dir) / program)) {
        fs::create_symlink(fs::path(dir) / program, bin_ / program);
        return;
      }
    }
    // Reached when none of the three folders has the program; the test fails here and is not
    // skipped.
    FAIL() << program << " is not installed";
  }
  // A program that records its pid and the pid of a child it starts, then
  // waits for ever.
  void hang(const std::string& program) {
    const fs::path script = bin_ / program;
    // The line added to `runs` counts the starts. The shell's own pid and that of its sleeping
    // child go to separate files, so a test can tell whether both were killed.
    std::ofstream(script) << "#!/bin/sh\necho run >> " << (dir_ / "runs").string() << "\nsleep 300 &\necho $! > "
                          << (dir_ / "child").string() << "\necho $$ > " << (dir_ / "pid").string() << "\nwait\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // First line of a file in the scratch folder, or an empty string while the file does not exist.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::string text;
    std::getline(in, text);
    return text;
  }
  int runs() {
    std::ifstream in(dir_ / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  // The one-second limits are far below the script's 300-second sleep, so a hanging program is
  // ended by the limit.
  DisplayProxyTools tools(const HeifDecoder* heif) {
    DisplayProxyTools tools;
    tools.heif = heif;
    tools.programs.searchPath = bin_.string();
    tools.programs.converterLimit = 1s;
    tools.programs.frameGrabLimit = 1s;
    return tools;
  }
  std::optional<fs::path> proxy(const DisplayProxyTools& tools) {
    return runUntilComplete(generateDisplayProxy(*CachedImageDescriptor::fromSource(heic_.string()), cache_, tools));
  }
  std::vector<std::string> cacheFiles() {
    std::vector<std::string> names;
    if (!fs::exists(cache_)) return names;
    for (const auto& entry : fs::directory_iterator(cache_)) names.push_back(entry.path().filename().string());
    return names;
  }

  testing::ScratchDir dir_;
  // bin_ and cache_ are built from dir_, so they have to be declared after it.
  fs::path bin_ = dir_ / "bin";
  fs::path cache_ = dir_ / "cache";
  fs::path heic_;
  HeifDecoder hidden_{findsNothing};
};

TEST_F(DisplayProxies, NativeLibheifWritesAFullSizeJpeg) {
  ASSERT_TRUE(platformHeifDecoderAvailable());
  const auto made = proxy(tools(&platformHeifDecoder()));
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->filename().string().ends_with("_v4_display.jpg"));
  EXPECT_EQ(testing::jpegSize(*made), (std::pair{16, 12}));
  // The finished proxy is the only file, so its part was renamed or removed.
  EXPECT_EQ(cacheFiles(), std::vector<std::string>{made->filename().string()});
}

TEST_F(DisplayProxies, WithoutTheNativeDecoderHeifConvertMakesIt) {
  offer("heif-convert");
  const auto made = proxy(tools(&hidden_));
  ASSERT_TRUE(made);
  EXPECT_EQ(testing::jpegSize(*made), (std::pair{16, 12}));
}

TEST_F(DisplayProxies, NoConverterOnThePathGivesNoneAndLeavesNothing) {
  EXPECT_FALSE(proxy(tools(&hidden_)));
  EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(DisplayProxies, ConvertersAreOrderedAndGetAbsolutePathsOnly) {
  // bin_ is still empty, yet three commands come back: the list is built without checking that
  // each program exists.
  const auto commands = buildConversionCommands("rel/a.heic", "/c/x.part.jpg", {.searchPath = bin_.string()});
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].program, "heif-convert");
  EXPECT_TRUE(fs::path(commands[0].arguments[0]).is_absolute());
  EXPECT_EQ(commands[1].program, "magick");
  EXPECT_EQ(commands[2].program, "ffmpeg");
  EXPECT_NE(std::find(commands[2].arguments.begin(), commands[2].arguments.end(), "file"), commands[2].arguments.end());
  // ImageMagick would read "[0]" as a frame selector.
  const auto bracket = buildConversionCommands("/p/a[0].heic", "/c/x.part.jpg", {.searchPath = bin_.string()});
  ASSERT_EQ(bracket.size(), 2u);
  EXPECT_EQ(bracket[1].program, "ffmpeg");
  // Where only ImageMagick 6 is installed, its program is "convert".
  std::ofstream(bin_ / "convert") << "#!/bin/sh\n";
  fs::permissions(bin_ / "convert", fs::perms::owner_all);
  // `convert` takes the place in the order that `magick` had above.
  EXPECT_EQ(buildConversionCommands("/p/a.heic", "/c/x.jpg", {.searchPath = bin_.string()})[1].program, "convert");
}

TEST_F(DisplayProxies, AHungConverterIsKilledWithItsChildrenAndLeavesNoPart) {
  hang("heif-convert");
  EXPECT_FALSE(proxy(tools(&hidden_)));
  EXPECT_TRUE(cacheFiles().empty());
  // The pids may linger for a moment after the proxy has given up, so the test waits for both to
  // disappear.
  EXPECT_TRUE(testing::waitFor([&] { return processGone(read("pid")) && processGone(read("child")); }));
}

TEST_F(DisplayProxies, AHungFrameGrabIsKilledAndNotTriedAgain) {
  hang("ffmpeg");
  const fs::path video = fs::path(LUMAREX_VIDEO_FIXTURES) / "clip_1080p.mp4";
  const fs::path out = cache_ / "frame.jpg";
  fs::create_directories(cache_);
  EXPECT_FALSE(extractVideoFrameWithFfmpeg(320, out, video, tools(nullptr).programs));
  EXPECT_FALSE(fs::exists(out));
  // One line means one start: a second try would cost the whole time limit again.
  EXPECT_EQ(runs(), 1);
  EXPECT_TRUE(testing::waitFor([&] { return processGone(read("pid")) && processGone(read("child")); }));
}

TEST_F(DisplayProxies, TheFrameGrabFitsTheVideoIntoTheLongestSide) {
  offer("ffmpeg");
  const fs::path video = fs::path(LUMAREX_VIDEO_FIXTURES) / "clip_1080p.mp4";
  fs::create_directories(cache_);
  const auto made = runUntilComplete(
      generateVideoThumbnail(video, cache_ / "t.jpg", thumbnailCacheProfileForLevel(2),
                             {onlyFilmContainers(ffmpegVideoFrameGenerator({.searchPath = bin_.string()}))}));
  ASSERT_TRUE(made);
  // The frame is fitted into 320 and keeps its 16:9 shape: 320 * 9 / 16 = 180.
  EXPECT_EQ(testing::jpegSize(*made), (std::pair{320, 180}));
  EXPECT_EQ(cacheFiles(), std::vector<std::string>{"t.jpg"});
}

TEST_F(DisplayProxies, AFileThatIsNoFilmStartsNoProgram) {
  hang("ffmpeg");
  const fs::path fake = dir_ / "fake.mp4";
  testing::writeBytes(fake, "definitely not a film");
  fs::create_directories(cache_);
  const auto made = runUntilComplete(
      generateVideoThumbnail(fake, cache_ / "t.jpg", thumbnailCacheProfileForLevel(2),
                             {onlyFilmContainers(ffmpegVideoFrameGenerator({.searchPath = bin_.string()}))}));
  EXPECT_FALSE(made);
  // The script records its start before anything else, so a count of 0 shows that the file was
  // turned away before ffmpeg was run.
  EXPECT_EQ(runs(), 0);
}

// Enters `gate`, notes `name` in `order` and keeps the pass until `hold`
// is cleared.
Task<void> passThrough(DecodeGate& gate, std::string name, std::vector<std::string>& order, const bool& hold) {
  // The pass is a local of the coroutine, so the gate opens for the next task when this one ends
  // or is destroyed. `order` and `hold` are references and have to outlive the task.
  DecodeGate::Pass pass = co_await gate.enter();
  order.push_back(name);
  while (hold) co_await yieldToLoop();
}

TEST(DecodeGate, LetsOneThroughAtATimeInTheOrderTheyCame) {
  DecodeGate gate;
  std::vector<std::string> order;
  bool holdA = true, holdB = true, holdC = true;
  // Creating the tasks does not queue them; the order of the start calls below does.
  Task<void> a = passThrough(gate, "a", order, holdA);
  Task<void> b = passThrough(gate, "b", order, holdB);
  Task<void> c = passThrough(gate, "c", order, holdC);
  a.start();
  b.start();
  c.start();
  ASSERT_TRUE(testing::waitFor([&] { return gate.waiting() == 2; }));
  EXPECT_EQ(order, std::vector<std::string>{"a"});
  holdA = false;
  ASSERT_TRUE(testing::waitFor([&] { return a.done() && order.size() == 2; }));
  EXPECT_EQ(order.back(), "b");
  EXPECT_EQ(gate.waiting(), 1u);
  holdB = false;
  ASSERT_TRUE(testing::waitFor([&] { return b.done() && order.size() == 3; }));
  EXPECT_EQ(order.back(), "c");
  holdC = false;
  ASSERT_TRUE(testing::waitFor([&] { return c.done(); }));
  EXPECT_FALSE(gate.busy());
}

TEST(DecodeGate, AWaiterDroppedBeforeItRanLeavesTheWayFree) {
  struct Case {
    const char* name;
    bool grantedFirst;  // dropped after the way was given to it
  };
  for (const Case& drop : {Case{"while waiting", false}, Case{"once let through", true}}) {
    SCOPED_TRACE(drop.name);
    DecodeGate gate;
    std::vector<std::string> order;
    // holdB is never cleared: if the dropped b still got in, it would keep the gate and c would
    // not finish. c does not hold, so it runs through as soon as it is let in.
    bool holdA = true, holdB = true, holdC = false;
    Task<void> a = passThrough(gate, "a", order, holdA);
    a.start();
    // Held by pointer so that the test can destroy the task while it is suspended.
    auto b = std::make_unique<Task<void>>(passThrough(gate, "b", order, holdB));
    b->start();
    Task<void> c = passThrough(gate, "c", order, holdC);
    c.start();
    ASSERT_TRUE(testing::waitFor([&] { return gate.waiting() == 2; }));
    // Released outside a loop step: b is let through, its resumption still
    // to run when it is dropped.
    if (drop.grantedFirst) {
      holdA = false;
      ASSERT_TRUE(testing::waitFor([&] { return a.done(); }));
      // Only c is still queued, so b has been given the way but has not yet noted its name.
      ASSERT_EQ(gate.waiting(), 1u);
      b.reset();
    } else {
      b.reset();
      // Dropping b takes it out of the queue at once, before a lets go.
      EXPECT_EQ(gate.waiting(), 1u);
      holdA = false;
    }
    ASSERT_TRUE(testing::waitFor([&] { return c.done(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(gate.busy());
  }
}

// A proxy waits at the process's gate while another full-size decode holds
// it, and a decode that fails lets the next one through.
TEST_F(DisplayProxies, NativeDecodesPassTheProcessGateOneAtATime) {
  ASSERT_TRUE(platformHeifDecoderAvailable());
  DecodeGate& gate = fullSizeHeifDecodeGate();
  // The gate is shared by the whole process, so an earlier test that left it held would spoil the
  // counts below.
  ASSERT_FALSE(gate.busy());
  const fs::path broken = dir_ / "broken.heic";
  {
    const std::string bytes = files::readAll(heic_);
    std::ofstream(broken, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  std::optional<DecodeGate::Pass> held;
  // The gate and the result go in as parameters, not captures: the lambda object is gone after
  // this statement, while the coroutine it started still runs.
  Task<void> holder = [](DecodeGate& g, std::optional<DecodeGate::Pass>& out) -> Task<void> {
    out.emplace(co_await g.enter());
  }(gate, held);
  runUntilComplete(std::move(holder));
  ASSERT_TRUE(held);

  Task<bool> failing = generateHighEfficiencyDisplayProxy(broken, dir_ / "broken.jpg", tools(&platformHeifDecoder()));
  Task<bool> good = generateHighEfficiencyDisplayProxy(heic_, dir_ / "good.jpg", tools(&platformHeifDecoder()));
  // The failing decode is started first and so is ahead in the queue; the good one can finish only
  // if the failure gives the pass back.
  failing.start();
  good.start();
  ASSERT_TRUE(testing::waitFor([&] { return gate.waiting() == 2; }));
  EXPECT_FALSE(failing.done());
  EXPECT_FALSE(good.done());
  // Destroying the pass opens the gate, and the two waiting decodes follow one after the other.
  held.reset();
  ASSERT_TRUE(testing::waitFor([&] { return failing.done() && good.done(); }));
  EXPECT_FALSE(failing.result());
  EXPECT_TRUE(good.result());
  EXPECT_EQ(testing::jpegSize(dir_ / "good.jpg"), (std::pair{16, 12}));
  EXPECT_FALSE(gate.busy());
}

}  // namespace
}  // namespace lumarex
