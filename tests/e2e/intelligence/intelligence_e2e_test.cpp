// Search, map, occasions and on-this-day over a generated library, end to
// end: the real runner and the real app library (seen through the start-up
// probe) over a private home whose pictures folder the test library tool
// filled, with the wall clock fixed to the library's "now" and the map's
// tiles from the loopback tile server. All input is real X input at the
// positions the probe reports; every step keeps a screenshot and prints how
// long it took. What each step must find comes from the library's truth
// file, never from this test.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "probe_dump.hpp"
#include "runner_harness.hpp"
#include "story.hpp"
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
constexpr const char* kZone = "Europe/Berlin";

// One run of the app through the probe.
class AppRun : public ProbeWatch {
 public:
  AppRun(RunnerSandbox& sandbox, const std::string& label, std::map<std::string, std::string> env)
      : ProbeWatch(sandbox.root() + "/probe-" + label + ".txt") {
    env["LUMAREX_PROBE_APP"] = LUMAREX_REAL_APP;
    env["LUMAREX_PROBE_DUMP"] = path();
    child_ = &sandbox.launch({}, "", "", LUMAREX_PROBE_LIBRARY, env);
  }
  Child& child() { return *child_; }

 private:
  Child* child_ = nullptr;
};

// Runs the test library tool into `folder` with the story's time and zone;
// answers what went wrong, or empty.
std::string makeLibrary(const fs::path& folder) {
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "TZ", kZone, true);
  const gchar* argv[] = {
      LUMAREX_TEST_LIBRARY_SCRIPT, "--profile", "intelligence", "--now", kNow, folder.c_str(), nullptr};
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                                nullptr, &err, &status, &error);
  g_strfreev(env);
  std::string problem;
  if (!ran) {
    problem = error->message;
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    problem = std::string("the library tool failed: ") + (err ? err : "");
  }
  g_free(err);
  return problem;
}

// The story's screenshots, each once the screen changed from the last one
// and holds still, or as it is after a few seconds.
class SettledScreenshots {
 public:
  SettledScreenshots(XInput& input, fs::path folder) : input_(input), folder_(std::move(folder)) {}

