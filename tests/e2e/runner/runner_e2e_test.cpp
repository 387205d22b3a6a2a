// The runner end to end: the real executable with the test app library, on a
// private X display, a private session bus and a private home per test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/value_text.hpp"
#include "runner_harness.hpp"

namespace lumarex::testing {
namespace {

using engine::parseValue;
using engine::Value;
using Bus = RunnerSandbox::Bus;

// rfind is given start position 0, so it can match only at the very beginning and doesn't search
// the rest of the line. An empty prefix matches any line.
bool startsWith(const std::string& line, const std::string& prefix) {
  return line.rfind(prefix, 0) == 0;
}

// The tests compare this count with an exact number, so a message sent twice fails them just as a
// lost one does.
std::size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return startsWith(l, prefix); });
}

// The value of a "reply CHANNEL METHOD success VALUE" line.
Value successValue(const std::string& line) {
  // The searched text is nine characters long with its two spaces, so the value begins at at + 9.
  auto at = line.find(" success ");
  if (at == std::string::npos) {
    // ASSERT macros can't be used in a function that returns a value. The failure is recorded here
    // and the caller goes on with a default Value.
    ADD_FAILURE() << "not a success: " << line;
    return Value();
  }
  return parseValue(line.substr(at + 9));
}

// A file that can't be opened reads as an empty string, so a caller that polls needs no separate
// check for a file that isn't there yet.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first launch stays alive through the whole test. Each later one must end with status 0 after
// passing on its arguments, and the effect is read from the first one's messages in the shared
// transcript.
TEST(RunnerE2eTest, SecondLaunchesHandOverFilesOrActivation) {
  RunnerSandbox sandbox;
  Child& first = sandbox.launch({"photo.jpg"}, "waitframe");
  ASSERT_TRUE(sandbox.waitForPrefix("frame")) << sandbox.log(0);
  EXPECT_EQ(sandbox.transcript().front(), "entry [\"photo.jpg\"]");

  // This differs from the default working folder of a launch, so b.png gets the expected path only
  // if it is resolved against the folder of the launch that named it and not against that of the
  // running app.
  std::string elsewhere = sandbox.root() + "/home";
  // Only b.png counts as a file here. If the option or the empty argument were passed on as well,
  // the count of three opened messages further down would be too high.
  Child& second = sandbox.launch({"--foo", "", "b.png"}, "", elsewhere);
  EXPECT_EQ(second.waitExit(10000), std::optional<int>(0)) << sandbox.log(1);
  auto opened = sandbox.waitForPrefix("message lumarex/external_media opened");
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened,
            "message lumarex/external_media opened {\"path\": \"" + elsewhere + "/b.png\", \"holdsOriginal\": true}");

  Child& third = sandbox.launch({});
  EXPECT_EQ(third.waitExit(10000), std::optional<int>(0)) << sandbox.log(2);
  ASSERT_TRUE(sandbox.waitForPrefix("message lumarex/external_media activated null"));

  // An option alone names no file, so this start counts as an activation just like the one without
  // arguments.
  Child& fourth = sandbox.launch({"-v"});
  EXPECT_EQ(fourth.waitExit(10000), std::optional<int>(0)) << sandbox.log(3);
  // Waiting for the prefix would return at once with the line left by the third launch. The
  // predicate therefore ignores the line it is given and counts over the whole transcript, using
  // waitForLine only for its polling and timeout.
  ASSERT_TRUE(sandbox.waitForLine([&](const std::string&) {
    return countPrefix(sandbox.transcript(), "message lumarex/external_media activated") == 2;
  }));

  // URIs count by their local path; one without a local path is skipped.
  Child& fifth = sandbox.launch({"file:///tmp/x%20y.jpg", "https://example.com/a.jpg", "c.txt"});
  EXPECT_EQ(fifth.waitExit(10000), std::optional<int>(0)) << sandbox.log(4);
  // Three is the running total: one file from the second launch and two from this one, since the
  // https address adds none.
  ASSERT_TRUE(sandbox.waitForLine([&](const std::string&) {
    return countPrefix(sandbox.transcript(), "message lumarex/external_media opened") == 3;
  })) << sandbox.log(0);

  auto lines = sandbox.transcript();
  EXPECT_EQ(countPrefix(lines, "entry "), 1u) << "only the first launch starts the app";
  std::vector<std::string> openedPaths;
  const std::string prefix = "message lumarex/external_media opened ";
  for (const auto& line : lines) {
    if (startsWith(line, prefix))
      openedPaths.push_back(parseValue(line.substr(prefix.size())).find("path")->as<std::string>());
  }
  // The comparison fixes the order as well as the paths. The %20 of the file URI has become a
  // space, and c.txt lies under work because this launch was given no folder of its own.
  EXPECT_EQ(openedPaths,
            (std::vector<std::string>{elsewhere + "/b.png", "/tmp/x y.jpg", sandbox.root() + "/work/c.txt"}));
  EXPECT_TRUE(first.running());
}

