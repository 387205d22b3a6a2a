// Start-up end to end: the real runner and the real app library (seen
// through the probe library) on a private display, bus and home per test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "fakes/fake_settings_portal.hpp"
#include "l10n/app_localizations.hpp"
#include "runner_harness.hpp"
#include "themes/lumarex_theme.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using Bus = RunnerSandbox::Bus;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A start of the real app through the probe, whose root is written to a
// file of its own.
class ProbedStart {
 public:
  ProbedStart(RunnerSandbox& sandbox, const std::string& label, const std::vector<std::string>& arguments = {})
      : dump_(sandbox.root() + "/probe-" + label + ".txt") {
    index_ = launches_++;
    child_ = &sandbox.launch(arguments, "", "", LUMAREX_PROBE_LIBRARY,
                             {{"LUMAREX_PROBE_APP", LUMAREX_REAL_APP}, {"LUMAREX_PROBE_DUMP", dump_}});
  }

  Child& child() { return *child_; }
  std::string dump() const { return readFile(dump_); }

  // Waits until the root's description satisfies `match`.
  bool waitFor(const std::function<bool(const std::string&)>& match, int timeoutMs = 15000) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (match(dump())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  bool waitForText(const std::string& text, int timeoutMs = 15000) const {
    return waitFor([&](const std::string& d) { return d.find(text) != std::string::npos; }, timeoutMs);
  }

 private:
  static inline int launches_ = 0;
  std::string dump_;
  int index_ = 0;
  Child* child_ = nullptr;
};

fs::path supportDirectory(const RunnerSandbox& sandbox) {
  return fs::path(sandbox.root()) / "data" / "app.lumarex.linux";
}

// Whether some process holds the instance lock.
bool lockIsHeld(const RunnerSandbox& sandbox) {
  const auto path = supportDirectory(sandbox) / "instance.lock";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// Every file below `folder` with its bytes.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) contents[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
  }
  return contents;
}

// A colour as the probe writes it.
std::string hex(Color color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red(), color.green(), color.blue());
  return text;
}

// The line of the widget named `name`, or empty.
std::string lineOf(const std::string& dump, const std::string& name) {
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(" name=" + name + " ") != std::string::npos) return line;
  }
  return {};
}

// The address the probe gives for the widget named `name`.
std::string idOf(const std::string& dump, const std::string& name) {
  const std::string line = lineOf(dump, name);
  const auto at = line.find(" id=");
  if (at == std::string::npos) return {};
  return line.substr(at + 4, line.find(' ', at + 4) - (at + 4));
}

constexpr const char* kAppRoot = "name=lumarex-app";
constexpr const char* kAlreadyRunning = "name=already-running-app";
constexpr const char* kStartupFailure = "name=startup-failure-app";

TEST(StartupE2eTest, FirstProcessTakesTheLockAndShowsItsStartPage) {
  RunnerSandbox sandbox;
  ProbedStart first(sandbox, "first");
  ASSERT_TRUE(first.waitForText("window mapped=1")) << sandbox.log(0) << first.dump();
  ASSERT_TRUE(first.waitForText(kAppRoot)) << sandbox.log(0) << first.dump();
  // A fresh home starts with the first-run library setup.
  ASSERT_TRUE(first.waitForText("\ntop-route=/setup\n")) << first.dump();
  EXPECT_NE(first.dump().find("name=FirstRunSetupView"), std::string::npos) << first.dump();
  EXPECT_NE(first.dump().find("name=window-chrome-host"), std::string::npos) << first.dump();
  EXPECT_TRUE(lockIsHeld(sandbox));
  // The fresh-install answer was recorded before anything else was written.
  EXPECT_NE(readFile(supportDirectory(sandbox) / "preferences.json").find("\"lumarex.installed\": true"),
            std::string::npos);
  EXPECT_EQ(sandbox.log(0).find("Start-up failed"), std::string::npos) << sandbox.log(0);
  EXPECT_TRUE(first.child().running());
}

TEST(StartupE2eTest, SecondProcessHandsOverToTheFirstAndEnds) {
  RunnerSandbox sandbox;
  ProbedStart first(sandbox, "first");
  ASSERT_TRUE(first.waitForText(kAppRoot)) << sandbox.log(0);

  ProbedStart second(sandbox, "second", {"picture.jpg"});
  EXPECT_EQ(second.child().waitExit(10000), std::optional<int>(0)) << sandbox.log(1);
  EXPECT_EQ(second.dump(), "") << "the second launch never starts the app";
  EXPECT_TRUE(first.child().running());
  EXPECT_TRUE(lockIsHeld(sandbox));
}

