// Timed CLI on a private Xvfb display, window 1600 × 1000: the home screen
// over the real library, the album view and the caches as the app builds
// them.
//   sidebar      an album of 10,000 files open (its listing complete, the
//                visible pictures shown); the desktop sidebar hidden and
//                shown 10 times. Per painted frame while it slides, up to
//                the frame that shows the content at its new width: the
//                loop's work since the frame before (the rebuild, the
//                animation's tick, layout and paint), wall and CPU time
//                (target p95 <= 10 ms). Each toggle waits until the album's
//                grid has finished the cross-fade of its new column count;
//                those frames are reported apart ("after_slide"), and the
//                slide's frames also split into those that move the content
//                ("moving", the first of each slide apart: it keeps the
//                pictures the others copy) and the last that lays it out
//                anew ("reflow").
//   first_frame  the home screen built over 1,000 albums, sidebar rows and
//                album grid: construction to the first painted frame that
//                shows both (target <= 150 ms), 5 builds
// The machine's load average is printed with the figures.
//   ui_home [DATA_DIR]
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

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
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "providers/album_listing_library.hpp"
#include "providers/neighbours/sharing_openers.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "providers/neighbours/sync_status_source.hpp"
#include "providers/settings_provider.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "support/albums_library.hpp"
#include "support/cli_bench.hpp"
#include "support/private_session.hpp"
#include "support/ui_frame_stats.hpp"
#include "ui/features/tile_grid/album_browser.hpp"
#include "ui/features/tile_grid/album_media_browser.hpp"
#include "ui/features/tile_grid/tile_grid_view.hpp"
#include "ui/screens/album/album_view.hpp"
#include "ui/screens/home/home_view.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr int kBigAlbumFiles = 10000;
constexpr int kAlbums = 1000;
constexpr int kToggles = 10;
constexpr int kBuilds = 5;

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  double five = 0;
  in >> one >> five;
  char text[64];
  std::snprintf(text, sizeof text, "[%.2f,%.2f]", one, five);
  return text;
}

std::string summaryJson(const std::vector<double>& values) {
  const bench::SeriesSummary s = bench::summarize(values);
  char text[160];
  std::snprintf(text, sizeof text, "{\"count\":%zu,\"p50\":%.2f,\"p95\":%.2f,\"p99\":%.2f,\"max\":%.2f}", s.count,
                s.p50, s.p95, s.p99, s.max);
  return text;
}

// One small JPEG, hard-linked wherever a picture is needed.
fs::path ensurePicture(const fs::path& data) {
  const fs::path picture = data / "picture.jpg";
  if (fs::exists(picture)) return picture;
  fs::create_directories(data);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 120);
  gdk_pixbuf_fill(pixbuf, 0x4477aaff);
  gdk_pixbuf_save(pixbuf, picture.c_str(), "jpeg", nullptr, nullptr);
  g_object_unref(pixbuf);
  return picture;
}

void link(const fs::path& picture, const fs::path& to) {
  if (!fs::exists(to)) fs::create_hard_link(picture, to);
}

// The albums folder with one album of 10,000 files.
fs::path ensureBigLibrary(const fs::path& data, const fs::path& picture) {
  const fs::path root = data / "big" / "albums";
  const fs::path album = root / "Big";
  fs::create_directories(album);
  for (int i = 0; i < kBigAlbumFiles; ++i) link(picture, album / ("IMG_" + std::to_string(10000 + i) + ".jpg"));
  return root;
}

// The albums folder with 1,000 albums of one file each.
fs::path ensureManyLibrary(const fs::path& data, const fs::path& picture) {
  const fs::path root = data / "many" / "albums";
  for (int i = 0; i < kAlbums; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Album %04d", i);
    fs::create_directories(root / name);
    link(picture, root / name / "IMG_1.jpg");
  }
  return root;
}

