// Timed CLI: the media listing's canvas on its own X display, 1600 × 1000 at
// scale 1, over 10,000 items (hard links to 50 JPEGs) whose thumbnail files
// are already on disk. For the standard and the masonry grid:
//   draw_cpu_ms          each frame's draw while a script scrolls 4,000 px/s
//                        for 10 s down and 10 s back (target p99 <= 8 ms)
//   over_drawn_frames    frames that drew more tiles than are visible plus
//                        one row each side (target 0)
//   settle_ms            after each stop, until every visible tile shows its
//                        picture (target <= 250 ms)
//   rss_scroll_mb        RSS after the scroll minus after the first screen
//                        (target <= 96), and what a second scroll adds
//                        (target <= 8)
//   first_screen         where the first screen's RSS goes: anonymous,
//                        file-backed (libraries, fonts) and shared (X
//                        uploads) pages, beside an empty window's in the
//                        same process before any grid, and the decoded
//                        pictures held (bytes, count, tiles in view)
// and, on the standard grid, 1,000 selections toggled one by one: the
// host's update plus the draw it causes (target <= 2 ms each).
//   ui_grid [DATA_DIR]
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/async.hpp"
#include "media/image/image_codec.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "support/cli_bench.hpp"
#include "support/private_session.hpp"
#include "support/ui_frame_stats.hpp"
#include "ui/features/tile_grid/album_media_browser.hpp"
#include "ui/toolkit/animation.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr std::size_t kItems = 10000;
constexpr std::size_t kPictures = 50;
constexpr double kSpeed = 4000;  // px/s
constexpr auto kLeg = 10s;
constexpr std::size_t kToggles = 1000;
// The app's budget for decoded pictures.
constexpr std::size_t kDecodedBudget = 128u << 20;

struct Fixture {
  std::vector<std::string> paths;
  fs::path thumbnails;
};

// 50 pictures of a few shapes, each linked 200 times; their thumbnails made
// once and kept with the data for later runs.
Fixture ensureFixture(const fs::path& dir) {
  // Its own folder: the pictures of earlier runs were grey.
  const fs::path root = dir / "ui_grid_colour";
  const fs::path sources = root / "pictures";
  const fs::path links = root / "links";
  fs::create_directories(sources);
  fs::create_directories(links);
  ensureImageCodec();
  for (std::size_t i = 0; i < kPictures; ++i) {
    const fs::path path = sources / ("picture-" + std::to_string(i) + ".jpg");
    if (fs::exists(path)) continue;
    const int width = i % 3 == 0 ? 1200 : 1600;
    const int height = i % 3 == 0 ? 1600 : (i % 3 == 1 ? 1200 : 900);
    vips::VImage x = vips::VImage::xyz(width, height);
    const double f = 0.002 + 0.0004 * double(i);
    // Three bands of waves, each picture in a colour of its own.
    const double hue = 0.7 * double(i);
    vips::VImage red = (x[0] * f).sin() * 60 + (x[1] * f * 1.3).cos() * 40 + (130 + 70 * std::sin(hue));
    vips::VImage green = (x[1] * f * 0.8).sin() * 50 + (130 + 70 * std::sin(hue + 2.1));
    vips::VImage blue = (x[0] + x[1]) * (90.0 / (width + height)) + (90 + 70 * std::sin(hue + 4.2));
    vips::VImage image = red.bandjoin(green)
                             .bandjoin(blue)
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 85));
  }
  Fixture fixture;
  fixture.thumbnails = root / "image_thumbnails";
  for (std::size_t i = 0; i < kItems; ++i) {
    const fs::path link = links / ("item-" + std::to_string(i) + ".jpg");
    if (!fs::exists(link)) fs::create_hard_link(sources / ("picture-" + std::to_string(i % kPictures) + ".jpg"), link);
    fixture.paths.push_back(link.string());
  }
  const fs::path made = root / "thumbnails-made";
  if (fs::exists(made)) return fixture;
  IoLocalImageThumbnailCache maker({.directory = fixture.thumbnails, .maxConcurrentJobs = 6});
  std::vector<LocalImagePrewarmRequest> requests;
  for (const auto& path : fixture.paths) requests.push_back({path});
  const auto start = Clock::now();
  runUntilComplete(maker.prewarmThumbnails(std::move(requests)));
  std::fprintf(stderr, "ui_grid: thumbnails ready in %.1f s\n", bench::milliseconds(Clock::now() - start) / 1000);
  std::ofstream(made) << "ready\n";
  return fixture;
}

