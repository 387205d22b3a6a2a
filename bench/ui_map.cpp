// Timed CLI on a private Xvfb display, window 1600 × 1000: the map screen
// over 50,000 generated photographs, every one with a position and a place
// stored and the scan mark present, so nothing goes to the indexer. Tiles
// come from a closed loopback port (grey map), so only our own drawing is
// timed. Prints:
//   first_pins      opening the screen → the first painted frame with pins
//                   (target <= 500 ms)
//   zoom_to_frame   a zoom level change → the regrouped pins' next painted
//                   frame: wall time and this thread's CPU time side by
//                   side (target p95 <= 33 ms, two frames)
//   ui_map
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <netinet/in.h>
#include <osm-gps-map.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_location_repository.hpp"
#include "services/http/http_client.hpp"
#include "support/cli_bench.hpp"
#include "support/private_session.hpp"
#include "support/ui_frame_stats.hpp"
#include "ui/features/map/osm_gps_map_view.hpp"
#include "ui/screens/map/media_map_content.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
// The eight cities are used in turn, so each one gets 6,250 of these.
constexpr int kItems = 50000;
constexpr int kOpenRounds = 5;
// One pass asks for 22 levels, 2 up to 12 and 11 down to 1, so four passes give at most 88 zoom
// samples.
constexpr int kZoomRounds = 4;

// The place name is stored once per city and copied to each photograph generated around it.
struct City {
  double lat;
  double lon;
  MediaPlaceName place;
};

const City kCities[] = {
    {48.8566, 2.3522, {"Paris", "Île-de-France", "FR", "France"}},
    {40.7128, -74.006, {"New York", "New York", "US", "United States"}},
    {52.52, 13.405, {"Berlin", "Berlin", "DE", "Germany"}},
    {41.8933, 12.4829, {"Roma", "Lazio", "IT", "Italy"}},
    {35.0116, 135.7681, {"Kyoto", "Kyoto", "JP", "Japan"}},
    {-33.0472, -71.6127, {"Valparaíso", "Valparaíso", "CL", "Chile"}},
    {38.7223, -9.1393, {"Lisboa", "Lisboa", "PT", "Portugal"}},
    {-33.8688, 151.2093, {"Sydney", "New South Wales", "AU", "Australia"}},
};

// Counts CPU time of the calling thread alone. Work on other threads and time spent blocked show
// up in the wall figures but not here.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Binds a loopback socket, reads back the port the kernel gave it and closes it without ever
// listening, so tile requests are refused at once instead of reaching a server.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port stays 0, which asks the kernel to pick a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Photographs spread around eight cities, up to about 20 km out, so each
// zoom level groups them differently.
struct Generated {
  std::vector<AlbumMediaItem> items;
  MediaMapPorts::Locations records;
};

// Uses no random source: every value follows from the index, so figures from different runs
// compare the same library.
Generated generated() {
  Generated out;
  out.items.reserve(kItems);
  for (int i = 0; i < kItems; ++i) {
    AlbumMediaItem item;
    // Forty albums of 1,250 files. As 40 is a multiple of the eight cities, all files of one album
    // lie around the same city: album-11 holds items 11, 51, 91 and so on, all in city 3.
    const std::string album = "album-" + std::to_string(i % 40);
    char name[64];
    std::snprintf(name, sizeof name, "IMG_%06d.jpg", i);
    item.albumId = album;
    item.relativePath = name;
    item.fileName = name;
    item.id = albumMediaItemId(album, name);
    item.path = "/nonexistent/lumarex-bench/" + album + "/" + name;
    item.type = AlbumMediaType::image;
    item.sizeBytes = 100000 + i;
    const City& city = kCities[static_cast<std::size_t>(i) % std::size(kCities)];
    // Longitude offset from -0.2 to 0.2 degrees in steps of 0.0001. Item 1 gives 7919 % 4001 =
    // 3918, less 2000 is 1918, so 0.1918 degrees east.
    const double dx = static_cast<double>((i * 7919) % 4001 - 2000) / 10000.0;
    const double dy = static_cast<double>((i * 104729) % 4001 - 2000) / 10000.0;
    // The key is made by the repository's own function, so lookups by item match. It has to be
    // computed before the item is moved into the list below.
    out.records[MediaLocationRepository::keyFor(item)] =
        MediaLocation{metadata::MediaCoordinates{city.lat + dy, city.lon + dx}, city.place};
    out.items.push_back(std::move(item));
  }
  return out;
}