TEST(RunnerE2eTest, AnswersEveryChannelCallAndClosesOnRequest) {
  RunnerSandbox sandbox;
  Child& runner = sandbox.launch(
      {},
      "waitframe; call lumarex/wallpaper describe; call lumarex/wallpaper other; "
      "call app.lumarex/window_chrome getState; call app.lumarex/window_chrome frobnicate; "
      "call app.lumarex/window_chrome setAppearance {\"brightness\": \"dark\"}; "
      "call app.lumarex/window_chrome setAppearance; "
      "call lumarex/external_media takePending; call lumarex/external_media release {\"path\": \"/x.jpg\"}; "
      "call lumarex/external_media other; call lumarex/nobody ping; "
      "call app.lumarex/window_chrome close");
  ASSERT_TRUE(sandbox.waitForPrefix("reply app.lumarex/window_chrome close")) << sandbox.log(0);
  EXPECT_EQ(runner.waitExit(10000), std::optional<int>(0)) << sandbox.log(0);

  // Replies are looked up by "channel method", so the checks below don't depend on the order in
  // which the answers arrived.
  std::map<std::string, std::string> replies;
  for (const auto& line : sandbox.transcript()) {
    if (!startsWith(line, "reply ")) continue;
    std::istringstream in(line);
    std::string word, channel, method;
    in >> word >> channel >> method;
    std::string key = channel + " " + method;
    // setAppearance is called twice, first with a map and then without arguments. The suffix keeps
    // the second reply from overwriting the first; a third call of the same method would replace
    // the "#2" entry.
    if (replies.count(key)) key += "#2";
    // This keeps what follows the method and one space: "reply lumarex/wallpaper other
    // notImplemented" leaves "notImplemented". The search starts at the beginning of the line, so
    // a method added to the script must not also occur inside its channel name.
    replies[key] = line.substr(line.find(method) + method.size() + 1);
  }
  EXPECT_EQ(replies["lumarex/wallpaper describe"],
            "success {\"mode\": \"inAppCrop\", \"screenWidth\": 1920, \"screenHeight\": 1080}");
  EXPECT_EQ(replies["lumarex/wallpaper other"], "notImplemented");
  EXPECT_EQ(replies["app.lumarex/window_chrome frobnicate"], "notImplemented");
  EXPECT_EQ(replies["app.lumarex/window_chrome setAppearance"], "success null");
  EXPECT_EQ(replies["app.lumarex/window_chrome setAppearance#2"], "success null");
  EXPECT_EQ(replies["lumarex/external_media takePending"], "success null");
  EXPECT_EQ(replies["lumarex/external_media release"], "success null");
  EXPECT_EQ(replies["lumarex/external_media other"], "notImplemented");
  EXPECT_EQ(replies["lumarex/nobody ping"], "notImplemented");
  EXPECT_EQ(replies["app.lumarex/window_chrome close"], "success null");

  // Skips the eight characters of "success ". If the reply were missing, operator[] would give an
  // empty string and substr(8) would throw, which also fails the test.
  Value state = parseValue(replies["app.lumarex/window_chrome getState"].substr(8));
  const auto& entries = state.as<engine::ValueMap>();
  std::vector<std::string> keys;
  for (const auto& [key, value] : entries) keys.push_back(key.as<std::string>());
  // Comparing vectors checks the order of the keys too, so a key that is added, dropped or moved
  // in the state has to be changed here as well.
  EXPECT_EQ(keys, (std::vector<std::string>{"customFrame", "buttonSide", "nativeButtons", "buttonsInset", "buttons",
                                            "fullScreen", "maximized", "active", "translucencyAvailable"}));
  EXPECT_EQ(*state.find("customFrame"), Value(false)) << "no window manager, so no GNOME Shell";
  EXPECT_EQ(*state.find("buttonSide"), Value("none"));
  EXPECT_EQ(*state.find("buttons"), Value(engine::ValueList{}));
  EXPECT_EQ(*state.find("buttonsInset"), Value(0.0));
  EXPECT_EQ(*state.find("fullScreen"), Value(false));
  EXPECT_EQ(*state.find("maximized"), Value(false));
  // Only the type is checked, so the test passes whether or not the window has the focus.
  EXPECT_TRUE(state.find("active")->is<bool>());
  EXPECT_EQ(*state.find("translucencyAvailable"), Value(false));
}