  void take(const std::string& label) {
    const std::string path = (folder_ / (label + ".png")).string();
    const auto deadline = SteadyClock::now() + std::chrono::seconds(3);
    std::string previous;
    for (;;) {
      input_.screenshot(path);
      const std::string now = readWholeFile(path);
      if ((now == previous && now != last_) || SteadyClock::now() > deadline) {
        last_ = now;
        return;
      }
      previous = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }

 private:
  XInput& input_;
  fs::path folder_;
  std::string last_;
};

// The name of the search's button that removes its date chip (whose label
// is a date range in the app's language); empty while there is none.
std::string dateChipRemover(const ProbeDump& dump) {
  static const std::regex remover("name=(search-filter-remove [^\\n]*?) id=0x");
  for (std::sregex_iterator it(dump.text().begin(), dump.text().end(), remover), end; it != end; ++it) {
    const std::string name = (*it)[1];
    if (name != "search-filter-remove Paris" && dump.screenRect(name)) return name;
  }
  return {};
}

TEST(IntelligenceE2eTest, OnThisDaySearchMapAndOccasionsOverAGeneratedLibrary) {
  RunnerSandbox sandbox;
  ASSERT_TRUE(sandbox.startOpenbox());
  const fs::path home = fs::path(sandbox.root()) / "home";
  const fs::path pictures = home / "Pictures";
  fs::create_directories(home);
  {
    const std::string problem = makeLibrary(pictures);
    ASSERT_TRUE(problem.empty()) << problem;
  }
  const json truth = json::parse(readWholeFile(pictures.string() + ".truth.json"));

  // Every zoom the map may ask for.
  TileServer tiles(0, 19);
  const fs::path preferences = fs::path(sandbox.root()) / "data" / "app.lumarex.linux" / "preferences.json";
  fs::create_directories(preferences.parent_path());
  std::ofstream(preferences) << json{{"settings.map_tile_template", tiles.tileTemplate()}}.dump(2) << "\n";

  const std::map<std::string, std::string> env = {{"TZ", kZone}, {"LUMAREX_TEST_NOW", kNow}};

  const fs::path artifacts = storyArtifactFolder("intelligence");
  fs::remove_all(artifacts);
  fs::create_directories(artifacts);
  XInput input(sandbox.display());
  ASSERT_TRUE(input.ready()) << input.problem();
  SettledScreenshots screenshots(input, artifacts);
  Story story("Intelligence story", [&](const std::string& label) { screenshots.take(label); });
  story.expectSteps(8);

  std::optional<AppRun> app;
  app.emplace(sandbox, "first", env);
  std::optional<ProbeDump> seen;

  // Waits until the widget named `name` (inside `within` when given) shows
  // mapped and enabled, and the same in two descriptions 150 ms apart.
  auto settled = [&](const std::string& name, const std::string& within) -> std::optional<ProbeDump> {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(15);
    std::optional<std::string> last;
    while (SteadyClock::now() < deadline) {
      ProbeDump now = app->dump();
      const auto description = now.enabled(name, within) ? now.description(name, within) : std::nullopt;
      if (description && description == last) return now;
      last = description;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return std::nullopt;
  };
  auto press = [&](const std::string& name, const std::string& within = {}) -> std::string {
    seen = settled(name, within);
    if (!seen) return "\"" + name + "\" never showed enabled; top route " + app->dump().topRoute();
    const ScreenRect at = *seen->screenRect(name, within);
    if (!input.click(at.centreX(), at.centreY())) return "the click on \"" + name + "\" was not sent";
    return {};
  };
  // Presses until `effect` holds, at most three times: a press that lands
  // while the screen rebuilds under the pointer does nothing.
  auto pressUntil = [&](const std::string& name, const std::string& within,
                        const std::function<bool(const ProbeDump&)>& effect) -> std::string {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (auto problem = press(name, within); !problem.empty()) return problem;
      if (app->waitFor(effect, 5000)) return {};
      std::printf("Pressing \"%s\" changed nothing; pressing again\n", name.c_str());
    }
    return "three presses on \"" + name + "\" changed nothing";
  };
  auto openWidget = [&](const std::string& name, const std::string& within, const std::string& shown) {
    return pressUntil(name, within, [&](const ProbeDump& d) { return d.screenRect(shown).has_value(); });
  };
  auto waitForRoute = [&](const std::string& route, int timeoutMs = 15000) -> std::string {
    seen = app->waitFor([&](const ProbeDump& d) { return d.topRoute() == route; }, timeoutMs);
    if (!seen) return "the top route stayed \"" + app->dump().topRoute() + "\", not \"" + route + "\"";
    return {};
  };
  auto waitForText = [&](const std::string& text, int timeoutMs = 15000) -> std::string {
    seen = app->waitFor([&](const ProbeDump& d) { return d.hasText(text); }, timeoutMs);
    if (!seen) return "no text \"" + text + "\" showed";
    return {};
  };
  // Types `text` into the field named `name` once it has the keyboard
  // focus, clicking into it unless it has the focus already.
  auto fill = [&](const std::string& name, const std::string& text) -> std::string {
    seen = settled(name, "");
    if (!seen) return "no field \"" + name + "\"; top route " + app->dump().topRoute();
    bool focused = seen->focusedWithin(name);
    for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
      const ScreenRect at = *seen->screenRect(name);
      if (!input.click(at.centreX(), at.centreY())) return "the click on \"" + name + "\" was not sent";
      focused = app->waitFor([&](const ProbeDump& d) { return d.focusedWithin(name); }, 2000).has_value();
    }
    if (!focused) return "three clicks did not put the keyboard focus into \"" + name + "\"";
    const int before = seen->entryLength(name).value_or(0);
    if (!input.type(text)) return "typing into \"" + name + "\" failed";
    const int expected = before + static_cast<int>(text.size());
    if (!app->waitFor([&](const ProbeDump& d) { return d.entryLength(name) == expected; }))
      return "\"" + name + "\" holds " + std::to_string(app->dump().entryLength(name).value_or(-1)) +
             " characters after typing " + std::to_string(text.size());
    return {};
  };
  // How many results the search shows, as the viewer counts them: a tile
  // of the second row opens the viewer at "K / N".
  auto expectResults = [&](std::size_t expected) -> std::string {
    const std::string total = " / " + std::to_string(expected);
    for (int attempt = 0; attempt < 3; ++attempt) {
      seen = settled("search-query-band", "");
      const auto grid = seen ? seen->screenRect("tile-grid") : std::nullopt;
      const auto band = seen ? seen->screenRect("search-query-band") : std::nullopt;
      if (!grid || !band) return "no results grid";
      if (!input.click(grid->x + 40, band->y + band->height + 100)) return "the click on a result was not sent";
      seen = app->waitFor([](const ProbeDump& d) { return d.labelText("media-overlay-position").has_value(); }, 5000);
      if (seen) break;
    }
    if (!seen) return "the first result did not open";
    const std::string shown = seen->labelText("media-overlay-position").value_or("");
    if (!input.key("Escape")) return "Escape was not sent";
    if (!app->waitFor([](const ProbeDump& d) { return !d.screenRect("media-overlay-position"); }, 5000))
      return "Escape left the viewer open";
    if (!shown.ends_with(total)) return "the viewer shows \"" + shown + "\", not \"K" + total + "\"";
    return {};
  };
  // Runs a step and prints how long it took.
  auto timedStep = [&](const std::string& name, const std::function<std::string()>& body) {
    const auto started = SteadyClock::now();
    const bool passed = story.step(name, body);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
    std::printf("Step \"%s\": %.1f s%s\n", name.c_str(), seconds, passed ? "" : " (failed)");
    return passed;
  };

