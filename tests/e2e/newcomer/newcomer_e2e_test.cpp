// A newcomer's first day, end to end: the real runner and the real app
// library (seen through the start-up probe) over a fresh private home whose
// pictures folder holds a holiday of twelve pictures and a short clip. All
// input is real X input at the positions the probe reports; every step keeps
// a screenshot. The story stops at the first step that fails, naming it.
#include <cairo.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "probe_dump.hpp"
#include "runner_harness.hpp"
#include "settled_screenshots.hpp"
#include "story.hpp"
#include "story_driver.hpp"
#include "x_input.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A picture of the screen.
class Shot {
 public:
  explicit Shot(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Shot() { cairo_surface_destroy(surface_); }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;

  bool valid() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  std::uint32_t rgb(int x, int y) const {
    const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }

 private:
  cairo_surface_t* surface_;
};

bool near(std::uint32_t a, std::uint32_t b, int tolerance = 28) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  }
  return true;
}

// The app lays a shade of up to about 40 % black over tiles and cards, so a
// colour counts as well at any darkness down to 55 % of its own.
bool nearShaded(std::uint32_t a, std::uint32_t b) {
  for (int percent = 100; percent >= 55; percent -= 5) {
    std::uint32_t shaded = 0;
    for (int shift : {0, 8, 16}) shaded |= (((b >> shift) & 0xFF) * percent / 100) << shift;
    if (near(a, shaded, 20)) return true;
  }
  return false;
}

struct Blob {
  std::uint32_t colour = 0;
  ScreenRect bounds;
  int pixels = 0;
};

// The largest patch of `colour` inside `area`, found on a grid of every
// second pixel; none when it is smaller than `minimum` grid cells.
std::optional<Blob> largestPatch(const Shot& shot, const ScreenRect& area, std::uint32_t colour, int minimum = 100) {
  constexpr int kStep = 2;
  const int columns = area.width / kStep;
  const int rows = area.height / kStep;
  std::vector<char> mask(static_cast<std::size_t>(columns) * rows, 0);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int x = area.x + c * kStep;
      const int y = area.y + r * kStep;
      if (x >= 0 && y >= 0 && x < shot.width() && y < shot.height() && nearShaded(shot.rgb(x, y), colour))
        mask[static_cast<std::size_t>(r) * columns + c] = 1;
    }
  }
  std::optional<Blob> best;
  std::vector<int> stack;
  for (int start = 0; start < columns * rows; ++start) {
    if (mask[start] != 1) continue;
    int minC = columns, minR = rows, maxC = 0, maxR = 0, count = 0;
    stack.assign(1, start);
    mask[start] = 2;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int r = at / columns;
      const int c = at % columns;
      ++count;
      minC = std::min(minC, c), maxC = std::max(maxC, c), minR = std::min(minR, r), maxR = std::max(maxR, r);
      for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{0, -1}, std::pair{1, 0}, std::pair{-1, 0}}) {
        const int nr = r + dr;
        const int nc = c + dc;
        if (nr < 0 || nc < 0 || nr >= rows || nc >= columns) continue;
        const int next = nr * columns + nc;
        if (mask[next] != 1) continue;
        mask[next] = 2;
        stack.push_back(next);
      }
    }
    if (count >= minimum && (!best || count > best->pixels)) {
      best = Blob{colour,
                  ScreenRect{area.x + minC * kStep, area.y + minR * kStep, (maxC - minC + 1) * kStep,
                             (maxR - minR + 1) * kStep},
                  count};
    }
  }
  return best;
}

// The holiday: twelve pictures of distinct colours and a clip whose first
// frame is of a thirteenth, a white square moving across it.
const std::vector<std::uint32_t> kPictureColours = {0xE6194B, 0x3CB44B, 0xFFE119, 0x4363D8, 0xF58231, 0x911EB4,
                                                    0x42D4F4, 0xF032E6, 0xBFEF45, 0xFABED4, 0x469990, 0x9A6324};
constexpr std::uint32_t kClipColour = 0x000075;

std::string hex(std::uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", colour);
  return text;
}

