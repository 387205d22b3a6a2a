// Sync between two devices as a timed CLI: 10,000 files of 4 to 64 KiB in 20
// albums uploaded from device A (lumarex-sync at level 5) and downloaded to
// device B, in files per second, with the peak resident memory of each
// lumarex-sync; then a no-change rescan of A ("local-media-imported" with
// nothing changed) in this process, timed, with the requests it made read
// from the service's log. The service program's own figures
// (test_service_raw, run first in the same run) are the bound the two
// directions are compared with. Prints, never fails on a missed target.
//
//   build/bench/sync_e2e [files] [albums]
#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/sync/sync_provider.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/library_services.hpp"
#include "startup/start_app.hpp"
#include "startup/sync_services.hpp"
#include "storage/instance/app_preferences.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using Json = nlohmann::json;
using namespace lumarex;

constexpr const char* kEmail = "two-devices-bench@example.org";
constexpr const char* kPassword = "two-devices-bench-pass";

double secondsSince(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

// The list ends in a null pointer, as posix_spawn expects of argv and envp. The pointers lead into
// the caller's strings, so these must outlive the result and stay unchanged while it is used;
// hence the reference and not a copy.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// A program run to its end: its exit status, what it printed and its peak
// resident memory.
struct Finished {
  // Stays -1 for a program that was ended by a signal, as there is no exit status then.
  int code = -1;
  std::string output;
  long peakKib = 0;
  double seconds = 0;
};

// Blocks until the program has ended. Throws only when it could not be started; a nonzero exit
// status is returned for the caller to judge.
Finished runProgram(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, const fs::path& log) {
  std::vector<std::string> env;
  for (char** at = environ; *at != nullptr; ++at) env.emplace_back(*at);
  // Appended after the inherited variables, so a name present in both appears twice. main sets the
  // same values in its own environment, so the two entries agree.
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The order counts: stdout is opened on the log first and stderr then made a copy of it. The
  // other way round, stderr would stay on this process's stdout.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> args = pointers(argv);
  std::vector<char*> envp = pointers(env);
  Finished finished;
  const auto start = Steady::now();
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] has to be a path. It returns an error number,
  // with 0 for success.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
    throw std::runtime_error("could not start " + argv[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // wait4 fills in the usage of this one child. getrusage for all children would give the largest
  // peak so far, and a small program would inherit the figure of a bigger one before it.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  finished.seconds = secondsSince(start);
  finished.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux counts ru_maxrss in KiB.
  finished.peakKib = usage.ru_maxrss;
  // Read only after the child has ended, so the log is complete, and after the time was taken, so
  // reading it is not in the figure.
  std::ifstream in(log);
  finished.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return finished;
}

// The service program in a folder of its own, until this ends.
class ServiceProgram {
 public:
  // Returns once the program has printed its first line, a JSON object with its url and CA file.
  // That line doubles as the sign that it is up, and carries the address, as port 0 leaves the
  // choice of port to the system.
  explicit ServiceProgram(const fs::path& dir) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child drops the read end, which
    // belongs to this process alone.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::vector<std::string> argv = {LUMAREX_TEST_SERVICE, "--port", "0", "--dir", dir.string(), "--threads", "4"};
    std::vector<char*> args = pointers(argv);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
      throw std::runtime_error("the service program could not be started");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // This process has closed its own write end by now, so a program that dies early gives end of
    // file instead of a read that never returns. The parse then throws on the empty or cut-off
    // text.
    std::string text;
    char c = 0;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') text += c;
    ::close(ends[0]);
    line_ = Json::parse(text);
  }
  // Waits after the signal, so the program is gone, and reaped, before main removes the folder it
  // works in.
  ~ServiceProgram() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // A copy would signal and wait for the same process a second time.
  ServiceProgram(const ServiceProgram&) = delete;
  ServiceProgram& operator=(const ServiceProgram&) = delete;

  std::string url() const { return line_["url"]; }
  std::string caFile() const { return line_["caFile"]; }

  // The "data" of a control route's answer.
  Json control(const std::string& method, const std::string& path, const std::string& body = {}) const {
    // Cuts the last four characters, slash included, off the url, since the control routes start
    // at the origin. A base path of another length would need another number here.
    const std::string origin = url().substr(0, url().size() - 4);
    CURL* curl = curl_easy_init();
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string target = origin + "/__test" + path;
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile().c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy the body, which must therefore live until the transfer is over; the
    // parameter does. The verb still comes from CUSTOMREQUEST above.
    if (!body.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    // The plus turns the lambda into a plain function pointer, which a variadic call needs.
    // Returning fewer bytes than were handed over would make libcurl abort the transfer.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
          static_cast<std::string*>(out)->append(data, size * count);
          return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Checked after the cleanup, so that a throw leaks neither handle nor headers. An HTTP error
    // status is not a failure here: its body is parsed like any other answer.
    if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
    return Json::parse(answer)["data"];
  }

 private:
  pid_t pid_ = 0;
  Json line_;
};

// `count` files of 4 to 64 KiB of random bytes, spread over `albums` album
// folders; their total size.
std::uint64_t writeLibrary(const fs::path& folder, int count, int albums) {
  // A fixed seed, so repeated runs on one build write the same sizes and bytes.
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<int> size(4 * 1024, 64 * 1024);
  std::uint64_t total = 0;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    // Files go round the albums in turn: with 20 albums, files 0 and 20 are in "Album 1" and file
    // 19 is in "Album 20". albums is a divisor and must be at least 1.
    const fs::path album = folder / ("Album " + std::to_string(i % albums + 1));
    // The first files each meet a new album, so every folder is made once, right before its first
    // file.
    if (i < albums) fs::create_directories(album);
    bytes.resize(static_cast<std::size_t>(size(random)));
    // Eight bytes at a time, the last step cut to what is left: 4099 bytes take 512 whole words
    // and then 3 bytes.
    for (std::size_t at = 0; at < bytes.size(); at += 8) {
      const std::uint64_t word = random();
      std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, bytes.size() - at));
    }
    std::ofstream(album / ("IMG_" + std::to_string(100000 + i) + ".jpg"), std::ios::binary) << bytes;
    total += bytes.size();
  }
  return total;
}

