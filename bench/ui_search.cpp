// Timed CLI on a private Xvfb display, window 1600 × 1000: the search screen
// over 100,000 generated items (ten albums' worth of names and capture
// dates over five years), 80,000 of them with a place stored in a real
// location box. Prints:
//   index_ms        opening the screen → the first index built, the
//                   location box's read of 100,000 keys included
//                   (target <= 500 ms), wall time and this thread's CPU
//                   time side by side
//   key_to_frame    a 12-character query ("photos paris") typed one key at
//                   a time, each from the key event to the window's next
//                   painted frame: wall time and this thread's CPU time
//                   side by side (target p95 <= 33 ms, two frames), over
//                   five rounds of typing
//   ui_search
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/timers.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/settings_provider.hpp"
#include "repositories/albums/album_repository.hpp"
#include "repositories/albums/album_storage_backend_io.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/tag_repository.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "support/cli_bench.hpp"
#include "support/private_session.hpp"
#include "support/ui_frame_stats.hpp"
#include "ui/screens/search/library_search_content.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr int kItems = 100000;
constexpr int kRounds = 5;
constexpr const char* kQuery = "photos paris";

// Item i takes entry (i / 5) % 8, so the places come in blocks of five items and repeat every 40.
// Items 0 to 3 and 40 to 43 are in Paris, for example, which gives the query's second word 10,000
// stored matches out of the 100,000 items.
const MediaPlaceName kPlaces[] = {
    {"Paris", "Île-de-France", "FR", "France"},  {"New York", "New York", "US", "United States"},
    {"York", "England", "GB", "United Kingdom"}, {"Constanța", "Constanța", "RO", "Romania"},
    {"Zürich", "Zürich", "CH", "Switzerland"},   {"Lisboa", "Lisboa", "PT", "Portugal"},
    {"Kyoto", "Kyoto", "JP", "Japan"},           {"Valparaíso", "Valparaíso", "CL", "Chile"},
};

// Counts CPU time of the calling thread alone: work handed to other threads and time spent blocked
// do not appear in it. Only the difference between two calls on the same thread means something.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Every field is derived from the index, without randomness, so each run searches the same
// library. Item 67, for example, lands in album-7 as VID_20220202_000067.mp4: 67 % 5 gives 2022,
// 67 / 5 % 12 gives month 2, 67 / 60 gives day 2, and 67 % 9 == 4 makes it a video.
std::vector<AlbumMediaItem> generatedItems() {
  std::vector<AlbumMediaItem> items;
  items.reserve(kItems);
  for (int i = 0; i < kItems; ++i) {
    AlbumMediaItem item;
    const std::string album = "album-" + std::to_string(i % 10);
    char name[64];
    const int year = 2020 + i % 5;
    const int month = 1 + (i / 5) % 12;
    // Stays within 1 to 28, so the date is valid in every month, February included.
    const int day = 1 + (i / 60) % 28;
    const bool video = i % 9 == 4;
    // The six-digit index keeps names unique even where dates repeat. A name is 23 characters
    // long, well inside the buffer.
    std::snprintf(name, sizeof name, "%s_%04d%02d%02d_%06d.%s", video ? "VID" : "IMG", year, month, day, i,
                  video ? "mp4" : "jpg");
    item.albumId = album;
    item.relativePath = name;
    item.fileName = name;
    item.id = albumMediaItemId(album, name);
    item.path = "/nonexistent/lumarex-bench/" + album + "/" + name;
    item.type = video ? AlbumMediaType::video : AlbumMediaType::image;
    item.sizeBytes = 100000 + i;
    item.takenAt = localtime::fromLocal(localtime::CivilTime{year, month, day, 12});
    item.modifiedAt = *item.takenAt;
    items.push_back(std::move(item));
  }
  return items;
}

