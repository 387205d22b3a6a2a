// Timed CLI: the full-screen viewer in a 1600 × 1000 window (on a private
// Xvfb display when there is no DISPLAY), over 50 pictures of 24 megapixels
// (one JPEG under 50 names, so the page cache is shared but every page
// decodes its own file):
//   open_first_frame_ms   from the push of the viewer route, opened from a
//                         tile, to the end of the first transition frame
//                         (target ≤ 16)
//   open_split            the opening's parts, wall and this thread's CPU:
//                         the push (the viewer built, the transition
//                         started) and the rest up to the end of the
//                         first transition frame
//   transition            the page layer's draws during the opening (p95 ≤ 10)
//   sharp_after_settle_ms from the pager coming to rest on the next page
//                         (one step every 400 ms) to its picture decoded
//                         (p95 ≤ 50, with the neighbours decoded ahead)
//   slide                 the viewer's draws while the pager slides (p99 ≤ 12)
//   fade                  the viewer's draws during slideshow fades (p95 ≤ 10)
//   fade_start            the main-loop step that starts each fade (the
//                         pictures of both pages taken), wall and CPU
//   page_picture          one of those pictures taken of the current page,
//                         10 times, each into the one before as the fades
//                         do (the first into a new one), the display
//                         caught up in between as it is between fades:
//                         wall and CPU
// The draws' targets hold for their wall-clock times (draw_wall_ms), this
// thread's CPU time beside them. The private display, when there is no
// DISPLAY, is managed by openbox as a desktop is.
//   incoming_ready        ticks whose incoming picture was decoded before
//                         the tick, out of all ticks
//   ui_viewer [DATA_DIR]
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <vips/vips8>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "media/image/image_codec.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/tag_repository.hpp"
#include "services/export/media_export_service.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "support/cli_bench.hpp"
#include "support/nothing_cached.hpp"
#include "support/private_session.hpp"
#include "support/ui_frame_stats.hpp"
#include "ui/features/viewer/media_viewer_chrome_warm_up.hpp"
#include "ui/features/viewer/slideshow_transition_overlay.hpp"
#include "ui/screens/viewer/media_viewer_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr int kPictures = 50;
constexpr int kPagingSteps = 30;
constexpr int kSlideshowTicks = 6;

// The album folder with 50 names for one 6000 × 4000 JPEG.
fs::path ensureAlbum(const fs::path& dir) {
  const fs::path album = dir / "ui_viewer" / "Pictures";
  fs::create_directories(album);
  const fs::path source = dir / "ui_viewer" / "source_24mp.jpg";
  if (!fs::exists(source)) {
    ensureImageCodec();
    vips::VImage x = vips::VImage::xyz(6000, 4000);
    vips::VImage image = (x[0] * 0.0021).sin() * 60 + (x[1] * 0.0015).cos() * 50 + 128;
    image = image.bandjoin({image * 0.8, image * 0.6}).cast(VIPS_FORMAT_UCHAR);
    image.get_image()->Type = VIPS_INTERPRETATION_sRGB;
    image.jpegsave(source.c_str(), vips::VImage::option()->set("Q", 88));
  }
  for (int i = 0; i < kPictures; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%02d.jpg", i);
    if (!fs::exists(album / name)) fs::create_hard_link(source, album / name);
  }
  return album;
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Click → end of the first frame that drew the transition, read in the
// frame clock's after-paint: an idle after that frame can wait behind the
// following frames on a loaded machine, and their work is not the opening's.
struct FirstTransitionFrame {
  const bench::UiFrameStats* transition = nullptr;
  Clock::time_point clicked;
  double clickedCpu = 0;
  double ms = -1;
  double cpuMs = -1;

  static void onAfterPaint(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FirstTransitionFrame*>(data);
    if (self->ms >= 0 || self->transition->draws() == 0) return;
    self->ms = bench::milliseconds(Clock::now() - self->clicked);
    self->cpuMs = threadCpuMs() - self->clickedCpu;
  }
};

template <typename F>
bool pumpUntil(F done, std::chrono::milliseconds limit = 20s) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
  return true;
}

void pumpFor(std::chrono::milliseconds duration) {
  const auto until = Clock::now() + duration;
  while (Clock::now() < until)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
}

