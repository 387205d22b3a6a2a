// lumarex-library-edits: a person's edits in the app over one home, made
// through the library's state holder as the album and media screens make
// them, with the sync engine tied in as in the app; then the runs those
// edits ask for, until idle. For the two-devices test. No window.
//
//   lumarex-library-edits --home DIR STEP...
//   rename ALBUM NEW_TITLE        rename an album (its folder follows)
//   move FROM_ALBUM TO_ALBUM FILE move one file to another album
//   delete ALBUM FILE             move one file to the trash
//   lumarex-library-edits --home DIR list
//   prints each album's title and id, a tab between, and changes nothing
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/settings_provider.hpp"
#include "providers/sync/sync_provider.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/account_services.hpp"
#include "startup/desktop_services.hpp"
#include "startup/library_services.hpp"
#include "startup/start_app.hpp"
#include "startup/sync_services.hpp"
#include "storage/instance/app_preferences.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

constexpr int kUsageError = 2;
constexpr int kFailed = 1;

struct Step {
  std::string verb;
  std::vector<std::string> arguments;
};

void usage() {
  std::cerr << "usage: lumarex-library-edits --home DIR STEP...\n"
               "steps:\n"
               "  rename ALBUM NEW_TITLE\n"
               "  move FROM_ALBUM TO_ALBUM FILE\n"
               "  delete ALBUM FILE\n"
               "or: lumarex-library-edits --home DIR list\n";
}

std::optional<std::vector<Step>> parseSteps(const std::vector<std::string>& args) {
  std::vector<Step> steps;
  std::size_t at = 0;
  while (at < args.size()) {
    const std::string& verb = args[at];
    std::size_t arity = 0;
    if (verb == "rename" || verb == "delete") arity = 2;
    if (verb == "move") arity = 3;
    if (arity == 0 || at + 1 + arity > args.size()) return std::nullopt;
    steps.push_back({verb, std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                                    args.begin() + static_cast<std::ptrdiff_t>(at + 1 + arity))});
    at += 1 + arity;
  }
  if (steps.empty()) return std::nullopt;
  return steps;
}

void useHome(const fs::path& home) {
  const fs::path absolute = fs::absolute(home);
  ::setenv("HOME", absolute.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (absolute / ".local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (absolute / ".cache").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (absolute / ".config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (absolute / ".local/state").c_str(), 1);
}

class HeadlessUi final : public StartupUi {
 public:
  Task<void> initWindowChrome() override { co_return; }
  void installErrorView() override {}
  Task<Brightness> platformBrightness() override { co_return Brightness::light; }
  void showAlreadyRunning(const ThemeData&, const std::optional<AppLocale>&) override {}
  void showStartupFailure() override {}
  void showApp(AppServices& shown) override { services = &shown; }

  AppServices* services = nullptr;
};

std::optional<Album> albumTitled(const AlbumsProvider& library, const std::string& title) {
  for (const Album& album : library.albums())
    if (album.title == title) return album;
  return std::nullopt;
}

Task<AlbumMediaItem> fileOf(AlbumsProvider& library, const std::string& albumTitle, const std::string& name) {
  const std::optional<Album> album = albumTitled(library, albumTitle);
  if (!album) throw std::runtime_error("no album \"" + albumTitle + "\"");
  for (AlbumMediaItem& item : co_await library.loadAllMediaFresh())
    if (item.albumId == album->id && item.fileName == name) co_return item;
  throw std::runtime_error("no file \"" + name + "\" in \"" + albumTitle + "\"");
}

Task<void> until(Timers& timers, const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("timed out");
    co_await delay(timers, std::chrono::milliseconds(20));
  }
}

// The albums as the library found them, without the engine or the service.
Task<int> list(AppServices& services) {
  AlbumsProvider& library = services.library.albumsState;
  // There is no first-run screen here: the albums folder is the default.
  SettingsProvider& settings = services.desktop.settings;
  if (settings.needsLibrarySetup()) co_await settings.completeLibrarySetup(settings.effectiveAlbumsFolderPath());
  co_await library.load();
  for (const Album& album : library.albums()) std::cout << album.title << "\t" << album.id << "\n";
  co_return 0;
}

