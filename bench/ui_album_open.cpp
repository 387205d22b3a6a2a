// Timed CLI on a private Xvfb display, window 1600 × 1000: opening an album
// of 10,000 files in the album view over the real library.
//   cached     thumbnail files and the listing cache on disk, memory caches
//              cold (a new library state, new decoded-picture and thumbnail
//              caches): open → first frame in which every visible tile shows
//              its picture (target ≤ 150 ms), open → whole cached order
//              painted (≤ 300 ms), the longest main-loop step during the open
//              (≤ 16 ms)
//   uncached   no listing cache, for each pace of the scan's lists (one per
//              frame, the newest per frame): time and frames to the first
//              batch shown and to the scan's end
//   pure       sameListing and the memoised re-sort over 10,000 items
//              (≤ 5 ms each), and a cold sort for comparison
//   uncached_100k  no listing cache, an album of 100,000 files (hard links
//              in a temporary folder), the app's pace: time to the scan's
//              end beside `lumarex-library list --stream` on the same folder
//              (target ≤ 2×), and the memory the open added beside the
//              10,000-file open's (target ≤ 2× that per 10× files)
//   ui_album_open [DATA_DIR [cached|100k]]   (with "cached", that case alone;
//              with "100k", the 10,000- and 100,000-file first opens at the
//              app's pace)
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "models/media_order.hpp"
#include "providers/album_listing_library.hpp"
#include "providers/album_listing_model.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/tag_repository.hpp"
#include "storage/box_store/box.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "support/cli_bench.hpp"
#include "support/private_session.hpp"
#include "ui/screens/album/album_view_content.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kFiles = 10000;
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

void makeAlbum(const fs::path& folder) {
  if (fs::exists(folder / "IMG_19999.jpg")) return;
  fs::create_directories(folder);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 120);
  gdk_pixbuf_fill(pixbuf, 0x4477aaff);
  const fs::path first = folder / "IMG_10000.jpg";
  gdk_pixbuf_save(pixbuf, first.c_str(), "jpeg", nullptr, nullptr);
  g_object_unref(pixbuf);
  for (int i = 1; i < kFiles; ++i) {
    fs::copy_file(first, folder / ("IMG_" + std::to_string(10000 + i) + ".jpg"), fs::copy_options::skip_existing);
  }
}

// An album of `count` files named IMG_<100000 + i>.jpg, made cheaply: hard
// links to a few small pictures (a file takes at most 50,000 links).
void makeLinkedAlbum(const fs::path& folder, int count) {
  fs::create_directories(folder);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 120);
  gdk_pixbuf_fill(pixbuf, 0x77aa44ff);
  constexpr int kLinksPerFile = 50000;
  for (int first = 0; first < count; first += kLinksPerFile) {
    const fs::path source = folder / ("IMG_" + std::to_string(100000 + first) + ".jpg");
    gdk_pixbuf_save(pixbuf, source.c_str(), "jpeg", nullptr, nullptr);
    for (int i = first + 1; i < std::min(count, first + kLinksPerFile); ++i)
      fs::create_hard_link(source, folder / ("IMG_" + std::to_string(100000 + i) + ".jpg"));
  }
  g_object_unref(pixbuf);
}

// The process's resident memory now, in MB.
double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return -1;
}

// The library, the settings and the caches of one app start.
struct Library {
  Library(const fs::path& albumsRoot, const fs::path& support) : support(support) {
    boxes.rootAt(support);
    IoAlbumStorageBackend::Options backendOptions;
    backendOptions.supportDirectory = support;
    backendOptions.imageTakenAt = [](std::vector<std::string> paths) -> Task<std::optional<nlohmann::json>> {
      co_return nlohmann::json(std::vector<std::nullptr_t>(paths.size(), nullptr));
    };
    const std::string root = albumsRoot.string();
    AlbumRepositoryOptions options;
    options.defaultFolder = [root]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, root};
    };
    albums = std::make_unique<AlbumRepository>(
        boxes, std::make_unique<IoAlbumStorageBackend>(backendOptions), clock, [root] { return std::optional(root); },
        options);
    state = std::make_unique<AlbumsProvider>(AlbumsProvider::Services{*albums, tags, boxes, clock, timers, support});
    SettingsProviderServices settingsServices;
    const fs::path preferences = support / "preferences.json";
    settingsServices.openPreferences = [preferences]() -> Task<std::shared_ptr<PreferencesStore>> {
      co_return co_await JsonPreferencesStore::open({.file = preferences});
    };
    settingsServices.resolveDefaultAlbumsFolder = [root]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, root};
    };
    settings = std::make_unique<SettingsProvider>(std::move(settingsServices));
    runUntilComplete(settings->load());
    runUntilComplete(state->load());
    listing = std::make_unique<AlbumsProviderListingLibrary>(*state);
  }
  ~Library() {
    while (!state->idle()) g_main_context_iteration(nullptr, TRUE);
    // A listing cache still being written holds the box open; the next
    // start opens it again.
    runUntilComplete([](AppBoxOpener& boxes) -> Task<void> {
      auto box = co_await boxes.open("albums");
      co_await box->whenIdle();
    }(boxes));
  }

  fs::path support;
  SystemClock clock;
  GLibTimers timers;
  AppInstanceLock lock;
  AppBoxOpener boxes{lock};
  TagRepository tags{boxes};
  std::unique_ptr<AlbumRepository> albums;
  std::unique_ptr<AlbumsProvider> state;
  std::unique_ptr<SettingsProvider> settings;
  std::unique_ptr<AlbumsProviderListingLibrary> listing;
  IoLocalImageThumbnailCache thumbnails{{.directory = support / "image_thumbnails"}};
  ui::DecodedImageCache decoded{256u << 20};
  ui::LocaleScope scope;
};

