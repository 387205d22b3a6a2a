// lumarex-sync: the app's composition root without a window, over one home,
// for trying sync between two homes and for the end-to-end tests. See
// usage() for the commands.
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/started_task.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/sync_provider.hpp"
#include "services/api/api_exception.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/library_services.hpp"
#include "startup/service_time_limits.hpp"
#include "startup/start_app.hpp"
#include "startup/sync_services.hpp"
#include "storage/instance/app_preferences.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr int kUsageError = 2;
constexpr int kFailed = 1;
// The run ended with an outcome kind.
constexpr int kRunReported = 3;
// Another process holds the home.
constexpr int kHomeBusy = 75;

void usage() {
  std::cerr << "usage: lumarex-sync [--home DIR] COMMAND\n"
               "commands:\n"
               "  sign-in EMAIL PASSWORD DEVICE  sign in to the service\n"
               "  run-until-idle                 scan, sync until nothing is left, print the outcome\n"
               "  status                         the session and the sync state, as JSON\n"
               "  stop                           pause the run of the process that holds the home\n"
               "  sign-out                       end the session and forget what sync knew of the account;\n"
               "                                 the files stay. The process that holds the home signs out\n"
               "                                 itself when asked\n"
               "  dump                           albums, files with SHA-256, records and runs, as JSON\n"
               "  move FILE ALBUM                move a file of the library into the album of that title,\n"
               "                                 as the app's move action does\n"
               "  delete-album ALBUM             delete the album of that title and its files, as the\n"
               "                                 app's delete action does\n"
#ifdef LUMAREX_TEST_HOOKS
               "test options:\n"
               "  --clock-offset SECONDS         the wall clock runs this far ahead (behind when negative),\n"
               "                                 rounded up to the next whole minute\n"
               "  --api-timeout SECONDS          each call to the service (the manifest's too) waits this long\n"
               "  --transfer-timeout SECONDS     each upload or download may take this long in all\n"
               "  --stall-limit SECONDS          a transfer that moves no byte this long is given up\n"
#endif
               "The service is the build's, or LUMAREX_SERVICE_URL and LUMAREX_SERVICE_CA_FILE in a\n"
               "build with test hooks; LUMAREX_TEST_RUN keeps the session in the home's preferences.\n";
}

struct Command {
  std::string name;
  std::vector<std::string> arguments;
};