// The library state, the settings and the caches of one app start, loaded.
struct Library {
  explicit Library(const fs::path& albumsRoot) : albums(albumsRoot) {
    SettingsProviderServices services;
    const fs::path preferences = albums.support / "preferences.json";
    services.openPreferences = [preferences]() -> Task<std::shared_ptr<PreferencesStore>> {
      co_return co_await JsonPreferencesStore::open({.file = preferences});
    };
    const std::string root = albumsRoot.string();
    services.resolveDefaultAlbumsFolder = [root]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, root};
    };
    settings = std::make_unique<SettingsProvider>(std::move(services));
    runUntilComplete(settings->load());
    runUntilComplete(albums.state->load());
    while (!albums.state->idle()) g_main_context_iteration(nullptr, TRUE);
    listing = std::make_unique<AlbumsProviderListingLibrary>(*albums.state);
    thumbnails = std::make_unique<IoLocalImageThumbnailCache>(
        IoLocalImageThumbnailCache::Options{.directory = albums.support / "image_thumbnails"});
  }
  ~Library() {
    while (!albums.state->idle()) g_main_context_iteration(nullptr, TRUE);
  }

  // The real album page, as the app's builder makes it without a navigator.
  ui::AlbumViewBuilder albumView() {
    return [this](ui::AlbumViewRequest request) -> std::unique_ptr<Gtk::Widget> {
      ui::AlbumViewServices services{
          .content = {.library = *listing,
                      .settings = *settings,
                      .albums = albums.state.get(),
                      .browser = {.images = {*thumbnails, decoded},
                                  .localizations = lookupAppLocalizations("en"),
                                  .dates = {.locale = "en", .currentYear = 2026}},
                      .scope = scope},
          .albums = *albums.state,
          .sharing = noSharing,
          .sync = noSyncEngine,
      };
      return std::make_unique<ui::AlbumView>(std::move(services), std::move(request));
    };
  }

  std::unique_ptr<ui::HomeView> home(std::optional<std::string> initialAlbumId = std::nullopt) {
    return std::make_unique<ui::HomeView>(ui::HomeViewServices{.albums = *albums.state,
                                                               .settings = *settings,
                                                               .signedIn = signedOut,
                                                               .sync = noSyncEngine,
                                                               .scope = scope,
                                                               .images = {*thumbnails, decoded},
                                                               .albumView = albumView()},
                                          std::move(initialAlbumId));
  }

  bench::AlbumsLibrary albums;
  std::unique_ptr<SettingsProvider> settings;
  std::unique_ptr<AlbumsProviderListingLibrary> listing;
  std::unique_ptr<IoLocalImageThumbnailCache> thumbnails;
  ui::DecodedImageCache decoded{128u << 20};
  ui::LocaleScope scope;
  SignedOutFacts signedOut;
  NoSharing noSharing;
  NoSyncEngine noSyncEngine;
};

// Runs the loop until `done` or `limit`, timing each step that did work.
// After each painted frame `onFrame` gets the wall and CPU time of the work
// done since the frame before, this frame's own included.
class LoopProbe {
 public:
  explicit LoopProbe(Gtk::Window& window) : clock_(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))) {
    // Connected after the window's own handlers, so each runs once GTK has
    // done that phase's work.
    handlers_[0] = g_signal_connect(clock_, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                      static_cast<LoopProbe*>(self)->phaseStart_ = Steady::now();
                                    }),
                                    this);
    handlers_[1] = g_signal_connect(clock_, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                      auto* self = static_cast<LoopProbe*>(data);
                                      const auto now = Steady::now();
                                      self->layoutMs_ = bench::milliseconds(now - self->phaseStart_);
                                      self->phaseStart_ = now;
                                    }),
                                    this);
    handlers_[2] = g_signal_connect(clock_, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                      auto* self = static_cast<LoopProbe*>(data);
                                      self->paintMs_ = bench::milliseconds(Steady::now() - self->phaseStart_);
                                      self->painted_ = true;
                                    }),
                                    this);
  }
  ~LoopProbe() {
    for (const gulong handler : handlers_) g_signal_handler_disconnect(clock_, handler);
  }
  // The last frame's update and layout, and its paint, in wall time.
  double layoutMs() const { return layoutMs_; }
  double paintMs() const { return paintMs_; }

  bool run(const std::function<bool()>& done, Steady::duration limit,
           const std::function<void(double wallMs, double cpuMs)>& onFrame = {}) {
    const auto end = Steady::now() + limit;
    GMainContext* context = g_main_context_default();
    while (!done()) {
      if (Steady::now() > end) return false;
      const auto before = Steady::now();
      const double cpuBefore = threadCpuMs();
      painted_ = false;
      if (!g_main_context_iteration(context, FALSE)) {
        g_usleep(200);
        continue;
      }
      wallMs_ += bench::milliseconds(Steady::now() - before);
      cpuMs_ += threadCpuMs() - cpuBefore;
      if (painted_) {
        if (onFrame) onFrame(wallMs_, cpuMs_);
        wallMs_ = 0;
        cpuMs_ = 0;
      }
    }
    return true;
  }
  void resetWork() {
    wallMs_ = 0;
    cpuMs_ = 0;
  }
  bool painted() const { return painted_; }

 private:
  GdkFrameClock* clock_;
  gulong handlers_[3] = {};
  Steady::time_point phaseStart_;
  double layoutMs_ = 0;
  double paintMs_ = 0;
  bool painted_ = false;
  double wallMs_ = 0;
  double cpuMs_ = 0;
};