bool run(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  for (const auto& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  gint status = 0;
  gchar* err = nullptr;
  const bool ran =
      g_spawn_sync(nullptr, args.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                   nullptr, nullptr, nullptr, &err, &status, nullptr);
  const bool ok = ran && g_spawn_check_wait_status(status, nullptr);
  if (!ok) ADD_FAILURE() << argv[0] << " failed: " << (err ? err : "");
  g_free(err);
  return ok;
}

void setModified(const fs::path& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The fresh home: Pictures/Holiday with the pictures, a minute apart, and
// the clip, and nothing of the app's yet.
void makeHoliday(const fs::path& holiday) {
  fs::create_directories(holiday);
  const std::time_t first = 1717236000;  // 2024-06-01 10:00 UTC
  for (std::size_t i = 0; i < kPictureColours.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%02zu.jpg", i + 1);
    const fs::path path = holiday / name;
    ASSERT_TRUE(run({"convert", "-size", "640x480", "xc:" + hex(kPictureColours[i]), "-quality", "95", path.string()}));
    setModified(path, first + static_cast<std::time_t>(i) * 60);
  }
  const fs::path clip = holiday / "clip.mp4";
  ASSERT_TRUE(run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "color=c=" + hex(kClipColour).substr(1) + ":s=640x480:d=2:r=25", "-f", "lavfi", "-i",
                   "color=c=white:s=96x96:d=2:r=25", "-filter_complex", "[0][1]overlay=x='40+t*240':y=192", "-pix_fmt",
                   "yuv420p", "-c:v", "libx264", clip.string()}));
  setModified(clip, first + 30 * 60);
}

// One run of the app through the probe.
class App : public ProbeWatch {
 public:
  App(RunnerSandbox& sandbox, const std::string& label) : ProbeWatch(sandbox.root() + "/probe-" + label + ".txt") {
    child_ = &sandbox.launch({}, "", "", LUMAREX_PROBE_LIBRARY,
                             {{"LUMAREX_PROBE_APP", LUMAREX_REAL_APP}, {"LUMAREX_PROBE_DUMP", path()}});
  }
  Child& child() { return *child_; }

 private:
  Child* child_ = nullptr;
};