TEST(RunnerE2eTest, WindowStateIsSavedAfterResizeAndRestoredWithoutRewrites) {
  RunnerSandbox sandbox;
  // The first pause leaves time for the initial size to be saved before the resize. The second
  // keeps the window open long enough for the delayed save to happen by itself, so that it isn't
  // the closing that writes the new size.
  Child& first = sandbox.launch({},
                                "waitframe; sleep 1500; resize 900 700; sleep 2000; "
                                "call app.lumarex/window_chrome close");
  ASSERT_TRUE(sandbox.waitForPrefix("resized", 15000)) << sandbox.log(0);
  // The clock starts when polling finds the line, which can be a little after the resize itself.
  // The measured delay may therefore come out slightly short, which matters when choosing the
  // lower bound below.
  auto resizedAt = std::chrono::steady_clock::now();
  // The settled first frame was saved; the resize is not saved at once.
  std::string before = readFile(sandbox.statePath());
  EXPECT_NE(before.find("Width=1280\nHeight=720\n"), std::string::npos) << before;
  std::string after;
  // Ends at the first read that shows the new width, or after three seconds. In the second case
  // after still holds the old contents and the comparison of the whole file fails.
  while (std::chrono::steady_clock::now() - resizedAt < std::chrono::seconds(3)) {
    after = readFile(sandbox.statePath());
    if (after.find("Width=900") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto savedAfter = std::chrono::steady_clock::now() - resizedAt;
  EXPECT_GE(savedAfter, std::chrono::milliseconds(350));
  EXPECT_EQ(after, "[Window]\nVersion=1\nWidth=900\nHeight=700\nX=0\nY=0\nMaximized=false\n");
  ASSERT_EQ(first.waitExit(10000), std::optional<int>(0)) << sandbox.log(0);

  struct stat saved {};
  ASSERT_EQ(stat(sandbox.statePath().c_str(), &saved), 0);
  // All launches of a sandbox write to the same transcript. Without the removal, the wait for
  // "size" below would find the line of the first launch. The first process has already ended, so
  // it can't write the file again.
  std::filesystem::remove(sandbox.transcriptPath());
  Child& second = sandbox.launch({}, "waitframe; sleep 1500; call app.lumarex/window_chrome close");
  ASSERT_TRUE(sandbox.waitForPrefix("size")) << sandbox.log(1);
  EXPECT_EQ(*sandbox.waitForPrefix("size"), "size 900 700");
  ASSERT_EQ(second.waitExit(10000), std::optional<int>(0)) << sandbox.log(1);
  struct stat again {};
  ASSERT_EQ(stat(sandbox.statePath().c_str(), &again), 0);
  // A save that replaces the file would give it a new inode, and one that writes in place would
  // change its modification time. The two checks together cover both ways.
  EXPECT_EQ(again.st_ino, saved.st_ino) << "an unchanged state must not be rewritten";
  EXPECT_EQ(again.st_mtim.tv_nsec, saved.st_mtim.tv_nsec);
}

TEST(RunnerE2eTest, RelativeStateHomeIsIgnored) {
  RunnerSandbox sandbox;
  // The extra variable replaces the absolute XDG_STATE_HOME that launch sets otherwise. The XDG
  // rules have relative paths ignored, so the state must land in .local/state under HOME.
  Child& runner = sandbox.launch({}, "waitframe; call app.lumarex/window_chrome close", "", "",
                                 {{"XDG_STATE_HOME", "relative/state"}});
  EXPECT_EQ(runner.waitExit(10000), std::optional<int>(0)) << sandbox.log(0);
  EXPECT_TRUE(std::filesystem::exists(sandbox.root() + "/home/.local/state/app.lumarex.linux/window-state.ini"));
  // The runner's working folder is work, so this is where the relative path would have led had it
  // been used.
  EXPECT_FALSE(std::filesystem::exists(sandbox.root() + "/work/relative"));
}

TEST(RunnerE2eTest, UnwritableStateFolderWarnsAndGoesOn) {
  RunnerSandbox sandbox;
  // A plain file sits where the state folder should be. Creating the folder then fails whatever
  // the user's rights are, whereas a read-only folder would not stop a test run as root.
  std::ofstream(sandbox.root() + "/state/app.lumarex.linux") << "in the way";
  Child& runner = sandbox.launch({}, "waitframe; call app.lumarex/window_chrome close");
  EXPECT_EQ(runner.waitExit(10000), std::optional<int>(0)) << sandbox.log(0);
  EXPECT_NE(sandbox.log(0).find("Could not save the window state to " + sandbox.statePath() + ": "), std::string::npos)
      << sandbox.log(0);
}

// One state file and the window it must lead to. The name becomes part of the test name, so it may
// hold only letters, digits and underscores; geometry is "X Y WIDTH HEIGHT" as the app's geometry
// command prints it.
struct RestoreCase {
  const char* name;
  const char* file;
  const char* geometry;
};

class RestoreTest : public ::testing::TestWithParam<RestoreCase> {};

// GoogleTest finds this by argument type and prints the case name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const RestoreCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(RestoreTest, PlacesTheWindowFromTheStateFile) {
  const RestoreCase& c = GetParam();
  RunnerSandbox sandbox;
  // The stream on the next line creates the file but not its folders. Without this step nothing
  // would be written, and the window would open with its defaults.
  std::filesystem::create_directories(sandbox.root() + "/state/app.lumarex.linux");
  std::ofstream(sandbox.statePath()) << c.file;
  sandbox.launch({}, "waitframe; sleep 300; geometry");
  auto geometry = sandbox.waitForPrefix("geometry ");
  ASSERT_TRUE(geometry) << sandbox.log(0);
  // Nine is the length of "geometry ", so only the four numbers are compared.
  EXPECT_EQ(geometry->substr(9), c.geometry);
}

// On the 1920x1080 screen, a position outside it gives way to the centre: (1920 - 800) / 2 = 560
// and (1080 - 600) / 2 = 240. A size larger than the screen is cut down to it. A missing height
// discards the saved width and position too, leaving 1280x720, while a missing Y discards only the
// position and keeps 800x600.
INSTANTIATE_TEST_SUITE_P(
    StateFiles, RestoreTest,
    ::testing::Values(
        RestoreCase{"position", "[Window]\nVersion=1\nWidth=800\nHeight=600\nX=100\nY=50\nMaximized=false\n",
                    "100 50 800 600"},
        RestoreCase{"gone_monitor", "[Window]\nVersion=1\nWidth=800\nHeight=600\nX=5000\nY=3000\n", "560 240 800 600"},
        RestoreCase{"too_large", "[Window]\nVersion=1\nWidth=3000\nHeight=2000\nX=0\nY=0\n", "0 0 1920 1080"},
        RestoreCase{"missing_height", "[Window]\nVersion=1\nWidth=800\nX=10\nY=10\n", "0 0 1280 720"},
        RestoreCase{"garbage", "not a key file\n", "0 0 1280 720"},
        RestoreCase{"only_x", "[Window]\nVersion=1\nWidth=800\nHeight=600\nX=300\n", "0 0 800 600"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunnerE2eTest, WindowCannotShrinkBelowTheViewMinimum) {
  RunnerSandbox sandbox;
  sandbox.launch({}, "waitframe; resize 200 100; sleep 500; geometry");
  auto geometry = sandbox.waitForPrefix("geometry ");
  ASSERT_TRUE(geometry) << sandbox.log(0);
  // Takes the last two fields. In "geometry 0 0 480 360" the inner rfind finds the space before
  // 360, and the outer one, starting one character earlier, finds the space before 480. The
  // position is left out because only the size matters here.
  EXPECT_EQ(geometry->substr(geometry->rfind(' ', geometry->rfind(' ') - 1) + 1), "480 360");
}

TEST(RunnerE2eTest, ForeignStateFileVersionIsIgnored) {
  RunnerSandbox sandbox;
  std::filesystem::create_directories(sandbox.root() + "/state/app.lumarex.linux");
  // The size is complete and above the minimum, so only the version number can be the reason for
  // it being ignored.
  std::ofstream(sandbox.statePath()) << "[Window]\nVersion=2\nWidth=700\nHeight=500\nMaximized=false\n";
  sandbox.launch({}, "waitframe");
  ASSERT_TRUE(sandbox.waitForPrefix("size")) << sandbox.log(0);
  EXPECT_EQ(*sandbox.waitForPrefix("size"), "size 1280 720");
}

// Both sides are below the minimum, and each is raised to its own limit: 300 becomes 480 and 200
// becomes 360. The file is otherwise accepted, or the window would open at 1280x720.
TEST(RunnerE2eTest, SmallSavedSizeGrowsToTheMinimum) {
  RunnerSandbox sandbox;
  std::filesystem::create_directories(sandbox.root() + "/state/app.lumarex.linux");
  std::ofstream(sandbox.statePath()) << "[Window]\nVersion=1\nWidth=300\nHeight=200\nMaximized=false\n";
  sandbox.launch({}, "waitframe");
  ASSERT_TRUE(sandbox.waitForPrefix("size")) << sandbox.log(0);
  EXPECT_EQ(*sandbox.waitForPrefix("size"), "size 480 360");
}

// One kind of window manager and the chrome state expected under it. The buttons are written as
// value text and parsed before the comparison, so spacing in the text doesn't matter.
struct FrameCase {
  const char* name;
  bool gnomeShell;
  bool customFrame;
  const char* buttons;
  const char* side;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class CustomFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(CustomFrameTest, FollowsTheWindowManagerName) {
  const FrameCase& c = GetParam();
  RunnerSandbox sandbox;
  // Either branch returns only after its window manager step has succeeded, so the runner starts
  // with the manager in place. A failed step ends the test here instead of showing up as a wrong
  // frame state.
  if (c.gnomeShell) {
    ASSERT_EQ(sandbox.runOnDisplay({LUMAREX_FAKE_WM, "GNOME Shell"}), 0);
  } else {
    ASSERT_TRUE(sandbox.startOpenbox());
  }
  sandbox.launch({}, "waitframe; call app.lumarex/window_chrome getState");
  auto reply = sandbox.waitForPrefix("reply app.lumarex/window_chrome getState", 15000);
  ASSERT_TRUE(reply) << sandbox.log(0);
  Value state = successValue(*reply);
  EXPECT_EQ(*state.find("customFrame"), Value(c.customFrame));
  EXPECT_EQ(*state.find("buttons"), parseValue(c.buttons));
  EXPECT_EQ(*state.find("buttonSide"), Value(c.side));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, CustomFrameTest,
                         ::testing::Values(FrameCase{"gnome", true, true, "[\"minimize\", \"maximize\", \"close\"]",
                                                     "right"},
                                           FrameCase{"openbox", false, false, "[]", "none"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunnerE2eTest, MaximizeIsReportedAndRememberedWithTheNormalSize) {
  RunnerSandbox sandbox;
  ASSERT_TRUE(sandbox.startOpenbox());
  // Maximizing is carried out by the window manager, so it comes some time after the call. The
  // waitmessage step holds back the close until the app has been told, or the window could go
  // while still at its normal size.
  Child& first = sandbox.launch({},
                                "waitframe; sleep 1000; call app.lumarex/window_chrome getState; "
                                "call app.lumarex/window_chrome toggleMaximize; waitmessage \"maximized\": true; "
                                "call app.lumarex/window_chrome close");
  auto maximized = sandbox.waitForLine(
      [](const std::string& line) {
        return startsWith(line, "message app.lumarex/window_chrome stateChanged") &&
               line.find("\"maximized\": true") != std::string::npos;
      },
      15000);
  ASSERT_TRUE(maximized) << sandbox.log(0);
  ASSERT_EQ(first.waitExit(10000), std::optional<int>(0)) << sandbox.log(0);
  // Read only after the process has ended, so a save made during closing is included. The size
  // must be the normal 1280x720 and not the maximized one, which is what the window returns to
  // later.
  std::string saved = readFile(sandbox.statePath());
  EXPECT_NE(saved.find("Width=1280\nHeight=720\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Maximized=true\n"), std::string::npos) << saved;

  // The next start asks for the maximized window again.
  std::filesystem::remove(sandbox.transcriptPath());
  sandbox.launch({}, "waitframe; sleep 1000; call app.lumarex/window_chrome getState");
  auto reply = sandbox.waitForLine(
      [](const std::string& line) { return startsWith(line, "reply app.lumarex/window_chrome getState"); }, 15000);
  ASSERT_TRUE(reply) << sandbox.log(1);
  EXPECT_EQ(*successValue(*reply).find("maximized"), Value(true)) << *reply;
}

TEST(RunnerE2eTest, FullScreenHidesButKeepsTheMaximizedState) {
  RunnerSandbox sandbox;
  ASSERT_TRUE(sandbox.startOpenbox());
  // Each waitmessage lets the window manager finish one change before the next is asked for. The
  // last one needs both conditions in a single message, so the close can't happen between leaving
  // full screen and being maximized again.
  Child& runner =
      sandbox.launch({},
                     "waitframe; call app.lumarex/window_chrome toggleMaximize; waitmessage \"maximized\": true; "
                     "fullscreen; waitmessage \"fullScreen\": true; unfullscreen; "
                     "waitmessage \"fullScreen\": false & \"maximized\": true; "
                     "call app.lumarex/window_chrome close");
  ASSERT_TRUE(sandbox.waitForPrefix("reply app.lumarex/window_chrome close", 15000)) << sandbox.log(0);
  // The state is saved as the window goes, which may be after the reply.
  ASSERT_EQ(runner.waitExit(10000), std::optional<int>(0)) << sandbox.log(0);
  const std::string prefix = "message app.lumarex/window_chrome stateChanged ";
  std::vector<std::string> sent;
  for (const auto& line : sandbox.transcript()) {
    if (!startsWith(line, prefix)) continue;
    Value state = parseValue(line.substr(prefix.size()));
    std::string entry = "fullScreen=" + engine::formatValue(*state.find("fullScreen")) +
                        " maximized=" + engine::formatValue(*state.find("maximized"));
    // A message is also sent when some other part of the state changes, so equal neighbours are
    // merged. What remains is the sequence of distinct pairs of full screen and maximized.
    if (sent.empty() || sent.back() != entry) sent.push_back(entry);
  }
  // The window manager may pass through other states on the way; what counts
  // is full screen reported without maximized, and maximized again after it.
  auto full = std::find(sent.begin(), sent.end(), "fullScreen=true maximized=false");
  ASSERT_NE(full, sent.end()) << ::testing::PrintToString(sent);
  // The search ends at full and returns full when nothing is found. Being different from full
  // therefore means that the window was reported maximized before it went full screen.
  EXPECT_NE(std::find(sent.begin(), full, "fullScreen=false maximized=true"), full) << ::testing::PrintToString(sent);
  EXPECT_EQ(sent.back(), "fullScreen=false maximized=true") << ::testing::PrintToString(sent);
  // Neither the maximized nor the full-screen geometry is saved.
  std::string saved = readFile(sandbox.statePath());
  EXPECT_NE(saved.find("Width=1280\nHeight=720\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Maximized=true\n"), std::string::npos) << saved;
}

TEST(RunnerE2eTest, AppearanceSetsTheDarkPreference) {
  RunnerSandbox sandbox;
  // Before each malformed argument the preference is set to dark again. Without that, a false
  // afterwards could simply be left over from the step before and would not show that the argument
  // reset it.
  sandbox.launch(
      {},
      "waitframe; prefs; "
      "call app.lumarex/window_chrome setAppearance {\"brightness\": \"dark\", \"translucent\": true}; prefs; "
      "call app.lumarex/window_chrome setAppearance {\"brightness\": \"light\"}; prefs; "
      "call app.lumarex/window_chrome setAppearance {\"brightness\": \"dark\"}; prefs; "
      "call app.lumarex/window_chrome setAppearance; prefs; "
      "call app.lumarex/window_chrome setAppearance {\"brightness\": \"dark\"}; "
      "call app.lumarex/window_chrome setAppearance {\"brightness\": \"Dark\"}; prefs; "
      "call app.lumarex/window_chrome setAppearance {\"brightness\": \"dark\"}; "
      "call app.lumarex/window_chrome setAppearance [\"dark\"]; prefs");
  ASSERT_TRUE(sandbox.waitForPrefix("done")) << sandbox.log(0);
  std::vector<std::string> prefs;
  for (const auto& line : sandbox.transcript()) {
    if (startsWith(line, "prefer-dark ")) prefs.push_back(line.substr(12));
  }
  // In order: the start, dark, light, dark, no argument, "Dark" and a list. Only the exact
  // lower-case "dark" inside a map gives true, and a malformed argument clears the preference
  // instead of leaving it as it was.
  EXPECT_EQ(prefs, (std::vector<std::string>{"false", "true", "false", "true", "false", "false", "false"}));
}

TEST(RunnerE2eTest, LayoutChangesAreSentOnlyWhenTheStateChanges) {
  RunnerSandbox sandbox;
  ASSERT_EQ(sandbox.runOnDisplay({LUMAREX_FAKE_WM, "GNOME Shell"}), 0);
  // Four layouts are set but three messages are expected. "close: " with a trailing space gives
  // the same buttons as "close:", so it changes nothing; the pauses keep the effects of the steps
  // apart.
  sandbox.launch({},
                 "waitframe; sleep 500; call app.lumarex/window_chrome getState; layout close:; sleep 300; "
                 "layout close: ; sleep 300; layout close:close,maximize; sleep 300; layout menu:; sleep 300");
  ASSERT_TRUE(sandbox.waitForPrefix("done", 15000)) << sandbox.log(0);
  const std::string prefix = "message app.lumarex/window_chrome stateChanged ";
  std::vector<std::string> sent;
  // State messages sent while the window starts up vary in number and are not the subject here.
  // Counting begins at the getState reply, after which only the layout changes are expected to
  // cause messages.
  bool afterGetState = false;
  for (const auto& line : sandbox.transcript()) {
    if (startsWith(line, "reply app.lumarex/window_chrome getState")) afterGetState = true;
    if (!afterGetState || !startsWith(line, prefix)) continue;
    Value state = parseValue(line.substr(prefix.size()));
    sent.push_back(engine::formatValue(*state.find("buttons")) + " " + state.find("buttonSide")->as<std::string>());
  }
  // Buttons before the colon are on the left. "menu:" leaves none of the three known buttons, so
  // the list is empty and the side becomes "none".
  EXPECT_EQ(sent, (std::vector<std::string>{"[\"close\"] left", "[\"close\", \"maximize\"] left", "[] none"}));
}

TEST(RunnerE2eTest, WithoutASessionBusEveryLaunchRunsOnItsOwn) {
  RunnerSandbox sandbox(Bus::none);
  Child& first = sandbox.launch({"a.jpg"}, "waitframe");
  ASSERT_TRUE(sandbox.waitForPrefix("frame")) << sandbox.log(0);
  Child& second = sandbox.launch({"b.jpg"}, "waitframe");
  // Both processes write to the same transcript, so a second frame line shows that the second
  // launch opened its own window. Waiting for the prefix would be satisfied by the first one's
  // line.
  ASSERT_TRUE(sandbox.waitForLine([&](const std::string&) { return countPrefix(sandbox.transcript(), "frame") == 2; }))
      << sandbox.log(1);
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(second.running());
  EXPECT_EQ(countPrefix(sandbox.transcript(), "entry [\"b.jpg\"]"), 1u);
}

TEST(RunnerE2eTest, RefusedRegistrationLogsAndRunsWithoutSingleInstance) {
  // This bus can be reached but denies the application name, unlike the missing bus in the test
  // above. The runner must log the refusal and still show its window.
  RunnerSandbox sandbox(Bus::refusingTheName);
  Child& runner = sandbox.launch({}, "waitframe");
  ASSERT_TRUE(sandbox.waitForPrefix("frame")) << sandbox.log(0);
  EXPECT_TRUE(runner.running());
  EXPECT_NE(sandbox.log(0).find("Running without single-instance registration: "), std::string::npos) << sandbox.log(0);
}

// Calls that were already on their way when the window went must not touch
// it: the process ends cleanly, without complaints about the dead window.
TEST(RunnerE2eTest, CallsQueuedBehindTheWindowsDestructionLeaveItAlone) {
  for (const char* call : {"app.lumarex/window_chrome getState", "app.lumarex/window_chrome toggleMaximize",
                           "lumarex/wallpaper describe"}) {
    SCOPED_TRACE(call);
    // A new sandbox for each call, so log(0) belongs to this pass alone and no earlier runner
    // holds the application name.
    RunnerSandbox sandbox;
    Child& runner = sandbox.launch({}, std::string("waitframe; destroythencall ") + call);
    ASSERT_TRUE(sandbox.waitForPrefix("destroying")) << sandbox.log(0);
    // waitExit reports death by a signal as 128 plus its number, so a crash can't pass as 0. The
    // log checks below catch the milder case where GTK or GLib complains but the process goes on.
    EXPECT_EQ(runner.waitExit(10000), std::optional<int>(0)) << sandbox.log(0);
    EXPECT_EQ(sandbox.log(0).find("CRITICAL"), std::string::npos) << sandbox.log(0);
    EXPECT_EQ(sandbox.log(0).find("invalid"), std::string::npos) << sandbox.log(0);
  }
}

TEST(RunnerE2eTest, FailingAppEndsTheProcessAndFreesTheName) {
  RunnerSandbox sandbox;
  // Both failing starts are waited for until they have ended, because a process still alive could
  // hold the name and make the last launch hand over to it.
  Child& failing = sandbox.launch({}, "fail");
  EXPECT_EQ(failing.waitExit(10000), std::optional<int>(1)) << sandbox.log(0);
  EXPECT_NE(sandbox.log(0).find("Could not start the app"), std::string::npos) << sandbox.log(0);

  Child& missing = sandbox.launch({}, "", "", sandbox.root() + "/no-such-library.so");
  EXPECT_EQ(missing.waitExit(10000), std::optional<int>(1)) << sandbox.log(1);
  EXPECT_NE(sandbox.log(1).find("no-such-library.so"), std::string::npos) << sandbox.log(1);

  // The name is free again: the next launch becomes the primary instance.
  sandbox.launch({}, "waitframe");
  EXPECT_TRUE(sandbox.waitForPrefix("frame")) << sandbox.log(2);
}

TEST(RunnerE2eTest, RealAppLibraryGetsItsWindowShownByItsFirstFrame) {
  RunnerSandbox sandbox;
  auto start = std::chrono::steady_clock::now();
  Child& runner = sandbox.launch({}, "", "", LUMAREX_REAL_APP);
  bool viewable = false;
  // The limit stays below the time after which the runner shows a window without a frame, which
  // the next test finds to be at least nine seconds. A window seen within eight seconds was thus
  // shown by the frame.
  while (!viewable && std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
    std::string out;
    // The status is ignored on purpose: xwininfo fails as long as no window has this name, and the
    // loop simply asks again.
    sandbox.runOnDisplay({"xwininfo", "-name", "Lumarex"}, &out);
    viewable = out.find("Map State: IsViewable") != std::string::npos;
    if (!viewable) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(viewable) << sandbox.log(0);
  EXPECT_TRUE(runner.running());
  EXPECT_EQ(sandbox.log(0).find("showing the window anyway"), std::string::npos);
  EXPECT_EQ(sandbox.log(0).find("Could not start the app"), std::string::npos);
}

TEST(RunnerE2eTest, WindowIsShownAnywayWhenNoFrameComes) {
  RunnerSandbox sandbox;
  // Taken before the launch, so the time measured below includes the start of the process and the
  // lower bound is not a tight one.
  auto start = std::chrono::steady_clock::now();
  Child& runner = sandbox.launch({}, "noroot");
  ASSERT_TRUE(sandbox.waitForPrefix("entry"));
  // This wait is meant to run out: it uses up its full eight seconds to show that the window stays
  // hidden. The next wait then allows eight more for the window to appear.
  EXPECT_FALSE(sandbox.waitForPrefix("visible", 8000));
  ASSERT_TRUE(sandbox.waitForPrefix("visible", 8000)) << sandbox.log(0);
  auto shownAfter = std::chrono::steady_clock::now() - start;
  EXPECT_GE(shownAfter, std::chrono::seconds(9));
  EXPECT_TRUE(runner.running());
  EXPECT_EQ(countPrefix(sandbox.transcript(), "frame"), 0u);
}

}  // namespace
}  // namespace lumarex::testing