Task<int> edit(AppServices& services, Timers& timers, std::vector<Step> steps) {
  AlbumsProvider& library = services.library.albumsState;
  SyncProvider& engine = services.sync.engine;
  if (!services.account.auth.isAuthenticated()) {
    std::cerr << "lumarex-library-edits: not signed in\n";
    co_return kFailed;
  }
  co_await library.load();
  // Loaded paused, so that no run starts before the edits are made; a
  // "manual" run lifts the pause afterwards.
  engine.stopSync();
  co_await engine.load();
  co_await until(
      timers, [&] { return !engine.syncInProgress(); }, std::chrono::seconds(60));

  std::size_t moved = 0;
  for (const Step& step : steps) {
    if (step.verb == "rename") {
      const std::optional<Album> album = albumTitled(library, step.arguments[0]);
      if (!album) throw std::runtime_error("no album \"" + step.arguments[0] + "\"");
      co_await library.renameAlbum(album->id, step.arguments[1]);
    } else if (step.verb == "move") {
      const AlbumMediaItem item = co_await fileOf(library, step.arguments[0], step.arguments[2]);
      const std::optional<Album> target = albumTitled(library, step.arguments[1]);
      if (!target) throw std::runtime_error("no album \"" + step.arguments[1] + "\"");
      co_await library.moveMediaItemToAlbum(item, target->id);
      ++moved;
    } else if (step.verb == "delete") {
      co_await library.deleteMediaItem(co_await fileOf(library, step.arguments[0], step.arguments[1]));
    }
  }
  // The engine takes the moves in after the state holder reports them; the
  // run waits until it holds them, as a person's next run would.
  co_await until(
      timers, [&] { return engine.state().pendingMediaMoves.size() >= moved; }, std::chrono::seconds(60));

  for (int round = 0; round < 1000; ++round) {
    engine.cancelScheduledRuns();
    co_await engine.syncNow("manual");
    co_await until(
        timers, [&] { return !engine.syncInProgress(); }, std::chrono::seconds(600));
    if (!engine.state().followUpTimer.active() && !engine.state().syncQueued) break;
  }
  engine.cancelScheduledRuns();
  engine.stopSync();
  const auto outcome = engine.lastErrorKind();
  std::cout << "edits made; " << (outcome ? "the run reported a problem" : "synced") << "\n";
  co_return outcome ? kFailed : 0;
}

struct Process {
  WindowChrome chrome;
  CompositionRoot root{chrome, applicationSupportDirectory()};
  HeadlessUi ui;
  GLibTimers timers;
};

Task<void> run(Process& process, std::vector<Step> steps, GMainLoop* loop, int& exitCode) {
  try {
    co_await startApp({}, process.ui, process.root);
    if (process.ui.services == nullptr) throw std::runtime_error("the app did not start");
    if (steps.empty()) {
      exitCode = co_await list(*process.ui.services);
    } else {
      exitCode = co_await edit(*process.ui.services, process.timers, std::move(steps));
    }
  } catch (const std::exception& error) {
    std::cerr << "lumarex-library-edits: " << error.what() << "\n";
    exitCode = kFailed;
  }
  g_main_loop_quit(loop);
}

int runTool(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || args[0] != "--home") {
    usage();
    return kUsageError;
  }
  const std::vector<std::string> rest(args.begin() + 2, args.end());
  const bool listing = rest.size() == 1 && rest[0] == "list";
  const auto steps = listing ? std::optional<std::vector<Step>>(std::vector<Step>{}) : parseSteps(rest);
  if (!steps) {
    usage();
    return kUsageError;
  }
  useHome(args[1]);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Lives until the process ends, as in the app.
  auto* process = new Process();
  int exitCode = 0;
  spawn(run(*process, *steps, loop, exitCode), "lumarex-library-edits failed");
  g_main_loop_run(loop);
  std::cout.flush();
  std::cerr.flush();
  ::_exit(exitCode);
}

}  // namespace
}  // namespace lumarex

int main(int argc, char** argv) {
  return lumarex::runTool(argc, argv);
}
