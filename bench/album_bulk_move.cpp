// Timed CLI: moving 1,000 selected items of an open album into another album
// behind the progress dialog, in the album view of a 1600 × 1000 window (on a
// private Xvfb display when there is no DISPLAY), over the real library on
// a tmpfs (/dev/shm, else $XDG_RUNTIME_DIR; the folder is named in the
// output):
//   frame_work_ms   the UI thread's busy time per painted frame while the
//                   move runs (everything the loop did since the frame
//                   before, the paint included; target p95 ≤ 16), as wall
//                   time and as the thread's own CPU time
//   paint_ms        each frame's paint alone (before-paint to after-paint)
//   slowest_frames  the three slowest frames, their work split into the
//                   loop's steps before the paint, style and layout (up to
//                   the frame clock's layout phase) and drawing, each as
//                   wall and CPU time
//   loop_step_ms    each main-loop dispatch while the move runs
//   total_ms        from the action to the dialog gone and the grid
//                   showing what is left, and the frames painted meanwhile
//   album_bulk_move [ITEMS]
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "providers/album_listing_library.hpp"
#include "providers/neighbours/sharing_openers.hpp"
#include "providers/neighbours/sync_status_source.hpp"
#include "providers/settings_provider.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "support/albums_library.hpp"
#include "support/cli_bench.hpp"
#include "support/nothing_cached.hpp"
#include "support/private_session.hpp"
#include "support/ui_frame_stats.hpp"
#include "ui/screens/album/album_view.hpp"
#include "ui/screens/album/bulk_progress_dialog.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr int kDefaultItems = 1000;