// The first process chose the dark theme and Italian; a second app library
// that does not get the lock (the session bus refuses the single-instance
// name, so both runners start the app) shows the already-running window in
// that theme and language and changes no file of the first.
TEST(StartupE2eTest, InstanceWithoutTheLockShowsAlreadyRunningAndTouchesNothing) {
  RunnerSandbox sandbox(Bus::refusingTheName);
  const auto support = supportDirectory(sandbox);
  // An installation with its id already kept: its start writes nothing.
  writeFile(support / "preferences.json",
            "{\"lumarex.installed\": true, \"lumarex.installId\": \"5d1f3c1e-8a43-4f0e-9b59-0f6f4f2b7c11\", "
            "\"settings.theme\": \"dark\", \"settings.language\": \"it\"}");
  const std::string damagedAlbums("\x01\x02 album records \xff", 19);
  const std::string damagedSyncState = "sync state bytes";
  writeFile(support / "albums.box", damagedAlbums);
  writeFile(support / "albums.lock", "");
  writeFile(support / "sync_state.box", damagedSyncState);

  ProbedStart first(sandbox, "first");
  ASSERT_TRUE(first.waitForText(kAppRoot)) << sandbox.log(0);
  ASSERT_TRUE(first.waitForText("window mapped=1")) << sandbox.log(0);
  // After its first frame the first process loads the library and the sync
  // state, setting both damaged boxes aside and starting each anew; with
  // the install and its id already recorded it has nothing else to write.
  const auto setAside = [&] {
    bool albums = false;
    bool sync = false;
    bool albumsAnew = false;
    bool syncAnew = false;
    for (const auto& [name, bytes] : contentsOf(support)) {
      albums = albums || name.starts_with("albums.box.damaged-");
      sync = sync || name.starts_with("sync_state.box.damaged-");
      if (name == "albums.box") albumsAnew = bytes != damagedAlbums;
      if (name == "sync_state.box") syncAnew = bytes != damagedSyncState;
    }
    return albums && sync && albumsAnew && syncAnew;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!setAside() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(setAside()) << sandbox.log(0);
  const auto before = contentsOf(support);

  ProbedStart second(sandbox, "second");
  ASSERT_TRUE(second.waitForText("window mapped=1")) << sandbox.log(1) << second.dump();
  ASSERT_TRUE(second.waitForText(kAlreadyRunning)) << sandbox.log(1) << second.dump();
  EXPECT_EQ(second.dump().find(kAppRoot), std::string::npos) << second.dump();
  // In the first process's language and theme.
  const std::string dump = second.dump();
  EXPECT_NE(dump.find("text=\"" + lookupAppLocalizations("it").alreadyRunningTitle() + "\""), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("bg=" + hex(buildDarkTheme().scaffoldBackground)), std::string::npos) << dump;
  // The already-running window is the last step of the second start.

  EXPECT_EQ(contentsOf(support), before);
  EXPECT_TRUE(first.child().running());
  EXPECT_TRUE(second.child().running());
  EXPECT_NE(sandbox.log(1).find("Another process holds the library"), std::string::npos) << sandbox.log(1);
}

// The user follows the desktop's colour scheme; when the desktop turns dark
// the mounted root is restyled in place: the same root, navigator page layer
// and page, now in the midnight theme.
TEST(StartupE2eTest, DesktopTurningDarkRestylesTheMountedRootInPlace) {
  RunnerSandbox sandbox;
  FakeSettingsPortal portal(busAddressIn(sandbox.root() + "/run"), 2 /* light */);
  ASSERT_TRUE(portal.ready());
  ProbedStart first(sandbox, "first");
  const std::string light = "bg=" + hex(buildLightTheme().scaffoldBackground);
  ASSERT_TRUE(first.waitFor([&](const std::string& d) {
    return lineOf(d, "app-root").find(light) != std::string::npos;
  })) << sandbox.log(0)
      << first.dump();
  const std::string before = first.dump();
  ASSERT_FALSE(idOf(before, "FirstRunSetupView").empty()) << before;

  const std::string midnight = "bg=" + hex(buildMidnightTheme().scaffoldBackground);
  ASSERT_NE(light, midnight);
  bool restyled = false;
  // The app follows the portal once it has subscribed; announce until it has.
  for (int attempt = 0; attempt < 20 && !restyled; ++attempt) {
    portal.setScheme(1 /* dark */);
    restyled = first.waitFor(
        [&](const std::string& d) { return lineOf(d, "app-root").find(midnight) != std::string::npos; }, 500);
  }
  ASSERT_TRUE(restyled) << first.dump();
  const std::string after = first.dump();
  for (const char* name : {"lumarex-app", "app-root", "page-layer", "FirstRunSetupView"}) {
    EXPECT_EQ(idOf(after, name), idOf(before, name)) << name << " was made again";
  }
  EXPECT_TRUE(first.child().running());
}

// A preference of the wrong kind makes the settings load throw: the failure
// window shows, the error is logged, and the lock stays held so that a
// second start still sees a running instance.
TEST(StartupE2eTest, SettingsThatCannotBeReadShowTheFailureWindowAndKeepTheLock) {
  RunnerSandbox sandbox(Bus::refusingTheName);
  writeFile(supportDirectory(sandbox) / "preferences.json",
            "{\"lumarex.installed\": true, \"settings.library_setup_completed\": \"yes\"}");
  ProbedStart first(sandbox, "first");
  ASSERT_TRUE(first.waitForText("window mapped=1")) << sandbox.log(0) << first.dump();
  ASSERT_TRUE(first.waitForText(kStartupFailure)) << sandbox.log(0) << first.dump();
  EXPECT_EQ(first.dump().find(kAppRoot), std::string::npos) << first.dump();
  EXPECT_NE(sandbox.log(0).find("Start-up failed: "), std::string::npos) << sandbox.log(0);
  EXPECT_NE(sandbox.log(0).find("settings.library_setup_completed"), std::string::npos) << sandbox.log(0);
  EXPECT_TRUE(first.child().running());
  EXPECT_TRUE(lockIsHeld(sandbox));

  ProbedStart second(sandbox, "second");
  EXPECT_TRUE(second.waitForText(kAlreadyRunning)) << sandbox.log(1) << second.dump();
}

}  // namespace
}  // namespace lumarex::testing