TEST(NewcomerE2eTest, FromFirstRunSetupToTheViewerAndBack) {
  RunnerSandbox sandbox;
  ASSERT_TRUE(sandbox.startOpenbox());
  const fs::path home = fs::path(sandbox.root()) / "home";
  const fs::path pictures = home / "Pictures";
  makeHoliday(pictures / "Holiday");
  if (HasFatalFailure()) return;
  const fs::path preferences = fs::path(sandbox.root()) / "data" / "app.lumarex.linux" / "preferences.json";

  XInput input(sandbox.display());
  ASSERT_TRUE(input.ready()) << input.problem();
  auto clickAt = [&](int x, int y) { return input.click(x, y); };
  auto key = [&](const std::string& name) { return input.key(name); };

  std::optional<App> app;
  app.emplace(sandbox, "first");
  const fs::path artifacts = storyArtifactFolder("newcomer");
  fs::create_directories(artifacts);
  SettledScreenshots screenshots(input, artifacts);
  Story story("Newcomer story", [&](const std::string& label) { screenshots.take(label); });
  story.expectSteps(12);
  // The user's steps at the probe's positions; `seen` is the description
  // the last one looked at.
  StoryDriver user(input, [&]() -> const ProbeWatch& { return *app; });
  std::optional<ProbeDump>& seen = user.seen();

  // The patches of the given colours in the app's window, once each shows.
  // Waits until a picture of the screen satisfies `check`, given the app
  // window's rectangle on it.
  auto waitForScreen = [&](const std::function<bool(const Shot&, const ScreenRect&)>& check, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      auto window = app->dump().window();
      const std::string path = sandbox.root() + "/look.png";
      input.screenshot(path);
      Shot shot(path);
      if (window && shot.valid() && check(shot, *window)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  auto patches = [&](const std::vector<std::uint32_t>& colours, int minimum,
                     int timeoutMs) -> std::optional<std::vector<Blob>> {
    std::vector<Blob> found;
    const bool all = waitForScreen(
        [&](const Shot& shot, const ScreenRect& window) {
          found.clear();
          for (std::uint32_t colour : colours) {
            if (auto blob = largestPatch(shot, window, colour, minimum)) found.push_back(*blob);
          }
          return found.size() == colours.size();
        },
        timeoutMs);
    if (!all) return std::nullopt;
    return found;
  };
  // The window is drawn on the screen: most of it is not black.
  auto painted = [&]() {
    return waitForScreen(
        [](const Shot& shot, const ScreenRect& window) {
          int drawn = 0, all = 0;
          for (int y = window.y; y < window.y + window.height; y += 8) {
            for (int x = window.x; x < window.x + window.width; x += 8, ++all) {
              if (!near(shot.rgb(x, y), 0x000000, 8)) ++drawn;
            }
          }
          return drawn * 2 > all;
        },
        10000);
  };
  // The viewer shows a picture of `colour` over the middle of the window,
  // settled (no page sliding through).
  auto fillsTheMiddle = [&](std::uint32_t colour) {
    return waitForScreen(
        [colour](const Shot& shot, const ScreenRect& window) {
          for (int dy = -120; dy <= 120; dy += 20) {
            for (int dx = -160; dx <= 160; dx += 20) {
              if (!near(shot.rgb(window.centreX() + dx, window.centreY() + dy), colour, 24)) return false;
            }
          }
          return true;
        },
        10000);
  };
  auto counter = [&](int at) { return std::to_string(at) + " / 13"; };
  std::vector<Blob> tiles;
  // The album's tiles in the order shown.
  std::vector<Blob> ordered;

  story.step("setup shows the existing-folders form", [&]() -> std::string {
    if (auto problem = user.waitForRoute("/setup"); !problem.empty()) return problem;
    seen = app->waitFor([](const ProbeDump& d) {
      return d.screenRect("firstRunSetupUseExistingFolders") && d.screenRect("firstRunSetupStartNewLibrary");
    });
    if (!seen) return "no option cards: " + app->dump().text();
    if (!painted()) return "the window was never drawn on the screen";
    if (!seen->hasText(pictures.string())) return "the cards do not name " + pictures.string();
    if (seen->enabled("firstRunSetupExistingFoldersConfirmAction")) return "Continue is enabled before a choice";
    return {};
  });
  story.step("choose Make this folder your library", [&]() -> std::string {
    if (auto problem = user.press("firstRunSetupUseExistingFolders"); !problem.empty()) return problem;
    seen = app->waitFor([](const ProbeDump& d) {
      return d.selected("firstRunSetupUseExistingFolders") && d.enabled("firstRunSetupExistingFoldersConfirmAction");
    });
    if (!seen) return "the card is not marked or Continue stayed disabled";
    return {};
  });
  story.step("Continue leads to the sign-in screen", [&]() -> std::string {
    if (auto problem = user.press("firstRunSetupExistingFoldersConfirmAction"); !problem.empty()) return problem;
    if (auto problem = user.waitForRoute("/"); !problem.empty()) return problem;
    const std::string stored = readWholeFile(preferences);
    if (stored.find("\"settings.default_albums_folder_path\": \"" + pictures.string() + "\"") == std::string::npos)
      return "the pictures folder was not stored as the library: " + stored;
    return {};
  });
  story.step("Continue offline asks first", [&]() -> std::string {
    if (auto problem = user.press("startOfflineButton"); !problem.empty()) return problem;
    seen = app->waitFor([](const ProbeDump& d) { return d.screenRect("offlineWarningDialog-confirm").has_value(); });
    if (!seen) return "no offline warning";
    return {};
  });
  story.step("confirming opens home", [&]() -> std::string {
    if (auto problem = user.press("offlineWarningDialog-confirm"); !problem.empty()) return problem;
    return user.waitForRoute("/home");
  });
  story.step("home shows the Holiday card with its cover picture", [&]() -> std::string {
    seen = app->waitFor([](const ProbeDump& d) { return d.hasText("Holiday"); });
    if (!seen) return "no text \"Holiday\" on the home screen";
    // The cover is the album's first item, newest first: the clip, shown by
    // its frame. The largest patch of any holiday colour is the card to
    // click.
    std::vector<std::uint32_t> colours = kPictureColours;
    colours.push_back(kClipColour);
    std::optional<Blob> cover;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (!cover && Clock::now() < deadline) {
      for (std::uint32_t colour : colours) {
        auto found = patches({colour}, 400, 200);
        if (found && (!cover || found->front().pixels > cover->pixels)) cover = found->front();
      }
    }
    if (!cover) return "no card shows a picture of the holiday (only the accent gradient?)";
    tiles.assign(1, *cover);
    return {};
  });
  story.step("the album shows 13 tiles all with thumbnails", [&]() -> std::string {
    if (!clickAt(tiles.front().bounds.centreX(), tiles.front().bounds.centreY())) return "the click was not sent";
    std::vector<std::uint32_t> all = kPictureColours;
    all.push_back(kClipColour);
    auto found = patches(all, 150, 20000);
    if (!found) return "not every picture and the clip showed as a tile";
    tiles = *found;
    return {};
  });
  story.step("the 4th tile opens the viewer at 4 of 13", [&]() -> std::string {
    ordered = tiles;
    std::sort(ordered.begin(), ordered.end(), [](const Blob& a, const Blob& b) {
      if (std::abs(a.bounds.y - b.bounds.y) > a.bounds.height / 2) return a.bounds.y < b.bounds.y;
      return a.bounds.x < b.bounds.x;
    });
    const Blob& fourth = ordered[3];
    if (!clickAt(fourth.bounds.centreX(), fourth.bounds.centreY())) return "the click was not sent";
    seen = app->waitFor([&](const ProbeDump& d) { return d.hasText(counter(4)); });
    if (!seen) return "no \"4 / 13\" after opening the 4th tile";
    if (!fillsTheMiddle(fourth.colour)) return "the viewer does not show the 4th tile's picture";
    return {};
  });
  story.step("Right shows 5 of 13 and Left 4 of 13", [&]() -> std::string {
    if (!key("Right")) return "Right was not sent";
    if (!app->waitFor([&](const ProbeDump& d) { return d.hasText(counter(5)); }))
      return "no \"5 / 13\" after Right (" + app->dump().keyboard() + ")";
    if (!fillsTheMiddle(ordered[4].colour)) return "Right did not bring the 5th picture";
    if (!key("Left")) return "Left was not sent";
    if (!app->waitFor([&](const ProbeDump& d) { return d.hasText(counter(4)); })) return "no \"4 / 13\" after Left";
    if (!fillsTheMiddle(ordered[3].colour)) return "Left did not bring the 4th picture back";
    return {};
  });
  story.step("Escape goes back to the album", [&]() -> std::string {
    if (!key("Escape")) return "Escape was not sent";
    if (!app->waitFor([&](const ProbeDump& d) { return !d.hasText(counter(4)); })) return "the viewer stayed open";
    std::vector<std::uint32_t> all = kPictureColours;
    all.push_back(kClipColour);
    if (!patches(all, 150, 10000)) return "the album's tiles did not show again";
    return {};
  });
  story.step("the clip plays", [&]() -> std::string {
    auto clip = patches({kClipColour}, 150, 5000);
    if (!clip) return "no tile of the clip";
    const ScreenRect at = clip->front().bounds;
    if (!clickAt(at.centreX(), at.centreY())) return "the click was not sent";
    // The elapsed time the controls show, in seconds, each change noted.
    const std::regex time("^([0-9]+):([0-9]{2})");
    std::vector<int> times;
    auto noteTime = [&](const ProbeDump& d) {
      for (const std::string& text : d.textsMatching(time)) {
        std::smatch match;
        std::regex_search(text, match, time);
        const int seconds = std::stoi(match[1]) * 60 + std::stoi(match[2]);
        if (times.empty() || times.back() != seconds) times.push_back(seconds);
        return true;
      }
      return false;
    };
    auto advanced = [&] {
      for (std::size_t i = 0; i < times.size(); ++i) {
        for (std::size_t j = i + 1; j < times.size(); ++j) {
          if (times[i] < times[j]) return true;
        }
      }
      return false;
    };
    if (!app->waitFor(noteTime)) return "no time text in the viewer";
    // The picture: the largest patch of the clip's colour, and where the
    // white square moves over it; far larger than the tile it grows from
    // while the viewer opens.
    auto frame = patches({kClipColour}, 20000, 5000);
    if (!frame) return "the clip's picture is not on screen";
    const ScreenRect picture = frame->front().bounds;
    // Two frames 500 ms apart that both show the clip's picture (not the
    // black of a starting player) and differ inside it, looked for among
    // frames of the picture taken one after another while the clip plays.
    struct Frame {
      Clock::time_point at;
      std::vector<std::uint32_t> rgb;
    };
    auto showsPicture = [&](const std::vector<std::uint32_t>& rgb) {
      int of = 0, all = 0;
      for (std::size_t i = 0; i < rgb.size(); i += 61, ++all) {
        if (near(rgb[i], kClipColour, 40)) ++of;
      }
      return of * 10 > all * 6;
    };
    auto differing = [](const Frame& a, const Frame& b) {
      int count = 0;
      for (std::size_t i = 0; i < a.rgb.size(); i += 17) {
        if (!near(a.rgb[i], b.rgb[i], 40)) ++count;
      }
      return count;
    };
    auto save = [&](const Frame& frame, const std::string& label) {
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
      cairo_surface_flush(surface);
      unsigned char* data = cairo_image_surface_get_data(surface);
      for (int y = 0; y < picture.height; ++y) {
        std::copy_n(frame.rgb.begin() + static_cast<std::ptrdiff_t>(y) * picture.width, picture.width,
                    reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface)));
      }
      cairo_surface_mark_dirty(surface);
      cairo_surface_write_to_png(surface, screenshots.path(label).c_str());
      cairo_surface_destroy(surface);
    };
    auto framesDiffer = [&] {
      std::vector<Frame> frames;
      const auto until = Clock::now() + std::chrono::seconds(4);
      while (Clock::now() < until) {
        noteTime(app->dump());
        Frame now{Clock::now(), input.pixels(picture.x, picture.y, picture.width, picture.height)};
        if (now.rgb.size() != static_cast<std::size_t>(picture.width) * picture.height || !showsPicture(now.rgb))
          continue;
        for (const Frame& earlier : frames) {
          if (now.at - earlier.at < std::chrono::milliseconds(500) || differing(earlier, now) <= 200) continue;
          save(earlier, "11a-clip-frame");
          save(now, "11b-clip-frame");
          return true;
        }
        frames.push_back(std::move(now));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
      return false;
    };
    // The clip is two seconds long: when it ran to its end before the first
    // frame was taken, it is played again with its button, as a user would.
    bool moved = framesDiffer();
    for (int replay = 0; replay < 2 && !moved; ++replay) {
      if (auto problem = user.press("album-video-play-pause"); !problem.empty()) return problem;
      moved = framesDiffer();
    }
    if (!moved) {
      std::string seenTimes;
      for (int t : times) seenTimes += " " + std::to_string(t);
      return "two frames 500 ms apart show the same picture (elapsed seconds shown:" + seenTimes +
             "; controls: " + app->dump().description("album-video-play-pause").value_or("") + ")";
    }
    if (!app->waitFor([&](const ProbeDump& d) { return noteTime(d) && advanced(); }, 3000))
      return "the time text did not advance";
    return {};
  });
  story.step("a second start opens home directly", [&]() -> std::string {
    app->child().stop();
    app.reset();
    app.emplace(sandbox, "second");
    if (auto problem = user.waitForRoute("/home"); !problem.empty()) return problem;
    if (!app->waitFor([](const ProbeDump& d) { return d.hasText("Holiday"); })) return "home shows no Holiday album";
    if (!painted()) return "the window was never drawn on the screen";
    return {};
  });
}

}  // namespace
}  // namespace lumarex::testing