struct OpenFigures {
  double firstBatchMs = -1;
  int firstBatchFrame = -1;
  double picturesMs = -1;
  double wholeOrderMs = -1;
  double completeMs = -1;
  int completeFrame = -1;
  double longestStepMs = 0;
  // The loop thread's own CPU time, without its waits for the X server: a
  // figure that the machine's load changes little.
  double loopCpuMs = 0;
  double longestStepCpuMs = 0;
  // The fan-out's end (the image gate opens then) and every visible picture
  // shown after it: the part of the open that the loading code controls.
  double fanoutEndMs = -1;
  // The steps that took the loop thread's CPU longest: when (ms after the
  // open), wall and CPU, longest CPU first.
  struct Step {
    double atMs = 0;
    double wallMs = 0;
    double cpuMs = 0;
  };
  std::vector<Step> longestSteps;
  // Resident memory before the view, at the highest while it was open and
  // when the loop stopped, in MB.
  double rssBeforeMb = 0;
  double rssPeakMb = 0;
  double rssEndMb = 0;
};

constexpr std::size_t kLongestSteps = 4;

void keepLongest(std::vector<OpenFigures::Step>& steps, OpenFigures::Step step) {
  steps.push_back(step);
  std::sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.cpuMs > b.cpuMs; });
  if (steps.size() > kLongestSteps) steps.pop_back();
}

std::string stepsJson(const std::vector<OpenFigures::Step>& steps) {
  std::string out = "[";
  char buffer[96];
  for (const auto& step : steps) {
    std::snprintf(buffer, sizeof buffer, "%s{\"at_ms\":%.1f,\"wall_ms\":%.1f,\"cpu_ms\":%.1f}",
                  out.size() > 1 ? "," : "", step.atMs, step.wallMs, step.cpuMs);
    out += buffer;
  }
  return out + "]";
}

// With LUMAREX_BENCH_STEP_TRACE set, every step of the loop thread longer
// than 4 ms of CPU is written to that file in CLOCK_MONOTONIC nanoseconds, so
// a profile recorded with the same clock can be cut to those steps.
FILE* stepTrace() {
  static FILE* file = [] {
    const char* path = std::getenv("LUMAREX_BENCH_STEP_TRACE");
    return path ? std::fopen(path, "a") : nullptr;
  }();
  return file;
}