// Changes one key and keeps the other preferences. It creates no folders, so it is called after
// the sign-in in that home, and between two programs, so that the next one finds the level when it
// starts.
void setLevel(const fs::path& home, int level) {
  const fs::path file = home / ".local/share" / kApplicationId / kPreferencesFileName;
  Json prefs = Json::object();
  // Parsing without exceptions: broken text gives a discarded value, which is not an object and so
  // is replaced by an empty one below.
  if (std::ifstream in(file); in) prefs = Json::parse(in, nullptr, false);
  if (!prefs.is_object()) prefs = Json::object();
  prefs["settings.sync_aggressiveness"] = level;
  std::ofstream(file) << prefs.dump();
}

// The first number before "files/s" on the line that starts with `label`.
std::optional<double> rawFigure(const std::string& output, const std::string& label) {
  std::smatch found;
  // The lazy part stops at the first number followed by " files/s" and cannot cross a line end.
  // The label is used as a pattern, so special characters in it would need escaping.
  const std::regex line(label + "[^\\n]*?([0-9.]+) files/s");
  if (!std::regex_search(output, found, line)) return std::nullopt;
  return std::stod(found[1]);
}

// The headless app over the home this process was given at start.
class HeadlessUi final : public StartupUi {
 public:
  Task<void> initWindowChrome() override { co_return; }
  void installErrorView() override {}
  Task<Brightness> platformBrightness() override { co_return Brightness::light; }
  void showAlreadyRunning(const ThemeData&, const std::optional<AppLocale>&) override {}
  void showStartupFailure() override {}
  void showApp(AppServices& shown) override { services = &shown; }
  // Null until the app is shown; rescan takes a null after startApp to mean that the start failed.
  AppServices* services = nullptr;
};

struct Rescan {
  // Stays negative when the rescan fails, which main reports as a missed target and not as a very
  // fast run.
  double seconds = -1;
  std::vector<std::string> calls;
  std::string outcome;
};

// A queued run counts as well as a running one, so the gap between two runs does not end the wait.
// The delay hands control back to the main loop, on which the engine's work goes on.
Task<void> untilNoRun(SyncProvider& engine, Timers& timers) {
  while (engine.syncInProgress() || engine.state().syncQueued) co_await delay(timers, std::chrono::milliseconds(10));
}

