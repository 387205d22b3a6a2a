/*
 * Gives a benchmark a desktop session of its own: an X server, usually a window manager, and a
 * message bus, started in that order under one temporary folder. The server and the bus each
 * report their address through descriptor 3, which spawnProcess reads into a string. The window
 * manager needs the display number, so it starts once that has arrived. The destructor stops the
 * processes before it deletes the folder they use.
 */
#include "support/private_session.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

// Last: Xlib's macros clash with the C++ headers above.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

namespace lumarex::bench {

using Clock = std::chrono::steady_clock;

// Returns 0 when the pipe cannot be made and -1 when the fork fails; stopProcess ignores both. A
// child that cannot be executed still gives a valid pid here and exits with 127.
pid_t spawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* report) {
  int fds[2] = {-1, -1};
  if (report && pipe(fds) != 0) return 0;
  pid_t pid = fork();
  if (pid == 0) {
    if (report) {
      // The pipe may itself have landed on descriptor 3. If the read end did, dup2 replaces it; if
      // the write end did, it must stay open, since it is already where the child writes.
      if (fds[0] != 3) close(fds[0]);
      dup2(fds[1], 3);
      if (fds[1] != 3) close(fds[1]);
    }
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The program is looked up on this process's PATH, not on the one in env, which only the new
    // program sees.
    execvpe(args[0], args.data(), envp.data());
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent, which
    // would otherwise be written twice.
    _exit(127);
  }
  if (report) {
    // With the parent's copy of the write end closed, a child that dies early shows up as end of
    // file instead of using up the full 15 s.
    close(fds[1]);
    auto deadline = Clock::now() + std::chrono::seconds(15);
    char c;
    while (Clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      // The 50 ms timeout brings the loop back to its deadline check while the child is silent.
      if (poll(&p, 1, 50) <= 0) continue;
      // Reading one byte at a time stops right at the newline, which is not stored. On a timeout
      // the report keeps whatever had arrived.
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      *report += c;
    }
    close(fds[0]);
  }
  return pid;
}

void stopProcess(pid_t pid) {
  // kill treats 0 and negative ids as groups of processes, and -1 as every process it may signal,
  // so an unstarted child must not get that far.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  auto deadline = Clock::now() + std::chrono::seconds(5);
  // Zero means the child still runs. Its own pid (now reaped) or an error ends the loop.
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    usleep(5000);
  }
}

namespace {

// A window manager announces itself by naming its check window on the root
// window (EWMH), once it manages the screen.
bool windowManagerAnnounced(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  // A missing property also returns Success, but with a count of 0, so both parts are needed.
  const bool found = status == Success && count == 1;
  if (data) XFree(data);
  return found;
}

// Waits up to 10 s for the window manager on `display` (":1").
bool waitForWindowManager(const std::string& display) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  bool found = false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!(found = windowManagerAnnounced(connection)) && Clock::now() < deadline) usleep(20'000);
  XCloseDisplay(connection);
  return found;
}

}  // namespace

// Sorts its own copy. An even count averages the two middle values, so 4, 1, 3, 2 gives 2.5; an
// empty series gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

PrivateSession::PrivateSession(const std::string& name) {
  gchar* made = g_dir_make_tmp((name + "-XXXXXX").c_str(), nullptr);
  root_ = made ? made : "";
  g_free(made);
  // ok() then stays false, and the pids stay at -1, so the destructor has nothing to stop.
  if (root_.empty()) return;
  std::filesystem::create_directories(root_ + "/run");
  std::filesystem::permissions(root_ + "/run", std::filesystem::perms::owner_all);
  pathEntry_ = std::string("PATH=") + g_getenv("PATH");

  // With -displayfd the server picks a free display number itself and writes it to descriptor 3.
  // -noreset keeps it from resetting when its last client disconnects.
  xserver_ = spawnProcess({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
                          {pathEntry_}, &displayNumber_);
  while (!displayNumber_.empty() && (displayNumber_.back() == '\n' || displayNumber_.back() == ' '))
    displayNumber_.pop_back();
  const char* windowManager = g_getenv("LUMAREX_BENCH_WINDOW_MANAGER");
  // An unset variable counts as wanting the window manager; only the exact word none turns it off.
  windowManagerWanted_ = windowManager == nullptr || std::strcmp(windowManager, "none") != 0;
  if (windowManagerWanted_ && !displayNumber_.empty()) {
    // Its own home: the stock configuration, no user's.
    std::filesystem::create_directories(root_ + "/home");
    windowManager_ = spawnProcess({"openbox", "--sm-disable"},
                                  {pathEntry_, "DISPLAY=:" + displayNumber_, "HOME=" + root_ + "/home"});
    windowManagerRuns_ = windowManager_ > 0 && waitForWindowManager(":" + displayNumber_);
    if (!windowManagerRuns_) {
      std::fprintf(stderr,
                   "%s: openbox did not start on the private display (LUMAREX_BENCH_WINDOW_MANAGER=none runs "
                   "without a window manager)\n",
                   name.c_str());
    }
  }
  // The temporary stream is closed at the end of this statement, so the configuration is complete
  // on disk before the daemon reads it.
  std::ofstream(root_ + "/bus.conf") << "<busconfig><type>session</type><listen>unix:dir=" << root_
                                     << "/run</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                     << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                     << "<allow own=\"*\"/></policy></busconfig>\n";
  busDaemon_ = spawnProcess(
      {"dbus-daemon", "--nofork", "--nosyslog", "--config-file=" + root_ + "/bus.conf", "--print-address=3"},
      {pathEntry_}, &busAddress_);
}

PrivateSession::~PrivateSession() {
  // Clients go before the X server they are connected to. Each stop can take up to 5 s.
  stopProcess(busDaemon_);
  stopProcess(windowManager_);
  stopProcess(xserver_);
  if (!root_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

}  // namespace lumarex::bench
