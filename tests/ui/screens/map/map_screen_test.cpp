// The map screen in a real app root over a real library in a temporary
// folder: photographs with positions written by exiftool, read by the real
// location indexer and its helper process, named from the shipped place
// list; tiles from the tests' tile server. Checked in English and German,
// light and midnight.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "providers/neighbours/media_view_count_sink.hpp"
#include "repositories/library_scan_marks.hpp"
#include "services/intelligence/media_location_indexer.hpp"
#include "services/intelligence/place_list.hpp"
#include "services/worker/killable_worker.hpp"
#include "tile_server/tile_server.hpp"
#include "ui/features/map/osm_gps_map_view.hpp"
#include "ui/features/viewer/media_viewer_content.hpp"
#include "ui/features/viewer/media_viewer_page.hpp"
#include "ui/screens/map/map_place_view.hpp"
#include "ui/screens/map/media_map_content.hpp"
#include "ui/screens/screen_route_fixture.hpp"
#include "ui/screens/utility/utility_media_view_content.hpp"
#include "ui/screens/viewer/media_viewer_view.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes one small JPEG of a single colour. A failed save throws, which ends the test during its
// setup instead of letting it run on with a library that lacks files.
void writeJpeg(const std::string& path) {
  // 32 by 24 pixels, 8 bits a channel, no alpha. The new buffer starts uninitialised, so the fill
  // below is what gives the picture defined content.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 24);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  GError* error = nullptr;
  // The trailing nullptr ends the variadic list of option names and values; here the list is
  // empty.
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, nullptr);
  // Released before the result is looked at, so that the throw does not leak it.
  g_object_unref(pixbuf);
  if (!saved) throw std::runtime_error(error ? error->message : "jpeg not written");
}

// Writes a position into every file, with one exiftool run.
void writePosition(const std::vector<std::string>& paths, double lat, double lon) {
  // The sign is carried by the reference letter and the number is written without it: -74.006
  // becomes 74.006000 with W, and 52.52 becomes 52.520000 with N. Zero counts as N and E.
  std::string command = "exiftool -q -overwrite_original -GPSLatitude=" + std::to_string(std::abs(lat)) +
                        " -GPSLatitudeRef=" + (lat < 0 ? "S" : "N") +
                        " -GPSLongitude=" + std::to_string(std::abs(lon)) +
                        " -GPSLongitudeRef=" + (lon < 0 ? "W" : "E");
  // The quotes keep a folder name with a space, such as "New York", together as one shell
  // argument.
  for (const auto& path : paths) command += " '" + path + "'";
  // The result is also non-zero when the shell cannot find exiftool, so a machine without it fails
  // here and not later with an empty map.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("exiftool failed");
}

// Gives a loopback port on which nothing listens. Binding to port 0, which the zeroed address
// stands for, makes the kernel choose a free one; closing the socket without ever listening leaves
// that number refusing connections.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // The chosen port is known only after the bind, so the address is read back from the socket into
  // the same structure.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The port is held in network byte order and has to be turned round before it goes into a URL.
  return ntohs(address.sin_port);
}

// Turns a malformed template into an exception, so the caller gets a usable value and never an
// empty one.
TileTemplate templateOf(const std::string& text) {
  auto parsed = TileTemplate::parse(text, true);
  if (!parsed.value) throw std::invalid_argument("bad template");
  return std::move(*parsed.value);
}

// Joins the real map screen to the library and lets the test decide when indexing goes on. The
// usual order is makeLibrary, mountMap, finishIndexing, then a wait for the pins before anything
// is clicked. Map, place pages and viewer share the thumbnails and decoded images held here, and
// the counters record what the screen asked for.
class MapScreenTest : public ScreenRouteTest {
 protected:
  void SetUp() override {
    MediaActionsTest::SetUp();
    tileRoot = library.home + "/map-tiles";
  }
  void TearDown() override {
    // The widgets go first, then the wait lets decodes they had started run out. The base is taken
    // down only when none is pending.
    closeScreen();
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    MediaActionsTest::TearDown();
  }