std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Opens the library's one album in a window and runs the loop until `done`
// or 60 s, timing each main-loop step and noting what each painted frame
// showed.
OpenFigures openAlbum(Library& library, Gtk::Window& window, AlbumListingModel::EventPace pace,
                      const std::function<bool(const OpenFigures&)>& done, int files = kFiles,
                      std::chrono::seconds longest = std::chrono::seconds(60)) {
  OpenFigures figures;
  figures.rssBeforeMb = figures.rssPeakMb = residentMb();
  const Album album = library.state->albums().at(0);
  const auto start = Steady::now();
  auto view = std::make_unique<ui::AlbumViewContent>(
      ui::AlbumViewContentServices{.library = *library.listing,
                                   .settings = *library.settings,
                                   .albums = library.state.get(),
                                   .browser = {.images = {library.thumbnails, library.decoded},
                                               .localizations = lookupAppLocalizations("en"),
                                               .dates = {.locale = "en", .currentYear = 2026}},
                                   .scope = library.scope,
                                   .pace = pace},
      ui::AlbumViewContentInputs{.album = album});
  window.add(*view);
  view->show_all();
  int frames = 0;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  struct Probe {
    ui::AlbumViewContent* view;
    Library* library;
    OpenFigures* figures;
    Steady::time_point start;
    int* frames;
    std::size_t files;
  } probe{view.get(), &library, &figures, start, &frames, static_cast<std::size_t>(files)};
  const gulong handler = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
        auto* p = static_cast<Probe*>(data);
        ++*p->frames;
        const double now = bench::milliseconds(Steady::now() - p->start);
        auto& model = p->view->model();
        const bool shown = p->view->shownBody() == AlbumViewBody::browser;
        if (shown && model.hasListing() && p->figures->firstBatchMs < 0) {
          p->figures->firstBatchMs = now;
          p->figures->firstBatchFrame = *p->frames;
        }
        auto* browser = p->view->browser();
        if (p->figures->picturesMs < 0 && browser && browser->grid() && browser->imagesEnabled() &&
            browser->livePictures() > 0 && p->library->decoded.count() > 0 && p->library->decoded.pending() == 0 &&
            p->library->thumbnails.queuedJobs() == 0 && p->library->thumbnails.runningJobs() == 0)
          p->figures->picturesMs = now;
        if (p->figures->wholeOrderMs < 0 && shown && model.hasListing() && model.listing()->size() == p->files)
          p->figures->wholeOrderMs = now;
        if (p->figures->completeMs < 0 && model.listingComplete()) {
          p->figures->completeMs = now;
          p->figures->completeFrame = *p->frames;
        }
      }),
      &probe);
  GMainContext* context = g_main_context_default();
  const auto limit = start + longest;
  const double cpuStart = threadCpuMs();
  bool fanoutStarted = false;
  auto nextRss = start;
  if (stepTrace()) std::fprintf(stepTrace(), "open %lld\n", static_cast<long long>(monotonicNs()));
  while (!done(figures) && Steady::now() < limit) {
    const auto before = Steady::now();
    const double cpuBefore = threadCpuMs();
    const std::int64_t monotonicBefore = monotonicNs();
    if (g_main_context_iteration(context, FALSE)) {
      const double wall = bench::milliseconds(Steady::now() - before);
      const double cpu = threadCpuMs() - cpuBefore;
      figures.longestStepMs = std::max(figures.longestStepMs, wall);
      figures.longestStepCpuMs = std::max(figures.longestStepCpuMs, cpu);
      keepLongest(figures.longestSteps, {bench::milliseconds(before - start), wall, cpu});
      if (cpu > 4 && stepTrace())
        std::fprintf(stepTrace(), "%lld %lld %.2f %.2f\n", static_cast<long long>(monotonicBefore),
                     static_cast<long long>(monotonicNs()), wall, cpu);
    } else {
      g_usleep(200);
    }
    if (Steady::now() >= nextRss) {
      figures.rssPeakMb = std::max(figures.rssPeakMb, residentMb());
      nextRss = Steady::now() + std::chrono::milliseconds(100);
    }
    const ui::FanoutAnimation& fanout = view->fanout();
    if (fanout.value() > 0) fanoutStarted = true;
    if (fanoutStarted && figures.fanoutEndMs < 0 && !ui::fanoutRunning(&fanout))
      figures.fanoutEndMs = bench::milliseconds(Steady::now() - start);
  }
  if (stepTrace()) std::fflush(stepTrace());
  figures.loopCpuMs = threadCpuMs() - cpuStart;
  figures.rssEndMb = residentMb();
  figures.rssPeakMb = std::max(figures.rssPeakMb, figures.rssEndMb);
  g_signal_handler_disconnect(clock, handler);
  window.remove();
  view.reset();
  return figures;
}