void sidebarToggles(const fs::path& root, Gtk::Window& window) {
  Library library(root);
  const Album album = library.albums.state->albums().at(0);
  auto home = library.home(album.id);
  window.add(*home);
  home->show();
  LoopProbe loop(window);
  auto* view = dynamic_cast<ui::AlbumView*>(home->content());
  auto settled = [&] {
    view = dynamic_cast<ui::AlbumView*>(home->content());
    if (view == nullptr || !view->model().listingComplete()) return false;
    auto* browser = view->content().browser();
    return browser != nullptr && browser->grid() != nullptr && browser->imagesEnabled() &&
           browser->visibleTilesWaiting() == 0 && library.decoded.pending() == 0 &&
           library.thumbnails->queuedJobs() == 0 && library.thumbnails->runningJobs() == 0;
  };
  if (!loop.run(settled, 60s)) {
    std::fprintf(stderr, "ui_home: the album of %d files did not settle\n", kBigAlbumFiles);
    window.remove();
    return;
  }
  const std::size_t items = view->model().listing() ? view->model().listing()->size() : 0;
  auto& landscape = home->landscape();
  const double open = landscape.targetSidebarWidth();
  std::vector<double> wall;
  std::vector<double> cpu;
  std::vector<double> layout;
  std::vector<double> paint;
  std::vector<double> moving;
  std::vector<double> movingCpu;
  std::vector<double> firstMoving;
  std::vector<double> laterMoving;
  bool firstOfSlide = false;
  std::vector<double> reflow;
  std::vector<double> reflowCpu;
  std::vector<double> afterWall;
  std::vector<double> afterCpu;
  int incomplete = 0;
  const auto record = [&](double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
    layout.push_back(loop.layoutMs());
    paint.push_back(loop.paintMs());
    // The content holds its width until the slide's last frame, which lays
    // it out anew.
    if (landscape.heldContentWidth()) {
      moving.push_back(w);
      movingCpu.push_back(c);
      // The first also keeps the pictures of the content and the sidebar
      // that the others copy.
      (firstOfSlide ? firstMoving : laterMoving).push_back(w);
      firstOfSlide = false;
    } else {
      reflow.push_back(w);
      reflowCpu.push_back(c);
    }
  };
  for (int i = 0; i < kToggles; ++i) {
    for (const bool hide : {true, false}) {
      loop.resetWork();
      firstOfSlide = true;
      home->toggleSidebar();
      const bool done = loop.run(
          [&] {
            const bool there = hide ? !landscape.slot().get_visible() : landscape.slot().slotWidth() == open;
            return there && landscape.targetSidebarWidth() == (hide ? 0 : open) && loop.painted();
          },
          5s, record);
      if (!done) ++incomplete;
      // The grid's cross-fade to its new column count, when it has one.
      loop.resetWork();
      if (!loop.run([&] { return view->content().browser()->grid()->crossFadeProgress() == 0 && loop.painted(); }, 5s,
                    [&](double w, double c) {
                      afterWall.push_back(w);
                      afterCpu.push_back(c);
                    }))
        ++incomplete;
    }
  }
  std::printf(
      "{\"bench\":\"ui_home\",\"case\":\"sidebar\",\"album_items\":%zu,\"toggles\":%d,\"unfinished\":%d,"
      "\"frame_work_ms\":%s,\"frame_work_cpu_ms\":%s,\"update_and_layout_ms\":%s,\"paint_ms\":%s,"
      "\"moving_frame_work_ms\":%s,\"moving_frame_work_cpu_ms\":%s,\"first_moving_frame_work_ms\":%s,\"later_moving_"
      "frame_work_ms\":%s,\"reflow_frame_work_ms\":%s,\"reflow_frame_work_cpu_"
      "ms\":%s,\"after_slide_frame_"
      "work_ms\":%s,\"after_slide_frame_"
      "work_cpu_ms\":%s,"
      "\"targets\":{\"frame_work_p95_ms\":10},\"load\":%s}\n",
      items, 2 * kToggles, incomplete, summaryJson(wall).c_str(), summaryJson(cpu).c_str(), summaryJson(layout).c_str(),
      summaryJson(paint).c_str(), summaryJson(moving).c_str(), summaryJson(movingCpu).c_str(),
      summaryJson(firstMoving).c_str(), summaryJson(laterMoving).c_str(), summaryJson(reflow).c_str(),
      summaryJson(reflowCpu).c_str(), summaryJson(afterWall).c_str(), summaryJson(afterCpu).c_str(),
      loadAverage().c_str());
  std::fflush(stdout);
  window.remove();
  home.reset();
  loop.run([] { return true; }, 1s);
}