  // Makes count files named stem0.jpg, stem1.jpg and so on, and returns their paths in that order.
  // An album folder that already exists is fine, which is how a test adds more files to Rome
  // later.
  std::vector<std::string> photos(const std::string& album, const std::string& stem, int count) {
    const std::string folder = library.albumsFolder() + "/" + album;
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back(folder + "/" + stem + std::to_string(i) + ".jpg");
      writeJpeg(paths.back());
    }
    return paths;
  }

  // 20 photographs in each of Berlin, New York and Rome, and 10 without a
  // position: the map is fitted at a level the tile server draws (0 to 4).
  void makeLibrary() {
    // Three places of 20 give the 60 located photographs the tests count; the 10 scans bring the
    // library to 70 files.
    writePosition(photos("Berlin", "berlin", 20), 52.52, 13.405);
    writePosition(photos("New York", "newyork", 20), 40.7128, -74.006);
    writePosition(photos("Rome", "rome", 20), 41.8933, 12.4829);
    photos("Scans", "scan", 10);
    // Comes last, so that the albums are read when all files exist and already carry their
    // positions.
    runUntilComplete(library.albumsState->reload());
  }

  // Connects the screen to the real albums, location store and scan marks. Only indexing is
  // wrapped, to count the runs and hold them. The closures keep references to the albums state and
  // this fixture, so both must outlive the screen.
  MediaMapPorts ports() {
    AlbumsProvider& albums = *library.albumsState;
    MediaMapPorts ports;
    ports.loadAllMedia = [&albums] { return albums.loadAllMedia(); };
    ports.forgetLibraryListing = [&albums] { return albums.forgetLibraryListing(); };
    ports.readLocations = [this](std::vector<AlbumMediaItem> items) {
      return library.places.readAll(std::move(items));
    };
    // The run waits for the test's clock, so that the banner can be looked at.
    ports.indexLocations =
        [this](std::vector<AlbumMediaItem> items, std::function<bool()> isCancelled,
               std::function<void(MediaLocationIndexProgress)> onProgress) -> Task<MediaLocationIndexProgress> {
      // Counted before the wait, so a run that is stopped or left while held counts too.
      ++indexRuns;
      // Nothing moves this clock but time.advance, so a run stays held here for as long as the
      // test likes. The cancel check is handed to the indexer only afterwards, so a stop pressed
      // meanwhile reaches it when the clock moves.
      co_await delay(time, 1s);
      co_return co_await indexer.index(std::move(items), std::move(isCancelled), std::move(onProgress));
    };
    // Reading, writing and clearing all use the kMap mark, the same one the tests read back to see
    // whether a run was recorded as complete.
    ports.readMark = [this] { return library.scanMarks.read(LibraryScanMarks::kMap); };
    ports.writeMark = [this](LibraryScanMark mark) { return library.scanMarks.write(LibraryScanMarks::kMap, mark); };
    ports.clearMark = [this] { return library.scanMarks.clear(LibraryScanMarks::kMap); };
    ports.albumTitleForItem = [&albums](const AlbumMediaItem& item) { return albums.albumTitleForItem(item); };
    ports.now = [] { return localtime::fromClock(std::chrono::system_clock::now()); };
    return ports;
  }

  // Mounts the screen under the route name "/utility", which the back test looks for. The adjust
  // function may replace single ports before the screen is built; without one, the ports stay as
  // they are.
  ui::MediaMapContent& mountMap(const std::string& tileTemplate, std::function<void(MediaMapPorts&)> adjust = {}) {
    return mountScreen<ui::MediaMapContent>("/utility", [this, tileTemplate, adjust] {
      auto screen = std::make_unique<ui::MediaMapContent>(
          ui::MediaMapContentServices{.scope = root_->localeScope(),
                                      .key = key_,
                                      .ports = adjusted(adjust),
                                      .makeMap = [this, tileTemplate]() -> std::unique_ptr<ui::MapView> {
                                        // A real map widget, given the fixture's tile folder and
                                        // the template of this mount, so that two mounts in one
                                        // test share their tile folder.
                                        return std::make_unique<ui::OsmGpsMapView>(
                                            ui::OsmGpsMapViewServices{ui::LocalImageViewServices{thumbnails, decoded},
                                                                      http, clock, tileRoot,
                                                                      lookupAppLocalizations("en")},
                                            templateOf(tileTemplate));
                                      },
                                      .tileCredit = tileCredit,
                                      .openPlace =
                                          [this](std::string title, std::vector<AlbumMediaItem> items) {
                                            openPlace(std::move(title), std::move(items));
                                          }},
          [this] { ++backs; });
      return screen;
    });
  }
  // The place pages it opened go with it.
  void closeScreen() {
    // Makes a second call harmless: TearDown calls this even when the test has closed the screen
    // itself.
    if (!mounted) return;
    while (nav().canPop()) nav().removeRoute(*nav().top());
    flush();
    mounted = false;
  }

  // Stands in for the app's navigation when a place is opened: notes the call and pushes a page
  // with that place's photographs.
  void openPlace(std::string title, std::vector<AlbumMediaItem> items) {
    ++placesOpened;
    // Copied here, because the title is moved into the route's builder further down.
    placeTitle = title;
    ui::RouteConfig config;
    config.name = "map-place";
    config.build = [this, page = ui::MapPlaceView{std::move(title), std::move(items)}](
                       ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      // The year is a constant, so the page does not depend on the date of the run.
      auto view = std::make_unique<ui::UtilityMediaViewContent>(
          ui::UtilityMediaViewServices{
              .albums = *library.albumsState,
              .settings = *settings,
              .images = {thumbnails, decoded},
              .scope = root_->localeScope(),
              .key = key_,
              .openViewer = [this](ui::UtilityViewerRequest request) { return pushViewer(std::move(request)); },
              .actionContext = [this](LifeToken) { return std::optional(context()); },
              .sync = std::nullopt,
              .currentYear = 2026},
          page.config(
              root_->localeScope(), [this] { nav().maybePop(); }, 900));
      // Noted when the route builds its page, not when it is pushed, so tests wait for this
      // pointer before they touch the page. The route owns the widget.
      placePage = view.get();
      return view;
    };
    // The task is kept in the fixture, so it outlives this call.
    placeRoute = nav().push(std::move(config));
  }

  // The app's own viewer route over the place page's list.
  Task<std::optional<ui::MediaViewerRouteResult>> pushViewer(ui::UtilityViewerRequest request) {
    ui::MediaViewerContentServices viewer{.scope = root_->localeScope(),
                                          .settings = *settings,
                                          .timers = time,
                                          .images = {thumbnails, decoded},
                                          .holds = holds,
                                          .viewCounts = views,
                                          .actions = context()};
    // Suspends until the viewer's route is done, then hands its result back to the place page as
    // the type that page expects.
    ui::RouteResult result = co_await nav().push(ui::createMediaViewerRoute(
        std::move(viewer), request.title, static_cast<int>(request.startIndex), request.items, false, std::nullopt));
    co_return ui::resultAs<ui::MediaViewerRouteResult>(result);
  }
  ui::MediaViewerContent* viewer() { return findAs<ui::MediaViewerContent>("media-viewer-content"); }

  // The change is made to a fresh set of ports, so it holds for this mount only.
  MediaMapPorts adjusted(const std::function<void(MediaMapPorts&)>& adjust) {
    MediaMapPorts made = ports();
    if (adjust) adjust(made);
    return made;
  }

  // Needs a screen that has already built its map, so call it after indexing has finished. It
  // throws because a reference cannot stand for a missing map.
  ui::OsmGpsMapView& mapOf(ui::MediaMapContent& screen) {
    auto* view = dynamic_cast<ui::OsmGpsMapView*>(screen.map());
    if (view == nullptr) throw std::runtime_error("no map");
    return *view;
  }
  // Gives the pin's place in the coordinates of the map's canvas, ready for clickAt. A missing pin
  // records a failure and yields 0, 0, so the test goes on but is already marked as failed.
  std::pair<int, int> pinAt(ui::OsmGpsMapView& view, const std::string& id) {
    const auto at = view.pinPoint(id);
    EXPECT_TRUE(at.has_value()) << id;
    return at.value_or(std::pair{0, 0});
  }
  // The id of the pin whose first photograph's file name starts so.
  static std::string pinOf(ui::MediaMapContent& screen, const std::string& stem) {
    for (const auto& place : screen.state().places()) {
      // A pin goes by the id of its place's first photograph. Every place must hold at least one,
      // or front() has nothing to return.
      if (place.items.front().item().fileName.starts_with(stem)) return place.items.front().item().id;
    }
    ADD_FAILURE() << "no pin for " << stem;
    return {};
  }
  // A missing label and an empty one both give an empty string. Where the difference matters, the
  // tests first wait for the label to exist.
  std::string labelText(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label ? std::string(label->get_text()) : std::string();
  }
  // Lets the held indexing run go and waits for the pins it leads to.
  void finishIndexing(ui::MediaMapContent& screen) {
    // The run must have begun before the clock moves: a second that passes earlier would release
    // nothing, and the run would stay held until the wait below times out. A failed ASSERT leaves
    // only this helper, not the test that called it.
    ASSERT_TRUE(pumpUntil([&] { return screen.state().indexing(); }, 10s));
    time.advance(1s);
    // Both flags are needed, as the screen loads the new positions once the indexing is over.
    ASSERT_TRUE(pumpUntil([&] { return !screen.state().indexing() && !screen.state().loading(); }, 30s));
  }

  // Light and midnight, each in English and German, with a screenshot each.
  void checkMapLooks(const std::string& label) {
    for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
      theme->apply(palette.build());
      for (const char* language : {"en", "de"}) {
        root_->localeScope().setLocale(language);
        waitForFrame();
        waitForFrame();
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        // Label, language and theme make up the name, so each call needs its own label or it would
        // write over the four pictures of another.
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    // Back to English and light, because the tests go on to compare English texts after this call.
    root_->localeScope().setLocale("en");
    theme->apply(buildLightTheme());
    waitForFrame();
  }

  TileServer tiles;
  std::string tileRoot;
  // The .invalid domain is reserved and never resolves, so this base address reaches no real
  // service. Tiles are asked for by the full address in their template.
  HttpClient http{ServiceEndpoint("https://api.lumarex.invalid")};
  SystemClock clock;
  FakeSettings settings;
  FakeThumbnailCache thumbnails;
  // Shared by the map, the place page and the viewer. TearDown waits on its pending count.
  ui::DecodedImageCache decoded{64u << 20};
  // Declared before the indexer that uses it: members are built in this order and destroyed in
  // reverse.
  PlaceList placeList{fs::path(LUMAREX_TEST_GAZETTEER)};
  // Writes into the same store that readLocations reads, which is how the positions it finds reach
  // the map. The files are read in chunks by a helper process.
  MediaLocationIndexer indexer{MediaLocationIndexer::Services{
      .store = library.places,
      .placeList = placeList,
      .openPreferences = [store = library.preferences]() -> Task<std::shared_ptr<PreferencesStore>> {
        co_return store;
      },
      .readChunk = killablePositionChunkJob(KillableWorker::platform()),
  }};
  Task<ui::RouteResult> placeRoute;
  // Counts the map screen's own back action. Leaving a place page must not raise it.
  int backs = 0;
  int indexRuns = 0;
  int placesOpened = 0;
  // Read when the screen is built, so a test has to set it before mountMap.
  std::optional<std::string> tileCredit;
  MediaViewerHolds holds;
  NoViewCounts views;
  std::string placeTitle;
  // Not owned, and not cleared when the page goes. Use it only while the page is open.
  ui::UtilityMediaViewContent* placePage = nullptr;
};

