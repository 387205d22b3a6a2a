// Search, map, occasions, on-this-day, duplicates and the trash over a
// generated library, end to end: the real runner and the real app library
// (seen through the start-up probe) over a private home whose pictures
// folder the test library tool filled, with the wall clock fixed to the
// library's "now" and the map's tiles from the loopback tile server. All
// input is real X input at the positions the probe reports (the map's pins
// and label where the map says it drew them); every step keeps a screenshot
// and prints how long it took. What each step must find comes from the
// library's truth file, never from this test.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "probe_dump.hpp"
#include "runner_harness.hpp"
#include "settled_screenshots.hpp"
#include "story.hpp"
#include "story_driver.hpp"
#include "tile_server/tile_server.hpp"
#include "x_input.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using nlohmann::json;

// The story's wall time: what the library tool dates "today" by and what
// the app's clocks show.
constexpr const char* kNow = "2026-06-14T10:00";
// One zone serves twice: makeLibrary hands it to the library tool and the story's `env` hands it
// to the app. The two must agree, because "this day in earlier years" and the capture dates depend
// on where midnight falls.
constexpr const char* kZone = "Europe/Berlin";

// One run of the app through the probe.
class AppRun : public ProbeWatch {
 public:
  // Takes `env` by value because it adds entries for this one start; the caller's map stays as it
  // was and serves the second start too. The label goes into the dump's file name, so the watch of
  // the second start cannot read a description the first one left behind.
  AppRun(RunnerSandbox& sandbox, const std::string& label, std::map<std::string, std::string> env)
      : ProbeWatch(sandbox.root() + "/probe-" + label + ".txt") {
    env["LUMAREX_PROBE_APP"] = LUMAREX_REAL_APP;
    // The base class is built before this body runs, so path() already names the file the watch
    // reads, and the app is told to write to that same file.
    env["LUMAREX_PROBE_DUMP"] = path();
    // The object behind this pointer comes from the sandbox by reference and is not deleted here.
    // Resetting an AppRun therefore drops the watch without ending the process, which is why the
    // last step waits for the app's exit before it resets.
    child_ = &sandbox.launch({}, "", "", LUMAREX_PROBE_LIBRARY, env);
  }
  Child& child() { return *child_; }

 private:
  Child* child_ = nullptr;
};

// Moves this thread, and with it every process and thread it starts from
// now on (the display, the bus, the app, the tile server), into a network
// of its own that holds only a loopback device, so that nothing the app
// sends can leave 127.0.0.1. Only root may (as in CI); answers why not, or
// empty once done.
std::string isolateNetwork() {
  // Up to and including unshare a failure is an answer: nothing has changed yet and the story can
  // go on in the host's network. After unshare the thread already sits in the new network and
  // there is no way back here, so later failures throw instead.
  if (::geteuid() != 0) return "the test does not run as root";
  if (::unshare(CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
  // The socket carries no data. Interface requests need some socket as a handle, and one opened
  // after unshare belongs to the new network, so "lo" below means that network's device and not
  // the host's.
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  ifreq loopback{};
  // Copying at most IFNAMSIZ - 1 characters into the zeroed structure keeps the name terminated.
  std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
  // The flags are read first and then extended, so that setting them back does not clear flags the
  // device already has. If the read fails, nothing is written and `up` stays false.
  bool up = ::ioctl(socket, SIOCGIFFLAGS, &loopback) == 0;
  if (up) {
    loopback.ifr_flags |= IFF_UP | IFF_RUNNING;
    up = ::ioctl(socket, SIOCSIFFLAGS, &loopback) == 0;
  }
  // Kept before the close, which may overwrite errno and would then put the wrong reason into the
  // exception.
  const int error = errno;
  ::close(socket);
  // Without its loopback the new network reaches nothing at all.
  if (!up) throw std::runtime_error(std::string("the loopback device stays down: ") + std::strerror(error));
  return {};
}

// Whether a datagram socket finds a route to an address outside this host
// (one of the documentation's, which nothing answers).
bool routeLeavesTheHost() {
  // Connecting a datagram socket sends nothing; the kernel just looks up a route and fixes the
  // peer. With a loopback device alone that lookup fails, so the answer comes at once and without
  // traffic.
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  sockaddr_in outside{};
  outside.sin_family = AF_INET;
  // A destination needs some port, but as no datagram is ever sent here the number has no effect
  // on the answer.
  outside.sin_port = htons(9);
  ::inet_pton(AF_INET, "192.0.2.1", &outside.sin_addr);
  const bool routed = ::connect(socket, reinterpret_cast<const sockaddr*>(&outside), sizeof outside) == 0;
  ::close(socket);
  return routed;
}

// Runs the test library tool into `folder` with the story's time and zone;
// answers what went wrong, or empty.
std::string makeLibrary(const fs::path& folder) {
  // This is a copy of the environment, so setting TZ does not touch the test's own process.
  // g_environ_setenv takes over the array and may move it, which is why its result has to replace
  // `env`; the final array is freed once with g_strfreev.
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "TZ", kZone, true);
  // The list must end in a null pointer. The path's characters are borrowed from `folder`, which
  // is enough because the spawn below returns only after the tool has ended.
  const gchar* argv[] = {
      LUMAREX_TEST_LIBRARY_SCRIPT, "--profile", "intelligence", "--now", kNow, folder.c_str(), nullptr};
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // The tool's normal output is dropped and its error output is collected in `err`, which becomes
  // the text of the assertion when the tool fails.
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                                nullptr, &err, &status, &error);
  g_strfreev(env);
  std::string problem;
  // Two different failures: the tool could not be started, in which case `error` holds the reason,
  // or it ran and ended badly, in which case the reason is whatever it wrote to its error output.
  // `err` may be null, and a std::string must not be built from null.
  if (!ran) {
    problem = error->message;
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    problem = std::string("the library tool failed: ") + (err ? err : "");
  }
  // g_free accepts null, so this also covers a tool that was not started.
  g_free(err);
  return problem;
}

// 1 when the truth's list `ids` holds `id`, else 0.
std::size_t listedIn(const json& ids, const std::string& id) {
  // Answers a number and not a bool because the last step subtracts it from a list's size: with 40
  // located photos and the trashed copy among them the map must count 40 - 1 = 39, otherwise still
  // 40.
  return std::any_of(ids.begin(), ids.end(), [&](const json& listed) { return listed.get<std::string>() == id; }) ? 1
                                                                                                                  : 0;
}

// The name of the search's button that removes its date chip (whose label
// is a date range in the app's language); empty while there is none.
std::string dateChipRemover(const ProbeDump& dump) {
  // Widget names may contain spaces, so the name runs lazily up to the first " id=0x" that follows
  // on the same line. A line with "name=search-filter-remove Paris id=0x..." yields
  // "search-filter-remove Paris".
  static const std::regex remover("name=(search-filter-remove [^\\n]*?) id=0x");
  for (std::sregex_iterator it(dump.text().begin(), dump.text().end(), remover), end; it != end; ++it) {
    const std::string name = (*it)[1];
    // The place chip is known by its name, so whichever other remover has a place on screen is
    // taken for the date's. This holds as long as the story's queries give no further chips than
    // Paris and a date.
    if (name != "search-filter-remove Paris" && dump.screenRect(name)) return name;
  }
  return {};
}

