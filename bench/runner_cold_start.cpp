// Cold start of the runner with the test app library, from launch to the
// first frame drawn, on a private X display and session bus. Prints each run
// and the median over 10 runs, in milliseconds.
#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/private_session.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace lumarex::bench;

constexpr int kRuns = 10;

// Rereads the file from the start on each call and accepts only a whole-line match. A file that
// does not exist yet reads as having no lines, so polling can begin before the runner has written
// anything.
bool hasLine(const std::string& path, const std::string& line) {
  std::ifstream in(path);
  std::string l;
  while (std::getline(in, l)) {
    if (l == line) return true;
  }
  return false;
}

}  // namespace

int main() {
  PrivateSession session("lumarex-bench");
  const std::string root = session.root();
  for (const char* sub : {"home", "state"}) std::filesystem::create_directories(root + "/" + sub);
  const std::string path = session.pathEntry();
  const std::string display = session.displayNumber();
  const std::string bus = session.busAddress();
  int status = 0;
  // A failed session sets status, which keeps the loop below from running; with no times
  // collected, the median is skipped too and the program returns 1.
  if (!session.ok()) {
    std::fprintf(stderr, "runner_cold_start: could not start Xvfb or dbus-daemon\n");
    status = 1;
  }

  const std::string transcript = root + "/transcript.txt";
  // The runner gets its home and state folders under the session's root, and the transcript path
  // given here must be the one polled below.
  std::vector<std::string> env{path,
                               "DISPLAY=:" + display,
                               "DBUS_SESSION_BUS_ADDRESS=" + bus,
                               "HOME=" + root + "/home",
                               "XDG_STATE_HOME=" + root + "/state",
                               "XDG_RUNTIME_DIR=" + root + "/run",
                               "GDK_BACKEND=x11",
                               "NO_AT_BRIDGE=1",
                               "GSETTINGS_BACKEND=memory",
                               std::string("LUMAREX_TEST_APP_LIBRARY=") + LUMAREX_TEST_APP,
                               "LUMAREX_TEST_TRANSCRIPT=" + transcript,
                               "LUMAREX_TEST_SCRIPT=waitframe; call app.lumarex/window_chrome close"};

  std::vector<double> times;
  for (int run = 0; run < kRuns && status == 0; ++run) {
    // A transcript left from the previous run already holds a "frame" line, which would end the
    // polling at once.
    std::filesystem::remove(transcript);
    // Taken before the spawn, so creating the process counts towards the cold start.
    auto start = Clock::now();
    pid_t runner = spawnProcess({LUMAREX_RUNNER}, env);
    bool framed = false;
    while (Clock::now() - start < std::chrono::seconds(15)) {
      if (hasLine(transcript, "frame")) {
        framed = true;
        break;
      }
      // The pause bounds the polling cost, but can add roughly half a millisecond to a measured
      // time.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The script closes the window after the frame; wait for the exit so
    // that the next run starts cold and alone.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    int wstatus = 0;
    // With WNOHANG, 0 means the runner is still alive; its pid or an error ends the wait. Past the
    // deadline it is stopped instead.
    while (waitpid(runner, &wstatus, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        stopProcess(runner);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Checked only after the wait, so a runner that drew no frame has also exited or been stopped
    // before the loop ends. Times from earlier runs are still summarised, though the exit status
    // is 1.
    if (!framed) {
      std::fprintf(stderr, "runner_cold_start: no first frame in run %d\n", run + 1);
      status = 1;
      break;
    }
    times.push_back(ms);
    std::printf("run %2d: %7.1f ms\n", run + 1, ms);
  }
  if (!times.empty()) {
    std::printf("cold start to first frame: median %.1f ms over %zu runs (target <= 250 ms)\n", median(times),
                times.size());
  }
  return status;
}