// Expects both series to come from the same steps; the printed n is the count of the wall series.
void printSeries(const char* name, const std::vector<double>& wall, const std::vector<double>& cpu) {
  const auto w = bench::summarize(wall);
  const auto c = bench::summarize(cpu);
  std::printf("  %-14s wall p50 %6.2f  p95 %6.2f  max %6.2f | cpu p50 %6.2f  p95 %6.2f  max %6.2f  (n=%zu)\n", name,
              w.p50, w.p95, w.max, c.p50, c.p95, c.max, w.count);
}

}  // namespace

int main() {
  std::setlocale(LC_NUMERIC, "C");
  bench::PrivateSession session("ui_map");
  if (!session.ok()) {
    std::fprintf(stderr, "ui_map: could not start Xvfb or dbus-daemon\n");
    // The exit status is 0 here too, so a run without a display shows itself by the message and
    // the absent figures.
    return 0;
  }
  // The environment has to be set before gtk_init, which opens the display it names. The last
  // argument replaces values inherited from the user's desktop session.
  setenv("DISPLAY", (":" + session.displayNumber()).c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GDK_SCALE", "1", 1);
  gtk_init(nullptr, nullptr);
  // GTK was started through its C function, so gtkmm's type wrappers must be registered by hand
  // before the first gtkmm widget is made.
  Gtk::Main::init_gtkmm_internals();

  const fs::path root = fs::path(session.root());
  // Two of the ports below hold this by reference, so it must outlive every screen built in the
  // rounds.
  const Generated library = generated();
  SystemClock clock;
  // The .invalid domain is reserved and does not resolve, so no request to this endpoint can reach
  // a real service.
  HttpClient http{ServiceEndpoint("https://api.lumarex.invalid")};
  IoLocalImageThumbnailCache thumbnails{{.directory = root / "thumbs"}};
  ui::DecodedImageCache decoded{256u << 20};
  ui::LocaleScope scope;
  scope.setLocale("en");
  const std::string tiles = "http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png";

  MediaMapPorts ports;
  // The library is const, so each call copies all 50,000 items; that copy is part of the opening
  // time.
  ports.loadAllMedia = [&library]() -> Task<std::vector<AlbumMediaItem>> { co_return library.items; };
  ports.forgetLibraryListing = []() -> Task<void> { co_return; };
  // Ignores the items passed in and hands back the records of the whole library.
  ports.readLocations = [&library](std::vector<AlbumMediaItem>) -> Task<MediaMapPorts::Locations> {
    co_return library.records;
  };
  // A guard: if the screen does ask for indexing, the message shows that the run measured
  // something else, and the run goes on with empty progress.
  ports.indexLocations = [](std::vector<AlbumMediaItem>, std::function<bool()>,
                            std::function<void(MediaLocationIndexProgress)>) -> Task<MediaLocationIndexProgress> {
    std::fprintf(stderr, "ui_map: the indexer was asked for, though every position is stored\n");
    co_return MediaLocationIndexProgress{};
  };
  ports.readMark = []() -> Task<std::optional<LibraryScanMark>> {
    co_return LibraryScanMark{localtime::fromClock(std::chrono::system_clock::now())};
  };
  // Writing and clearing the mark do nothing, so each round starts from the same stored state.
  ports.writeMark = [](LibraryScanMark) -> Task<void> { co_return; };
  ports.clearMark = []() -> Task<void> { co_return; };
  ports.albumTitleForItem = [](const AlbumMediaItem& item) { return item.albumId; };
  ports.now = [] { return localtime::fromClock(std::chrono::system_clock::now()); };

  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  window.set_size_request(kWidth, kHeight);
  window.show();
  // Drains the events of showing the window, so that its first frames are not counted as the
  // screen's.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  int painted = 0;
  GdkFrameClock* frames = gdk_window_get_frame_clock(window.get_window()->gobj());
  // The handler writes to the local counter through a pointer, so it has to be disconnected before
  // main returns.
  const gulong afterPaint =
      g_signal_connect(frames, "after-paint",
                       G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }), &painted);

  std::vector<double> openMs, zoomWall, zoomCpu;
  // Indexed directly by zoom level, so the highest level timed below must not exceed kMapMaxZoom.
  std::size_t groups[ui::kMapMaxZoom + 1] = {};
  // Each round builds a new screen, while the caches, the HTTP client and the tile folder are
  // shared by all rounds.
  for (int round = 0; round < kOpenRounds; ++round) {
    // Taken before construction, so building the screen and its map counts towards first_pins.
    const auto openStart = Steady::now();
    auto screen = std::make_unique<ui::MediaMapContent>(
        ui::MediaMapContentServices{.scope = scope,
                                    .key = ui::NavigatorKey(),
                                    .ports = ports,
                                    .makeMap = [&]() -> std::unique_ptr<ui::MapView> {
                                      auto parsed = TileTemplate::parse(tiles, true);
                                      return std::make_unique<ui::OsmGpsMapView>(
                                          ui::OsmGpsMapViewServices{ui::LocalImageViewServices{thumbnails, decoded},
                                                                    http, clock, root / "map-tiles",
                                                                    lookupAppLocalizations("en")},
                                          std::move(*parsed.value));
                                    },
                                    .tileCredit = std::nullopt,
                                    .openPlace = [](std::string, std::vector<AlbumMediaItem>) {}},
        [] {});
    window.add(*screen);
    screen->show();
    const auto limit = openStart + std::chrono::seconds(30);
    while (screen->state().places().empty() && Steady::now() < limit) g_main_context_iteration(nullptr, TRUE);
    // Read once the places exist, so a frame painted earlier, without pins, cannot end the wait.
    const int framesAtPins = painted;
    while (painted == framesAtPins && Steady::now() < limit) g_main_context_iteration(nullptr, TRUE);
    // A round that times out adds no sample, which shows as n below 5.
    if (Steady::now() >= limit) {
      std::fprintf(stderr, "ui_map: no pins shown within 30 s\n");
    } else {
      openMs.push_back(bench::milliseconds(Steady::now() - openStart));
    }

    // Zoom in level by level and back out, each step to its painted frame.
    auto* view = dynamic_cast<ui::OsmGpsMapView*>(screen->map());
    // Zooming is timed in the first round alone; the other rounds only add opening times.
    if (round == 0 && view != nullptr) {
      OsmGpsMap* map = OSM_GPS_MAP(view->canvas().gobj());
      for (int pass = 0; pass < kZoomRounds; ++pass) {
        std::vector<int> levels;
        for (int z = 2; z <= 12; ++z) levels.push_back(z);
        for (int z = 11; z >= 1; --z) levels.push_back(z);
        for (const int z : levels) {
          // Setting the level the map already has would change nothing to time. This can happen on
          // the first step, depending on the level the map opens at.
          if (view->zoom() == z) continue;
          const int framesBefore = painted;
          const auto start = Steady::now();
          const double cpuStart = threadCpuMs();
          osm_gps_map_set_zoom(map, z);
          // One deadline covers both waits. They poll without blocking, so it is checked even when
          // no event arrives, and the CPU figure includes that polling.
          const auto stepLimit = start + std::chrono::seconds(10);
          while (screen->state().level() != z && Steady::now() < stepLimit) g_main_context_iteration(nullptr, FALSE);
          // Frames painted while the old grouping was still in place do not count: with 40 frames
          // before the change and 42 when the level arrives, the step ends at frame 43.
          const int framesAtLevel = std::max(painted, framesBefore);
          while (painted == framesAtLevel && Steady::now() < stepLimit) g_main_context_iteration(nullptr, FALSE);
          // A step that times out is left out of both series, which keeps wall and CPU samples
          // paired.
          if (Steady::now() >= stepLimit) {
            std::fprintf(stderr, "ui_map: zoom %d not shown (level %d)\n", z, screen->state().level());
            continue;
          }
          zoomCpu.push_back(threadCpuMs() - cpuStart);
          zoomWall.push_back(bench::milliseconds(Steady::now() - start));
          // Later visits to a level overwrite earlier ones, so the table shows the last one.
          groups[z] = screen->state().places().size();
        }
      }
    }
    // Straight after the last frame, with the widget's own redraw still
    // queued: the view's teardown takes it away.
    window.remove();
    screen.reset();
    // Lets work left by the teardown run before the next round, but at most 50 iterations, so
    // sources that stay ready cannot hold it up.
    for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }
  g_signal_handler_disconnect(frames, afterPaint);

  // Stays at zero if the load cannot be read.
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("ui_map: %d placed items around %zu cities, load %.2f %.2f %.2f\n", kItems, std::size(kCities), load[0],
              load[1], load[2]);
  std::printf("  pins per level:");
  // Covers the same levels as the zoom steps; one that was not timed prints 0.
  for (int z = 1; z <= 12; ++z) std::printf(" %d:%zu", z, groups[z]);
  std::printf("\n");
  const auto open = bench::summarize(openMs);
  std::printf("  %-14s p50 %6.1f  max %6.1f  (n=%zu, target <= 500)\n", "first_pins", open.p50, open.max, open.count);
  printSeries("zoom_to_frame", zoomWall, zoomCpu);
  // Targets are printed for the reader; missing them does not change the exit status.
  std::printf("  targets: zoom_to_frame wall p95 <= 33 ms\n");
  window.hide();
  return 0;
}
