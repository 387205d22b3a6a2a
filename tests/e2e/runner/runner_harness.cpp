/*
 * Gives each test a private desktop made of real processes under one temporary folder: an X
 * server, optionally a session bus and a window manager, and the runners started by launch. Child
 * wraps one process, from spawning to its exit status, and stops it when destroyed. The sandbox
 * constructor waits until each server reports its address, since baseEnv passes these addresses to
 * later processes. The runners report back through files, a log for each launch and a transcript
 * shared by all, which the wait functions poll until a line matches or time runs out.
 */
#include "runner_harness.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace lumarex::testing {

namespace {

// Reads byte by byte so that nothing after the newline is consumed. On timeout or end of file it
// returns what has arrived so far, and the callers take an empty result as a failed start.
std::string readLine(int fd, int timeoutMs) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Polls in short slices so that the deadline is checked even when nothing arrives.
    if (poll(&p, 1, 50) <= 0) continue;
    char c;
    ssize_t n = read(fd, &c, 1);
    // End of file comes early if the server dies, because the parent keeps no write end of the
    // pipe open. A failed start is thus noticed without waiting for the timeout.
    if (n <= 0) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& cwd, const std::string& logPath, int passFd, int childFd) {
  // The flag sends stderr to the same place as stdout, so one log file holds both.
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_MERGE);
  std::vector<gchar*> envp;
  for (const auto& [key, value] : env) envp.push_back(g_strdup_printf("%s=%s", key.c_str(), value.c_str()));
  envp.push_back(nullptr);
  // Replaces the inherited environment completely, so nothing from the developer's session reaches
  // the child. GLib copies the strings, which is why they can be freed right after.
  g_subprocess_launcher_set_environ(launcher, envp.data());
  for (gchar* item : envp) g_free(item);
  if (!cwd.empty()) g_subprocess_launcher_set_cwd(launcher, cwd.c_str());
  g_subprocess_launcher_set_stdout_file_path(launcher, logPath.empty() ? "/dev/null" : logPath.c_str());
  // The launcher takes ownership of passFd and gives it to the child under the number childFd. The
  // caller must not close it.
  if (passFd >= 0) g_subprocess_launcher_take_fd(launcher, passFd, childFd);
  std::vector<const gchar*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  process_ = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  // Also closes the launcher's copy of passFd, without which readLine would never see end of file.
  g_object_unref(launcher);
  // process_ stays null after a failed start. The other methods check for that, so the object can
  // still be used and destroyed.
  if (!process_) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << error->message;
    g_error_free(error);
  }
}

Child::~Child() {
  if (!process_) return;
  stop();
  g_object_unref(process_);
}

// Asks with SIGTERM first, so the process can shut down in order, and forces the exit only if it
// is still there after three seconds.
void Child::stop() {
  if (!running()) return;
  g_subprocess_send_signal(process_, SIGTERM);
  if (!waitExit(3000)) {
    g_subprocess_force_exit(process_);
    waitExit(3000);
  }
}

void Child::kill() {
  if (!running()) return;
  g_subprocess_force_exit(process_);
  waitExit(10000);
}

// GLib clears the identifier once it has collected the ended process. It does so on its own worker
// thread, so polling works without a main loop in the test.
bool Child::running() const {
  return process_ && g_subprocess_get_identifier(process_) != nullptr;
}

// An empty result means that the process never started or is still running at the deadline. Death
// by a signal follows the shell's convention, so SIGTERM, number 15, gives 143.
std::optional<int> Child::waitExit(int timeoutMs) {
  if (!process_) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (g_subprocess_get_if_exited(process_)) return g_subprocess_get_exit_status(process_);
  return 128 + g_subprocess_get_term_sig(process_);
}

RunnerSandbox::RunnerSandbox(Bus bus) {
  gchar* dir = g_dir_make_tmp("lumarex-runner-XXXXXX", nullptr);
  root_ = dir;
  g_free(dir);
  for (const char* sub : {"home", "state", "run", "work", "config", "data"}) {
    std::filesystem::create_directories(root_ + "/" + sub);
  }
  // The XDG rules require the runtime folder to be accessible to its owner only.
  std::filesystem::permissions(root_ + "/run", std::filesystem::perms::owner_all);

  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // With -displayfd the server picks a free display number itself and writes it to descriptor 3
  // once it is ready. Tests can so run side by side, and reading the number also serves as the
  // wait for the start.
  xserver_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24",
                                                              "-nolisten", "tcp", "-noreset"},
                                     std::map<std::string, std::string>{{"PATH", g_getenv("PATH")}}, root_,
                                     root_ + "/xvfb.log", fds[1], 3);
  std::string number = readLine(fds[0], 15000);
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + number;

  if (bus == Bus::none) {
    // An address with no socket behind it, rather than none at all, because GLib would otherwise
    // look for a session bus in other places.
    busAddress_ = "unix:path=" + root_ + "/no-bus-here";
    return;
  }
  std::string config = root_ + "/bus.conf";
  // Later policy rules override earlier ones, so the deny line has to follow the rule that allows
  // any name to be owned.
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir="
                        << root_ << "/run</listen><auth>EXTERNAL</auth>"
                        << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        << "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                        << (bus == Bus::refusingTheName ? "<deny own=\"app.lumarex.linux\"/>" : "")
                        << "</policy></busconfig>\n";
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  bus_ = std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--nofork", "--nosyslog", "--config-file=" + config, "--print-address=3"},
      std::map<std::string, std::string>{{"PATH", g_getenv("PATH")}}, root_, root_ + "/bus.log", fds[1], 3);
  busAddress_ = readLine(fds[0], 15000);
  close(fds[0]);
  if (busAddress_.empty()) throw std::runtime_error("dbus-daemon did not start");
}