bool onTmpfs(const fs::path& path) {
  struct statfs info {};
  return statfs(path.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// A folder of our own on a tmpfs; none when there is none to be had.
std::optional<fs::path> tmpfsFolder() {
  std::vector<fs::path> candidates{"/dev/shm"};
  if (const char* runtime = g_getenv("XDG_RUNTIME_DIR")) candidates.emplace_back(runtime);
  for (const auto& base : candidates) {
    if (!onTmpfs(base)) continue;
    std::string pattern = (base / "lumarex-bench-bulk-move-XXXXXX").string();
    if (g_mkdtemp(pattern.data()) != nullptr) return fs::path(pattern);
  }
  return std::nullopt;
}

// `count` small JPEGs in Source, one in Target.
void makeAlbums(const fs::path& root, int count) {
  fs::create_directories(root / "Source");
  fs::create_directories(root / "Target");
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  gdk_pixbuf_fill(pixbuf, 0x5588bbff);
  const fs::path first = root / "Source" / "IMG_0000.jpg";
  gdk_pixbuf_save(pixbuf, first.c_str(), "jpeg", nullptr, nullptr);
  g_object_unref(pixbuf);
  for (int i = 1; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    fs::copy_file(first, root / "Source" / name);
  }
  fs::copy_file(first, root / "Target" / "kept.jpg");
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename F>
bool pumpUntil(F done, std::chrono::milliseconds limit = 30s) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
  return true;
}

std::string seriesJson(const bench::SeriesSummary& s) {
  char text[160];
  std::snprintf(text, sizeof text, "{\"count\":%zu,\"p50\":%.2f,\"p95\":%.2f,\"p99\":%.2f,\"max\":%.2f}", s.count,
                s.p50, s.p95, s.p99, s.max);
  return text;
}

// The UI thread's work per painted frame: every loop step since the frame
// before, the paint's own included.
class FrameWork {
 public:
  explicit FrameWork(GdkFrameClock* clock) : clock_(clock) {
    before_ = g_signal_connect(clock_, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                 auto* me = static_cast<FrameWork*>(self);
                                 me->paintStart_ = g_get_monotonic_time();
                                 me->marks_[0] = now();
                                 me->marks_[1] = me->marks_[0];
                               }),
                               this);
    // Connected after the toolkit's own handler: runs once style and layout
    // are done.
    layout_ = g_signal_connect(
        clock_, "layout",
        G_CALLBACK(+[](GdkFrameClock*, gpointer self) { static_cast<FrameWork*>(self)->marks_[1] = now(); }), this);
    after_ = g_signal_connect(
        clock_, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
          auto* me = static_cast<FrameWork*>(self);
          me->painted_ = true;
          if (me->paintStart_ >= 0)
            me->paintMs_.push_back(static_cast<double>(g_get_monotonic_time() - me->paintStart_) / 1000.0);
          me->layoutMark_ = since(me->marks_[0], me->marks_[1]);
          me->drawMark_ = since(me->marks_[1], now());
        }),
        this);
  }
  ~FrameWork() {
    g_signal_handler_disconnect(clock_, before_);
    g_signal_handler_disconnect(clock_, layout_);
    g_signal_handler_disconnect(clock_, after_);
  }

  // One main-loop iteration, timed; false when there was nothing to do.
  bool step() {
    const auto start = Clock::now();
    const double cpu = threadCpuMs();
    const bool dispatched = g_main_context_iteration(nullptr, FALSE);
    if (!dispatched) return false;
    const double ms = bench::milliseconds(Clock::now() - start);
    const double cpuMs = threadCpuMs() - cpu;
    stepMs_.push_back(ms);
    wall_ += ms;
    cpu_ += cpuMs;
    if (painted_) {
      painted_ = false;
      frameWallMs_.push_back(wall_);
      frameCpuMs_.push_back(cpu_);
      splits_.push_back(Split{.loop = Mark{wall_ - ms, cpu_ - cpuMs}, .layout = layoutMark_, .draw = drawMark_});
      wall_ = 0;
      cpu_ = 0;
    }
    return true;
  }

  // The three slowest frames: their place in the run and their work.
  std::string slowest() const {
    std::vector<std::size_t> order(frameWallMs_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return frameWallMs_[a] > frameWallMs_[b]; });
    std::string out = "[";
    for (std::size_t k = 0; k < std::min<std::size_t>(3, order.size()); ++k) {
      const Split& split = splits_[order[k]];
      char text[320];
      std::snprintf(text, sizeof text,
                    "%s{\"frame\":%zu,\"ms\":%.2f,\"cpu_ms\":%.2f,\"loop_before_paint\":[%.2f,%.2f],"
                    "\"style_layout\":[%.2f,%.2f],\"draw\":[%.2f,%.2f]}",
                    k ? "," : "", order[k], frameWallMs_[order[k]], frameCpuMs_[order[k]], split.loop.wall,
                    split.loop.cpu, split.layout.wall, split.layout.cpu, split.draw.wall, split.draw.cpu);
      out += text;
    }
    return out + "]";
  }

  std::string json() const {
    return "{\"slowest_frames\":" + slowest() + ",\"frame_work_ms\":" + seriesJson(bench::summarize(frameWallMs_)) +
           ",\"frame_work_cpu_ms\":" + seriesJson(bench::summarize(frameCpuMs_)) +
           ",\"paint_ms\":" + seriesJson(bench::summarize(paintMs_)) +
           ",\"loop_step_ms\":" + seriesJson(bench::summarize(stepMs_)) + "}";
  }
  std::size_t frames() const { return frameWallMs_.size(); }
  double firstFrameMs() const { return frameWallMs_.empty() ? -1 : frameWallMs_.front(); }
  double lastFrameMs() const { return frameWallMs_.empty() ? -1 : frameWallMs_.back(); }

 private:
  // Wall and CPU time in milliseconds.
  struct Mark {
    double wall = 0;
    double cpu = 0;
  };
  struct Split {
    Mark loop;
    Mark layout;
    Mark draw;
  };

  static Mark now() { return {bench::milliseconds(Clock::now().time_since_epoch()), threadCpuMs()}; }
  static Mark since(Mark from, Mark to) { return {to.wall - from.wall, to.cpu - from.cpu}; }

  GdkFrameClock* clock_;
  gulong before_ = 0;
  gulong layout_ = 0;
  Mark marks_[2];
  Mark layoutMark_;
  Mark drawMark_;
  std::vector<Split> splits_;
  gulong after_ = 0;
  std::int64_t paintStart_ = -1;
  bool painted_ = false;
  double wall_ = 0;
  double cpu_ = 0;
  std::vector<double> frameWallMs_;
  std::vector<double> frameCpuMs_;
  std::vector<double> paintMs_;
  std::vector<double> stepMs_;
};

struct Settings {
  explicit Settings(const fs::path& support, const std::string& root) {
    SettingsProviderServices services;
    const fs::path preferences = support / "preferences.json";
    services.openPreferences = [preferences]() -> Task<std::shared_ptr<PreferencesStore>> {
      co_return co_await JsonPreferencesStore::open({.file = preferences});
    };
    services.resolveDefaultAlbumsFolder = [root]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, root};
    };
    provider = std::make_unique<SettingsProvider>(std::move(services));
    runUntilComplete(provider->load());
  }
  std::unique_ptr<SettingsProvider> provider;
};