void pure() {
  std::vector<AlbumMediaItem> items;
  for (int i = 0; i < kFiles; ++i) {
    AlbumMediaItem item;
    item.albumId = "big";
    item.fileName = "IMG_" + std::to_string(10000 + (i * 7919) % kFiles) + ".JPG";
    item.relativePath = item.fileName;
    item.id = "big::" + item.fileName;
    item.path = "/albums/big/" + item.fileName;
    item.sizeBytes = 100000 + i;
    item.modifiedAt = localtime::Moment(std::chrono::microseconds(1'700'000'000'000'000LL + (i * 104729) % 999983));
    items.push_back(item);
  }
  auto copy = items;
  auto start = Steady::now();
  const bool same = sameListing(items, &copy);
  const double sameMs = bench::milliseconds(Steady::now() - start);
  start = Steady::now();
  auto sorted = sortedAlbumMedia(items, SortDirection::descending, AlbumMediaSortField::name);
  const double coldMs = bench::milliseconds(Steady::now() - start);
  std::printf(
      "{\"bench\":\"ui_album_open\",\"case\":\"pure\",\"items\":%d,\"same_listing_ms\":%.3f,\"same\":%s,"
      "\"cold_sort_by_name_ms\":%.3f}\n",
      kFiles, sameMs, same ? "true" : "false", coldMs);
}

void memoisedResort(Library& library) {
  Album album = library.state->albums().at(0);
  std::vector<std::function<void()>> frames;
  AlbumListingModel model({.library = *library.listing,
                           .settings = *library.settings,
                           .afterFrame = [&](std::function<void()> f) { frames.push_back(std::move(f)); }},
                          album, kWidth);
  while (!model.listingComplete()) {
    g_main_context_iteration(nullptr, FALSE);
    auto due = std::exchange(frames, {});
    for (auto& f : due) f();
  }
  model.sortedItems();
  const auto start = Steady::now();
  auto again = model.sortedItems();
  const double memoMs = bench::milliseconds(Steady::now() - start);
  std::printf("{\"bench\":\"ui_album_open\",\"case\":\"pure\",\"memoised_resort_ms\":%.4f,\"items\":%zu}\n", memoMs,
              again->size());
  model.close();
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
}

void printUncached(const char* name, const char* pace, int files, const OpenFigures& f) {
  std::printf(
      "{\"bench\":\"ui_album_open\",\"case\":\"%s\",\"pace\":\"%s\",\"files\":%d,"
      "\"first_batch_ms\":%.1f,\"first_batch_frame\":%d,\"scan_complete_ms\":%.1f,"
      "\"scan_complete_frame\":%d,\"longest_loop_step_ms\":%.1f,\"longest_loop_step_cpu_ms\":%.1f,"
      "\"loop_cpu_ms\":%.1f,\"rss_before_mb\":%.0f,\"rss_peak_mb\":%.0f,\"rss_end_mb\":%.0f,"
      "\"longest_steps_by_cpu\":%s}\n",
      name, pace, files, f.firstBatchMs, f.firstBatchFrame, f.completeMs, f.completeFrame, f.longestStepMs,
      f.longestStepCpuMs, f.loopCpuMs, f.rssBeforeMb, f.rssPeakMb, f.rssEndMb, stepsJson(f.longestSteps).c_str());
}

// The first open of a 100,000-file album at the app's pace, beside the
// command-line listing of the same folder.
void largeAlbum(Gtk::Window& window, double rssGrowthOf10k, double rssPeakOf10k) {
  constexpr int kLargeFiles = 100000;
  gchar* made = g_dir_make_tmp("lumarex-ui-album-open-XXXXXX", nullptr);
  if (!made) return;
  const fs::path temporary = made;
  g_free(made);
  const fs::path root = temporary / "albums";
  const fs::path album = root / "Large";
  makeLinkedAlbum(album, kLargeFiles);
  double cliMs = -1;
  if (fs::exists(LUMAREX_LIBRARY_CLI)) {
    std::string listed;
    const auto start = Steady::now();
    if (bench::runQuiet({LUMAREX_LIBRARY_CLI, "list", "--stream", album.string()}, &listed))
      cliMs = bench::milliseconds(Steady::now() - start);
  }
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  {
    const fs::path support = temporary / "support";
    fs::create_directories(support);
    malloc_trim(0);
    Library large(root, support);
    auto f = openAlbum(
        large, window, AlbumListingModel::EventPace::newestPerFrame,
        [](const OpenFigures& f) { return f.completeMs >= 0; }, kLargeFiles, std::chrono::seconds(300));
    printUncached("uncached_100k", "newest_per_frame", kLargeFiles, f);
    const double growth = f.rssPeakMb - f.rssBeforeMb;
    std::printf(
        "{\"bench\":\"ui_album_open\",\"case\":\"uncached_100k_vs_cli\",\"files\":%d,"
        "\"scan_complete_ms\":%.1f,\"cli_list_stream_ms\":%.1f,\"ratio\":%.2f,\"cli_max_rss_mb\":%.0f,"
        "\"rss_peak_mb\":%.0f,\"rss_peak_10k_mb\":%.0f,\"peak_ratio\":%.2f,"
        "\"rss_growth_mb\":%.0f,\"rss_growth_10k_mb\":%.0f,\"growth_ratio\":%.2f,"
        "\"targets\":{\"ratio\":2,\"peak_ratio\":2}}\n",
        kLargeFiles, f.completeMs, cliMs, cliMs > 0 && f.completeMs > 0 ? f.completeMs / cliMs : -1.0,
        static_cast<double>(children.ru_maxrss) / 1024, f.rssPeakMb, rssPeakOf10k,
        rssPeakOf10k > 0 ? f.rssPeakMb / rssPeakOf10k : -1.0, growth, rssGrowthOf10k,
        rssGrowthOf10k > 0 ? growth / rssGrowthOf10k : -1.0);
    std::fflush(stdout);
  }
  std::error_code ignored;
  fs::remove_all(temporary, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  bench::PrivateSession session("ui_album_open");
  if (!session.ok()) {
    std::fprintf(stderr, "ui_album_open: could not start Xvfb or dbus-daemon\n");
    return 0;
  }
  setenv("DISPLAY", (":" + session.displayNumber()).c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GDK_SCALE", "1", 1);
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();

  pure();

  // An empty DATA_DIR is the default one.
  const fs::path data = fs::path(argc > 1 && *argv[1] ? argv[1] : LUMAREX_BENCH_DATA) / "ui_album_open";
  const fs::path root = data / "albums";
  makeAlbum(root / "Big");
  const fs::path support = data / "support";
  std::error_code ignored;
  fs::remove_all(support, ignored);
  fs::create_directories(support);

  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  window.set_size_request(kWidth, kHeight);
  window.show();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  const auto pace = AlbumListingModel::EventPace::onePerFrame;
  const bool cachedOnly = argc > 2 && std::string(argv[2]) == "cached";
  const bool firstOpensOnly = argc > 2 && std::string(argv[2]) == "100k";
  if (!firstOpensOnly) {
    // The first open writes the thumbnails and the listing cache.
    Library first(root, support);
    openAlbum(first, window, pace, [](const OpenFigures& f) { return f.completeMs >= 0 && f.picturesMs >= 0; });
    memoisedResort(first);
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  }
  if (!firstOpensOnly) {
    Library cold(root, support);
    auto f = openAlbum(cold, window, pace, [](const OpenFigures& f) {
      return f.picturesMs >= 0 && f.wholeOrderMs >= 0 && f.completeMs >= 0;
    });
    std::printf(
        "{\"bench\":\"ui_album_open\",\"case\":\"cached\",\"files\":%d,\"all_visible_pictures_ms\":%.1f,"
        "\"whole_cached_order_ms\":%.1f,\"scan_complete_ms\":%.1f,\"longest_loop_step_ms\":%.1f,"
        "\"longest_loop_step_cpu_ms\":%.1f,\"loop_cpu_ms\":%.1f,\"fanout_end_ms\":%.1f,"
        "\"fanout_end_to_all_visible_pictures_ms\":%.1f,\"longest_steps_by_cpu\":%s,"
        "\"targets\":{\"pictures_ms\":150,\"whole_order_ms\":300,\"step_ms\":16}}\n",
        kFiles, f.picturesMs, f.wholeOrderMs, f.completeMs, f.longestStepMs, f.longestStepCpuMs, f.loopCpuMs,
        f.fanoutEndMs, f.picturesMs >= 0 && f.fanoutEndMs >= 0 ? f.picturesMs - f.fanoutEndMs : -1.0,
        stepsJson(f.longestSteps).c_str());
  }
  double rssGrowthOf10k = -1;
  double rssPeakOf10k = -1;
  for (auto [name, eventPace] : {std::pair{"one_per_frame", AlbumListingModel::EventPace::onePerFrame},
                                 std::pair{"newest_per_frame", AlbumListingModel::EventPace::newestPerFrame}}) {
    if (cachedOnly) break;
    if (firstOpensOnly && eventPace != AlbumListingModel::EventPace::newestPerFrame) continue;
    malloc_trim(0);
    Library uncached(root, support);
    runUntilComplete(uncached.state->forgetLibraryListing());
    auto f = openAlbum(uncached, window, eventPace, [](const OpenFigures& f) { return f.completeMs >= 0; });
    printUncached("uncached", name, kFiles, f);
    if (eventPace == AlbumListingModel::EventPace::newestPerFrame) {
      rssGrowthOf10k = f.rssPeakMb - f.rssBeforeMb;
      rssPeakOf10k = f.rssPeakMb;
    }
  }
  if (!cachedOnly) largeAlbum(window, rssGrowthOf10k, rssPeakOf10k);
  window.hide();
  return 0;
}