// Runs nine steps against one app and one library, each starting from the view and the files the
// one before left. The duplicates step sets `trashed`, which the last step needs for its counts;
// the cleanup step matches English button texts, so it has to come before the settings step
// switches to German; the last step checks what was stored by starting the app again in the same
// sandbox.
TEST(IntelligenceE2eTest, OnThisDaySearchMapAndOccasionsOverAGeneratedLibrary) {
  // First, before any process or thread of the story starts.
  if (const std::string why = isolateNetwork(); why.empty()) {
    // Checked just when the isolation reports success. On a host without it a route out is normal,
    // and the story then runs on with the tile server's log as the remaining evidence.
    ASSERT_FALSE(routeLeavesTheHost()) << "the story's own network has a route out";
    std::printf("The story runs in a network of its own: loopback only\n");
  } else {
    std::printf("No network of the story's own (%s): only the tile server's log shows where requests went\n",
                why.c_str());
  }
  // The locals are destroyed in reverse order, so the sandbox outlives the tile server, the X
  // input, the story and the app's watch, which were made from it or work on its display.
  RunnerSandbox sandbox;
  // A window manager has to run before the app: the first step waits for the window to become
  // active, and the last one closes it with the manager's Alt+F4.
  ASSERT_TRUE(sandbox.startOpenbox());
  const fs::path home = fs::path(sandbox.root()) / "home";
  const fs::path pictures = home / "Pictures";
  // Creates the home alone; the pictures folder in it is left for the library tool.
  fs::create_directories(home);
  {
    const std::string problem = makeLibrary(pictures);
    ASSERT_TRUE(problem.empty()) << problem;
  }
  // The suffix is added to the folder's whole path, so the truth lies beside the folder as
  // "Pictures.truth.json" and not among the pictures the app reads.
  const json truth = json::parse(readWholeFile(pictures.string() + ".truth.json"));

  // Every zoom the map may ask for.
  TileServer tiles(0, 19);
  // Written before the first start, so that the map's tile addresses already point at the loopback
  // server when the app reads its settings. The folder must exist first, since an ofstream does
  // not create one.
  const fs::path preferences = fs::path(sandbox.root()) / "data" / "app.lumarex.linux" / "preferences.json";
  fs::create_directories(preferences.parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the file
  // is complete before the app is launched.
  std::ofstream(preferences) << json{{"settings.map_tile_template", tiles.tileTemplate()}}.dump(2) << "\n";

  // Shared by both starts. Giving the second start another day or zone would change what the app
  // takes for today.
  const std::map<std::string, std::string> env = {{"TZ", kZone}, {"LUMAREX_TEST_NOW", kNow}};

  const fs::path artifacts = storyArtifactFolder("intelligence");
  // Clears what an earlier run left, so that the folder holds the pictures of this run and a
  // failed one cannot be mistaken for the other.
  fs::remove_all(artifacts);
  fs::create_directories(artifacts);
  XInput input(sandbox.display());
  ASSERT_TRUE(input.ready()) << input.problem();
  SettledScreenshots screenshots(input, artifacts);
  Story story("Intelligence story", [&](const std::string& label) { screenshots.take(label); });
  // Equals the number of timedStep calls below; adding or removing a step means changing this
  // number too.
  story.expectSteps(9);

  // An optional, so that the last step can drop the first run and put a second in its place. The
  // driver below gets a lambda that looks up `*app` at each call, and so follows the replacement
  // without being told.
  std::optional<AppRun> app;
  app.emplace(sandbox, "first", env);
  // The user's steps at the probe's positions; `seen` is the description
  // the last one looked at.
  StoryDriver user(input, [&]() -> const ProbeWatch& { return *app; });
  // A reference to the driver's own slot, not a copy: steps that assign `seen` and steps that read
  // it after a driver call share one value. It can be empty after a wait that ran out, so it is
  // tested before it is dereferenced.
  std::optional<ProbeDump>& seen = user.seen();

  // How many results the search shows, as the viewer counts them: a tile
  // of the second row opens the viewer at "K / N".
  auto expectResults = [&](std::size_t expected) -> std::string {
    // The separator is part of what is compared. For 12 results "5 / 12" ends with " / 12", while
    // "5 / 112" does not, although it ends with "12" as well.
    const std::string total = " / " + std::to_string(expected);
    // A click that opened no viewer within 5 s is tried again, up to three times, and each round
    // reads the positions afresh because the grid may have moved since.
    for (int attempt = 0; attempt < 3; ++attempt) {
      seen = user.settled("search-query-band", "");
      const auto grid = seen ? seen->screenRect("tile-grid") : std::nullopt;
      const auto band = seen ? seen->screenRect("search-query-band") : std::nullopt;
      if (!grid || !band) return "no results grid";
      // The height is counted from the lower edge of the query band and not from the grid's top.
      // With the band at y 120 and 60 high the click goes to y 120 + 60 + 100 = 280.
      if (!input.click(grid->x + 40, band->y + band->height + 100)) return "the click on a result was not sent";
      seen = app->waitFor([](const ProbeDump& d) { return d.labelText("media-overlay-position").has_value(); }, 5000);
      if (seen) break;
    }
    if (!seen) return "the first result did not open";
    // The text is copied before Escape, because the viewer is closed first and the count compared
    // afterwards. With a right count the caller thus goes on from the search page.
    const std::string shown = seen->labelText("media-overlay-position").value_or("");
    if (!input.key("Escape")) return "Escape was not sent";
    if (!app->waitFor([](const ProbeDump& d) { return !d.screenRect("media-overlay-position"); }, 5000))
      return "Escape left the viewer open";
    if (!shown.ends_with(total)) return "the viewer shows \"" + shown + "\", not \"K" + total + "\"";
    return {};
  };
  // Runs a step and prints how long it took.
  auto timedStep = [&](const std::string& name, const std::function<std::string()>& body) {
    // A step's body answers with its problem, or with an empty string when it passed. The bodies
    // spell out `-> std::string` because they return both literals and strings, from which no
    // common return type could be deduced. The time covers everything story.step does, not just
    // the body.
    const auto started = SteadyClock::now();
    const bool passed = story.step(name, body);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
    std::printf("Step \"%s\": %.1f s%s\n", name.c_str(), seconds, passed ? "" : " (failed)");
    return passed;
  };

  timedStep("first-run setup keeps the pictures folder, offline: home", [&]() -> std::string {
    // Real key presses go to the window that has the focus, so being mapped is not enough; input
    // sent earlier could get lost.
    if (!app->waitFor([](const ProbeDump& d) { return d.mapped() && d.active(); }, 20000))
      return "the window never got the focus";
    if (auto problem = user.waitForRoute("/setup"); !problem.empty()) return problem;
    if (auto problem = user.press("firstRunSetupUseExistingFolders"); !problem.empty()) return problem;
    if (auto problem = user.press("firstRunSetupExistingFoldersConfirmAction"); !problem.empty()) return problem;
    if (auto problem = user.waitForRoute("/"); !problem.empty()) return problem;
    // Starting offline takes two presses: the button brings up a warning, and "/home" is reached
    // once that has been confirmed.
    if (auto problem = user.openWidget("startOfflineButton", "", "offlineWarningDialog-confirm"); !problem.empty())
      return problem;
    if (auto problem = user.press("offlineWarningDialog-confirm"); !problem.empty()) return problem;
    return user.waitForRoute("/home");
  });

  timedStep("home shows the four albums and offers this day in earlier years", [&]() -> std::string {
    for (const auto& [album, count] : truth["albums"].items()) {
      if (auto problem = user.waitForText(album); !problem.empty()) return problem;
    }
    // Taken when the last album title has been seen, so the time printed below is that of the
    // offer alone and not that of the page.
    const auto offered = SteadyClock::now();
    seen = app->waitFor([](const ProbeDump& d) { return d.screenRect("snack-bar-action").has_value(); }, 5000);
    if (!seen) return "no on-this-day offer within 5 s";
    const std::string body = seen->labelText("snack-bar-text").value_or("");
    // The offer gives one number for both years together: three photos from two years ago and two
    // from five years ago must read as 5.
    const std::size_t count = truth["onThisDay"]["2"].size() + truth["onThisDay"]["5"].size();
    if (body.find(std::to_string(count)) == std::string::npos)
      return "the offer reads \"" + body + "\", not " + std::to_string(count) + " photographs";
    std::printf("The offer showed %.1f s after the albums\n",
                std::chrono::duration<double>(SteadyClock::now() - offered).count());
    story.midway("the offer");
    if (auto problem = user.openWidget("snack-bar-action", "", "onThisDay"); !problem.empty()) return problem;
    // The slides go from the nearest year back, each year's in capture
    // order; a year's first slide names how long ago it was.
    std::vector<std::pair<std::string, std::string>> slides;  // file name, caption of a year's first
    // This order is the expected order of the slides, nearest year first. The strings are both the
    // keys in the truth file and the number at the start of the caption.
    for (const char* years : {"2", "5"}) {
      for (const auto& id : truth["onThisDay"][years]) {
        // Compares addresses, not values: `id` refers to the element inside the truth's array, so
        // this is true for the first element alone. The others get an empty caption, which the
        // loop below takes as nothing to check.
        const bool first = &id == &truth["onThisDay"][years].front();
        slides.emplace_back(fs::path(id.get<std::string>()).filename().string(),
                            first ? std::string(years) + " years ago" : "");
      }
    }
    for (std::size_t slide = 0; slide < slides.size(); ++slide) {
      const auto& [file, caption] = slides[slide];
      // The first slide is already open. For the others the next button is pressed until the
      // position appears, which for index 1 of five slides is "2 / 5".
      if (slide > 0) {
        const std::string position = std::to_string(slide + 1) + " / " + std::to_string(slides.size());
        if (auto problem =
                user.pressUntil("media-viewer-next", "", [&](const ProbeDump& d) { return d.hasText(position); });
            !problem.empty())
          return problem;
      }
      // The position alone does not show which photo is open, so the file name is waited for
      // separately.
      seen = app->waitFor([&](const ProbeDump& d) { return d.labelText("on-this-day-file-name") == file; }, 5000);
      // `seen` is empty here, as the wait ran out; the message therefore takes a fresh dump to say
      // what is on screen instead.
      if (!seen)
        return "slide " + std::to_string(slide + 1) + " is not of " + file + " but of " +
               app->dump().labelText("on-this-day-file-name").value_or("nothing");
      if (caption.empty()) continue;
      if (!app->waitFor([&](const ProbeDump& d) { return d.labelText("on-this-day-years-ago") == caption; }, 5000))
        return "slide " + std::to_string(slide + 1) + " is captioned \"" +
               app->dump().labelText("on-this-day-years-ago").value_or("") + "\", not \"" + caption + "\"";
      if (caption.starts_with("2")) story.midway("two years ago");
      // The first slide of five years ago ends the walk. The further slides of that year count in
      // the total of the position but are not opened.
      if (caption.starts_with("5")) break;
    }
    story.midway("five years ago");
    if (!input.key("Escape")) return "Escape was not sent";
    if (!app->waitFor([](const ProbeDump& d) { return !d.screenRect("media-viewer-top-bar"); }, 5000))
      return "Escape left the slides open";
    if (auto problem = user.waitForText("Paris 2019"); !problem.empty()) return "home did not come back: " + problem;
    return {};
  });

  timedStep(
      "the map indexes the places, shows every located photo, the Paris pin opens its photos", [&]() -> std::string {
        if (auto problem = user.openWidget("app-top-bar-utilities", "", "app-top-bar-utility-map"); !problem.empty())
          return problem;
        if (auto problem = user.openWidget("app-top-bar-utility-map", "", "map"); !problem.empty()) return problem;
        const std::string located = std::to_string(truth["located"].size());
        // The first visit reads the places of every photo behind a banner; on
        // a quick machine it may come and go between two looks of the probe.
        seen = app->waitFor(
            [&](const ProbeDump& d) {
              // Any of three signs will do: one of the two marks of a running scan, or a summary
              // that already has the final number, which is what remains to be seen when the scan
              // ended before the first look.
              return d.screenRect("place-indexing-banner") || d.screenRect("map-scanning") ||
                     d.labelText("map-summary").value_or("").find(located) != std::string::npos;
            },
            10000);
        if (!seen) return "neither the indexing banner nor the map's summary showed";
        if (seen->screenRect("place-indexing-banner") || seen->screenRect("map-scanning")) {
          story.midway("indexing");
        } else {
          std::printf("The indexing banner came and went between two looks\n");
        }
        // The number alone does not end this wait: both marks of the scan must be gone in the same
        // dump, so the steps that follow do not work on a map that is still being filled.
        seen = app->waitFor(
            [&](const ProbeDump& d) {
              return !d.screenRect("place-indexing-banner") && !d.screenRect("map-scanning") &&
                     d.labelText("map-summary").value_or("").find(located) != std::string::npos;
            },
            60000);
        if (!seen)
          return "the summary reads \"" + app->dump().labelText("map-summary").value_or("") + "\", not " + located +
                 " photos";
        std::printf("Map summary: %s\n", seen->labelText("map-summary").value_or("").c_str());
        // The tiles are the tile server's: a good part of the map is in its
        // flat colours.
        // The colours of the tiles the map asked for.
        std::vector<std::uint32_t> colours;
        // The three captured numbers go unchanged to the server's own colourOf, so the test holds
        // no table of colours. Requests with another path are passed over.
        const std::regex tilePath("^/tiles/([0-9]+)/([0-9]+)/([0-9]+)\\.png$");
        // Built anew in each round, since the map may ask for further tiles while the loop waits.
        // Clearing first keeps the list from growing with every round.
        auto noteTiles = [&] {
          colours.clear();
          for (const auto& request : tiles.requests()) {
            std::smatch match;
            if (!std::regex_match(request.path, match, tilePath)) continue;
            const TileColour c = tiles.colourOf(std::stoi(match[1]), std::stoll(match[2]), std::stoll(match[3]));
            // Packed in the form the pixels are compared in: red 0x12, green 0x34 and blue 0x56
            // give 0x123456.
            colours.push_back((std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | c.blue);
          }
        };
        const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
        // Declared outside the loop because the verdict after it, and its message, use the counts
        // of the last round. `sampled` still being 0 there means that no usable canvas was ever
        // looked at.
        int ofTiles = 0, sampled = 0;
        while (SteadyClock::now() < deadline) {
          noteTiles();
          const auto canvas = app->dump().screenRect("map-canvas");
          // A canvas that is missing or still tiny is not laid out yet, and a sample of it would
          // say nothing. The round is skipped after a short sleep.
          if (!canvas || canvas->width < 100 || canvas->height < 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
          }
          const auto pixels = input.pixels(canvas->x, canvas->y, canvas->width, canvas->height);
          ofTiles = 0;
          sampled = 0;
          // Looks at one pixel in 97 instead of all of them. A canvas of 800 by 600 has 480000
          // pixels and gives 4949 samples; as 800 is no multiple of 97, they fall on different
          // columns from row to row.
          for (std::size_t i = 0; i < pixels.size(); i += 97, ++sampled) {
            if (std::find(colours.begin(), colours.end(), pixels[i]) != colours.end()) ++ofTiles;
          }
          // More than a third has to match, since pins, labels and controls cover part of the
          // tiles. Of 4949 samples 1650 are enough (4950 > 4949) and 1649 are not (4947). The
          // check after the loop is the same condition turned round, for when the time ran out.
          if (sampled > 0 && ofTiles * 3 > sampled) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (sampled == 0 || ofTiles * 3 <= sampled)
          return "only " + std::to_string(ofTiles) + " of " + std::to_string(sampled) + " map pixels are of the tiles";
        story.midway("pins over the tiles");
        // The Paris pin, where the map drew it: a click selects it and shows
        // its label above it; a click on the label opens the pin's photographs.
        const std::size_t paris = truth["search"]["paris"].size();
        // Both are filled in by the predicate below as a side effect. When the wait succeeds they
        // belong to the dump now in `seen`.
        std::string pin;
        std::size_t pinCount = 0;
        seen = app->waitFor(
            [&](const ProbeDump& d) {
              // The mark's text begins with the place and its number of photos, as in text="Paris,
              // 24 ...". The first group is the mark's name, under which its position is looked
              // up, and the second is that number.
              static const std::regex parisPin("DrawnMark name=([^\\n]*?) id=[^\\n]* text=\"Paris, ([0-9]+) ");
              std::smatch match;
              if (!std::regex_search(d.text(), match, parisPin)) return false;
              pin = match[1];
              pinCount = std::stoul(match[2]);
              return d.screenRect(pin).has_value();
            },
            10000);
        if (!seen) return "the map draws no pin of Paris";
        if (pinCount != paris)
          return "the Paris pin holds " + std::to_string(pinCount) + " photographs, not " + std::to_string(paris);
        // labelText answers an optional. Comparing it with an optional holding "Paris" makes a
        // missing label plainly unequal, with no separate test.
        auto parisLabel = [](const ProbeDump& d) {
          return d.labelText("map-label") == std::optional<std::string>("Paris");
        };
        // Clicks again just while no label is up, so a pin that has already answered is not
        // clicked a second time. The position is read before each click, as the map may have moved
        // the pin.
        for (int attempt = 0; attempt < 3 && !app->dump().screenRect("map-label"); ++attempt) {
          const auto at = app->dump().screenRect(pin);
          if (!at) return "the Paris pin went away";
          if (!input.click(at->centreX(), at->centreY())) return "the click on the Paris pin was not sent";
          app->waitFor(parisLabel, 3000);
        }
        // The result of the wait inside the loop is not used; this look decides, and it also
        // covers a label that was up before the first click.
        seen = app->waitFor(parisLabel, 1000);
        if (!seen)
          return "the Paris pin shows no label \"Paris\" but \"" + app->dump().labelText("map-label").value_or("") +
                 "\"";
        story.midway("the paris label");
        // The same pattern as for the pin, with the route as the sign: once the place page is on
        // top there is no further click, which would land on the page instead of the label.
        for (int attempt = 0; attempt < 3 && app->dump().topRoute() != "map-place"; ++attempt) {
          const auto at = app->dump().screenRect("map-label");
          if (!at) return "the label went away";
          if (!input.click(at->centreX(), at->centreY())) return "the click on the label was not sent";
          app->waitFor([](const ProbeDump& d) { return d.topRoute() == "map-place"; }, 3000);
        }
        if (auto problem = user.waitForRoute("map-place", 1000); !problem.empty())
          return "the label opened nothing: " + problem;
        // The place page holds the pin's photographs, as the viewer counts them.
        const std::string total = " / " + std::to_string(paris);
        // Counts the photos as expectResults does, but that one measures from the search's query
        // band, which this page does not use. Here the click is placed from the top of the grid
        // inside "map-place".
        for (int attempt = 0; attempt < 3; ++attempt) {
          seen = user.settled("tile-grid", "map-place");
          const auto grid = seen ? seen->screenRect("tile-grid", "map-place") : std::nullopt;
          if (!grid) return "the place page shows no photographs";
          if (!input.click(grid->x + 40, grid->y + 160)) return "the click on a photo was not sent";
          seen =
              app->waitFor([](const ProbeDump& d) { return d.labelText("media-overlay-position").has_value(); }, 5000);
          if (seen) break;
        }
        if (!seen) return "no photo of the place page opened";
        const std::string position = seen->labelText("media-overlay-position").value_or("");
        if (!position.ends_with(total))
          return "the place page's viewer shows \"" + position + "\", not \"K" + total + "\"";
        story.midway("the place page");
        if (!input.key("Escape")) return "Escape was not sent";
        if (!app->waitFor([](const ProbeDump& d) { return !d.screenRect("media-overlay-position"); }, 5000))
          return "Escape left the viewer open";
        // Two levels lie between here and home: the first press leaves the place page and is done
        // when the map's own back button shows, the second leaves the map.
        if (auto problem = user.pressUntil("utility-back", "map-place",
                                           [](const ProbeDump& d) { return d.screenRect("map-back").has_value(); });
            !problem.empty())
          return problem;
        return user.pressUntil("map-back", "",
                               [](const ProbeDump& d) { return d.screenRect("app-top-bar-utilities").has_value(); });
      });

  timedStep("search for paris 2019: the place and the date, the trip's photos", [&]() -> std::string {
    if (auto problem = user.openWidget("app-top-bar-utilities", "", "app-top-bar-utility-search"); !problem.empty())
      return problem;
    if (auto problem = user.openWidget("app-top-bar-utility-search", "", "search-field"); !problem.empty())
      return problem;
    if (auto problem = user.fill("search-field", "paris 2019"); !problem.empty()) return problem;
    // Waits for the place and the date together. Looking for the place alone could pass before the
    // year has been recognised, and the count below would then be of the wrong set.
    seen = app->waitFor([](const ProbeDump& d) {
      return d.screenRect("search-filter-chip Paris") && d.screenRect("search-filter-remove Paris") &&
             !dateChipRemover(d).empty();
    });
    if (!seen) return "the search shows no place chip \"Paris\" and date chip";
    const std::size_t withDate = truth["search"]["paris 2019"].size();
    if (auto problem = expectResults(withDate); !problem.empty()) return "paris 2019: " + problem;
    story.midway("paris and 2019");
    // Opening a result and closing the viewer must leave the filters in place. The wait also makes
    // sure that `seen` yields a name for the button pressed next, as dateChipRemover answers an
    // empty one without a chip.
    seen = app->waitFor([](const ProbeDump& d) { return !dateChipRemover(d).empty(); });
    if (!seen) return "the date chip went away with the viewer";
    if (auto problem =
            user.pressUntil(dateChipRemover(*seen), "", [](const ProbeDump& d) { return dateChipRemover(d).empty(); });
        !problem.empty())
      return problem;
    // With the date removed the same search must widen to the photos of Paris from any year, so
    // the expected number comes from the truth's other list.
    if (auto problem = expectResults(truth["search"]["paris"].size()); !problem.empty())
      return "paris without the date: " + problem;
    story.midway("paris at any time");
    if (auto problem = user.pressUntil("search-clear-filters", "",
                                       [](const ProbeDump& d) { return !d.screenRect("search-filter-chip Paris"); });
        !problem.empty())
      return problem;
    return {};
  });

  timedStep("trips and events: the Paris trip and the day out, the trip in capture order", [&]() -> std::string {
    if (auto problem = user.pressUntil(
            "utility-back", "", [](const ProbeDump& d) { return d.screenRect("app-top-bar-utilities").has_value(); });
        !problem.empty())
      return problem;
    if (auto problem = user.openWidget("app-top-bar-utilities", "", "app-top-bar-utility-occasions"); !problem.empty())
      return problem;
    if (auto problem = user.openWidget("app-top-bar-utility-occasions", "", "occasions"); !problem.empty())
      return problem;
    const std::string tripTitle = truth["trip"]["title"];
    const std::string dayOutTitle = truth["dayOut"]["title"];
    std::string tripRow;
    seen = app->waitFor(
        [&](const ProbeDump& d) {
          // Cleared for every dump, so that a row name found in an earlier look does not survive
          // into one where the row is gone or has another name.
          tripRow.clear();
          bool dayOut = false;
          static const std::regex row("name=(occasion-row:\\S+) id=0x");
          for (std::sregex_iterator it(d.text().begin(), d.text().end(), row), end; it != end; ++it) {
            // The first text within a row is taken for its title. Rows without text, as during a
            // rebuild, are passed over.
            const auto texts = d.textsWithin((*it)[1]);
            if (texts.empty()) continue;
            if (texts.front() == tripTitle) tripRow = (*it)[1];
            if (texts.front() == dayOutTitle) dayOut = true;
          }
          return !tripRow.empty() && dayOut && d.labelText("occasions-home-label").has_value();
        },
        30000);
    if (!seen)
      return "the list does not hold both \"" + tripTitle + "\" and \"" + dayOutTitle + "\" with the home footer";
    const std::string footer = seen->labelText("occasions-home-label").value_or("");
    if (footer.find(truth["homeCity"].get<std::string>()) == std::string::npos)
      return "the home footer reads \"" + footer + "\"";
    bool july2019 = false;
    // Just the year is looked for, in any text of the row.
    for (const auto& text : seen->textsWithin(tripRow)) july2019 = july2019 || text.find("2019") != std::string::npos;
    if (!july2019) return "the trip's row names no 2019";
    story.midway("the trips");
    if (auto problem = user.openWidget(tripRow, "", "tile-grid"); !problem.empty()) return problem;
    // Two neighbouring photos in the viewer are the truth's, in its order.
    const auto& ids = truth["trip"]["ids"];
    for (int attempt = 0; attempt < 3; ++attempt) {
      seen = user.settled("tile-grid", "");
      const auto grid = seen ? seen->screenRect("tile-grid") : std::nullopt;
      if (!grid) return "the trip shows no photos";
      if (!input.click(grid->x + 40, grid->y + 160)) return "the click on a photo was not sent";
      seen = app->waitFor([](const ProbeDump& d) { return d.labelText("media-overlay-position").has_value(); }, 5000);
      if (seen) break;
    }
    if (!seen) return "no photo of the trip opened";
    const std::string position = seen->labelText("media-overlay-position").value_or("");
    const std::string total = " / " + std::to_string(ids.size());
    if (!position.ends_with(total)) return "the trip's viewer shows \"" + position + "\", not \"K" + total + "\"";
    // std::stoul reads the leading digits and stops at the space: "7 / 23" gives 7.
    const std::size_t at = std::stoul(position);
    // The check needs a photo after the one that opened, so the last position is refused, as is 0.
    // For 23 photos the position may be 1 to 22.
    if (at == 0 || at >= ids.size()) return "the viewer opened at " + position;
    // Positions count from 1 and the truth's list from 0. Opened at 7, the loop compares ids[6],
    // presses next, waits for "8 / 23" and compares ids[7]; neighbours in the wrong order would
    // show here.
    for (std::size_t k : {at, at + 1}) {
      const std::string expected = fs::path(ids[k - 1].get<std::string>()).filename().string();
      const std::string place = std::to_string(k) + total;
      if (k > at) {
        if (auto problem =
                user.pressUntil("media-viewer-next", "", [&](const ProbeDump& d) { return d.hasText(place); });
            !problem.empty())
          return problem;
      }
      if (!app->waitFor([&](const ProbeDump& d) { return d.labelText("media-overlay-title") == expected; }, 5000))
        return "photo " + place + " is " + app->dump().labelText("media-overlay-title").value_or("none") + ", not " +
               expected;
    }
    if (!input.key("Escape")) return "Escape was not sent";
    if (!app->waitFor([](const ProbeDump& d) { return !d.screenRect("media-overlay-position"); }, 5000))
      return "Escape left the viewer open";
    return {};
  });

  // Backs out of utility views and pages as far as home's top bar: each time
  // with the back button that showed the same in two looks.
  auto backToHome = [&]() -> std::string {
    // One round leaves one view. The limit keeps a back button that has no effect from holding up
    // the story for ever.
    for (int back = 0; back < 6; ++back) {
      std::string button;
      std::optional<std::string> last;
      std::optional<ScreenRect> at;
      const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
      while (SteadyClock::now() < deadline && !at) {
        const ProbeDump d = app->dump();
        std::string now;
        // The order is a ranking: the account button of home's top bar comes first, so once it can
        // be used the search for a way back ends, even if a back button is present too.
        for (const char* name : {"app-top-bar-account", "utility-close", "utility-back", "occasions-back",
                                 "cleanup-back", "duplicates-back", "trash-back", "tools-back", "account-back"}) {
          if (d.enabled(name)) {
            now = name;
            break;
          }
        }
        const auto description = now.empty() ? std::nullopt : d.description(now);
        // Needs the same button with the same description in two looks in a row. The first look of
        // a round cannot meet this, as `button` is still empty; a button that is moving changes
        // its description and starts the comparison over.
        if (!now.empty() && now == button && description == last) at = d.screenRect(now);
        button = now;
        last = description;
        if (!at) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      if (!at) return "no way back to home";
      if (button == "app-top-bar-account") break;
      if (!input.click(at->centreX(), at->centreY())) return "the click on \"" + button + "\" was not sent";
      // Waits until the pressed button has changed or gone. Otherwise the next round could find
      // the old view unchanged in two looks and click it again.
      app->waitFor([&](const ProbeDump& d) { return d.description(button) != last; }, 5000);
    }
    return {};
  };
  // Picks the entry showing `text` in the drop-down named `name`.
  auto choose = [&](const std::string& name, const std::string& text) -> std::string {
    if (auto problem = user.openWidget(name, "", "BaseDropdown menu"); !problem.empty()) return problem;
    // The menu may be there before its entries. The first one is waited for, and the loop then
    // reads all entries from this one dump.
    seen = app->waitFor([](const ProbeDump& d) { return d.screenRect("BaseDropdown entry 0").has_value(); });
    if (!seen) return "the menu of \"" + name + "\" shows no entries";
    // Entries are numbered from 0 without gaps, so the first missing number is the end of the
    // list; that is what ends this loop when no entry fits.
    for (int i = 0;; ++i) {
      const std::string entry = "BaseDropdown entry " + std::to_string(i);
      if (!seen->screenRect(entry)) return "no entry \"" + text + "\" in \"" + name + "\"";
      const auto texts = seen->textsWithin(entry);
      // The whole text has to be equal, so an entry that merely contains the wanted word is not
      // chosen.
      if (std::find(texts.begin(), texts.end(), text) == texts.end()) continue;
      return user.pressUntil(entry, "", [](const ProbeDump& d) { return !d.screenRect("BaseDropdown menu"); });
    }
  };
  // The colour in the middle of the widget named `name`, a little in from
  // its left edge (where no text lies).
  auto colourOf = [&](const std::string& name) -> std::optional<std::uint32_t> {
    // Read from a fresh dump and not from `seen`, as callers use this in a loop while the colours
    // change. Empty when the widget has no place on screen, so callers keep waiting.
    const auto at = app->dump().screenRect(name);
    if (!at) return std::nullopt;
    const auto pixels = input.pixels(at->x + 4, at->centreY(), 1, 1);
    if (pixels.size() != 1) return std::nullopt;
    return pixels.front();
  };
  // The sum of the three channels, from 0 for black to 765 for white: a smaller result means a
  // darker colour. 0xF0F0F0 gives 720 and 0x101010 gives 48.
  auto darkness = [](std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); };

  // How many files the review's delete button offers to move; -1 while
  // there is no such button.
  auto offeredMoves = [](const ProbeDump& d) -> int {
    // Reads "Move 1 file ..." as well as "Move 12 files ...". The answer -1 for no match is kept
    // apart from 0, since 0 is a real offer that the cleanup step waits for.
    static const std::regex moves("^Move ([0-9]+) files? ");
    for (const auto& text : d.textsWithin("cleanup-review-delete")) {
      std::smatch match;
      if (std::regex_search(text, match, moves)) return std::stoi(match[1]);
    }
    return -1;
  };
  // The file count the screenshots card reads, or -1 while there is none.
  auto screenshotsOffered = [](const ProbeDump& d) -> int {
    // Works like offeredMoves, on the first suggestion card. The text must begin with the number,
    // so one that mentions files further on is not taken for the count.
    static const std::regex files("^([0-9]+) files? ");
    for (const auto& text : d.textsWithin("cleanup-suggestion:0")) {
      std::smatch match;
      if (std::regex_search(text, match, files)) return std::stoi(match[1]);
    }
    return -1;
  };

  // The library's files as the steps below change them: where each listed
  // file is, relative to the pictures folder.
  auto fileAt = [&](const std::string& id) { return pictures / id; };
  auto sameBytes = [](const fs::path& a, const fs::path& b) {
    const std::string first = readWholeFile(a);
    // Empty content does not count as a match, so two empty reads cannot pass for two equal
    // photos.
    return !first.empty() && first == readWholeFile(b);
  };
  // The exact copy that becomes a favourite, and the copies that then go.
  const std::string favourite = truth["exactCopies"][1].get<std::string>();
  // All of the exact copies but the favourite, which is the second in the truth's list. The
  // duplicates step expects the app to keep the favourite and offer these.
  std::vector<std::string> spares;
  for (const auto& id : truth["exactCopies"]) {
    if (id.get<std::string>() != favourite) spares.push_back(id.get<std::string>());
  }
  // The spare copy that stays in the trash (the other is restored).
  std::string trashed;
  // Lies beside the preferences file in the app's private data folder. The duplicates step looks
  // into it directly, so as not to depend on what the app itself lists.
  const fs::path trashFolder = preferences.parent_path() / "trash";

  timedStep("duplicates: the favourite kept, the spare copies to the trash and one back", [&]() -> std::string {
    if (auto problem = backToHome(); !problem.empty()) return problem;
    const std::string favouriteName = fs::path(favourite).filename().string();
    // The favourite, from the action sheet of its tile among the search's
    // results for its name: a long press on a tile opens the sheet.
    if (auto problem = user.openWidget("app-top-bar-utilities", "", "app-top-bar-utility-search"); !problem.empty())
      return problem;
    if (auto problem = user.openWidget("app-top-bar-utility-search", "", "search-field"); !problem.empty())
      return problem;
    // Searches for the file name without its extension, taken from the first of the exact copies.
    // The results may hold more than the favourite, hence the walk over them below.
    const std::string stem = fs::path(truth["exactCopies"][0].get<std::string>()).stem().string();
    if (auto problem = user.fill("search-field", stem); !problem.empty()) return problem;
    // A name alone shows no query band: the results start below the header.
    seen = user.settled("utility-header-shell", "");
    const auto grid = seen ? seen->screenRect("tile-grid") : std::nullopt;
    const auto header = seen ? seen->screenRect("utility-header-shell") : std::nullopt;
    if (!grid || !header) return "no results grid for \"" + stem + "\"";
    bool favoured = false;
    std::vector<std::string> sheets;
    // Presses along the first row from 40 px inside the grid in steps of 60. In a grid at x 300
    // and 200 wide these are 340, 400 and 460. A wide tile may be pressed twice, which merely
    // opens and closes its sheet again.
    for (int x = grid->x + 40; x < grid->x + grid->width && !favoured; x += 60) {
      if (!input.buttonDown(x, header->y + header->height + 40)) return "the press on a result was not sent";
      // The button stays down during this wait, as it is the holding that opens the sheet. It is
      // released before the result is looked at, so the gaps between tiles do not leave it pressed
      // either.
      seen = app->waitFor([](const ProbeDump& d) { return d.screenRect("media-actions-dialog").has_value(); }, 3000);
      if (!input.buttonUp()) return "the release on a result was not sent";
      if (!seen) continue;
      const auto texts = seen->textsWithin("media-actions-dialog");
      // The sheet shows which file it belongs to. The toggle is pressed on the sheet of the wanted
      // name and no other, since the choice of what the duplicates page keeps rests on this one
      // mark.
      if (std::find(texts.begin(), texts.end(), favouriteName) != texts.end()) {
        if (auto problem = user.pressUntil("media-action toggleFavorite", "",
                                           [](const ProbeDump& d) { return !d.screenRect("media-actions-dialog"); });
            !problem.empty())
          return problem;
        favoured = true;
      } else {
        // Remembered for the failure's message, which then tells which photos the walk did reach.
        sheets.push_back(texts.empty() ? "?" : texts.front());
        if (auto problem = user.pressUntil("media-actions-close", "",
                                           [](const ProbeDump& d) { return !d.screenRect("media-actions-dialog"); });
            !problem.empty())
          return problem;
      }
    }
    if (!favoured) {
      std::string opened;
      for (const auto& name : sheets) opened += " \"" + name + "\"";
      return "no result's sheet was of " + favouriteName + "; sheets of" + opened;
    }
    story.midway("the favourite");
    if (auto problem = backToHome(); !problem.empty()) return problem;
    if (auto problem =
            user.pressUntil("app-top-bar-account", "", [](const ProbeDump& d) { return d.topRoute() == "/account"; });
        !problem.empty())
      return problem;
    if (auto problem = user.openWidget("account-tools", "", "tools-duplicates"); !problem.empty()) return problem;
    if (auto problem = user.openWidget("tools-duplicates", "", "duplicates-similar-start"); !problem.empty())
      return problem;
    if (auto problem = user.openWidget("duplicates-similar-start", "", "duplicates-running"); !problem.empty())
      return problem;
    // This search compares the library's pictures, so it gets two minutes where ordinary page
    // changes get seconds.
    seen = app->waitFor([](const ProbeDump& d) { return d.screenRect("duplicates-results").has_value(); }, 120000);
    if (!seen) return "the look-alike search showed no results";
    // Every tile of the result: its texts and whether it can be ticked.
    struct Tile {
      std::vector<std::string> texts;
      bool tickable = false;
      bool has(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    };
    auto tilesOf = [](const ProbeDump& d) {
      static const std::regex tileName("name=(group-card-tile:[^\\n]*?) id=0x");
      std::vector<Tile> tiles;
      for (std::sregex_iterator it(d.text().begin(), d.text().end(), tileName), end; it != end; ++it) {
        const std::string name = (*it)[1];
        // The tick is looked up within the tile's own name, because every tile's tick goes by the
        // same one. A tile without a tick cannot be chosen for removal.
        tiles.push_back({d.textsWithin(name), d.screenRect("group-card-tick", name).has_value()});
      }
      return tiles;
    };
    const std::string keeping = "Keeping this one";
    const auto tiles = tilesOf(*seen);
    std::string listed;
    for (const auto& tile : tiles) {
      listed += "\n ";
      for (const auto& text : tile.texts) listed += " \"" + text + "\"";
      listed += tile.tickable ? " (tickable)" : "";
    }
    std::printf("Duplicates listed:%s\n", listed.c_str());
    // The exact group keeps the favourite; both spares can be ticked.
    const std::string spareName = fs::path(spares.front()).filename().string();
    // Both counts go by file name, and `spareName` is that of the first spare. The comparison with
    // the number of spares therefore relies on the exact copies other than the favourite sharing
    // one name in different albums.
    int keptFavourite = 0, tickableSpares = 0;
    for (const auto& tile : tiles) {
      // The favourite must both say that it is kept and have no tick; either alone would not show
      // that the app leaves it out of the removal.
      if (tile.has(favouriteName) && tile.has(keeping) && !tile.tickable) ++keptFavourite;
      if (tile.has(spareName) && tile.tickable) ++tickableSpares;
    }
    if (keptFavourite != 1 || tickableSpares != static_cast<int>(spares.size()))
      return "the identical group does not keep " + favouriteName + " with its spares tickable:" + listed;
    // The look-alike pair, under its heading.
    if (!seen->hasText("Look alike")) return "no look-alike heading:" + listed;
    for (const auto& id : truth["lookAlike"]) {
      const std::string name = fs::path(id.get<std::string>()).filename().string();
      if (std::none_of(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.has(name); }))
        return "the look-alike " + name + " is not listed:" + listed;
    }
    // The linked photo is one file with its target: never offered for removal.
    const fs::path link = fileAt(truth["link"]["id"].get<std::string>());
    const fs::path target = fileAt(truth["link"]["target"].get<std::string>());
    const std::string linkName = link.filename().string();
    for (const auto& tile : tiles) {
      if (tile.has(linkName) && tile.tickable) return "the linked photo " + linkName + " can be ticked:" + listed;
    }
    story.midway("the duplicates");
    // The identical copies, removed.
    if (auto problem = user.pressUntil("duplicates-select-all", "",
                                       [](const ProbeDump& d) { return d.enabled("duplicates-delete"); });
        !problem.empty())
      return problem;
    if (auto problem = user.openWidget("duplicates-delete", "", "duplicates-confirm-confirm"); !problem.empty())
      return problem;
    const std::string body = app->dump().labelText("duplicates-confirm-body").value_or("");
    // With two spares the confirmation must name "2 files". A higher number would mean that
    // select-all had also taken tiles outside the identical group.
    if (body.find(std::to_string(spares.size()) + " files") == std::string::npos)
      return "the confirmation reads \"" + body + "\", not of " + std::to_string(spares.size()) + " files";
    if (auto problem = user.pressUntil("duplicates-confirm-confirm", "",
                                       [](const ProbeDump& d) { return !d.screenRect("duplicates-confirm-confirm"); });
        !problem.empty())
      return problem;
    // The list is compared by name until no tile of the spares is left, which shows that the page
    // has caught up with the removal before the disk is looked at.
    seen = app->waitFor(
        [&](const ProbeDump& d) {
          const auto now = tilesOf(d);
          return std::none_of(now.begin(), now.end(), [&](const Tile& t) { return t.has(spareName); });
        },
        20000);
    if (!seen) return "the spare copies stayed in the list";
    story.midway("the copies removed");
    // On disk: the keeper, the link and its target as they were; the spares
    // in the private trash, with the keeper's bytes.
    if (!fs::exists(fileAt(favourite))) return "the kept copy " + favourite + " is gone";
    for (const auto& id : spares) {
      if (fs::exists(fileAt(id))) return "the spare copy " + id + " is still in its album";
    }
    // The two existence checks come first because fs::equivalent throws for a missing file. It
    // then confirms that both paths still lead to one and the same file.
    if (!fs::exists(link) || !fs::exists(target) || !fs::equivalent(link, target))
      return "the link " + link.string() + " or its target changed";
    std::size_t inTrash = 0;
    // A directory iterator throws on a missing folder. Without the folder the count stays 0 and is
    // reported as an ordinary failure below.
    if (fs::is_directory(trashFolder)) {
      for (const auto& entry : fs::directory_iterator(trashFolder)) {
        // Adds 1 for each regular file whose bytes are the keeper's. Names are left out of it, as
        // the trash may store files under names of its own.
        inTrash += entry.is_regular_file() && sameBytes(entry.path(), fileAt(favourite));
      }
    }
    if (inTrash != spares.size())
      return std::to_string(inTrash) + " copies of the keeper lie in the trash, not " + std::to_string(spares.size());
    // The trash lists them; one restored is back in its album.
    if (auto problem = backToHome(); !problem.empty()) return problem;
    if (auto problem = user.openWidget("sidebar-utility-trash", "", "trash"); !problem.empty()) return problem;
    auto rowsNamed = [&](const ProbeDump& d) {
      std::size_t rows = 0;
      // Rows are numbered from 0 without gaps, so the first number without a row ends the count.
      for (std::size_t i = 0; d.screenRect("trash-row:" + std::to_string(i)); ++i)
        rows += d.labelText("trash-row-name", "trash-row:" + std::to_string(i)) == spareName;
      return rows;
    };
    seen = app->waitFor([&](const ProbeDump& d) { return rowsNamed(d) == spares.size(); }, 10000);
    if (!seen) return "the trash does not list the " + std::to_string(spares.size()) + " copies";
    story.midway("the trash");
    // The loop below needs no upper bound: the wait above succeeded on this very dump, so at least
    // one row has the name.
    std::size_t row = 0;
    while (seen->labelText("trash-row-name", "trash-row:" + std::to_string(row)) != spareName) ++row;
    const std::string rowName = "trash-row:" + std::to_string(row);
    // Every row has a menu button of the same name, so the lookup is limited to the chosen row.
    if (auto problem = user.openWidget("trash-row-menu", rowName, "trash-menu-restore"); !problem.empty())
      return problem;
    if (auto problem = user.pressUntil("trash-menu-restore", "",
                                       [&](const ProbeDump& d) { return rowsNamed(d) == spares.size() - 1; });
        !problem.empty())
      return problem;
    std::vector<std::string> back;
    // The copies share a name, so the trash's rows cannot tell which one was restored; the disk
    // does. The one still missing goes into `trashed` for the counts of the last step.
    for (const auto& id : spares) {
      if (fs::exists(fileAt(id))) {
        back.push_back(id);
      } else {
        trashed = id;
      }
    }
    if (back.size() != 1) return std::to_string(back.size()) + " copies are back in their albums, not one";
    if (!sameBytes(fileAt(back.front()), fileAt(favourite))) return back.front() + " came back changed";
    std::printf("Restored %s; %s stays in the trash\n", back.front().c_str(), trashed.c_str());
    return {};
  });

  timedStep("free up space: the screenshots, two moved, the card follows", [&]() -> std::string {
    if (auto problem = backToHome(); !problem.empty()) return problem;
    if (auto problem =
            user.pressUntil("app-top-bar-account", "", [](const ProbeDump& d) { return d.topRoute() == "/account"; });
        !problem.empty())
      return problem;
    if (auto problem = user.openWidget("account-tools", "", "tools-cleanup"); !problem.empty()) return problem;
    if (auto problem = user.openWidget("tools-cleanup", "", "cleanup"); !problem.empty()) return problem;
    const int shots = static_cast<int>(truth["screenshots"].size());
    // Waits for the scan to be over as well as for a count, since a card shown during the scan
    // could still be growing. -1 stands for no card, hence the test for 0 or more.
    seen = app->waitFor(
        [&](const ProbeDump& d) { return !d.screenRect("cleanup-scanning") && screenshotsOffered(d) >= 0; }, 60000);
    if (!seen) return "no screenshots card once the search ended";
    if (screenshotsOffered(*seen) != shots)
      return "the screenshots card counts " + std::to_string(screenshotsOffered(*seen)) + " files, not " +
             std::to_string(shots);
    story.midway("the screenshots card");
    if (auto problem = user.openWidget("cleanup-review-action", "cleanup-suggestion:0", "cleanup-review-grid");
        !problem.empty())
      return problem;
    // Every screenshot comes ticked; none, then the first two tiles.
    seen = app->waitFor([&](const ProbeDump& d) { return offeredMoves(d) == shots; });
    // Pressing the select button before everything is ticked could tick the rest instead of
    // clearing it, so the full offer has to be seen first.
    if (!seen) return "the review does not offer every screenshot at first";
    if (auto problem =
            user.pressUntil("cleanup-review-select", "", [&](const ProbeDump& d) { return offeredMoves(d) == 0; });
        !problem.empty())
      return problem;
    // The grid's place once it has laid out a row of tiles (a loaded
    // machine may dump it mid-layout, narrower than one tile).
    const auto laidOut = app->waitFor([](const ProbeDump& d) {
      const auto rect = d.screenRect("tile-grid", "cleanup-review-grid");
      return rect && rect->width >= 120 && rect->height >= 80;
    });
    if (!laidOut) return "the review shows no tiles";
    const auto grid = laidOut->screenRect("tile-grid", "cleanup-review-grid");
    // A click toggles the tile under it; steps along the first row until a
    // second tile is ticked, putting back a first one a step ticked off.
    const int y = grid->y + 40;
    int x = grid->x + 40;
    // The number of ticks the review has confirmed so far, not the number of clicks sent.
    int ticked = 0;
    // Steps of 40 px are narrower than a tile. With tiles 120 px wide from x 0, the click at 40
    // ticks the first, the one at 80 hits it again and takes the tick away, the extra click puts
    // it back, and the one at 120 ticks the second.
    for (; x < grid->x + grid->width && ticked < 2; x += 40) {
      if (!input.click(x, y)) return "the click on a tile was not sent";
      // A loaded machine may take seconds to answer a click; moving on too
      // soon would click the next tile while this one's answer is due.
      // A dump taken while the button is made again has no count: it is
      // not an answer.
      auto after = app->waitFor(
          [&](const ProbeDump& d) {
            const int offered = offeredMoves(d);
            return offered >= 0 && offered != ticked;
          },
          10000);
      // No change within the wait means that the click fell between tiles or on something that
      // cannot be ticked; the walk goes on with the next position.
      if (!after) continue;
      const int now = offeredMoves(*after);
      if (now < ticked) {
        // The same position again, which still is the same tile. `ticked` is left as it was, and
        // the wait makes sure that the count is back there before the next click.
        if (!input.click(x, y)) return "the click on a tile was not sent";
        if (!app->waitFor([&](const ProbeDump& d) { return offeredMoves(d) == ticked; }, 10000))
          return "a second click did not tick the tile again";
        continue;
      }
      ticked = now;
    }
    if (ticked != 2)
      return "the review offers " + std::to_string(ticked) + " files, not two (the grid " +
             std::to_string(grid->width) + " px wide)";
    story.midway("two ticked");
    if (auto problem = user.openWidget("cleanup-review-delete", "", "cleanup-review-confirm-confirm"); !problem.empty())
      return problem;
    if (auto problem =
            user.pressUntil("cleanup-review-confirm-confirm", "",
                            [](const ProbeDump& d) { return !d.screenRect("cleanup-review-confirm-confirm"); });
        !problem.empty())
      return problem;
    // The two moved files were the ticked ones, so the offer drops to 0 while the other
    // screenshots stay unticked in the review.
    seen = app->waitFor([&](const ProbeDump& d) { return offeredMoves(d) == 0; }, 20000);
    if (!seen) return "the review still offers files after the move";
    // Back: the card counts the rest at once, with no search run again.
    if (auto problem = user.pressUntil("cleanup-review-back", "",
                                       [](const ProbeDump& d) { return !d.screenRect("cleanup-review-grid"); });
        !problem.empty())
      return problem;
    // Collects over every dump the wait looks at, since a new search might start and end before
    // the card shows the right number.
    bool searched = false;
    seen = app->waitFor(
        [&](const ProbeDump& d) {
          searched = searched || d.screenRect("cleanup-scanning").has_value();
          return screenshotsOffered(d) == shots - 2;
        },
        10000);
    if (!seen)
      return "the screenshots card counts " + std::to_string(screenshotsOffered(app->dump())) + " files, not " +
             std::to_string(shots - 2);
    if (searched) return "going back searched the library again";
    std::size_t left = 0;
    // Counts the files themselves, so the step does not rest on the card's number alone. The
    // truth's screenshots are the .png files in this album.
    for (const auto& entry : fs::directory_iterator(pictures / "Phone")) left += entry.path().extension() == ".png";
    if (left != truth["screenshots"].size() - 2)
      return std::to_string(left) + " screenshots are left in \"Phone\", not two fewer than " +
             std::to_string(truth["screenshots"].size());
    return {};
  });

  timedStep("settings, appearance: midnight in place, Deutsch, German help", [&]() -> std::string {
    if (auto problem = backToHome(); !problem.empty()) return problem;
    if (auto problem =
            user.pressUntil("app-top-bar-account", "", [](const ProbeDump& d) { return d.topRoute() == "/account"; });
        !problem.empty())
      return problem;
    if (auto problem =
            user.pressUntil("account-options", "", [](const ProbeDump& d) { return d.topRoute() == "/settings"; });
        !problem.empty())
      return problem;
    if (auto problem = user.openWidget("settings-category-appearance", "", "settings-theme"); !problem.empty())
      return problem;
    // Taken before the theme changes, as the check is relative: no exact colour of either theme is
    // written down here.
    const auto before = colourOf("settings-category-column");
    if (!before) return "no category column to look at";
    if (auto problem = choose("settings-theme", "Midnight"); !problem.empty()) return problem;
    std::optional<std::uint32_t> after;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (SteadyClock::now() < deadline) {
      after = colourOf("settings-category-column");
      // The column must get darker by more than 300 of 765. From 720 the new value has to lie
      // below 420, so a slight change of shade does not count. The loop allows for the theme to
      // take some time to be drawn.
      if (after && darkness(*after) + 300 < darkness(*before)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!after || darkness(*after) + 300 >= darkness(*before)) return "the category column stayed light after Midnight";
    if (app->dump().topRoute() != "/settings") return "the settings page went away with the theme";
    story.midway("midnight");
    if (auto problem = choose("settings-language", "Deutsch"); !problem.empty()) return problem;
    if (auto problem = user.waitForText("Einstellungen", 10000); !problem.empty()) return problem;
    // The names the probe reports must not change with the language, or the remaining steps could
    // not find their widgets on German pages.
    if (!app->dump().screenRect("settings-category-appearance") || !app->dump().screenRect("settings-theme"))
      return "the German page lost its widget names";
    story.midway("deutsch");
    // Help, from the account menu, in German; its search finds the trash.
    if (auto problem =
            user.pressUntil("backButtonLabel", "", [](const ProbeDump& d) { return d.topRoute() == "/account"; });
        !problem.empty())
      return problem;
    if (auto problem = user.openWidget("account-help", "", "helpTitle"); !problem.empty()) return problem;
    if (auto problem = user.waitForText("So funktioniert Lumarex"); !problem.empty())
      return "no German help: " + problem;
    if (auto problem = user.fill("help-search-entry", "Papierkorb"); !problem.empty()) return problem;
    // Static, so that the lambda below can use it without capturing it.
    static const std::regex trash("Papierkorb");
    seen = app->waitFor([](const ProbeDump& d) {
      // All three must hold in one dump: no notice of an empty result, at least one entry, and the
      // word itself in a text.
      return !d.screenRect("HelpNoResults") && d.screenRect("help-entry-title") && !d.textsMatching(trash).empty();
    });
    if (!seen) return "the help's search found no \"Papierkorb\"";
    return {};
  });

  timedStep("quit and start again: German and midnight kept, the map at once, Paris found", [&]() -> std::string {
    // The window manager's close: the app gets the window's delete request.
    if (!input.key("Alt_L+F4")) return "Alt+F4 was not sent";
    // Answers nothing when the time runs out, which differs from an exit status of 0 just as a
    // failing status does; the comparison below covers both.
    const auto status = app->child().waitExit(15000);
    if (status != std::optional<int>(0))
      return "the app ended with " + (status ? std::to_string(*status) : std::string("nothing within 15 s"));
    // The old watch is dropped before the new run is made. Sandbox and environment stay the same,
    // so everything the app stored is there for the second start.
    app.reset();
    app.emplace(sandbox, "second", env);
    if (!app->waitFor([](const ProbeDump& d) { return d.mapped() && d.active(); }, 20000))
      return "the window never got the focus";
    // The start must lead straight to home; being sent through the setup again would mean that the
    // first run's choices were lost.
    if (auto problem = user.waitForRoute("/home"); !problem.empty()) return problem;
    // German and midnight kept: the sidebar reads "Alben" and is dark.
    if (auto problem = user.waitForText("Alben"); !problem.empty()) return "not German after the start: " + problem;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    std::optional<std::uint32_t> sidebar;
    // An absolute limit this time, as there is no light sidebar from this start to compare with:
    // all channels together must stay below 200 of 765.
    while (SteadyClock::now() < deadline && !(sidebar && darkness(*sidebar) < 200)) {
      sidebar = colourOf("desktop-sidebar-surface");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!sidebar || darkness(*sidebar) >= 200) return "the sidebar is not dark after the start";
    story.midway("german and midnight kept");
    if (auto problem = user.openWidget("app-top-bar-utilities", "", "app-top-bar-utility-map"); !problem.empty())
      return problem;
    if (auto problem = user.openWidget("app-top-bar-utility-map", "", "map"); !problem.empty()) return problem;
    // The restored copy counts again, so at most the one still in the trash is taken off, and just
    // if it has a place. The two screenshots moved earlier are not taken off, which relies on none
    // of them being in the truth's located list.
    const std::string located = std::to_string(truth["located"].size() - listedIn(truth["located"], trashed));
    bool indexing = false;
    // Like `searched` above, the flag gathers over every dump looked at, as a scan could come and
    // go before the summary is complete.
    seen = app->waitFor(
        [&](const ProbeDump& d) {
          // "map-scanning" alone is the stored places being read.
          indexing = indexing || d.screenRect("place-indexing-banner") || d.screenRect("map-scanning-stop");
          return d.labelText("map-summary").value_or("").find(located) != std::string::npos;
        },
        15000);
    if (!seen) return "the map's summary does not count " + located + " photos";
    if (indexing) return "the map indexed the places again";
    story.midway("the map at once");
    if (auto problem = user.pressUntil(
            "map-back", "", [](const ProbeDump& d) { return d.screenRect("app-top-bar-utilities").has_value(); });
        !problem.empty())
      return problem;
    if (auto problem = user.openWidget("app-top-bar-utilities", "", "app-top-bar-utility-search"); !problem.empty())
      return problem;
    if (auto problem = user.openWidget("app-top-bar-utility-search", "", "search-field"); !problem.empty())
      return problem;
    if (auto problem = user.fill("search-field", "paris"); !problem.empty()) return problem;
    if (!app->waitFor([](const ProbeDump& d) { return d.screenRect("search-filter-chip Paris").has_value(); }))
      return "no place chip \"Paris\"";
    // The counts come from the stored index less the trashed copy: with 24 photos of Paris and the
    // copy among them, the viewer must end in " / 23".
    return expectResults(truth["search"]["paris"].size() - listedIn(truth["search"]["paris"], trashed));
  });

  // What the app wrote to its output over both starts: no warning of the
  // toolkit's (the map widget's own notes on tiles it gave up are counted).
  if (story.going()) {
    for (std::size_t launch = 0; launch < 2; ++launch) {
      const std::string output = sandbox.log(launch);
      for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO"}) {
        for (const char* level : {"-CRITICAL **", "-WARNING **"}) {
          const std::string mark = std::string(") ") + domain + level;
          EXPECT_EQ(output.find(mark), std::string::npos) << "start " << (launch + 1) << " logged:\n" << output;
        }
      }
      // Counted and printed for information; no number of these notes makes the test fail.
      std::size_t mapNotes = 0;
      for (std::size_t at = output.find("OsmGpsMap-WARNING"); at != std::string::npos;
           at = output.find("OsmGpsMap-WARNING", at + 1))
        ++mapNotes;
      std::printf("Start %zu: %zu notes of the map widget on tiles\n", launch + 1, mapNotes);
    }
  }
  // The map's tiles came from the loopback tile server.
  EXPECT_GT(tiles.requestCount(), 0u);

  // `app` may be the first or the second run here, depending on the step that failed; its last
  // description is printed to show what was on screen.
  if (!story.going()) {
    std::printf("Probe at the failure:\n%s\n", app->dump().text().c_str());
    return;
  }
  app->child().stop();
}

}  // namespace
}  // namespace lumarex::testing