// The albums state (of an empty albums folder), the settings and the caches
// of one app start, with a location box of its own.
struct Library {
  // Loads settings and albums to completion before returning, so the timed part starts from a
  // loaded state. The callbacks capture their paths by value and so do not depend on this
  // constructor's locals.
  explicit Library(const fs::path& support) {
    const fs::path albumsRoot = support / "albums";
    fs::create_directories(albumsRoot);
    // The box opener gets its root before the loads below run and before the location box is
    // written, so the data goes under this run's own directory.
    boxes.rootAt(support);
    IoAlbumStorageBackend::Options backendOptions;
    backendOptions.supportDirectory = support;
    const std::string root = albumsRoot.string();
    AlbumRepositoryOptions options;
    options.defaultFolder = [root]() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{true, root};
    };
    albums = std::make_unique<AlbumRepository>(
        boxes, std::make_unique<IoAlbumStorageBackend>(backendOptions), clock, [root] { return std::optional(root); },
        options);
    // The services take a reference to the repository, so it has to be built first. It is also
    // declared before the provider, and so is destroyed after it.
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
    scope.setLocale("en");
  }
  // Runs before any member is destroyed, so work the provider still has under way ends while the
  // repositories, boxes and timers it uses exist. Each pass blocks until the loop has something to
  // dispatch.
  ~Library() {
    while (!state->idle()) g_main_context_iteration(nullptr, TRUE);
  }

  // Declaration order matters from here on: the opener is built from the lock, and the tag and
  // location repositories from the opener. Members are destroyed in reverse, so each one goes
  // before what it refers to.
  SystemClock clock;
  GLibTimers timers;
  AppInstanceLock lock;
  AppBoxOpener boxes{lock};
  TagRepository tags{boxes};
  std::unique_ptr<AlbumRepository> albums;
  std::unique_ptr<AlbumsProvider> state;
  std::unique_ptr<SettingsProvider> settings;
  MediaLocationRepository places{boxes};
  IoLocalImageThumbnailCache thumbnails{{.directory = fs::temp_directory_path() / "lumarex-bench-ui-search-thumbs"}};
  ui::DecodedImageCache decoded{256u << 20};
  ui::LocaleScope scope;
};

// A key event as the display delivers it, handed to GTK's event dispatch
// (the private display's keyboard is not the bench's to drive).
void sendKey(Gtk::Window& window, guint keyval, GdkEventType type) {
  GdkDisplay* display = gdk_display_get_default();
  GdkEvent* event = gdk_event_new(type);
  // The event owns a reference to its window, which gdk_event_free releases; without the extra
  // reference here the window's own count would drop with each key.
  event->key.window = static_cast<GdkWindow*>(g_object_ref(window.get_window()->gobj()));
  event->key.send_event = FALSE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  // Stays null when the keymap has no entry for the key value. The hardware code is then left at
  // zero, and g_free accepts the null pointer.
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  // Dispatches synchronously, so the event can be freed right after.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Wall and CPU times are summarised apart, so the two p95 figures in a row may come from different
// keys. The count is taken from the wall series; the caller adds to both together.
void printSeries(const char* name, const std::vector<double>& wall, const std::vector<double>& cpu) {
  const auto w = bench::summarize(wall);
  const auto c = bench::summarize(cpu);
  std::printf("  %-14s wall p50 %6.2f  p95 %6.2f  max %6.2f | cpu p50 %6.2f  p95 %6.2f  max %6.2f  (n=%zu)\n", name,
              w.p50, w.p95, w.max, c.p50, c.p95, c.max, w.count);
}

}  // namespace