TEST_F(MapScreenTest, IndexesThenPinsALabelThePlacePageAndBack) {
  makeLibrary();
  auto& screen = mountMap(tiles.tileTemplate());
  // Nothing stored yet: the scanning view with its stop button.
  ASSERT_TRUE(pumpUntil([&] { return screen.shownBody() == ui::MediaMapContent::Body::scanningWithStop; }, 10s));
  EXPECT_NE(find("map-scanning-stop"), nullptr);
  checkMapLooks("map-scanning");
  finishIndexing(screen);
  EXPECT_EQ(indexRuns, 1);
  ASSERT_EQ(screen.shownBody(), ui::MediaMapContent::Body::map);
  EXPECT_TRUE(screen.headerOverContent());
  ASSERT_TRUE(screen.state().placed());
  // 3 times 20; the 10 scans have no position and are left out.
  EXPECT_EQ(screen.state().placed()->size(), 60u);
  EXPECT_TRUE(runUntilComplete(library.scanMarks.read(LibraryScanMarks::kMap)).has_value());

  auto& view = mapOf(screen);
  // The request count is asked for as well, because a fetcher that has not yet been given a tile
  // could also pass as settled.
  ASSERT_TRUE(pumpUntil(
      [&] { return tiles.requestCount() > 0 && view.fetcher().settled() && screen.state().places().size() == 3; },
      10s));
  ASSERT_TRUE(waitForFrame());
  EXPECT_LE(view.zoom(), 4);
  EXPECT_EQ(labelText("map-summary"), "60 photographs with a location");
  checkMapLooks("map-pins");

  const std::string berlin = pinOf(screen, "berlin");
  auto [x, y] = pinAt(view, berlin);
  clickAt(view.canvas(), x, y);
  ASSERT_TRUE(pumpUntil([&] { return screen.state().selectedId() == berlin; }));
  ASSERT_TRUE(waitForFrame());
  checkMapLooks("map-label");

  // The second click on the selected pin opens its page.
  std::tie(x, y) = pinAt(view, berlin);
  clickAt(view.canvas(), x, y);
  ASSERT_TRUE(pumpUntil([&] { return placePage != nullptr; }));
  EXPECT_EQ(placeTitle, "Berlin");
  ASSERT_TRUE(pumpUntil([&] { return placePage->shownItems() && placePage->shownItems()->size() == 20; }, 10s));
  checkMapLooks("map-place");

  clickWhenReady("utility-back");
  // First the route on top has to be the map's again, then the page's widget has to be gone from
  // the tree; the two need not happen at once.
  ASSERT_TRUE(pumpUntil(
      [&] { return nav().top() != nullptr && nav().top()->name() == std::optional<std::string>("/utility"); }));
  ASSERT_TRUE(pumpUntil([&] { return find("map-place") == nullptr; }));
  ASSERT_EQ(backs, 0);
  EXPECT_EQ(screen.state().selectedId(), berlin) << "back keeps the selection";

  // Refresh: the album folders are looked through again; the photographs
  // copied into one since show the banner over the map, then their pin.
  writePosition(photos("Rome", "porto", 5), 41.1579, -8.6291);
  // The albums are not reloaded by the test, so the button itself has to find the 5 new files.
  clickWhenReady("map-rescan");
  ASSERT_TRUE(pumpUntil([&] { return screen.state().indexing(); }, 10s));
  EXPECT_NE(find("map-indexing-banner"), nullptr);
  EXPECT_FALSE(screen.headerOverContent());
  checkMapLooks("map-banner");
  finishIndexing(screen);
  EXPECT_EQ(indexRuns, 2);
  // The 60 from before and the 5 new ones.
  EXPECT_EQ(screen.state().placed()->size(), 65u);
  EXPECT_EQ(backs, 0);
}

