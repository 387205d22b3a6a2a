// Cold start of the runner with the test app library, from launch to the
// first frame drawn, on a private X display and session bus. Prints each run
// and the median over 10 runs, in milliseconds.
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 10;

// Spawns argv with `env`; when `reportFd` is set, the child's fd 3 is the
// write end of a pipe whose first line is returned in `report`.
GPid spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string* report = nullptr) {
  int fds[2] = {-1, -1};
  if (report && pipe(fds) != 0) return 0;
  pid_t pid = fork();
  if (pid == 0) {
    if (report) {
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
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (report) {
    close(fds[1]);
    auto deadline = Clock::now() + std::chrono::seconds(15);
    char c;
    while (Clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      *report += c;
    }
    close(fds[0]);
  }
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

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
  gchar* made = g_dir_make_tmp("lumarex-bench-XXXXXX", nullptr);
  const std::string root = made;
  g_free(made);
  for (const char* sub : {"home", "state", "run"}) std::filesystem::create_directories(root + "/" + sub);
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  const std::string path = std::string("PATH=") + g_getenv("PATH");

  std::string display;
  pid_t xserver =
      spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {path}, &display);
  std::ofstream(root + "/bus.conf") << "<busconfig><type>session</type><listen>unix:dir=" << root
                                    << "/run</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                    << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                    << "<allow own=\"*\"/></policy></busconfig>\n";
  std::string bus;
  pid_t busDaemon =
      spawn({"dbus-daemon", "--nofork", "--nosyslog", "--config-file=" + root + "/bus.conf", "--print-address=3"},
            {path}, &bus);
  int status = 0;
  if (display.empty() || bus.empty()) {
    std::fprintf(stderr, "runner_cold_start: could not start Xvfb or dbus-daemon\n");
    status = 1;
  }

  const std::string transcript = root + "/transcript.txt";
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
    std::filesystem::remove(transcript);
    auto start = Clock::now();
    pid_t runner = spawn({LUMAREX_RUNNER}, env);
    bool framed = false;
    while (Clock::now() - start < std::chrono::seconds(15)) {
      if (hasLine(transcript, "frame")) {
        framed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The script closes the window after the frame; wait for the exit so
    // that the next run starts cold and alone.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    int wstatus = 0;
    while (waitpid(runner, &wstatus, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        stop(runner);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!framed) {
      std::fprintf(stderr, "runner_cold_start: no first frame in run %d\n", run + 1);
      status = 1;
      break;
    }
    times.push_back(ms);
    std::printf("run %2d: %7.1f ms\n", run + 1, ms);
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    double median =
        times.size() % 2 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    std::printf("cold start to first frame: median %.1f ms over %zu runs (target <= 250 ms)\n", median, times.size());
  }
  stop(busDaemon);
  stop(xserver);
  std::filesystem::remove_all(root);
  return status;
}
