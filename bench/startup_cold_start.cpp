// Cold start of the real lumarex (runner and app library) to its first frame,
// on a private X display and session bus: once with an empty application
// support folder, once with one holding the app's boxes and preferences.
// The runner maps its window when the app's first frame is in place, so the
// time runs from the launch to the window's MapNotify. Prints each run and
// the median of 10 runs per case, in milliseconds.
//   LUMAREX_BENCH_PRELOAD=libmpv.so.2 startup_cold_start   (libmpv loaded at
//   launch, as when the app linked it)
#include <X11/Xlib.h>
#include <gio/gio.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "storage/box_store/box_codec.hpp"
#include "storage/box_store/box_store.hpp"
#include "support/private_session.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lumarex;
using namespace lumarex::bench;

constexpr int kRuns = 10;

std::string keyOf(int i) {
  return "album-" + std::to_string(i) + "-0f6c1b2e-8a4d-4c57-9d3e-2b7a6f1e9c40";
}

BoxValue recordOf(int i) {
  BoxMap map;
  map.entries.emplace_back(BoxValue("id"), BoxValue(keyOf(i)));
  map.entries.emplace_back(BoxValue("title"), BoxValue("Summer trip " + std::to_string(i)));
  map.entries.emplace_back(BoxValue("path"), BoxValue("/home/user/Pictures/Lumarex/Summer trip " + std::to_string(i)));
  map.entries.emplace_back(BoxValue("modified"), BoxValue(std::int64_t{1700000000000} + i));
  return map;
}

// A support folder as a library in use leaves it: the boxes with a few
// thousand records each and the user's preferences.
void fillSupportFolder(const fs::path& dir) {
  files::ensurePrivateDirectory(dir);
  for (const char* name : {"albums", "media_trash", "library_scan_marks", "media_view_counts", "media_tags",
                           "media_favorites", "media_geolocation", "media_hashes", "media_occasions", "sync_state"}) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i) boxcodec::appendFrame(bytes, keyOf(i), recordOf(i));
    files::writeAtomically(dir / (std::string(name) + BoxStore::kDataExtension), bytes);
  }
  files::writeAtomically(
      dir / "preferences.json",
      "{\"lumarex.installed\": true, \"settings.theme\": \"midnight\", \"settings.language\": "
      "\"de\", \"settings.library_setup_completed\": true, \"layout.desktop.sidebar_width\": 280.0}");
}

// Waits for a top-level window to be mapped on the display.
bool waitForMap(Display* display, Clock::time_point start) {
  const int fd = ConnectionNumber(display);
  while (Clock::now() - start < std::chrono::seconds(15)) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) return true;
    }
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 5);
  }
  return false;
}

}  // namespace

int main() {
  PrivateSession session("lumarex-startup-bench");
  const std::string root = session.root();
  const std::string path = session.pathEntry();
  const std::string displayNumber = session.displayNumber();
  const std::string bus = session.busAddress();
  Display* display = session.ok() ? XOpenDisplay((":" + displayNumber).c_str()) : nullptr;
  int status = 0;
  if (!display) {
    std::fprintf(stderr, "startup_cold_start: could not start Xvfb or dbus-daemon\n");
    status = 1;
  } else {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
  }

  const fs::path filled = fs::path(root) / "filled-support";
  if (status == 0) fillSupportFolder(filled);

  for (bool withBoxes : {false, true}) {
    std::vector<double> times;
    for (int run = 0; run < kRuns && status == 0; ++run) {
      const fs::path home = fs::path(root) / ("home-" + std::to_string(withBoxes) + "-" + std::to_string(run));
      for (const char* sub : {"state", "data", "config"}) fs::create_directories(home / sub);
      if (withBoxes) fs::copy(filled, home / "data" / "app.lumarex.linux", fs::copy_options::recursive);
      std::vector<std::string> env{path,
                                   "DISPLAY=:" + displayNumber,
                                   "DBUS_SESSION_BUS_ADDRESS=" + bus,
                                   "HOME=" + home.string(),
                                   "XDG_STATE_HOME=" + (home / "state").string(),
                                   "XDG_DATA_HOME=" + (home / "data").string(),
                                   "XDG_CONFIG_HOME=" + (home / "config").string(),
                                   "XDG_RUNTIME_DIR=" + root + "/run",
                                   "GDK_BACKEND=x11",
                                   "NO_AT_BRIDGE=1",
                                   "GSETTINGS_BACKEND=memory",
                                   "LANG=C.UTF-8"};
      // LUMAREX_BENCH_PRELOAD=<library> loads that library with the runner,
      // as a library the app links would be: its load cost, in the same
      // sitting.
      if (const char* preload = g_getenv("LUMAREX_BENCH_PRELOAD")) env.push_back(std::string("LD_PRELOAD=") + preload);
      XSync(display, True);  // drop events of earlier runs
      const auto start = Clock::now();
      pid_t lumarex = spawnProcess({LUMAREX_RUNNER}, env);
      const bool mapped = waitForMap(display, start);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      stopProcess(lumarex);
      if (!mapped) {
        std::fprintf(stderr, "startup_cold_start: no first frame in run %d\n", run + 1);
        status = 1;
        break;
      }
      times.push_back(ms);
      std::printf("%s run %2d: %7.1f ms\n", withBoxes ? "with boxes" : "empty     ", run + 1, ms);
    }
    if (!times.empty()) {
      std::printf("cold start of lumarex to first frame, %s: median %.1f ms over %zu runs (target <= 400 ms)\n",
                  withBoxes ? "support folder with boxes" : "empty support folder", median(times), times.size());
    }
  }
  if (display) XCloseDisplay(display);
  return status;
}