// Everything below the home: the data, cache, config and state folders the
// app finds through the XDG variables. Set before GLib reads them.
void useHome(const fs::path& home) {
  fs::create_directories(home);
  const fs::path absolute = fs::absolute(home);
  ::setenv("HOME", absolute.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (absolute / ".local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (absolute / ".cache").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (absolute / ".config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (absolute / ".local/state").c_str(), 1);
}

// The start-up sequence's user interface, without a display: the app is
// shown by handing its objects to the command.
class HeadlessUi final : public StartupUi {
 public:
  Task<void> initWindowChrome() override { co_return; }
  void installErrorView() override {}
  Task<Brightness> platformBrightness() override { co_return Brightness::light; }
  void showAlreadyRunning(const ThemeData&, const std::optional<AppLocale>&) override { alreadyRunning = true; }
  void showStartupFailure() override {}
  void showApp(AppServices& shown) override { services = &shown; }

  bool alreadyRunning = false;
  AppServices* services = nullptr;
};

std::string kindName(std::optional<SyncUiErrorKind> kind) {
  if (!kind) return "none";
  switch (*kind) {
    case SyncUiErrorKind::connection:
      return "connection";
    case SyncUiErrorKind::auth:
      return "auth";
    case SyncUiErrorKind::quota:
      return "quota";
    case SyncUiErrorKind::localStorage:
      return "local_storage";
    case SyncUiErrorKind::partial:
      return "partial";
    case SyncUiErrorKind::ownStorageCredentialsMissing:
      return "own_storage_credentials_missing";
    case SyncUiErrorKind::ownStorageCredentialsRejected:
      return "own_storage_credentials_rejected";
    case SyncUiErrorKind::ownStorageHostKeyChanged:
      return "own_storage_host_key_changed";
    case SyncUiErrorKind::ownStorageUnsupported:
      return "own_storage_unsupported";
    case SyncUiErrorKind::ownStorageLocationMismatch:
      return "own_storage_location_mismatch";
    case SyncUiErrorKind::ownStorageNotConfigured:
      return "own_storage_not_configured";
    case SyncUiErrorKind::mediaLocationAccessMissing:
      return "media_location_access_missing";
    case SyncUiErrorKind::filesTooLarge:
      return "files_too_large";
    case SyncUiErrorKind::libraryDiffers:
      return "library_differs";
    case SyncUiErrorKind::albumsHeld:
      return "albums_held";
    case SyncUiErrorKind::albumsOverlap:
      return "albums_overlap";
    case SyncUiErrorKind::cameraAlbumUnanswered:
      return "camera_album_unanswered";
    case SyncUiErrorKind::cameraAlbumElsewhere:
      return "camera_album_elsewhere";
    case SyncUiErrorKind::generic:
      return "generic";
  }
  return "generic";
}

// The outcome of every run this tool made in the home, one JSON object a
// line, beside the app's own files.
fs::path runLogPath() {
  return applicationSupportDirectory() / "sync_tool_runs.jsonl";
}
fs::path pidPath() {
  return applicationSupportDirectory() / "sync_tool.pid";
}

Json readRuns() {
  Json runs = Json::array();
  std::ifstream in(runLogPath());
  std::string line;
  while (std::getline(in, line)) {
    Json run = Json::parse(line, nullptr, false);
    if (!run.is_discarded()) runs.push_back(std::move(run));
  }
  return runs;
}

// Records each run as it ends.
class RunLog {
 public:
  explicit RunLog(SyncProvider& engine) : engine_(engine) {
    connection_ = engine_.signal_changed().connect([this] { changed(); });
  }
  ~RunLog() { connection_.disconnect(); }
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  std::size_t ended() const { return ended_; }
  // The outcome of the last run as it ended: a sign-out that a failed run
  // brings about (an ended session) clears the engine's own afterwards.
  std::optional<SyncUiErrorKind> lastOutcome() const { return lastOutcome_; }

 private:
  void changed() {
    const bool running = engine_.syncInProgress();
    if (running_ && !running) {
      ++ended_;
      lastOutcome_ = engine_.lastErrorKind();
      Json run;
      run["reason"] = engine_.lastRunReason();
      run["outcome"] = kindName(lastOutcome_);
      std::ofstream out(runLogPath(), std::ios::app);
      out << run.dump() << "\n";
    }
    running_ = running;
  }

  SyncProvider& engine_;
  bool running_ = false;
  std::size_t ended_ = 0;
  std::optional<SyncUiErrorKind> lastOutcome_;
  sigc::connection connection_;
};

Task<void> untilNoRun(SyncProvider& engine, Timers& timers) {
  while (engine.syncInProgress()) co_await delay(timers, std::chrono::milliseconds(20));
}

// The engine loaded without starting a run: paused first, so the start-up
// run is dropped.
Task<void> loadQuietly(SyncProvider& engine) {
  engine.stopSync();
  co_await engine.load();
}

Task<int> signIn(AppServices& services, const Command& command) {
  if (command.arguments.size() != 3) {
    usage();
    co_return kUsageError;
  }
  AuthProvider& auth = services.account.auth;
  std::string failure;
  try {
    const AuthLoginResult result =
        co_await auth.login(command.arguments[2], command.arguments[0], command.arguments[1]);
    if (result.requiresEmailCode) failure = "the service asks for an e-mailed code";
    if (result.requiresSecondStep()) failure = "the account asks for a 2-step code";
    if (failure.empty() && !result.session) failure = "the service started no session";
  } catch (const ApiException& error) {
    failure = error.what();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure.empty()) {
    std::cerr << "lumarex-sync: sign-in failed: " << failure << "\n";
    co_return kFailed;
  }
  std::cout << "signed in as " << command.arguments[0] << "\n";
  co_return 0;
}

// `stopped` turns true when another process asks this one to stop.
Task<int> runUntilIdle(AppServices& services, Timers& timers, const bool& stopped) {
  SettingsProvider& settings = services.desktop.settings;
  // There is no first-run screen here: the albums folder is the default.
  if (settings.needsLibrarySetup()) co_await settings.completeLibrarySetup(settings.effectiveAlbumsFolderPath());
  SyncProvider& engine = services.sync.engine;
  if (!services.account.auth.isAuthenticated()) {
    std::cerr << "lumarex-sync: not signed in\n";
    co_return kFailed;
  }
  RunLog log(engine);
  co_await services.library.albumsState.load();
  co_await engine.load();
  co_await untilNoRun(engine, timers);
  if (log.ended() == 0 && !stopped) co_await engine.syncNow("manual");
  // The follow-ups the engine schedules (a continuation after a run that
  // moved something, a queued run, a reconcile) run at once rather than
  // after their delay; idle is when it schedules none.
  for (int round = 0; round < 1000 && !stopped; ++round) {
    co_await untilNoRun(engine, timers);
    const bool followUp = engine.state().followUpTimer.active() || engine.state().syncQueued;
    if (!followUp) break;
    engine.cancelScheduledRuns();
    co_await engine.syncNow("manual");
  }
  co_await untilNoRun(engine, timers);
  engine.cancelScheduledRuns();
  // What the last run left is written before the process ends: the write
  // the pause starts is awaited, so no frame is cut off half-way by the exit.
  engine.stopSync();
  co_await engine.persistBeforeExit();
  const std::optional<SyncUiErrorKind> outcome = log.ended() > 0 ? log.lastOutcome() : engine.lastErrorKind();
  std::cout << "outcome: " << kindName(outcome) << "\n";
  co_return outcome ? kRunReported : 0;
}

Json syncStateJson(SyncProvider& engine) {
  const SyncEngineState& state = engine.state();
  Json json;
  json["stateUserId"] = state.stateUserId ? Json(*state.stateUserId) : Json();
  json["mediaRecords"] = state.mediaRecords().size();
  json["syncedMedia"] = engine.syncedMediaCount();
  json["syncedAlbums"] = engine.syncedAlbumCount();
  json["albumRecords"] = state.albumRecords.size();
  json["pendingUploads"] = state.pendingUploads.size();
  json["pendingDownloads"] = engine.pendingDownloadCount();
  json["pendingMediaMoves"] = state.pendingMediaMoves.size();
  json["pendingAlbumDeletions"] = state.pendingAlbumDeletions.size();
  json["owedDownloads"] = state.owedDownloads().size();
  json["persistenceAvailable"] = state.persistenceAvailable;
  json["lastSuccessfulSyncAt"] =
      state.lastSuccessfulSyncAt ? Json(state.lastSuccessfulSyncAt->time_since_epoch().count()) : Json();
  return json;
}

Task<int> status(AppServices& services) {
  SyncProvider& engine = services.sync.engine;
  co_await loadQuietly(engine);
  AuthProvider& auth = services.account.auth;
  Json json;
  json["signedIn"] = auth.isAuthenticated();
  json["userId"] = auth.user() ? Json(auth.user()->id) : Json();
  json["sync"] = syncStateJson(engine);
  const Json runs = readRuns();
  json["lastRun"] = runs.empty() ? Json() : runs.back();
  // A name that is not UTF-8 is shown with U+FFFD in its place.
  std::cout << json.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  co_return 0;
}

// The regular files under `folder`, hidden ones and hidden folders left
// out, by relative path, with their size and SHA-256.
Json filesOf(const fs::path& folder) {
  std::vector<std::pair<std::string, Json>> found;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    Json file;
    const std::string relative = it->path().lexically_relative(folder).generic_string();
    file["path"] = relative;
    file["size"] = it->file_size();
    const auto digest = sha256HexNow(it->path().string());
    file["sha256"] = digest ? Json(*digest) : Json();
    found.emplace_back(relative, std::move(file));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json files = Json::array();
  for (auto& [name, file] : found) files.push_back(std::move(file));
  return files;
}

Task<int> dump(AppServices& services) {
  SyncProvider& engine = services.sync.engine;
  co_await loadQuietly(engine);
  std::vector<Album> albums = co_await services.library.albums.loadAlbums();
  std::sort(albums.begin(), albums.end(), [](const Album& a, const Album& b) { return a.title < b.title; });
  Json json;
  Json listed = Json::array();
  for (const Album& album : albums) {
    Json entry;
    entry["id"] = album.id;
    entry["title"] = album.title;
    entry["files"] = album.directoryPath ? filesOf(*album.directoryPath) : Json::array();
    listed.push_back(std::move(entry));
  }
  json["albums"] = std::move(listed);
  Json trash = Json::array();
  std::vector<TrashedItem> trashed = co_await services.library.albumsState.loadTrash();
  std::sort(trashed.begin(), trashed.end(),
            [](const TrashedItem& a, const TrashedItem& b) { return a.originalPath < b.originalPath; });
  for (const TrashedItem& item : trashed) {
    Json entry;
    entry["fileName"] = item.fileName;
    entry["albumId"] = item.albumId;
    const auto digest = sha256HexNow(item.trashedPath);
    entry["sha256"] = digest ? Json(*digest) : Json();
    trash.push_back(std::move(entry));
  }
  json["trash"] = std::move(trash);
  json["records"] = syncStateJson(engine);
  json["runs"] = readRuns();
  // A name that is not UTF-8 is shown with U+FFFD in its place.
  std::cout << json.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
  co_return 0;
}

// The app's move action on one file: the album store moves it and the sync
// engine notes the move, to send it to the service on the next run.
Task<int> moveFile(AppServices& services, Timers& timers, const Command& command) {
  if (command.arguments.size() != 2) {
    usage();
    co_return kUsageError;
  }
  co_await loadQuietly(services.sync.engine);
  AlbumsProvider& albums = services.library.albumsState;
  co_await albums.load();
  std::error_code error;
  const fs::path file = fs::weakly_canonical(fs::absolute(command.arguments[0]), error);
  std::optional<AlbumMediaItem> found;
  for (const AlbumMediaItem& item : co_await albums.loadAllMedia()) {
    if (!item.path.empty() && fs::weakly_canonical(item.path, error) == file) found = item;
  }
  std::optional<std::string> target;
  for (const Album& album : co_await services.library.albums.loadAlbums()) {
    if (album.title == command.arguments[1]) target = album.id;
  }
  if (!found || !target) {
    std::cerr << "lumarex-sync: " << (found ? "no album titled " + command.arguments[1] : "no such file in the library")
              << "\n";
    co_return kFailed;
  }
  const std::string moved = co_await albums.moveMediaItemToAlbum(*found, *target);
  std::cout << "moved to " << moved << "\n";
  // The engine notes the move on its own; a file it holds a record of is
  // noted once the record names the new place (a few seconds at most).
  SyncProvider& engine = services.sync.engine;
  for (int wait = 0; wait < 500 && engine.state().recordForPath(moved) == nullptr; ++wait)
    co_await delay(timers, std::chrono::milliseconds(20));
  co_await engine.persistBeforeExit();
  co_return 0;
}

// The app's album deletion: the engine hears of it at once and keeps the
// deletion for its next run.
Task<int> deleteAlbum(AppServices& services, const Command& command) {
  if (command.arguments.size() != 1) {
    usage();
    co_return kUsageError;
  }
  co_await loadQuietly(services.sync.engine);
  AlbumsProvider& albums = services.library.albumsState;
  co_await albums.load();
  std::optional<std::string> target;
  for (const Album& album : albums.albums()) {
    if (album.title == command.arguments[0]) target = album.id;
  }
  if (!target) {
    std::cerr << "lumarex-sync: no album titled " << command.arguments[0] << "\n";
    co_return kFailed;
  }
  co_await albums.deleteAlbum(*target);
  std::cout << "deleted " << command.arguments[0] << "\n";
  co_await services.sync.engine.persistBeforeExit();
  co_return 0;
}

// Ends the session: the service is told, the engine's records of the user
// are purged, and the library's files stay for whoever signs in next.
// "signed out" is printed once all of that is done.
Task<int> signOut(AppServices& services) {
  std::string failure;
  try {
    co_await services.account.auth.logout(true);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure.empty()) {
    std::cerr << "lumarex-sync: sign-out failed: " << failure << "\n";
    co_return kFailed;
  }
  std::cout << "signed out" << std::endl;
  co_return 0;
}

// The process id the holder of the home wrote beside the lock, when that
// process still runs this very program: a stale file never names another.
std::optional<pid_t> holderOfHome() {
  std::ifstream in(pidPath());
  long pid = 0;
  if (!(in >> pid) || pid <= 1) return std::nullopt;
  std::error_code error;
  const fs::path theirs = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return std::nullopt;
  const fs::path ours = fs::read_symlink("/proc/self/exe", error);
  if (error || theirs != ours) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// Asks the process that holds the home to sign out; it prints "signed out"
// when it has.
int askHolderToSignOut() {
  const std::optional<pid_t> holder = holderOfHome();
  if (!holder || ::kill(*holder, SIGUSR1) != 0) {
    std::cerr << "lumarex-sync: the process that holds this home could not be asked to sign out\n";
    return kHomeBusy;
  }
  std::cout << "asked process " << *holder << " to sign out\n";
  return 0;
}

// Asks the process that holds the home (it wrote its id beside the lock) to
// pause its run and end.
int stopOther() {
  // A stale file may name a process id that another program now has.
  const std::optional<pid_t> holder = holderOfHome();
  if (!holder || ::kill(*holder, SIGTERM) != 0) {
    std::cout << "nothing runs in this home\n";
    return 0;
  }
  std::cout << "asked process " << *holder << " to stop\n";
  return 0;
}

struct Process {
  explicit Process(const ServiceTimeLimits& limits) { root.timeLimits = limits; }

  // A sign-out asked for by another process starts once the app is up;
  // the command then ends only after it.
  void startSignOut() {
    if (signOutAsked && ui.services != nullptr && !signingOut) signingOut.emplace(signOut(*ui.services));
  }

  WindowChrome chrome;
  CompositionRoot root{chrome, applicationSupportDirectory()};
  HeadlessUi ui;
  GLibTimers timers;
  bool stopped = false;
  bool signOutAsked = false;
  std::optional<StartedTask<int>> signingOut;
};

Task<void> runCommand(Process& process, Command command, GMainLoop* loop, int& exitCode) {
  try {
    co_await startApp({}, process.ui, process.root);
  } catch (const std::exception& error) {
    std::cerr << "lumarex-sync: start-up failed: " << error.what() << "\n";
    exitCode = kFailed;
    g_main_loop_quit(loop);
    co_return;
  }
  if (process.ui.alreadyRunning && command.name == "sign-out") {
    exitCode = askHolderToSignOut();
    g_main_loop_quit(loop);
    co_return;
  }
  if (process.ui.alreadyRunning || process.ui.services == nullptr) {
    std::cerr << "lumarex-sync: another process holds this home\n";
    exitCode = kHomeBusy;
    g_main_loop_quit(loop);
    co_return;
  }
  AppServices& services = *process.ui.services;
  {
    std::ofstream pid(pidPath(), std::ios::trunc);
    pid << ::getpid() << "\n";
  }
  process.startSignOut();
  try {
    // A keyring answers after the start: every command works on the session
    // it holds, so none goes on before that answer (a locked keyring's
    // answer is "none" and comes as fast).
    if (services.account.auth.readingStoredToken()) co_await services.account.auth.storedTokenRead();
    if (command.name == "sign-in") exitCode = co_await signIn(services, command);
    if (command.name == "run-until-idle") exitCode = co_await runUntilIdle(services, process.timers, process.stopped);
    if (command.name == "status") exitCode = co_await status(services);
    if (command.name == "dump") exitCode = co_await dump(services);
    if (command.name == "move") exitCode = co_await moveFile(services, process.timers, command);
    if (command.name == "delete-album") exitCode = co_await deleteAlbum(services, command);
    if (command.name == "sign-out") exitCode = co_await signOut(services);
  } catch (const std::exception& error) {
    std::cerr << "lumarex-sync: " << command.name << " failed: " << error.what() << "\n";
    exitCode = kFailed;
  }
  // A sign-out another process asked for ends before this process does.
  if (process.signingOut) {
    co_await process.signingOut->ended();
    const int signedOut = process.signingOut->take();
    if (exitCode == 0) exitCode = signedOut;
  }
  std::error_code ignored;
  fs::remove(pidPath(), ignored);
  g_main_loop_quit(loop);
}

#ifdef LUMAREX_TEST_HOOKS
// The wall clock moved by `text` seconds, through the local date and time
// the clock starts from in a build with test hooks (whole minutes: the
// offset is rounded up). False when `text` is not a whole number.
bool useClockOffset(const std::string& text) {
  long seconds = 0;
  std::size_t used = 0;
  try {
    seconds = std::stol(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  if (used != text.size()) return false;
  const auto shifted = std::chrono::system_clock::now() + std::chrono::seconds(seconds) + std::chrono::seconds(59);
  const std::time_t at = std::chrono::system_clock::to_time_t(shifted);
  std::tm local{};
  ::localtime_r(&at, &local);
  char formatted[32];
  std::strftime(formatted, sizeof formatted, "%Y-%m-%dT%H:%M", &local);
  ::setenv(kTestNowVariable, formatted, 1);
  return true;
}

constexpr long kMostLimitSeconds = 86'400;

// Whole seconds from 1 to a day; none for anything else.
std::optional<std::chrono::seconds> limitSeconds(const std::string& text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const long seconds = std::stol(text);
  if (seconds < 1 || seconds > kMostLimitSeconds) return std::nullopt;
  return std::chrono::seconds(seconds);
}

// Reads a time-limit option at `args[at]` into `limits`. Answers whether
// `args[at]` is one; `problem` is set when its value is missing or wrong.
bool readTimeLimitOption(const std::vector<std::string>& args, std::size_t at, ServiceTimeLimits& limits,
                         std::string& problem) {
  const std::string& name = args[at];
  if (name != "--api-timeout" && name != "--transfer-timeout" && name != "--stall-limit") return false;
  if (at + 1 >= args.size()) {
    problem = name + " needs a number of seconds";
    return true;
  }
  const std::optional<std::chrono::seconds> seconds = limitSeconds(args[at + 1]);
  if (!seconds) {
    problem =
        name + " takes whole seconds from 1 to " + std::to_string(kMostLimitSeconds) + ", not \"" + args[at + 1] + "\"";
    return true;
  }
  if (name == "--api-timeout") {
    limits.apiCall = *seconds;
    limits.sync.manifest = *seconds;
  }
  if (name == "--transfer-timeout") limits.sync.transfer = *seconds;
  if (name == "--stall-limit") limits.sync.stall = *seconds;
  return true;
}
#endif

int runTool(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<fs::path> home;
  ServiceTimeLimits limits;
  std::size_t at = 0;
  while (at < args.size() && args[at].rfind("--", 0) == 0) {
    if (args[at] == "--home" && at + 1 < args.size()) {
      home = args[at + 1];
      at += 2;
      continue;
    }
#ifdef LUMAREX_TEST_HOOKS
    if (args[at] == "--clock-offset" && at + 1 < args.size() && useClockOffset(args[at + 1])) {
      at += 2;
      continue;
    }
    std::string problem;
    if (readTimeLimitOption(args, at, limits, problem)) {
      if (!problem.empty()) {
        std::cerr << "lumarex-sync: " << problem << "\n";
        return kUsageError;
      }
      at += 2;
      continue;
    }
#endif
    usage();
    return kUsageError;
  }
  if (at >= args.size()) {
    usage();
    return kUsageError;
  }
  Command command{args[at], std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end())};
  const std::vector<std::string> known = {"sign-in", "run-until-idle", "status",       "stop",
                                          "dump",    "move",           "delete-album", "sign-out"};
  if (std::find(known.begin(), known.end(), command.name) == known.end()) {
    std::cerr << "lumarex-sync: unknown command \"" << command.name << "\"\n";
    usage();
    return kUsageError;
  }
  const bool takesArguments = command.name == "sign-in" || command.name == "move" || command.name == "delete-album";
  if (!takesArguments && !command.arguments.empty()) {
    usage();
    return kUsageError;
  }
  if (home) useHome(*home);
  if (command.name == "stop") return stopOther();

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Lives until the process ends, as in the app: its objects are never torn
  // down while their work may still be under way.
  auto* process = new Process(limits);
  int exitCode = 0;
  // A stop from another process: the run pauses, its state is written, and
  // the command ends as it would after the run.
  g_unix_signal_add(
      SIGTERM,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Process*>(data);
        self->stopped = true;
        if (self->root.sync.engine) self->root.sync.engine->stopSync();
        return G_SOURCE_CONTINUE;
      },
      process);
  // Another process's `sign-out` while this one holds the home.
  g_unix_signal_add(
      SIGUSR1,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Process*>(data);
        self->signOutAsked = true;
        self->startSignOut();
        return G_SOURCE_CONTINUE;
      },
      process);
  spawn(runCommand(*process, std::move(command), loop, exitCode), "lumarex-sync failed");
  g_main_loop_run(loop);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(exitCode);
}

}  // namespace
}  // namespace lumarex

int main(int argc, char** argv) {
  return lumarex::runTool(argc, argv);
}