int run(const fs::path& tmpfs, int count) {
  const fs::path root = tmpfs / "albums";
  makeAlbums(root, count);
  bench::AlbumsLibrary library(root);
  Settings settings(library.support, root.string());
  runUntilComplete(library.state->load());
  std::optional<Album> source;
  std::optional<Album> target;
  for (const Album& album : library.state->albums()) {
    if (album.title == "Source") source = album;
    if (album.title == "Target") target = album;
  }
  if (!source || !target) {
    std::fprintf(stderr, "album_bulk_move: the albums were not found\n");
    return 1;
  }

  AlbumsProviderListingLibrary listing(*library.state);
  bench::NothingCached thumbnails;
  ui::DecodedImageCache decoded(128u << 20);
  ui::NavigatorKey key;
  ui::AppRoot appRoot(key);
  Gtk::Window window;
  window.set_decorated(false);
  window.set_default_size(kWidth, kHeight);
  window.set_size_request(kWidth, kHeight);
  window.add(appRoot);
  window.show_all();

  ui::AlbumView* view = nullptr;
  const std::string targetId = target->id;
  ui::MediaSelectionPrompts prompts;
  NoSharing noSharing;
  NoSyncEngine noSyncEngine;
  prompts.chooseTarget = [targetId](std::vector<Album>, std::string, bool) -> Task<std::optional<std::string>> {
    co_return targetId;
  };
  prompts.runWithProgress = [&key, &appRoot](std::string title, std::size_t total,
                                             ui::MediaSelectionPrompts::BulkOperation operation) {
    return ui::runWithProgress(key, appRoot.localeScope(), std::move(title), total, std::move(operation));
  };
  ui::RouteConfig config;
  config.name = "/album";
  config.build = [&](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto page = std::make_unique<ui::AlbumView>(
        ui::AlbumViewServices{.content = {.library = listing,
                                          .settings = *settings.provider,
                                          .albums = library.state.get(),
                                          .browser = {.images = {thumbnails, decoded},
                                                      .localizations = lookupAppLocalizations("en"),
                                                      .dates = {.locale = "en", .currentYear = 2026}},
                                          .scope = appRoot.localeScope()},
                              .albums = *library.state,
                              .key = key,
                              .prompts = prompts,
                              .sharing = noSharing,
                              .sync = noSyncEngine},
        ui::AlbumViewRequest{.album = *source});
    view = page.get();
    return page;
  };
  appRoot.navigator().setInitialRoute(std::move(config));
  if (!pumpUntil([&] { return view != nullptr && view->model().listingComplete() && view->get_mapped(); })) {
    std::fprintf(stderr, "album_bulk_move: the album did not open\n");
    return 1;
  }
  const auto listed = view->model().sortedItems();
  if (!listed || listed->size() != static_cast<std::size_t>(count)) {
    std::fprintf(stderr, "album_bulk_move: %zu items listed\n", listed ? listed->size() : 0);
    return 1;
  }
  view->model().beginSelection();
  for (const auto& item : *listed) view->model().toggleItemSelection(item.id);
  runUntilComplete(ui::endOfFrame(appRoot, 2000ms));
  pumpUntil([&] { return decoded.pending() == 0; }, 5s);

  // In the app the target dialog comes just before; without it, the first
  // dialog of the process would pay for what any first dialog loads (its
  // styles, icons and fonts). One empty run of the progress dialog, timed
  // on its own.
  double coldDialogFrameMs = -1;
  {
    GdkFrameClock* warmClock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    FrameWork warm(warmClock);
    bool warmed = false;
    spawn(
        [](ui::NavigatorKey key, ui::LocaleScope& scope, Timers& timers, bool& warmed) -> Task<void> {
          co_await ui::runWithProgress(
              key, scope, "Warming up", 1,
              [&timers](ui::MediaSelectionLibrary::Progress progress) -> Task<MediaBulkOutcome> {
                co_await delay(timers, 100ms);
                progress(1, 1);
                co_return MediaBulkOutcome{};
              });
          warmed = true;
        }(key, appRoot.localeScope(), library.timers, warmed),
        "Warm-up failed");
    while (!warmed || appRoot.navigator().stack().size() > 1)
      if (!warm.step()) g_usleep(100);
    runUntilComplete(ui::endOfFrame(appRoot, 2000ms));
    coldDialogFrameMs = warm.firstFrameMs();
  }

  // For comparison: a whole-window frame of the album view alone.
  std::vector<double> redraws;
  {
    FrameWork redraw(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())));
    for (int i = 0; i < 10; ++i) {
      const std::size_t before = redraw.frames();
      window.queue_draw();
      while (redraw.frames() == before)
        if (!redraw.step()) g_usleep(100);
      redraws.push_back(redraw.lastFrameMs());
    }
  }
  const bench::SeriesSummary redrawSummary = bench::summarize(redraws);

  // The move, from the header's action to the grid showing what is left.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  bench::UiFrameStats dialogFrames;
  dialogFrames.attach(appRoot);
  std::optional<FrameWork> work(std::in_place, clock);
  bool finished = false;
  const auto start = Clock::now();
  const double cpuStart = threadCpuMs();
  spawn(
      [](ui::AlbumView& view, bool& finished) -> Task<void> {
        co_await view.transferSelection(ui::MediaTransferAction::move);
        finished = true;
      }(*view, finished),
      "Bulk move failed");
  bool dialogSeen = false;
  const auto limit = start + 120s;
  while (Clock::now() < limit) {
    if (!work->step()) g_usleep(100);
    if (appRoot.navigator().stack().size() > 1) dialogSeen = true;
    if (finished && appRoot.navigator().stack().size() == 1 && !view->model().selectionMode()) break;
  }
  // The frames that show what is left belong to it: the grid without the
  // moved items, or the empty state once nothing is left.
  auto settled = [&] {
    const auto shown = view->model().sortedItems();
    ui::AlbumMediaBrowser* browser = view->content().browser();
    return !shown || !shown->empty() || (browser != nullptr && browser->grid() == nullptr);
  };
  while (!settled() && Clock::now() < limit)
    if (!work->step()) g_usleep(100);
  const std::size_t framesAtEnd = work->frames();
  while (work->frames() == framesAtEnd && Clock::now() < limit)
    if (!work->step()) g_usleep(100);
  runUntilComplete(ui::endOfFrame(appRoot, 2000ms));
  const double totalMs = bench::milliseconds(Clock::now() - start);
  const double loopCpuMs = threadCpuMs() - cpuStart;
  dialogFrames.detach();
  const std::string workJson = work->json();
  const std::size_t frames = work->frames();
  work.reset();

  std::size_t moved = 0;
  for (const auto& entry : fs::directory_iterator(root / "Target"))
    if (entry.is_regular_file()) ++moved;
  --moved;
  const auto left = view->model().sortedItems();
  std::printf(
      "{\"bench\":\"album_bulk_move\",\"items\":%d,\"tmpfs\":\"%s\",\"window\":\"%dx%d\",\"finished\":%s,"
      "\"dialog_shown\":%s,\"moved\":%zu,\"listed_after\":%zu,\"total_ms\":%.1f,\"loop_cpu_ms\":%.1f,"
      "\"frames\":%zu,\"work\":%s,\"draws\":%s,\"first_dialog_of_process_frame_ms\":%.1f,"
      "\"album_view_whole_window_frame_ms\":%s,"
      "\"target_frame_work_p95_ms\":16}\n",
      count, tmpfs.c_str(), kWidth, kHeight, finished ? "true" : "false", dialogSeen ? "true" : "false", moved,
      left ? left->size() : 0, totalMs, loopCpuMs, frames, workJson.c_str(), dialogFrames.json().c_str(),
      coldDialogFrameMs, seriesJson(redrawSummary).c_str());

  window.remove();
  while (!library.state->idle()) g_main_context_iteration(nullptr, TRUE);
  return finished ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultItems;
  const auto tmpfs = tmpfsFolder();
  if (!tmpfs) {
    std::fprintf(stderr, "album_bulk_move: no tmpfs to put the library on\n");
    return 0;
  }
  // The library's support folder (its boxes) on the tmpfs as well.
  g_setenv("TMPDIR", tmpfs->c_str(), TRUE);
  std::optional<bench::PrivateSession> session;
  if (!g_getenv("DISPLAY")) {
    session.emplace("album_bulk_move");
    if (!session->ok()) {
      std::fprintf(stderr, "album_bulk_move: no display\n");
      std::error_code ignored;
      fs::remove_all(*tmpfs, ignored);
      return 0;
    }
    g_setenv("DISPLAY", (":" + session->displayNumber()).c_str(), TRUE);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", session->busAddress().c_str(), TRUE);
  }
  g_setenv("GDK_BACKEND", "x11", TRUE);
  g_setenv("GDK_SCALE", "1", TRUE);
  int status = 1;
  if (gtk_init_check(nullptr, nullptr)) {
    Gtk::Main::init_gtkmm_internals();
    status = run(*tmpfs, count);
  }
  std::error_code ignored;
  fs::remove_all(*tmpfs, ignored);
  return status;
}