  timedStep("first-run setup keeps the pictures folder, offline: home", [&]() -> std::string {
    if (!app->waitFor([](const ProbeDump& d) { return d.mapped() && d.active(); }, 20000))
      return "the window never got the focus";
    if (auto problem = waitForRoute("/setup"); !problem.empty()) return problem;
    if (auto problem = press("firstRunSetupUseExistingFolders"); !problem.empty()) return problem;
    if (auto problem = press("firstRunSetupExistingFoldersConfirmAction"); !problem.empty()) return problem;
    if (auto problem = waitForRoute("/"); !problem.empty()) return problem;
    if (auto problem = openWidget("startOfflineButton", "", "offlineWarningDialog-confirm"); !problem.empty())
      return problem;
    if (auto problem = press("offlineWarningDialog-confirm"); !problem.empty()) return problem;
    return waitForRoute("/home");
  });

  timedStep("home shows the four albums and offers this day in earlier years", [&]() -> std::string {
    for (const auto& [album, count] : truth["albums"].items()) {
      if (auto problem = waitForText(album); !problem.empty()) return problem;
    }
    const auto offered = SteadyClock::now();
    seen = app->waitFor([](const ProbeDump& d) { return d.screenRect("snack-bar-action").has_value(); }, 5000);
    if (!seen) return "no on-this-day offer within 5 s";
    const std::string body = seen->labelText("snack-bar-text").value_or("");
    const std::size_t count = truth["onThisDay"]["2"].size() + truth["onThisDay"]["5"].size();
    if (body.find(std::to_string(count)) == std::string::npos)
      return "the offer reads \"" + body + "\", not " + std::to_string(count) + " photographs";
    std::printf("The offer showed %.1f s after the albums\n",
                std::chrono::duration<double>(SteadyClock::now() - offered).count());
    story.midway("the offer");
    if (auto problem = openWidget("snack-bar-action", "", "onThisDay"); !problem.empty()) return problem;
    // The slides go from the nearest year back, each year's in capture
    // order; a year's first slide names how long ago it was.
    std::vector<std::pair<std::string, std::string>> slides;  // file name, caption of a year's first
    for (const char* years : {"2", "5"}) {
      for (const auto& id : truth["onThisDay"][years]) {
        const bool first = &id == &truth["onThisDay"][years].front();
        slides.emplace_back(fs::path(id.get<std::string>()).filename().string(),
                            first ? std::string(years) + " years ago" : "");
      }
    }
    for (std::size_t slide = 0; slide < slides.size(); ++slide) {
      const auto& [file, caption] = slides[slide];
      if (slide > 0) {
        const std::string position = std::to_string(slide + 1) + " / " + std::to_string(slides.size());
        if (auto problem = pressUntil("media-viewer-next", "", [&](const ProbeDump& d) { return d.hasText(position); });
            !problem.empty())
          return problem;
      }
      seen = app->waitFor([&](const ProbeDump& d) { return d.labelText("on-this-day-file-name") == file; }, 5000);
      if (!seen)
        return "slide " + std::to_string(slide + 1) + " is not of " + file + " but of " +
               app->dump().labelText("on-this-day-file-name").value_or("nothing");
      if (caption.empty()) continue;
      if (!app->waitFor([&](const ProbeDump& d) { return d.labelText("on-this-day-years-ago") == caption; }, 5000))
        return "slide " + std::to_string(slide + 1) + " is captioned \"" +
               app->dump().labelText("on-this-day-years-ago").value_or("") + "\", not \"" + caption + "\"";
      if (caption.starts_with("2")) story.midway("two years ago");
      if (caption.starts_with("5")) break;
    }
    story.midway("five years ago");
    if (!input.key("Escape")) return "Escape was not sent";
    if (!app->waitFor([](const ProbeDump& d) { return !d.screenRect("media-viewer-top-bar"); }, 5000))
      return "Escape left the slides open";
    if (auto problem = waitForText("Paris 2019"); !problem.empty()) return "home did not come back: " + problem;
    return {};
  });