TEST_F(MapScreenTest, AClosedTilePortLeavesAGreyMapWhosePinsStillWork) {
  makeLibrary();
  auto& screen = mountMap("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  finishIndexing(screen);
  auto& view = mapOf(screen);
  // The fetcher must settle even though every tile is refused. The tile server's request count is
  // no use here, since nothing is sent to it.
  ASSERT_TRUE(pumpUntil([&] { return view.fetcher().settled() && screen.state().places().size() == 3; }, 10s));
  ASSERT_TRUE(waitForFrame());
  const std::string rome = pinOf(screen, "rome");
  auto [x, y] = pinAt(view, rome);
  clickAt(view.canvas(), x, y);
  ASSERT_TRUE(pumpUntil([&] { return screen.state().selectedId() == rome; }));
  std::tie(x, y) = pinAt(view, rome);
  clickAt(view.canvas(), x, y);
  ASSERT_TRUE(pumpUntil([&] { return placePage != nullptr; }));
  EXPECT_EQ(placeTitle, "Rome");
}

TEST_F(MapScreenTest, LeavingWhileIndexingChangesNothingLaterAndTheNextVisitGoesOn) {
  makeLibrary();
  {
    // The block ends the reference's life together with the screen that closeScreen destroys.
    auto& screen = mountMap(tiles.tileTemplate());
    ASSERT_TRUE(pumpUntil([&] { return screen.state().indexing(); }, 10s));
    closeScreen();
  }
  // Gives the abandoned run the second it was waiting for; the pumping after it leaves time for
  // any late effect to show before the mark is checked.
  time.advance(1s);
  pumpFor(200ms);
  EXPECT_FALSE(runUntilComplete(library.scanMarks.read(LibraryScanMarks::kMap)).has_value());
  auto& again = mountMap(tiles.tileTemplate());
  finishIndexing(again);
  EXPECT_EQ(again.state().placed()->size(), 60u);
  EXPECT_TRUE(runUntilComplete(library.scanMarks.read(LibraryScanMarks::kMap)).has_value());
}

TEST_F(MapScreenTest, AFailedLoadShowsTheMessageAndANeutralMapNotTheEmptyClaim) {
  makeLibrary();
  auto& screen = mountMap(tiles.tileTemplate(), [](MediaMapPorts& ports) {
    ports.readLocations = [](std::vector<AlbumMediaItem>) -> Task<MediaMapPorts::Locations> {
      throw std::runtime_error("location store unreadable");
      // Never reached, but it makes the lambda a coroutine. Without it the exception would be
      // thrown by the call itself and not when the task is awaited, as a failing store would do
      // it.
      co_return MediaMapPorts::Locations{};
    };
  });
  ASSERT_TRUE(pumpUntil([&] { return screen.state().placed() && !screen.state().loading(); }, 10s));
  EXPECT_EQ(screen.shownBody(), ui::MediaMapContent::Body::map);
  EXPECT_EQ(find("map-empty"), nullptr);
  ASSERT_NE(root_->messages().current(), nullptr);
  EXPECT_EQ(root_->messages().current()->text, lookupAppLocalizations("en").storageOperationFailedMessage());
  // A failed read must not lead to an indexing run, nor to a mark that would make later visits
  // take the library as done.
  EXPECT_EQ(indexRuns, 0);
  EXPECT_FALSE(runUntilComplete(library.scanMarks.read(LibraryScanMarks::kMap)).has_value());
  // The bar says the photographs could not be read, not that none has a
  // location.
  ASSERT_TRUE(pumpUntil([&] { return find("map-summary") != nullptr; }));
  EXPECT_EQ(labelText("map-summary"), lookupAppLocalizations("en").storageOperationFailedMessage());
  EXPECT_NE(labelText("map-summary"), lookupAppLocalizations("en").mapPlacesSummary(0));
  ASSERT_TRUE(waitForFrame());
  expectCleanLayout();
  saveScreenshot(snapshot(), "map-failed-load");
}

TEST_F(MapScreenTest, StopDuringIndexingWritesNoMarkAndTheNextVisitIndexesAgain) {
  makeLibrary();
  {
    auto& screen = mountMap(tiles.tileTemplate());
    ASSERT_TRUE(pumpUntil([&] { return screen.state().indexing(); }, 10s));
    clickWhenReady("map-scanning-stop");
    // The stop was pressed while the run was held; it can only end once the clock has moved.
    time.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return !screen.state().indexing() && !screen.state().loading(); }, 30s));
    EXPECT_EQ(indexRuns, 1);
    EXPECT_FALSE(runUntilComplete(library.scanMarks.read(LibraryScanMarks::kMap)).has_value());
    closeScreen();
  }
  auto& again = mountMap(tiles.tileTemplate());
  finishIndexing(again);
  // Without a mark the second visit starts a run of its own, on top of the stopped one.
  EXPECT_EQ(indexRuns, 2);
  EXPECT_EQ(again.state().placed()->size(), 60u);
  EXPECT_TRUE(runUntilComplete(library.scanMarks.read(LibraryScanMarks::kMap)).has_value());
}