// The resident pages of this process by kind, in MB: RssAnon, RssFile and
// RssShmem of /proc/self/status.
struct RssParts {
  double anon = 0;
  double file = 0;
  double shared = 0;
};

RssParts rssParts() {
  std::ifstream status("/proc/self/status");
  std::string line;
  RssParts parts;
  const auto kb = [&line](std::size_t from) { return std::stod(line.substr(from)) / 1024; };
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) parts.anon = kb(8);
    if (line.rfind("RssFile:", 0) == 0) parts.file = kb(8);
    if (line.rfind("RssShmem:", 0) == 0) parts.shared = kb(9);
  }
  return parts;
}

double rssMb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool pumpUntil(const std::function<bool()>& done, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  // A loop with nothing to do still wakes to look at the time.
  const guint wake = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = true;
  while (!done()) {
    if (Clock::now() > end) {
      met = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(wake);
  return met;
}

std::shared_ptr<const std::vector<AlbumMediaItem>> makeItems(const Fixture& fixture) {
  auto items = std::make_shared<std::vector<AlbumMediaItem>>();
  items->reserve(fixture.paths.size());
  for (std::size_t i = 0; i < fixture.paths.size(); ++i) {
    AlbumMediaItem item;
    item.albumId = "bench";
    item.fileName = fs::path(fixture.paths[i]).filename().string();
    item.id = "bench::" + item.fileName;
    item.path = fixture.paths[i];
    const std::size_t picture = i % kPictures;
    item.aspectRatio = picture % 3 == 0 ? 0.75 : (picture % 3 == 1 ? 4.0 / 3 : 16.0 / 9);
    item.sizeBytes = 400000;
    items->push_back(std::move(item));
  }
  return items;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// One listing in a window of its own, with fresh caches over the thumbnail
// files on disk.
class Run {
 public:
  Run(const Fixture& fixture, GridLayoutStyle style)
      : thumbnails_({.directory = fixture.thumbnails}),
        decoded_(kDecodedBudget),
        localizations_(lookupAppLocalizations("en")) {
    inputs_.items = makeItems(fixture);
    inputs_.preferences.gridStyle = style;
    inputs_.preferences.albumThumbnailOverlayMode = AlbumThumbnailOverlayMode::custom;
    browser_ = std::make_unique<ui::AlbumMediaBrowser>(
        ui::AlbumMediaBrowserServices{.images = {thumbnails_, decoded_},
                                      .localizations = localizations_,
                                      .dates = {.locale = "en", .currentYear = 2026}},
        inputs_);
    window_.set_default_size(kWidth, kHeight);
    window_.set_size_request(kWidth, kHeight);
    window_.set_resizable(false);
    window_.add(*browser_);
    window_.show_all();
    grid().signal_painted().connect([this](IndexRange visible) {
      const std::size_t bound = visible.size() + 2 * static_cast<std::size_t>(grid().columns());
      if (grid().probe().tilesDrawn > bound) ++overDrawn_;
    });
  }
  ~Run() {
    window_.remove();
    browser_.reset();
  }

  ui::TileGridView& grid() { return *browser_->grid(); }

  // Until every visible tile shows its picture; its time in ms, or -1.
  double settle() {
    const auto start = Clock::now();
    if (!pumpUntil([&] { return browser_->visibleTilesWaiting() == 0; }, 10s)) return -1;
    return bench::milliseconds(Clock::now() - start);
  }

  // 10 s down at the script's speed, a stop, 10 s back up, a stop.
  void scrollDownAndBack(std::vector<double>& settles) {
    for (const bool down : {true, false}) {
      const double from = grid().scrollOffset();
      const double limit = grid().layout().contentHeight() - grid().viewportHeight();
      const auto start = Clock::now();
      bool done = false;
      const guint tick = grid().add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        const double travelled = kSpeed * std::min(t, std::chrono::duration<double>(kLeg).count());
        grid().scrollTo(down ? std::min(limit, from + travelled) : std::max(0.0, from - travelled));
        done = Clock::now() - start >= kLeg;
        return !done;
      });
      pumpUntil([&] { return done; }, kLeg + 5s);
      if (!done) grid().remove_tick_callback(tick);
      settles.push_back(settle());
      std::fprintf(stderr, "ui_grid: %s leg settled in %.1f ms\n", down ? "down" : "up", settles.back());
    }
  }

  // Selection mode on, then tiles of the screen toggled one at a time; each
  // toggle's update and the draw it causes.
  std::vector<double> toggleSelections() {
    inputs_.selectionMode = true;
    inputs_.onToggleSelection = [](const AlbumMediaItem&) {};
    browser_->update(inputs_);
    const auto framesBefore = grid().probe().frames;
    pumpUntil([&] { return grid().probe().frames > framesBefore; }, 1s);
    std::int64_t drawStart = 0;
    double lastDrawMs = 0;
    auto drawing = grid().signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          drawStart = g_get_monotonic_time();
          return false;
        },
        false);
    sigc::connection painted = grid().signal_painted().connect(
        [&](IndexRange) { lastDrawMs = double(g_get_monotonic_time() - drawStart) / 1000.0; });
    std::vector<double> costs;
    const IndexRange visible = grid().visibleRange();
    for (std::size_t n = 0; n < kToggles; ++n) {
      const std::size_t index = visible.first + n % std::max<std::size_t>(1, visible.size());
      const std::string& id = (*inputs_.items)[index].id;
      if (!inputs_.selectedIds.erase(id)) inputs_.selectedIds.insert(id);
      const auto frames = grid().probe().frames;
      const auto start = Clock::now();
      browser_->update(inputs_);
      const double updateMs = bench::milliseconds(Clock::now() - start);
      pumpUntil([&] { return grid().probe().frames > frames; }, 1s);
      costs.push_back(updateMs + lastDrawMs);
    }
    drawing.disconnect();
    painted.disconnect();
    return costs;
  }

  std::size_t overDrawn() const { return overDrawn_; }
  const ui::DecodedImageCache& decoded() const { return decoded_; }
  ui::AlbumMediaBrowser& browser() { return *browser_; }

 private:
  IoLocalImageThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_;
  const AppLocalizations& localizations_;
  ui::AlbumMediaBrowserInputs inputs_;
  std::unique_ptr<ui::AlbumMediaBrowser> browser_;
  Gtk::Window window_;
  std::size_t overDrawn_ = 0;
};