struct App {
  // Declared before root, which is built with a reference to it: members are initialised in this
  // order.
  WindowChrome chrome;
  CompositionRoot root{chrome, applicationSupportDirectory()};
  HeadlessUi ui;
  GLibTimers timers;
};

// Takes references across its suspensions, so main keeps the service, the result and the loop
// alive until the loop has quit. Exceptions are caught inside, so that a failure also reaches the
// quit at the end and main does not wait for ever.
Task<void> rescan(const ServiceProgram& service, Rescan& result, GMainLoop* loop) {
  try {
    // Lives until the process ends, as in the app: its work may still be
    // under way when the measurement is done.
    auto* app = new App();
    HeadlessUi& ui = app->ui;
    GLibTimers& timers = app->timers;
    co_await startApp({}, ui, app->root);
    if (ui.services == nullptr) throw std::runtime_error("the app did not start");
    SyncProvider& engine = ui.services->sync.engine;
    co_await ui.services->library.albumsState.load();
    // The start-up run first: it reads the stored state and pulls.
    co_await engine.load();
    co_await untilNoRun(engine, timers);
    // Scheduled runs are cancelled before the log is emptied; one that started later would add its
    // requests to those of the measured run.
    engine.cancelScheduledRuns();
    service.control("DELETE", "/log");
    const auto start = Steady::now();
    co_await engine.syncNow("local-media-imported");
    result.seconds = secondsSince(start);
    result.outcome = engine.lastErrorKind() ? "a problem was reported" : "clean";
    // The log can hold this program's own control calls too; rfind at position 0 is a test for the
    // prefix, and paths that begin with "/__test" are left out.
    for (const auto& entry : service.control("GET", "/log"))
      if (entry["path"].get<std::string>().rfind("/__test", 0) != 0) result.calls.push_back(entry["call"]);
    // The app object stays alive after this, so its engine is told to start nothing more while
    // main prints and cleans up.
    engine.cancelScheduledRuns();
    engine.stopSync();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sync_e2e: the rescan failed: %s\n", error.what());
  }
  g_main_loop_quit(loop);
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int albumCount = argc > 2 ? std::atoi(argv[2]) : 20;
  char pattern[] = "/tmp/lumarex-bench-two-devices-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  const fs::path homeA = dir / "a";
  const fs::path homeB = dir / "b";
  // This process is device A for the rescan; GLib reads these once.
  ::setenv("HOME", homeA.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (homeA / ".local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (homeA / ".cache").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (homeA / ".config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (homeA / ".local/state").c_str(), 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int exitCode = 0;
  try {
    // The bound: the service program as a byte store, by a minimal client.
    std::printf("test_service_raw %d 64 (the bound):\n", files);
    // The heading is shown before the long run that follows, even when stdout is a buffered pipe
    // or file.
    std::fflush(stdout);
    const Finished raw = runProgram({TEST_SERVICE_RAW, std::to_string(files), "64"}, {}, dir / "raw.log");
    std::printf("%s", raw.output.c_str());
    const std::optional<double> rawUp = rawFigure(raw.output, "  upload");
    const std::optional<double> rawDown = rawFigure(raw.output, "  signed GET");

    // Started after the raw program has ended, so the two do not compete for the machine. It lives
    // to the end of the try block, through both devices and the rescan.
    ServiceProgram service(dir / "service");
    service.control("POST", "/accounts",
                    Json{{"email", kEmail}, {"password", kPassword}, {"syncEnabled", true}}.dump());
    const std::vector<std::string> env = {"LUMAREX_SERVICE_URL=" + service.url(),
                                          "LUMAREX_SERVICE_CA_FILE=" + service.caFile(), "LUMAREX_TEST_RUN=1"};
    ::setenv("LUMAREX_SERVICE_URL", service.url().c_str(), 1);
    ::setenv("LUMAREX_SERVICE_CA_FILE", service.caFile().c_str(), 1);
    ::setenv("LUMAREX_TEST_RUN", "1", 1);
    // Each call is a process of its own with a log of its own, such as a-upload.log. A nonzero
    // exit throws with the whole output, as the figures after a failed step would mean nothing.
    const auto tool = [&](const fs::path& home, std::vector<std::string> arguments, const std::string& name) {
      std::vector<std::string> argv = {LUMAREX_SYNC, "--home", home.string()};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      Finished finished = runProgram(argv, env, dir / (name + ".log"));
      if (finished.code != 0) {
        throw std::runtime_error("lumarex-sync " + arguments.front() + " (" + name + ") exited with " +
                                 std::to_string(finished.code) + ":\n" + finished.output);
      }
      return finished;
    };

    const std::uint64_t bytes = writeLibrary(homeA / "Pictures" / "Lumarex", files, albumCount);
    std::printf("\nlibrary: %d files in %d albums, %.1f MiB\n", files, albumCount, bytes / 1048576.0);
    tool(homeA, {"sign-in", kEmail, kPassword, "laptop"}, "a-sign-in");
    setLevel(homeA, 5);
    const Finished up = tool(homeA, {"run-until-idle"}, "a-upload");
    tool(homeB, {"sign-in", kEmail, kPassword, "desktop"}, "b-sign-in");
    setLevel(homeB, 5);
    const Finished down = tool(homeB, {"run-until-idle"}, "b-download");
    const Json listed = [&] {
      const Finished dumped = tool(homeB, {"dump"}, "b-dump");
      // The log holds stderr as well, so the JSON is taken from the first brace on. Text that does
      // not parse gives a discarded value and a count of 0; a log without a brace throws.
      return Json::parse(dumped.output.substr(dumped.output.find('{')), nullptr, false);
    }();
    std::size_t onB = 0;
    if (listed.is_object())
      for (const auto& album : listed["albums"]) onB += album["files"].size();

    const double upRate = files / up.seconds;
    const double downRate = files / down.seconds;
    // Without a figure from the raw program the ratio is 0, which prints as 0.00x and MISSED.
    const auto ratio = [](double ours, std::optional<double> bound) {
      return bound && *bound > 0 ? ours / *bound : 0.0;
    };
    std::printf("\nlumarex-sync at level 5 (each a whole process: start-up, the runs until idle, exit)\n");
    std::printf("  upload from A:   %6.1f s  %7.1f files/s  %6.1f MB/s  peak RSS %6.1f MiB  %.2fx the bound %s\n",
                up.seconds, upRate, bytes / up.seconds / 1e6, up.peakKib / 1024.0, ratio(upRate, rawUp),
                ratio(upRate, rawUp) >= 0.5 ? "(target >= 0.5x: met)" : "(target >= 0.5x: MISSED)");
    std::printf("  download to B:   %6.1f s  %7.1f files/s  %6.1f MB/s  peak RSS %6.1f MiB  %.2fx the bound %s\n",
                down.seconds, downRate, bytes / down.seconds / 1e6, down.peakKib / 1024.0, ratio(downRate, rawDown),
                ratio(downRate, rawDown) >= 0.5 ? "(target >= 0.5x: met)" : "(target >= 0.5x: MISSED)");
    std::printf("  B holds %zu of %d files\n", onB, files);

    Rescan result;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    spawn(rescan(service, result, loop), "sync_e2e rescan failed");
    g_main_loop_run(loop);
    std::size_t beyondStatus = 0;
    // Counts what is not the plain status call: "GET /sync/status" and one other request give 1.
    for (const auto& call : result.calls) beyondStatus += call == "GET /sync/status" ? 0 : 1;
    std::printf("\nno-change rescan of A (\"local-media-imported\", %d files unchanged, in this process)\n", files);
    std::printf("  %.3f s (target <= 1 s: %s), %s; %zu request(s), %zu beyond the status call (target 0)\n",
                result.seconds, result.seconds >= 0 && result.seconds <= 1.0 ? "met" : "MISSED", result.outcome.c_str(),
                result.calls.size(), beyondStatus);
    for (const auto& call : result.calls) std::printf("    %s\n", call.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "sync_e2e: %s\n", error.what());
    // Only an exception changes the exit status; a missed target is printed and leaves it at 0.
    exitCode = 1;
  }
  // The service's destructor has run by now, on success and on failure alike, so nothing is
  // writing to the folder from there.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  curl_global_cleanup();
  // _exit flushes no stdio buffers, so without this the report could be lost when stdout is a pipe
  // or a file.
  std::fflush(nullptr);
  // The app's objects of the rescan are left to the process's end, as in
  // the app.
  ::_exit(exitCode);
}