TEST_F(MapScreenTest, ADoubleClickOnAPinOpensItsPlacePageOnce) {
  makeLibrary();
  auto& screen = mountMap(tiles.tileTemplate());
  finishIndexing(screen);
  auto& view = mapOf(screen);
  ASSERT_TRUE(pumpUntil([&] { return view.fetcher().settled() && screen.state().places().size() == 3; }, 10s));
  ASSERT_TRUE(waitForFrame());
  const std::string rome = pinOf(screen, "rome");
  const auto [x, y] = pinAt(view, rome);
  // Both clicks use the same point with no waiting between them, so the second comes before the
  // test has checked any effect of the first.
  clickAt(view.canvas(), x, y);
  clickAt(view.canvas(), x, y);
  ASSERT_TRUE(pumpUntil([&] { return placePage != nullptr; }));
  EXPECT_EQ(placeTitle, "Rome");
  ASSERT_TRUE(pumpUntil([&] { return placePage->shownItems() && placePage->shownItems()->size() == 20; }, 10s));
  // Leaves time for a wrongly opened second page to appear before the count is taken.
  pumpFor(200ms);
  EXPECT_EQ(placesOpened, 1) << "one double click, one page";
}

TEST_F(MapScreenTest, AClickOnTheLabelOpensThePlacePage) {
  makeLibrary();
  auto& screen = mountMap(tiles.tileTemplate());
  finishIndexing(screen);
  auto& view = mapOf(screen);
  ASSERT_TRUE(pumpUntil([&] { return view.fetcher().settled() && screen.state().places().size() == 3; }, 10s));
  ASSERT_TRUE(waitForFrame());
  const std::string newYork = pinOf(screen, "newyork");
  auto [x, y] = pinAt(view, newYork);
  clickAt(view.canvas(), x, y);
  ASSERT_TRUE(pumpUntil([&] { return screen.state().selectedId() == newYork; }));
  ASSERT_TRUE(waitForFrame());
  // The label's card sits just above the selected pin.
  std::tie(x, y) = pinAt(view, newYork);
  // 46 pixels up from the pin's point: with the pin at y 200 the click lands at 154, on the card
  // and not on the pin.
  clickAt(view.canvas(), x, y - 46);
  ASSERT_TRUE(pumpUntil([&] { return placePage != nullptr; }));
  // The album folder is called "New York", so this title shows that the name comes from the place
  // list and not from the folder.
  EXPECT_EQ(placeTitle, "New York City");
  EXPECT_EQ(placesOpened, 1);
}