std::string seriesJson(const std::vector<double>& values) {
  const bench::SeriesSummary s = bench::summarize(values);
  return "{\"count\":" + std::to_string(s.count) + ",\"p50\":" + number(s.p50) + ",\"p99\":" + number(s.p99) +
         ",\"max\":" + number(s.max) + "}";
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(LUMAREX_BENCH_DATA);
  const Fixture fixture = ensureFixture(dir);

  bench::PrivateSession session("lumarex-ui-grid");
  if (!session.ok()) {
    std::fprintf(stderr, "ui_grid: no private X display (is Xvfb installed?)\n");
    return 1;
  }
  std::string display = session.displayNumber();
  while (!display.empty() && (display.back() == '\n' || display.back() == ' ')) display.pop_back();
  g_setenv("DISPLAY", (":" + display).c_str(), TRUE);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().c_str(), TRUE);
  g_setenv("GDK_BACKEND", "x11", TRUE);
  g_setenv("GDK_SCALE", "1", TRUE);
  g_setenv("GDK_DPI_SCALE", "1", TRUE);
  g_setenv("GTK_THEME", "Adwaita", TRUE);
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  gtk_init(&argc, &argv);
  Gtk::Main::init_gtkmm_internals();
  std::setlocale(LC_NUMERIC, "C");

  std::string out = "{\"bench\":\"ui_grid\",\"items\":" + std::to_string(kItems) + ",\"size\":\"" +
                    std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                    "\",\"speed_px_s\":" + std::to_string(int(kSpeed));
  // The baseline: GTK, its theme and fonts and the display's libraries, in
  // an empty window of the same size.
  RssParts empty;
  {
    Gtk::Window window;
    window.set_default_size(kWidth, kHeight);
    window.show_all();
    std::uint64_t frames = 0;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    const gulong counted =
        g_signal_connect(clock, "after-paint",
                         G_CALLBACK(+[](GdkFrameClock*, gpointer n) { ++*static_cast<std::uint64_t*>(n); }), &frames);
    pumpUntil([&] { return frames > 1; }, 5s);
    g_signal_handler_disconnect(clock, counted);
    empty = rssParts();
  }
  for (const GridLayoutStyle style : {GridLayoutStyle::standard, GridLayoutStyle::masonry}) {
    const char* name = style == GridLayoutStyle::standard ? "standard" : "masonry";
    Run run(fixture, style);
    std::vector<double> settles;
    std::fprintf(stderr, "ui_grid: %s\n", name);
    // The first screen with its pictures.
    pumpUntil([&] { return run.grid().probe().frames > 1; }, 5s);
    settles.push_back(run.settle());
    const double rssFirst = rssMb();
    const RssParts first = rssParts();
    const std::size_t decodedBytes = run.decoded().bytes();
    const std::size_t decodedCount = run.decoded().count();
    const std::size_t livePictures = run.browser().livePictures();
    bench::UiFrameStats stats;
    stats.attach(run.grid(), [&] { return run.grid().probe().tilesDrawn; });
    run.grid().resetProbe();
    run.scrollDownAndBack(settles);
    const double rssScrolled = rssMb();
    run.scrollDownAndBack(settles);
    const double rssSecond = rssMb();
    stats.detach();
    out += ",\"" + std::string(name) + "\":{\"columns\":" + std::to_string(run.grid().columns()) +
           ",\"frames\":" + stats.json() + ",\"max_tiles_drawn\":" + std::to_string(run.grid().probe().maxTilesDrawn) +
           ",\"over_drawn_frames\":" + std::to_string(run.overDrawn()) + ",\"settle_ms\":[";
    for (std::size_t i = 0; i < settles.size(); ++i) out += (i ? "," : "") + number(settles[i]);
    out += "],\"rss_first_screen_mb\":" + number(rssFirst) + ",\"rss_scroll_mb\":" + number(rssScrolled - rssFirst) +
           ",\"rss_second_scroll_mb\":" + number(rssSecond - rssScrolled) +
           ",\"first_screen\":{\"anon_mb\":" + number(first.anon) + ",\"file_mb\":" + number(first.file) +
           ",\"shared_mb\":" + number(first.shared) + ",\"empty_window\":{\"anon_mb\":" + number(empty.anon) +
           ",\"file_mb\":" + number(empty.file) + ",\"shared_mb\":" + number(empty.shared) +
           "},\"decoded_mb\":" + number(double(decodedBytes) / (1 << 20)) +
           ",\"decoded_pictures\":" + std::to_string(decodedCount) +
           ",\"live_pictures\":" + std::to_string(livePictures) +
           "},\"frames_in_memory\":" + std::to_string(run.grid().probe().framesInMemory);
    if (style == GridLayoutStyle::standard) out += ",\"toggle_ms\":" + seriesJson(run.toggleSelections());
    out += "}";
  }
  out +=
      ",\"targets\":{\"draw_p99_ms\":8,\"settle_ms\":250,\"rss_scroll_mb\":96,\"rss_second_scroll_mb\":8,"
      "\"toggle_ms\":2}}";
  std::printf("%s\n", out.c_str());
  return 0;
}