  timedStep("the map indexes the places, then shows every located photo over the tiles", [&]() -> std::string {
    if (auto problem = openWidget("app-top-bar-utilities", "", "app-top-bar-utility-map"); !problem.empty())
      return problem;
    if (auto problem = openWidget("app-top-bar-utility-map", "", "map"); !problem.empty()) return problem;
    const std::string located = std::to_string(truth["located"].size());
    // The first visit reads the places of every photo behind a banner; on
    // a quick machine it may come and go between two looks of the probe.
    seen = app->waitFor(
        [&](const ProbeDump& d) {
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
    const std::regex tilePath("^/tiles/([0-9]+)/([0-9]+)/([0-9]+)\\.png$");
    auto noteTiles = [&] {
      colours.clear();
      for (const auto& request : tiles.requests()) {
        std::smatch match;
        if (!std::regex_match(request.path, match, tilePath)) continue;
        const TileColour c = tiles.colourOf(std::stoi(match[1]), std::stoll(match[2]), std::stoll(match[3]));
        colours.push_back((std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | c.blue);
      }
    };
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    int ofTiles = 0, sampled = 0;
    while (SteadyClock::now() < deadline) {
      noteTiles();
      const auto canvas = app->dump().screenRect("map-canvas");
      if (!canvas || canvas->width < 100 || canvas->height < 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      const auto pixels = input.pixels(canvas->x, canvas->y, canvas->width, canvas->height);
      ofTiles = 0;
      sampled = 0;
      for (std::size_t i = 0; i < pixels.size(); i += 97, ++sampled) {
        if (std::find(colours.begin(), colours.end(), pixels[i]) != colours.end()) ++ofTiles;
      }
      if (sampled > 0 && ofTiles * 3 > sampled) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (sampled == 0 || ofTiles * 3 <= sampled)
      return "only " + std::to_string(ofTiles) + " of " + std::to_string(sampled) + " map pixels are of the tiles";
    story.midway("pins over the tiles");
    return pressUntil("map-back", "",
                      [](const ProbeDump& d) { return d.screenRect("app-top-bar-utilities").has_value(); });
  });

  timedStep("search for paris 2019: the place and the date, the trip's photos", [&]() -> std::string {
    if (auto problem = openWidget("app-top-bar-utilities", "", "app-top-bar-utility-search"); !problem.empty())
      return problem;
    if (auto problem = openWidget("app-top-bar-utility-search", "", "search-field"); !problem.empty()) return problem;
    if (auto problem = fill("search-field", "paris 2019"); !problem.empty()) return problem;
    seen = app->waitFor([](const ProbeDump& d) {
      return d.screenRect("search-filter-chip Paris") && d.screenRect("search-filter-remove Paris") &&
             !dateChipRemover(d).empty();
    });
    if (!seen) return "the search shows no place chip \"Paris\" and date chip";
    const std::size_t withDate = truth["search"]["paris 2019"].size();
    if (auto problem = expectResults(withDate); !problem.empty()) return "paris 2019: " + problem;
    story.midway("paris and 2019");
    seen = app->waitFor([](const ProbeDump& d) { return !dateChipRemover(d).empty(); });
    if (!seen) return "the date chip went away with the viewer";
    if (auto problem =
            pressUntil(dateChipRemover(*seen), "", [](const ProbeDump& d) { return dateChipRemover(d).empty(); });
        !problem.empty())
      return problem;
    if (auto problem = expectResults(truth["search"]["paris"].size()); !problem.empty())
      return "paris without the date: " + problem;
    story.midway("paris at any time");
    if (auto problem = pressUntil("search-clear-filters", "",
                                  [](const ProbeDump& d) { return !d.screenRect("search-filter-chip Paris"); });
        !problem.empty())
      return problem;
    return {};
  });

  timedStep("trips and events: the Paris trip and the day out, the trip in capture order", [&]() -> std::string {
    if (auto problem = pressUntil("utility-back", "",
                                  [](const ProbeDump& d) { return d.screenRect("app-top-bar-utilities").has_value(); });
        !problem.empty())
      return problem;
    if (auto problem = openWidget("app-top-bar-utilities", "", "app-top-bar-utility-occasions"); !problem.empty())
      return problem;
    if (auto problem = openWidget("app-top-bar-utility-occasions", "", "occasions"); !problem.empty()) return problem;
    const std::string tripTitle = truth["trip"]["title"];
    const std::string dayOutTitle = truth["dayOut"]["title"];
    std::string tripRow;
    seen = app->waitFor(
        [&](const ProbeDump& d) {
          tripRow.clear();
          bool dayOut = false;
          static const std::regex row("name=(occasion-row:\\S+) id=0x");
          for (std::sregex_iterator it(d.text().begin(), d.text().end(), row), end; it != end; ++it) {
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
    for (const auto& text : seen->textsWithin(tripRow)) july2019 = july2019 || text.find("2019") != std::string::npos;
    if (!july2019) return "the trip's row names no 2019";
    story.midway("the trips");
    if (auto problem = openWidget(tripRow, "", "tile-grid"); !problem.empty()) return problem;
    // Two neighbouring photos in the viewer are the truth's, in its order.
    const auto& ids = truth["trip"]["ids"];
    for (int attempt = 0; attempt < 3; ++attempt) {
      seen = settled("tile-grid", "");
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
    const std::size_t at = std::stoul(position);
    if (at == 0 || at >= ids.size()) return "the viewer opened at " + position;
    for (std::size_t k : {at, at + 1}) {
      const std::string expected = fs::path(ids[k - 1].get<std::string>()).filename().string();
      const std::string place = std::to_string(k) + total;
      if (k > at) {
        if (auto problem = pressUntil("media-viewer-next", "", [&](const ProbeDump& d) { return d.hasText(place); });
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
    for (int back = 0; back < 6; ++back) {
      std::string button;
      std::optional<std::string> last;
      std::optional<ScreenRect> at;
      const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
      while (SteadyClock::now() < deadline && !at) {
        const ProbeDump d = app->dump();
        std::string now;
        for (const char* name : {"app-top-bar-account", "utility-close", "utility-back", "occasions-back",
                                 "cleanup-back", "duplicates-back", "trash-back", "tools-back", "account-back"}) {
          if (d.enabled(name)) {
            now = name;
            break;
          }
        }
        const auto description = now.empty() ? std::nullopt : d.description(now);
        if (!now.empty() && now == button && description == last) at = d.screenRect(now);
        button = now;
        last = description;
        if (!at) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      if (!at) return "no way back to home";
      if (button == "app-top-bar-account") break;
      if (!input.click(at->centreX(), at->centreY())) return "the click on \"" + button + "\" was not sent";
      app->waitFor([&](const ProbeDump& d) { return d.description(button) != last; }, 5000);
    }
    return {};
  };
  // Picks the entry showing `text` in the drop-down named `name`.
  auto choose = [&](const std::string& name, const std::string& text) -> std::string {
    if (auto problem = openWidget(name, "", "BaseDropdown menu"); !problem.empty()) return problem;
    seen = app->waitFor([](const ProbeDump& d) { return d.screenRect("BaseDropdown entry 0").has_value(); });
    if (!seen) return "the menu of \"" + name + "\" shows no entries";
    for (int i = 0;; ++i) {
      const std::string entry = "BaseDropdown entry " + std::to_string(i);
      if (!seen->screenRect(entry)) return "no entry \"" + text + "\" in \"" + name + "\"";
      const auto texts = seen->textsWithin(entry);
      if (std::find(texts.begin(), texts.end(), text) == texts.end()) continue;
      return pressUntil(entry, "", [](const ProbeDump& d) { return !d.screenRect("BaseDropdown menu"); });
    }
  };
  // The colour in the middle of the widget named `name`, a little in from
  // its left edge (where no text lies).
  auto colourOf = [&](const std::string& name) -> std::optional<std::uint32_t> {
    const auto at = app->dump().screenRect(name);
    if (!at) return std::nullopt;
    const auto pixels = input.pixels(at->x + 4, at->centreY(), 1, 1);
    if (pixels.size() != 1) return std::nullopt;
    return pixels.front();
  };
  auto darkness = [](std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); };

  // How many files the review's delete button offers to move; -1 while
  // there is no such button.
  auto offeredMoves = [](const ProbeDump& d) -> int {
    static const std::regex moves("^Move ([0-9]+) files? ");
    for (const auto& text : d.textsWithin("cleanup-review-delete")) {
      std::smatch match;
      if (std::regex_search(text, match, moves)) return std::stoi(match[1]);
    }
    return -1;
  };
  // The file count the screenshots card reads, or -1 while there is none.
  auto screenshotsOffered = [](const ProbeDump& d) -> int {
    static const std::regex files("^([0-9]+) files? ");
    for (const auto& text : d.textsWithin("cleanup-suggestion:0")) {
      std::smatch match;
      if (std::regex_search(text, match, files)) return std::stoi(match[1]);
    }
    return -1;
  };

  timedStep("free up space: the screenshots, two moved, the card follows", [&]() -> std::string {
    if (auto problem = backToHome(); !problem.empty()) return problem;
    if (auto problem =
            pressUntil("app-top-bar-account", "", [](const ProbeDump& d) { return d.topRoute() == "/account"; });
        !problem.empty())
      return problem;
    if (auto problem = openWidget("account-tools", "", "tools-cleanup"); !problem.empty()) return problem;
    if (auto problem = openWidget("tools-cleanup", "", "cleanup"); !problem.empty()) return problem;
    const int shots = static_cast<int>(truth["screenshots"].size());
    seen = app->waitFor(
        [&](const ProbeDump& d) { return !d.screenRect("cleanup-scanning") && screenshotsOffered(d) >= 0; }, 60000);
    if (!seen) return "no screenshots card once the search ended";
    if (screenshotsOffered(*seen) != shots)
      return "the screenshots card counts " + std::to_string(screenshotsOffered(*seen)) + " files, not " +
             std::to_string(shots);
    story.midway("the screenshots card");
    if (auto problem = openWidget("cleanup-review-action", "cleanup-suggestion:0", "cleanup-review-grid");
        !problem.empty())
      return problem;
    // Every screenshot comes ticked; none, then the first two tiles.
    seen = app->waitFor([&](const ProbeDump& d) { return offeredMoves(d) == shots; });
    if (!seen) return "the review does not offer every screenshot at first";
    if (auto problem =
            pressUntil("cleanup-review-select", "", [&](const ProbeDump& d) { return offeredMoves(d) == 0; });
        !problem.empty())
      return problem;
    const auto grid = app->dump().screenRect("tile-grid", "cleanup-review-grid");
    if (!grid) return "the review shows no tiles";
    // A click toggles the tile under it; steps along the first row until a
    // second tile is ticked, putting back a first one a step ticked off.
    const int y = grid->y + 40;
    int x = grid->x + 40;
    int ticked = 0;
    for (; x < grid->x + grid->width && ticked < 2; x += 40) {
      if (!input.click(x, y)) return "the click on a tile was not sent";
      auto after = app->waitFor([&](const ProbeDump& d) { return offeredMoves(d) != ticked; }, 3000);
      if (!after) continue;
      const int now = offeredMoves(*after);
      if (now < ticked) {
        if (!input.click(x, y)) return "the click on a tile was not sent";
        if (!app->waitFor([&](const ProbeDump& d) { return offeredMoves(d) == ticked; }, 3000))
          return "a second click did not tick the tile again";
        continue;
      }
      ticked = now;
    }
    if (ticked != 2) return "the review offers " + std::to_string(ticked) + " files, not two";
    story.midway("two ticked");
    if (auto problem = openWidget("cleanup-review-delete", "", "cleanup-review-confirm-confirm"); !problem.empty())
      return problem;
    if (auto problem = pressUntil("cleanup-review-confirm-confirm", "",
                                  [](const ProbeDump& d) { return !d.screenRect("cleanup-review-confirm-confirm"); });
        !problem.empty())
      return problem;
    seen = app->waitFor([&](const ProbeDump& d) { return offeredMoves(d) == 0; }, 20000);
    if (!seen) return "the review still offers files after the move";
    // Back: the card counts the rest at once, with no search run again.
    if (auto problem = pressUntil("cleanup-review-back", "",
                                  [](const ProbeDump& d) { return !d.screenRect("cleanup-review-grid"); });
        !problem.empty())
      return problem;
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
    for (const auto& entry : fs::directory_iterator(pictures / "Phone")) left += entry.path().extension() == ".png";
    if (left != truth["screenshots"].size() - 2)
      return std::to_string(left) + " screenshots are left in \"Phone\", not two fewer than " +
             std::to_string(truth["screenshots"].size());
    return {};
  });

  timedStep("settings, appearance: midnight in place, Deutsch, German help", [&]() -> std::string {
    if (auto problem = backToHome(); !problem.empty()) return problem;
    if (auto problem =
            pressUntil("app-top-bar-account", "", [](const ProbeDump& d) { return d.topRoute() == "/account"; });
        !problem.empty())
      return problem;
    if (auto problem =
            pressUntil("account-options", "", [](const ProbeDump& d) { return d.topRoute() == "/settings"; });
        !problem.empty())
      return problem;
    if (auto problem = openWidget("settings-category-appearance", "", "settings-theme"); !problem.empty())
      return problem;
    const auto before = colourOf("settings-category-column");
    if (!before) return "no category column to look at";
    if (auto problem = choose("settings-theme", "Midnight"); !problem.empty()) return problem;
    std::optional<std::uint32_t> after;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (SteadyClock::now() < deadline) {
      after = colourOf("settings-category-column");
      if (after && darkness(*after) + 300 < darkness(*before)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!after || darkness(*after) + 300 >= darkness(*before)) return "the category column stayed light after Midnight";
    if (app->dump().topRoute() != "/settings") return "the settings page went away with the theme";
    story.midway("midnight");
    if (auto problem = choose("settings-language", "Deutsch"); !problem.empty()) return problem;
    if (auto problem = waitForText("Einstellungen", 10000); !problem.empty()) return problem;
    if (!app->dump().screenRect("settings-category-appearance") || !app->dump().screenRect("settings-theme"))
      return "the German page lost its widget names";
    story.midway("deutsch");
    // Help, from the account menu, in German; its search finds the trash.
    if (auto problem = pressUntil("backButtonLabel", "", [](const ProbeDump& d) { return d.topRoute() == "/account"; });
        !problem.empty())
      return problem;
    if (auto problem = openWidget("account-help", "", "helpTitle"); !problem.empty()) return problem;
    if (auto problem = waitForText("So funktioniert Lumarex"); !problem.empty()) return "no German help: " + problem;
    if (auto problem = fill("help-search-entry", "Papierkorb"); !problem.empty()) return problem;
    static const std::regex trash("Papierkorb");
    seen = app->waitFor([](const ProbeDump& d) {
      return !d.screenRect("HelpNoResults") && d.screenRect("help-entry-title") && !d.textsMatching(trash).empty();
    });
    if (!seen) return "the help's search found no \"Papierkorb\"";
    return {};
  });

  timedStep("quit and start again: German and midnight kept, the map at once, Paris found", [&]() -> std::string {
    // The window manager's close: the app gets the window's delete request.
    if (!input.key("Alt_L+F4")) return "Alt+F4 was not sent";
    const auto status = app->child().waitExit(15000);
    if (status != std::optional<int>(0))
      return "the app ended with " + (status ? std::to_string(*status) : std::string("nothing within 15 s"));
    app.reset();
    app.emplace(sandbox, "second", env);
    if (!app->waitFor([](const ProbeDump& d) { return d.mapped() && d.active(); }, 20000))
      return "the window never got the focus";
    if (auto problem = waitForRoute("/home"); !problem.empty()) return problem;
    // German and midnight kept: the sidebar reads "Alben" and is dark.
    if (auto problem = waitForText("Alben"); !problem.empty()) return "not German after the start: " + problem;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    std::optional<std::uint32_t> sidebar;
    while (SteadyClock::now() < deadline && !(sidebar && darkness(*sidebar) < 200)) {
      sidebar = colourOf("desktop-sidebar-surface");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!sidebar || darkness(*sidebar) >= 200) return "the sidebar is not dark after the start";
    story.midway("german and midnight kept");
    if (auto problem = openWidget("app-top-bar-utilities", "", "app-top-bar-utility-map"); !problem.empty())
      return problem;
    if (auto problem = openWidget("app-top-bar-utility-map", "", "map"); !problem.empty()) return problem;
    const std::string located = std::to_string(truth["located"].size());
    bool indexing = false;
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
    if (auto problem = pressUntil("map-back", "",
                                  [](const ProbeDump& d) { return d.screenRect("app-top-bar-utilities").has_value(); });
        !problem.empty())
      return problem;
    if (auto problem = openWidget("app-top-bar-utilities", "", "app-top-bar-utility-search"); !problem.empty())
      return problem;
    if (auto problem = openWidget("app-top-bar-utility-search", "", "search-field"); !problem.empty()) return problem;
    if (auto problem = fill("search-field", "paris"); !problem.empty()) return problem;
    if (!app->waitFor([](const ProbeDump& d) { return d.screenRect("search-filter-chip Paris").has_value(); }))
      return "no place chip \"Paris\"";
    return expectResults(truth["search"]["paris"].size());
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
      std::size_t mapNotes = 0;
      for (std::size_t at = output.find("OsmGpsMap-WARNING"); at != std::string::npos;
           at = output.find("OsmGpsMap-WARNING", at + 1))
        ++mapNotes;
      std::printf("Start %zu: %zu notes of the map widget on tiles\n", launch + 1, mapNotes);
    }
  }
  // The map's tiles came from the loopback tile server.
  EXPECT_GT(tiles.requestCount(), 0u);

  if (!story.going()) {
    std::printf("Probe at the failure:\n%s\n", app->dump().text().c_str());
    return;
  }
  app->child().stop();
}

}  // namespace
}  // namespace lumarex::testing