TEST_F(MapScreenTest, APhotoWhoseFileVanishedOpensAsTheViewersFailurePage) {
  makeLibrary();
  auto& screen = mountMap(tiles.tileTemplate());
  finishIndexing(screen);
  auto& view = mapOf(screen);
  ASSERT_TRUE(pumpUntil([&] { return view.fetcher().settled() && screen.state().places().size() == 3; }, 10s));
  ASSERT_TRUE(waitForFrame());
  // One of Rome's files goes after the map was drawn; the library's listing
  // still names it.
  const std::string rome = pinOf(screen, "rome");
  std::string gonePath;
  // Finds Rome by its pin's id and takes its last photograph, so the first one, whose id names the
  // pin, keeps its file.
  for (const auto& place : screen.state().places()) {
    if (place.items.front().item().id == rome) gonePath = place.items.back().item().path;
  }
  ASSERT_FALSE(gonePath.empty());
  ASSERT_TRUE(fs::remove(gonePath));
  const auto [x, y] = pinAt(view, rome);
  clickAt(view.canvas(), x, y);
  clickAt(view.canvas(), x, y);
  ASSERT_TRUE(pumpUntil([&] { return placePage != nullptr; }));
  ASSERT_TRUE(pumpUntil([&] { return placePage->shownItems() && placePage->shownItems()->size() == 20; }, 10s));
  const auto shown = *placePage->shownItems();
  const auto gone =
      std::find_if(shown.begin(), shown.end(), [&](const AlbumMediaItem& item) { return item.path == gonePath; });
  // Has to stop the test, because the iterator is dereferenced right after.
  ASSERT_NE(gone, shown.end());
  placePage->openMediaViewer(*gone, TileRect{});
  ASSERT_TRUE(pumpUntil([&] { return viewer() != nullptr && viewer()->itemCount() == 20; }, 10s));
  EXPECT_EQ(viewer()->currentItem().id, gone->id);
  ui::MediaViewerPage* page = nullptr;
  ASSERT_TRUE(pumpUntil(
      [&] {
        // Looked up afresh on every round, as the viewer and its page may not exist yet. The
        // pointer lives outside the lambda because the checks below go on using it.
        page = viewer() != nullptr ? viewer()->pageFor(gone->id) : nullptr;
        return page != nullptr && page->showsFailure();
      },
      10s));
  // Searched within this page only, so a failure shown elsewhere in the viewer cannot satisfy the
  // check.
  auto* failure = find("media-viewer-failure", page);
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->is_visible());
  EXPECT_EQ(backs, 0);
  // The page may show its failure before the viewer's first layout gave it
  // a size; the check is of what the user sees.
  ASSERT_TRUE(pumpUntil([&] { return page->get_allocated_width() > 1; }, 10s));
  ASSERT_TRUE(waitForFrame());
  expectCleanLayout();
  saveScreenshot(snapshot(), "map-place-vanished");
}