int main() {
  std::setlocale(LC_NUMERIC, "C");
  bench::PrivateSession session("ui_search");
  // Ends with status 0, so a machine that lacks these programs does not count as a failed run;
  // only stderr tells.
  if (!session.ok()) {
    std::fprintf(stderr, "ui_search: could not start Xvfb or dbus-daemon\n");
    return 0;
  }
  // The environment has to be set before gtk_init, which opens the display it names. A scale of 1
  // keeps the window's size equal to its size in pixels.
  setenv("DISPLAY", (":" + session.displayNumber()).c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GDK_SCALE", "1", 1);
  gtk_init(nullptr, nullptr);
  // GTK was started through its C function, so gtkmm's type and wrapper tables have to be set up
  // separately before the first C++ widget.
  Gtk::Main::init_gtkmm_internals();

  const fs::path support = fs::path(session.root()) / "support";
  fs::create_directories(support);
  Library library(support);
  const std::vector<AlbumMediaItem> items = generatedItems();
  {
    std::map<std::string, MediaLocation> records;
    for (int i = 0; i < kItems; ++i) {
      // Leaves out items 4, 9, 14 and so on, one in five, so the index also meets items without a
      // stored place.
      if (i % 5 == 4) continue;
      const auto& item = items[static_cast<std::size_t>(i)];
      records[MediaLocationRepository::keyFor(item)] =
          MediaLocation{metadata::MediaCoordinates{48.0, 2.0}, kPlaces[(i / 5) % std::size(kPlaces)]};
    }
    // The write is done before the first screen opens and is reported on stderr only, so it is no
    // part of index_ms.
    const auto written = Steady::now();
    runUntilComplete(library.places.writeAll(std::move(records)));
    std::fprintf(stderr, "ui_search: places stored in %.0f ms\n", bench::milliseconds(Steady::now() - written));
  }

  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  window.set_size_request(kWidth, kHeight);
  // The window must be shown before its GDK window, and with it the frame clock, can be fetched
  // below. Draining the loop also keeps the first layout and paint out of the first round.
  window.show();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }

  // Frames painted, counted by the window's frame clock.
  int painted = 0;
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  // The handler writes to a local counter through a raw pointer, so it must be disconnected before
  // that counter goes out of scope.
  const gulong afterPaint = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }), &painted);

  // The index series get one value a round. The key series get up to twelve, so 60 over five
  // rounds if no key times out.
  std::vector<double> indexMs, indexCpu, keyWall, keyCpu;
  for (int round = 0; round < kRounds; ++round) {
    // The clock starts before the screen is built, so its construction, the media load and the
    // location read all count. Each round builds a new screen, while the library and its caches
    // are shared by all rounds.
    const auto openStart = Steady::now();
    const double openCpu = threadCpuMs();
    // The callbacks hold the items and the library by reference; both outlive the screen, which is
    // reset at the end of the round. Returning the items copies the whole vector, and that copy
    // falls within the timed span.
    auto screen = std::make_unique<ui::LibrarySearchContent>(
        ui::LibrarySearchServices{
            .view = {.albums = *library.state,
                     .settings = *library.settings,
                     .images = {library.thumbnails, library.decoded},
                     .scope = library.scope,
                     .key = ui::NavigatorKey(),
                     .openViewer = {},
                     .actionContext = {},
                     .sync = std::nullopt,
                     .currentYear = 2026},
            .loadAllMedia = [&items]() -> Task<std::vector<AlbumMediaItem>> { co_return items; },
            .readLocations = [&library](MediaItems all) { return library.places.readAllShared(std::move(all)); },
            .now = [] { return localtime::fromClock(std::chrono::system_clock::now()); },
        },
        [] {}, 24);
    window.add(*screen);
    screen->show();
    while (screen->indexesBuilt() == 0) g_main_context_iteration(nullptr, TRUE);
    indexMs.push_back(bench::milliseconds(Steady::now() - openStart));
    indexCpu.push_back(threadCpuMs() - openCpu);
    window.present();
    screen->field().grab_focus();
    // Typing needs the field focused. The loop polls without blocking so that the five-second
    // limit is checked even when no event comes; once it expires, typing goes ahead anyway.
    for (const auto until = Steady::now() + std::chrono::seconds(5);
         !screen->field().has_focus() && Steady::now() < until;) {
      g_main_context_iteration(nullptr, FALSE);
    }
    for (const char* c = kQuery; *c != '\0'; ++c) {
      const std::size_t before = screen->queryText().size();
      const auto start = Steady::now();
      const double cpuStart = threadCpuMs();
      // Goes through unsigned char so that no byte is sign-extended. The query is sent byte by
      // byte, so it has to stay ASCII.
      const guint keyval = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(*c)));
      sendKey(window, keyval, GDK_KEY_PRESS);
      sendKey(window, keyval, GDK_KEY_RELEASE);
      // The key's text arrives, then the frame that shows its results.
      const auto limit = start + std::chrono::seconds(10);
      while (screen->queryText().size() == before && Steady::now() < limit) g_main_context_iteration(nullptr, FALSE);
      // The baseline is taken only once the text has changed, so a frame painted earlier cannot
      // end the measurement. If 7 frames were painted by then, the wait ends at 8.
      const int framesAtText = painted;
      while (painted == framesAtText && Steady::now() < limit) g_main_context_iteration(nullptr, FALSE);
      // One ten-second limit covers both waits. A key that exceeds it is reported and left out of
      // both series, which lowers the printed n.
      if (Steady::now() >= limit) {
        std::fprintf(stderr, "ui_search: key '%c' not shown (text %zu, frames %d)\n", *c, screen->queryText().size(),
                     painted - framesAtText);
        continue;
      }
      // The waits above poll without blocking, so this figure includes the polling as well as the
      // work of handling the key and painting.
      keyCpu.push_back(threadCpuMs() - cpuStart);
      keyWall.push_back(bench::milliseconds(Steady::now() - start));
    }
    // The screen is taken out of the window before it is destroyed, leaving the window free for
    // the next round. The drain that follows stops when nothing is pending, or after 50 passes if
    // sources keep firing.
    window.remove();
    screen.reset();
    for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }
  // The library's destructor may run the main loop again after the counter is gone, so the handler
  // has to be removed here.
  g_signal_handler_disconnect(clock, afterPaint);

  // Stays at zero if the load average cannot be read.
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("ui_search: %d items, %d with a place, query \"%s\" typed %d times, load %.2f %.2f %.2f\n", kItems,
              kItems / 5 * 4, kQuery, kRounds, load[0], load[1], load[2]);
  const auto idx = bench::summarize(indexMs);
  const auto idxCpu = bench::summarize(indexCpu);
  std::printf("  %-14s p50 %6.1f  max %6.1f | cpu p50 %6.1f  max %6.1f  (n=%zu, target <= 500)\n", "index_ms", idx.p50,
              idx.max, idxCpu.p50, idxCpu.max, idx.count);
  printSeries("key_to_frame", keyWall, keyCpu);
  std::printf("  targets: key_to_frame wall p95 <= 33 ms\n");
  window.hide();
  return 0;
}