RunnerSandbox::~RunnerSandbox() {
  // Clients go before the servers they are connected to, so that no runner or window manager loses
  // its display or bus while still running. The folder is removed last, when nothing writes to it
  // any more.
  launches_.clear();
  windowManager_.reset();
  bus_.reset();
  xserver_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string RunnerSandbox::statePath() const {
  return root_ + "/state/app.lumarex.linux/window-state.ini";
}

// This is the whole environment of a child, not an addition to the inherited one, so whatever a
// program needs must be listed here. The memory backend keeps settings changes out of the user's
// own configuration.
std::map<std::string, std::string> RunnerSandbox::baseEnv() const {
  return {
      {"PATH", g_getenv("PATH")},
      {"DISPLAY", display_},
      {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
      {"HOME", root_ + "/home"},
      {"XDG_STATE_HOME", root_ + "/state"},
      {"XDG_RUNTIME_DIR", root_ + "/run"},
      {"XDG_CONFIG_HOME", root_ + "/config"},
      {"XDG_DATA_HOME", root_ + "/data"},
      {"GDK_BACKEND", "x11"},
      {"NO_AT_BRIDGE", "1"},
      {"GSETTINGS_BACKEND", "memory"},
      {"LANG", "C.UTF-8"},
  };
}

Child& RunnerSandbox::launch(const std::vector<std::string>& arguments, const std::string& script,
                             const std::string& cwd, const std::string& appLibrary,
                             const std::map<std::string, std::string>& extraEnv) {
  auto env = baseEnv();
  // Extra variables can replace the base ones, but not the three test variables set after them.
  for (const auto& [key, value] : extraEnv) env[key] = value;
  env["LUMAREX_TEST_APP_LIBRARY"] = appLibrary.empty() ? LUMAREX_TEST_APP : appLibrary;
  env["LUMAREX_TEST_TRANSCRIPT"] = transcriptPath();
  env["LUMAREX_TEST_SCRIPT"] = script;
  std::vector<std::string> argv{LUMAREX_RUNNER};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The number is taken before the new child is added, so the first launch writes launch0.log, the
  // file that log(0) reads.
  std::string logPath = root_ + "/launch" + std::to_string(launches_.size()) + ".log";
  // Children are held by pointer, so references returned earlier stay valid when the vector grows.
  launches_.push_back(std::make_unique<Child>(argv, env, cwd.empty() ? root_ + "/work" : cwd, logPath));
  return *launches_.back();
}

std::string RunnerSandbox::log(std::size_t launchIndex) const {
  return readFile(root_ + "/launch" + std::to_string(launchIndex) + ".log");
}

std::vector<std::string> RunnerSandbox::transcript() const {
  std::vector<std::string> lines;
  std::istringstream in(readFile(transcriptPath()));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Each round reads the transcript from its beginning, so a line written before the call also
// counts. The deadline is checked after the lines, which gives at least one look even with a
// timeout of zero.
std::optional<std::string> RunnerSandbox::waitForLine(const std::function<bool(const std::string&)>& match,
                                                      int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    for (const auto& line : transcript()) {
      if (match(line)) return line;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<std::string> RunnerSandbox::waitForPrefix(const std::string& prefix, int timeoutMs) {
  return waitForLine([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, timeoutMs);
}

// The log is overwritten by each helper, so output holds this run only. The result is -1 if the
// helper didn't start or is still running after ten seconds; its destructor then stops it.
int RunnerSandbox::runOnDisplay(const std::vector<std::string>& argv, std::string* output) {
  std::string logPath = root_ + "/helper.log";
  Child helper(argv, baseEnv(), root_, logPath);
  auto status = helper.waitExit(10000);
  if (output) *output = readFile(logPath);
  return status.value_or(-1);
}

bool RunnerSandbox::startOpenbox() {
  auto env = baseEnv();
  windowManager_ =
      std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"}, env, root_, root_ + "/openbox.log");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A running process isn't enough: window managers announce themselves by setting this property
  // on the root window. Until it is there, a runner could start as if there were no manager.
  while (std::chrono::steady_clock::now() < deadline) {
    std::string out;
    runOnDisplay({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out);
    if (out.find("window id") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace lumarex::testing