class FlatPage : public Gtk::DrawingArea {
 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->set_source_rgb(0.18, 0.49, 0.2);
    cr->paint();
    return true;
  }
};

// The library over the album's parent folder, its boxes in a temporary folder.
struct BenchLibrary {
  explicit BenchLibrary(const fs::path& albumsRoot) {
    gchar* made = g_dir_make_tmp("lumarex-bench-viewer-XXXXXX", nullptr);
    support = made;
    g_free(made);
    boxes.rootAt(support);
    const std::string root = albumsRoot.string();
    IoAlbumStorageBackend::Options backendOptions;
    backendOptions.supportDirectory = support;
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
    runUntilComplete(state->reload());
  }
  ~BenchLibrary() {
    while (state && !state->idle()) g_main_context_iteration(nullptr, TRUE);
    state.reset();
    std::error_code ignored;
    fs::remove_all(support, ignored);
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
};

struct Figures {
  double openFirstFrameMs = -1;
  double openCpuMs = -1;
  double openIdleMs = -1;
  double openIdleCpuMs = -1;
  double pushMs = -1;
  double pushCpuMs = -1;
  std::string transition = "{}";
  bench::SeriesSummary sharpAfterSettle;
  std::string slide = "{}";
  std::string fade = "{}";
  bench::SeriesSummary fadeStartMs;
  bench::SeriesSummary fadeStartCpuMs;
  bench::SeriesSummary pagePictureMs;
  bench::SeriesSummary pagePictureCpuMs;
  int ticks = 0;
  int incomingReady = 0;
};

std::optional<Figures> run(const fs::path& album) {
  BenchLibrary library(album.parent_path());
  std::vector<AlbumMediaItem> items;
  for (const Album& a : library.state->albums())
    if (a.title == album.filename().string()) items = runUntilComplete(library.albums->loadAlbumMedia(a.id));
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.fileName < b.fileName; });
  if (items.size() != kPictures) {
    std::fprintf(stderr, "ui_viewer: %zu items in the album\n", items.size());
    return std::nullopt;
  }
  for (const DeviceClass device : kDeviceClasses) {
    runUntilComplete(library.settings->setMediaViewerSlideshowInterval(device, MediaViewerSlideshowInterval::seconds2));
    runUntilComplete(library.settings->setMediaViewerSlideshowTransition(device, MediaViewerSlideshowTransition::fade));
  }

  bench::NothingCached thumbnails;
  ui::DecodedImageCache decoded(768u << 20);
  MediaViewerHolds holds;
  UncountedViews views;
  ExportFolderAccess folders{[]() -> Task<PickedPath> { co_return std::nullopt; }};
  MediaExportService exportService{folders, {}};
  GLibTimers timers;
  LifeGuard host;
  Figures figures;
  {
    ui::NavigatorKey key;
    ui::AppRoot root(key);
    Gtk::Window window;
    window.set_decorated(false);
    window.set_default_size(kWidth, kHeight);
    window.add(root);
    window.show_all();
    ui::RouteConfig below;
    below.build = [](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto page = std::make_unique<FlatPage>();
      page->show();
      return page;
    };
    root.navigator().setInitialRoute(std::move(below));
    if (!pumpUntil([&] { return root.get_allocated_width() == kWidth; })) return std::nullopt;
    runUntilComplete(ui::endOfFrame(root, 2000ms));
    // As the album view does when it maps: the viewer's chrome drawn once
    // off screen in an idle moment before the viewer opens.
    LifeGuard opener;
    ui::warmMediaViewerChrome(root.localeScope(), opener.token());
    if (!pumpUntil([] { return ui::mediaViewerChromeWarm(); }, 5000ms)) return std::nullopt;

    ui::MediaViewerContentServices services{
        .scope = root.localeScope(),
        .settings = *library.settings,
        .timers = timers,
        .images = {thumbnails, decoded},
        .holds = holds,
        .viewCounts = views,
        .actions = {.key = key,
                    .albums = *library.state,
                    .isInsideLibrary = [](std::string) -> Task<bool> { co_return true; },
                    .exportService = exportService,
                    .timers = timers,
                    .host = host.token()}};

    // Opening from a tile.
    auto& layer = root.pageLayer();
    bench::UiFrameStats transition;
    transition.attach(layer);
    // Connected after the stats, so that it sees the frame's draws counted.
    FirstTransitionFrame first{.transition = &transition};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(layer.gobj()));
    const gulong firstFrame =
        g_signal_connect(clock, "after-paint", G_CALLBACK(&FirstTransitionFrame::onAfterPaint), &first);
    const auto clicked = Clock::now();
    const double clickedCpu = threadCpuMs();
    first.clicked = clicked;
    first.clickedCpu = clickedCpu;
    auto pending = root.navigator().push(
        ui::createMediaViewerRoute(services, "Pictures", 0, items, false, ViewerRect{120, 140, 180, 120}));
    figures.pushMs = bench::milliseconds(Clock::now() - clicked);
    figures.pushCpuMs = threadCpuMs() - clickedCpu;
    pumpUntil([&] { return first.ms >= 0; }, 2000ms);
    g_signal_handler_disconnect(clock, firstFrame);
    figures.openFirstFrameMs = first.ms;
    figures.openCpuMs = first.cpuMs;
    // The former reading: up to an idle after one more frame.
    runUntilComplete(ui::endOfFrame(root, 2000ms));
    figures.openIdleMs = bench::milliseconds(Clock::now() - clicked);
    figures.openIdleCpuMs = threadCpuMs() - clickedCpu;
    pumpUntil([&] { return !layer.pageTransitionRunning(); });
    transition.detach();
    figures.transition = transition.json();

    auto* view = dynamic_cast<ui::MediaViewerView*>(root.navigator().top()->view());
    if (view == nullptr) return std::nullopt;
    auto& content = view->content();
    auto currentPage = [&] { return content.pageFor(content.currentItem().id); };
    if (!pumpUntil([&] { return currentPage() && currentPage()->hasPicture(); })) return std::nullopt;

    // Paging: one step every 400 ms, each from rest.
    bench::UiFrameStats slide;
    slide.attach(content);
    std::vector<double> sharp;
    for (int step = 0; step < kPagingSteps; ++step) {
      const auto start = Clock::now();
      bool settled = false;
      sigc::connection connection = content.pager().signal_settled().connect([&] { settled = true; });
      content.showNextItem();
      pumpUntil([&] { return settled; }, 2000ms);
      connection.disconnect();
      const auto rest = Clock::now();
      pumpUntil([&] { return currentPage() && currentPage()->hasPicture(); });
      sharp.push_back(bench::milliseconds(Clock::now() - rest));
      const auto left = 400ms - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      if (left.count() > 0) pumpFor(left);
    }
    slide.detach();
    figures.slide = slide.json();
    figures.sharpAfterSettle = bench::summarize(sharp);

    // The slideshow with fades.
    bench::UiFrameStats fade;
    content.toggleSlideshow();
    bool inTransition = false;
    std::vector<double> startMs, startCpuMs;
    const auto until = Clock::now() + std::chrono::seconds(2 * kSlideshowTicks + 4);
    while (figures.ticks < kSlideshowTicks && Clock::now() < until) {
      const auto stepStart = Clock::now();
      const double stepCpu = threadCpuMs();
      const bool dispatched = g_main_context_iteration(nullptr, FALSE);
      const double stepMs = bench::milliseconds(Clock::now() - stepStart);
      const double stepCpuMs = threadCpuMs() - stepCpu;
      if (!dispatched) g_usleep(200);
      const auto& snapshot = content.timing().snapshot();
      if (snapshot && !inTransition) {
        inTransition = true;
        ++figures.ticks;
        // The slideshow's tick started the fade in this step.
        startMs.push_back(stepMs);
        startCpuMs.push_back(stepCpuMs);
        const auto& incoming = content.items()[static_cast<std::size_t>(snapshot->incoming)];
        if (auto* page = content.pageFor(incoming.id); page && page->hasPicture()) ++figures.incomingReady;
        fade.attach(content);
      } else if (!snapshot && inTransition) {
        inTransition = false;
        fade.detach();
      }
    }
    fade.detach();
    figures.fade = fade.json();
    figures.fadeStartMs = bench::summarize(startMs);
    figures.fadeStartCpuMs = bench::summarize(startCpuMs);

    // A fade's picture of a page, alone.
    if (auto* page = currentPage()) {
      std::vector<double> pictureMs, pictureCpuMs;
      Cairo::RefPtr<Cairo::Surface> picture;
      for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        const double startCpu = threadCpuMs();
        picture = ui::windowPictureOf(*page, std::move(picture));
        pictureMs.push_back(bench::milliseconds(Clock::now() - start));
        pictureCpuMs.push_back(threadCpuMs() - startCpu);
        // Fades are seconds apart, the display served in between: cairo
        // reuses its copy of the page's picture on the server only once the
        // server has caught up, and sends the picture again before.
        gdk_display_sync(gdk_display_get_default());
      }
      figures.pagePictureMs = bench::summarize(pictureMs);
      figures.pagePictureCpuMs = bench::summarize(pictureCpuMs);
    }
    content.popWithCurrentItems();
    pumpUntil([&] { return !layer.pageTransitionRunning() && root.navigator().stack().size() == 1; });
    window.remove();
  }
  pumpUntil([&] { return decoded.pending() == 0; });
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(LUMAREX_BENCH_DATA);
  const fs::path album = ensureAlbum(dir);
  bench::readWholeFile(album / "p00.jpg");

  std::optional<bench::PrivateSession> session;
  if (!g_getenv("DISPLAY")) {
    session.emplace("ui_viewer");
    if (!session->ok()) {
      std::fprintf(stderr, "ui_viewer: no display\n");
      return 1;
    }
    g_setenv("DISPLAY", (":" + session->displayNumber()).c_str(), TRUE);
  }
  g_setenv("GDK_BACKEND", "x11", TRUE);
  g_setenv("GDK_SCALE", "1", TRUE);
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  Gtk::Main::init_gtkmm_internals();

  const auto figures = run(album);
  if (!figures) {
    std::fprintf(stderr, "ui_viewer: the viewer did not come up\n");
    return 1;
  }
  const auto& s = figures->sharpAfterSettle;
  std::printf(
      "{\"bench\":\"ui_viewer\",\"window\":\"%dx%d\",\"pictures\":\"%d x 6000x4000 JPEG\","
      "\"open_first_frame_ms\":%.1f,\"open_cpu_ms\":%.1f,\"target_open_first_frame_ms\":16,"
      "\"open_split\":{\"push_ms\":%.1f,\"push_cpu_ms\":%.1f,\"then_frame_ms\":%.1f,\"then_frame_cpu_ms\":%.1f},"
      "\"open_to_idle_ms\":%.1f,\"open_to_idle_cpu_ms\":%.1f,"
      "\"transition\":%s,\"target_transition_draw_p95_ms\":10,"
      "\"sharp_after_settle_ms\":{\"count\":%zu,\"p50\":%.1f,\"p95\":%.1f,\"max\":%.1f},"
      "\"target_sharp_p95_ms\":50,\"slide\":%s,\"target_slide_draw_p99_ms\":12,"
      "\"fade\":%s,\"target_fade_draw_p95_ms\":10,"
      "\"fade_start\":{\"count\":%zu,\"wall_ms\":{\"p50\":%.1f,\"max\":%.1f},\"cpu_ms\":{\"p50\":%.1f,\"max\":%.1f}},"
      "\"page_picture\":{\"count\":%zu,\"wall_ms\":{\"p50\":%.1f,\"max\":%.1f},\"cpu_ms\":{\"p50\":%.1f,\"max\":%.1f}},"
      "\"ticks\":%d,\"incoming_ready\":%d}\n",
      kWidth, kHeight, kPictures, figures->openFirstFrameMs, figures->openCpuMs, figures->pushMs, figures->pushCpuMs,
      figures->openFirstFrameMs - figures->pushMs, figures->openCpuMs - figures->pushCpuMs, figures->openIdleMs,
      figures->openIdleCpuMs, figures->transition.c_str(), s.count, s.p50, s.p95, s.max, figures->slide.c_str(),
      figures->fade.c_str(), figures->fadeStartMs.count, figures->fadeStartMs.p50, figures->fadeStartMs.max,
      figures->fadeStartCpuMs.p50, figures->fadeStartCpuMs.max, figures->pagePictureMs.count,
      figures->pagePictureMs.p50, figures->pagePictureMs.max, figures->pagePictureCpuMs.p50,
      figures->pagePictureCpuMs.max, figures->ticks, figures->incomingReady);
  return 0;
}