TEST_F(MapScreenTest, TheBarFollowsALanguageSwitch) {
  makeLibrary();
  auto& screen = mountMap(tiles.tileTemplate());
  finishIndexing(screen);
  ASSERT_TRUE(pumpUntil([&] { return find("map-summary") != nullptr; }));
  for (const char* language : {"de", "fr", "en"}) {
    SCOPED_TRACE(language);
    root_->localeScope().setLocale(language);
    const AppLocalizations& texts = lookupAppLocalizations(language);
    // 60 is the number of located photographs. The note is then compared without a wait of its
    // own, so it has to have changed by the time the summary has.
    ASSERT_TRUE(pumpUntil([&] { return labelText("map-summary") == texts.mapPlacesSummary(60); }))
        << labelText("map-summary");
    EXPECT_EQ(labelText("map-note"), texts.mapPrivacyNote() + " " + texts.mapAttribution());
  }
}

TEST_F(MapScreenTest, TheTileCreditLineFollowsTheAttribution) {
  tileCredit = "Tiles by Example Cartography";
  makeLibrary();
  auto& screen = mountMap(tiles.tileTemplate());
  finishIndexing(screen);
  ASSERT_TRUE(waitForFrame());
  auto* note = findAs<Gtk::Label>("map-note");
  auto* credit = findAs<Gtk::Label>("map-credit");
  ASSERT_NE(note, nullptr);
  ASSERT_NE(credit, nullptr);
  const std::string attribution = lookupAppLocalizations("en").mapAttribution();
  // The attribution has to be the end of the note, so that the credit follows it directly.
  EXPECT_TRUE(std::string(note->get_text()).ends_with(attribution)) << note->get_text();
  EXPECT_NE(attribution.find("© OpenStreetMap contributors"), std::string::npos);
  EXPECT_TRUE(credit->get_visible());
  EXPECT_EQ(labelText("map-credit"), "Tiles by Example Cartography");
  const auto noteBox = note->get_allocation();
  const auto creditBox = credit->get_allocation();
  // Either below the note or to its right will do, as the bar may wrap. With a note at 12, 700
  // that is 300 wide and 16 high, the credit passes from y 716 on or from x 312 on.
  EXPECT_TRUE(creditBox.get_y() >= noteBox.get_y() + noteBox.get_height() ||
              creditBox.get_x() >= noteBox.get_x() + noteBox.get_width())
      << "the credit comes after the attribution";
  expectCleanLayout();
  saveScreenshot(snapshot(), "map-tile-credit");
}

}  // namespace
}  // namespace lumarex::testing