void firstFrames(const fs::path& root, Gtk::Window& window) {
  Library library(root);
  const std::size_t albums = library.albums.state->albums().size();
  const std::string firstId = library.albums.state->albums().at(0).id;
  std::vector<double> wall;
  std::vector<double> cpu;
  std::size_t rows = 0;
  for (int i = 0; i < kBuilds; ++i) {
    LoopProbe loop(window);
    const auto start = Steady::now();
    const double cpuStart = threadCpuMs();
    auto home = library.home();
    window.add(*home);
    home->show();
    bool shown = false;
    const bool done = loop.run([&] { return shown; }, 10s,
                               [&](double, double) {
                                 auto* browser = dynamic_cast<ui::AlbumBrowser*>(home->content());
                                 Gtk::Widget* row = home->desktopSidebar().albumRow(firstId);
                                 shown = browser != nullptr && browser->grid() != nullptr &&
                                         browser->grid()->get_mapped() && row != nullptr && row->get_mapped();
                               });
    if (done) {
      wall.push_back(bench::milliseconds(Steady::now() - start));
      cpu.push_back(threadCpuMs() - cpuStart);
    }
    if (i == kBuilds - 1) {
      for (const auto& album : library.albums.state->albums()) {
        if (home->desktopSidebar().albumRow(album.id) != nullptr) ++rows;
      }
    }
    window.remove();
    home.reset();
    loop.run([] { return false; }, 300ms);
  }
  std::printf(
      "{\"bench\":\"ui_home\",\"case\":\"first_frame\",\"albums\":%zu,\"sidebar_rows_built\":%zu,\"builds\":%d,"
      "\"first_frame_ms\":%s,\"first_frame_cpu_ms\":%s,\"targets\":{\"first_frame_ms\":150},\"load\":%s}\n",
      albums, rows, kBuilds, summaryJson(wall).c_str(), summaryJson(cpu).c_str(), loadAverage().c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bench::PrivateSession session("ui_home");
  if (!session.ok()) {
    std::fprintf(stderr, "ui_home: could not start Xvfb or dbus-daemon\n");
    return 0;
  }
  setenv("DISPLAY", (":" + session.displayNumber()).c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GDK_SCALE", "1", 1);
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();

  const fs::path data = fs::path(argc > 1 ? argv[1] : LUMAREX_BENCH_DATA) / "ui_home";
  const fs::path picture = ensurePicture(data);
  const fs::path big = ensureBigLibrary(data, picture);
  const fs::path many = ensureManyLibrary(data, picture);

  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  window.set_size_request(kWidth, kHeight);
  window.set_resizable(false);
  window.show();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  sidebarToggles(big, window);
  firstFrames(many, window);
  window.hide();
  return 0;
}
