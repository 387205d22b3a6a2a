/*
 * Picks the desktop from two environment variables, changes its background by running a
 * command-line tool, and reduces the outcome to one of three words. The entry is apply, which
 * builds the argument vectors and reaches the programs through runsWell, applyFound or applyXfce;
 * these go through the injected runProcess_, by default runProgram on a worker. A
 * ProgramStartError ends as "failed", while "unavailable" is given only where isOnPath_ was asked
 * first and found nothing. The free functions supply the environment, the picture's URI and the
 * Plasma script.
 */
#include "services/wallpaper/linux_wallpaper_setter.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "core/async.hpp"
#include "core/programs.hpp"
#include "core/trim_white_space.hpp"
#include "engine/glib_handles.hpp"

extern char** environ;

namespace lumarex {
namespace {

using namespace std::chrono_literals;

std::string pathOf(const Environment& environment) {
  auto found = environment.find("PATH");
  return found == environment.end() ? std::string() : found->second;
}

std::string valueOf(const Environment& environment, const char* name) {
  auto found = environment.find(name);
  return found == environment.end() ? std::string() : found->second;
}

// Changes only the bytes A to Z, whatever the locale, so the bytes of UTF-8 letters outside ASCII
// pass through unchanged.
std::string lowerAscii(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Takes its strings by value because a coroutine can outlive the caller's temporaries. The program
// is looked up first, and the blocking run then happens on the io lane so that the calling loop
// stays free.
Task<ProcessOutput> runProgram(std::string searchPath, std::string program, std::vector<std::string> arguments) {
  auto found = programs::find(program, searchPath);
  if (!found) throw ProgramStartError(program + " was not found");
  std::vector<std::string> argv{found->string()};
  argv.insert(argv.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
  auto job = [argv = std::move(argv)] { return programs::run({.argv = argv, .deadline = 60s}); };
  auto result = co_await onWorker(Lane::io, std::move(job));
  using Outcome = programs::Result::Outcome;
  if (result.outcome == Outcome::notFound || result.outcome == Outcome::failedToStart) {
    throw ProgramStartError(program + " could not be started");
  }
  // A run that started but did not exit normally, for instance one stopped at the deadline, is
  // reported as -1, so a test for exit code 0 cannot take it for a success.
  co_return ProcessOutput{result.outcome == Outcome::exited ? result.exitCode : -1, std::move(result.out),
                          std::move(result.err)};
}

}  // namespace

// The two defaults read the member environment_, not the parameter, which has been moved from by
// then. This relies on environment_ being declared before the other members, as members are
// initialised in that order.
LinuxWallpaperSetter::LinuxWallpaperSetter(Environment environment)
    : environment_(std::move(environment)),
      runProcess_(defaultRunProcess(environment_)),
      isOnPath_(defaultIsOnPath(environment_)) {}

LinuxWallpaperSetter::LinuxWallpaperSetter(Environment environment, RunProcess runProcess, IsOnPath isOnPath)
    : environment_(std::move(environment)), runProcess_(std::move(runProcess)), isOnPath_(std::move(isOnPath)) {}

LinuxDesktop LinuxWallpaperSetter::desktop() const {
  return detectLinuxDesktop(environment_);
}

// A recognised desktop answers yes without a look for its tool, so apply may still end as
// "unavailable" or "failed" there. Only an unknown desktop depends on feh being found.
Task<bool> LinuxWallpaperSetter::canSet() const {
  if (desktop() == LinuxDesktop::unknown) co_return isOnPath_("feh");
  co_return true;
}

Task<bool> LinuxWallpaperSetter::runsWell(std::string program, std::vector<std::string> arguments) const {
  auto output = co_await runProcess_(std::move(program), std::move(arguments));
  co_return output.exitCode == 0;
}

// Asks for the program before running it, so that a missing tool gives "unavailable" and one that
// ran badly gives "failed".
Task<std::string> LinuxWallpaperSetter::applyFound(std::string program, std::vector<std::string> arguments) const {
  if (!isOnPath_(program)) co_return std::string(wallpaper_words::unavailable);
  bool ok = co_await runsWell(std::move(program), std::move(arguments));
  co_return std::string(ok ? wallpaper_words::applied : wallpaper_words::failed);
}

// Xfce keeps a separate picture property for each monitor and workspace, so the existing ones are
// listed first and each is then set to the path. One successful change is enough for "applied"; an
// empty list gives "failed".
Task<std::string> LinuxWallpaperSetter::applyXfce(std::string path) const {
  std::vector<std::string> listArguments{"-c", "xfce4-desktop", "-l"};
  auto listing = co_await runProcess_("xfconf-query", std::move(listArguments));
  if (listing.exitCode != 0) co_return std::string(wallpaper_words::failed);
  std::vector<std::string> properties;
  std::string_view rest = listing.out;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    // Without a final newline `end` is npos, which makes substr take the whole remainder; the next
    // line then empties `rest` and ends the loop.
    std::string line(trimWhiteSpace(rest.substr(0, end)));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.find("last-image") != std::string::npos) properties.push_back(std::move(line));
  }
  bool anySet = false;
  for (const auto& property : properties) {
    std::vector<std::string> setArguments{"-c", "xfce4-desktop", "-p", property, "-s", path};
    // The call stands apart from the `||` below, which would otherwise skip the remaining
    // properties after the first success.
    bool ok = co_await runsWell("xfconf-query", std::move(setArguments));
    anySet = anySet || ok;
  }
  co_return std::string(anySet ? wallpaper_words::applied : wallpaper_words::failed);
}

// Only ProgramStartError is turned into "failed" here; another exception from the runner reaches
// the caller.
Task<std::string> LinuxWallpaperSetter::apply(std::string path) const {
  if (path.empty()) co_return std::string(wallpaper_words::failed);
  const std::string failed(wallpaper_words::failed);
  const std::string applied(wallpaper_words::applied);
  try {
    switch (desktop()) {
      case LinuxDesktop::gnome:
      case LinuxDesktop::cinnamon: {
        bool gnome = desktop() == LinuxDesktop::gnome;
        std::string schema = gnome ? "org.gnome.desktop.background" : "org.cinnamon.desktop.background";
        auto uri = wallpaperFileUri(path);
        std::vector<std::string> picture{"set", schema, "picture-uri", uri};
        std::vector<std::string> dark{"set", schema, "picture-uri-dark", uri};
        std::vector<std::string> options{"set", schema, "picture-options", "zoom"};
        bool ok = co_await runsWell("gsettings", std::move(picture));
        // The picture key alone decides the result. The exit codes of the dark variant and of the
        // zoom option are ignored, so a schema without one of those keys still counts as applied.
        if (!ok) co_return failed;
        if (gnome) co_await runsWell("gsettings", std::move(dark));
        co_await runsWell("gsettings", std::move(options));
        co_return applied;
      }
      case LinuxDesktop::mate: {
        std::vector<std::string> picture{"set", "org.mate.background", "picture-filename", path};
        std::vector<std::string> options{"set", "org.mate.background", "picture-options", "zoom"};
        bool ok = co_await runsWell("gsettings", std::move(picture));
        if (!ok) co_return failed;
        co_await runsWell("gsettings", std::move(options));
        co_return applied;
      }
      case LinuxDesktop::kde: {
        // The tool's name differs between distributions. The first name found is the only one run:
        // if it fails, the later names are not tried.
        for (const char* qdbus : {"qdbus", "qdbus6", "qdbus-qt6", "qdbus-qt5"}) {
          if (!isOnPath_(qdbus)) continue;
          std::vector<std::string> call{"org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                                        kdeWallpaperScript(path)};
          bool ok = co_await runsWell(qdbus, std::move(call));
          co_return ok ? applied : failed;
        }
        co_return std::string(wallpaper_words::unavailable);
      }
      case LinuxDesktop::xfce: {
        auto word = co_await applyXfce(path);
        co_return word;
      }
      case LinuxDesktop::lxqt: {
        std::vector<std::string> arguments{"--set-wallpaper=" + path};
        auto word = co_await applyFound("pcmanfm-qt", std::move(arguments));
        co_return word;
      }
      case LinuxDesktop::lxde: {
        std::vector<std::string> arguments{"--set-wallpaper=" + path};
        auto word = co_await applyFound("pcmanfm", std::move(arguments));
        co_return word;
      }
      case LinuxDesktop::unknown: {
        std::vector<std::string> arguments{"--bg-fill", path};
        auto word = co_await applyFound("feh", std::move(arguments));
        co_return word;
      }
    }
  } catch (const ProgramStartError&) {
    co_return failed;
  }
  co_return failed;
}

LinuxWallpaperSetter::RunProcess LinuxWallpaperSetter::defaultRunProcess(const Environment& environment) {
  return [searchPath = pathOf(environment)](std::string program, std::vector<std::string> arguments) {
    return runProgram(searchPath, std::move(program), std::move(arguments));
  };
}

// Walks the list one colon at a time: "/usr/bin::bin" gives "/usr/bin", an empty entry and "bin",
// and only the first is searched. The list is copied into the function, so later changes to the
// environment do not reach it.
LinuxWallpaperSetter::IsOnPath LinuxWallpaperSetter::defaultIsOnPath(const Environment& environment) {
  return [searchPath = pathOf(environment)](const std::string& name) {
    std::string_view list = searchPath;
    while (!list.empty()) {
      auto colon = list.find(':');
      std::string entry(list.substr(0, colon));
      list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
      // The empty test has to come first, because front() on an empty string is undefined.
      if (entry.empty() || entry.front() != '/') continue;
      struct stat st {};
      auto candidate = (std::filesystem::path(entry) / name).string();
      // stat follows symbolic links, so a link to a file counts and a dangling one does not.
      if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return true;
    }
    return false;
  };
}

Environment currentEnvironment() {
  Environment environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    // Splitting at the first '=' keeps any further '=' in the value: "A=b=c" gives the name "A"
    // and the value "b=c". If a name occurs twice, emplace keeps the first.
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

LinuxWallpaperSetter platformCreateLinuxWallpaperSetter() {
  return LinuxWallpaperSetter(currentEnvironment());
}

LinuxDesktop detectLinuxDesktop(const Environment& environment) {
  // The colon between the two values keeps a hint from matching across their border.
  auto text = lowerAscii(valueOf(environment, "XDG_CURRENT_DESKTOP") + ":" + valueOf(environment, "DESKTOP_SESSION"));
  static constexpr std::pair<std::string_view, LinuxDesktop> kHints[] = {
      {"cinnamon", LinuxDesktop::cinnamon}, {"mate", LinuxDesktop::mate},      {"kde", LinuxDesktop::kde},
      {"plasma", LinuxDesktop::kde},        {"xfce", LinuxDesktop::xfce},      {"lxqt", LinuxDesktop::lxqt},
      {"lxde", LinuxDesktop::lxde},         {"gnome", LinuxDesktop::gnome},    {"unity", LinuxDesktop::gnome},
      {"budgie", LinuxDesktop::gnome},      {"pantheon", LinuxDesktop::gnome},
  };
  // The order of the table decides, not the order in the text: "Budgie:GNOME" matches "gnome"
  // before "budgie" is tried. A desktop that names GNOME as well but needs its own tool must
  // therefore stand above "gnome".
  for (const auto& [hint, desktop] : kHints) {
    if (text.find(hint) != std::string::npos) return desktop;
  }
  return LinuxDesktop::unknown;
}

std::string wallpaperFileUri(const std::string& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  std::string full = error ? path : absolute.lexically_normal().string();
  glib::Chars uri(g_filename_to_uri(full.c_str(), nullptr, nullptr));
  if (uri) return uri.get();
  return "file://" + full;
}

// Dumping the URI as a JSON string adds the quotes and escapes that a JavaScript literal needs, so
// a quote or backslash cannot end the literal early. The replace handler keeps dump from throwing
// on invalid UTF-8.
std::string kdeWallpaperScript(const std::string& path) {
  return "var allDesktops = desktops();for (var i = 0; i < allDesktops.length; i++) {var d = allDesktops[i];"
         "d.wallpaperPlugin = \"org.kde.image\";d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", "
         "\"General\");d.writeConfig(\"Image\", " +
         nlohmann::json(wallpaperFileUri(path)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");}";
}

}  // namespace lumarex
