// The occasions and on-this-day screens in a real app root over a real
// library in a temporary folder: photographs with capture dates in their
// names and positions written by exiftool, read by the real location
// indexer and its helper process and named from the shipped place list.
// Each screen is checked in English and German, light and midnight.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "models/intelligence/home_detection.hpp"
#include "providers/neighbours/media_view_count_sink.hpp"
#include "screen_logic/occasions/occasion_entries.hpp"
#include "ui/features/viewer/media_viewer_content.hpp"
#include "ui/screens/occasions/occasions_content.hpp"
#include "ui/screens/occasions/on_this_day_content.hpp"
#include "ui/screens/screen_route_fixture.hpp"
#include "ui/screens/utility/utility_media_view_content.hpp"
#include "ui/screens/utility/utility_view_configs.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Builds a local-time moment for the fixed "today" of the screens. The fields not set here keep
// CivilTime's defaults, so at(2026, 12, 17) is noon on that day.
localtime::Moment at(int year, int month, int day, int hour = 12) {
  localtime::CivilTime civil;
  civil.year = year;
  civil.month = month;
  civil.day = day;
  civil.hour = hour;
  return localtime::fromLocal(civil);
}

// "IMG_20230601_100200.jpg": the library takes the capture time from it.
std::string photoName(int year, int month, int day, int hour, int minute) {
  // A four-digit year gives 23 characters and a terminator, well inside the buffer.
  char name[64];
  // The seconds are fixed at 00, so two photographs of the same minute in one album would share a
  // name and the second would overwrite the first. Zero padding makes the order of names the order
  // of capture, which the Lisbon check relies on.
  std::snprintf(name, sizeof name, "IMG_%04d%02d%02d_%02d%02d00.jpg", year, month, day, hour, minute);
  return name;
}

// Writes a plain 32 by 24 picture. The pixels are the same in each file, so photographs differ by
// name and, later, by the position written into them.
void writeJpeg(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 24);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  GError* error = nullptr;
  // The first nullptr after the error ends the list of JPEG options: none are given.
  const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, nullptr);
  // Released before the result is looked at, so the throw below does not leak the pixbuf.
  g_object_unref(pixbuf);
  if (!saved) throw std::runtime_error(error ? error->message : "jpeg not written");
}

// Writes a position into every file, with one exiftool run.
void writePosition(const std::vector<std::string>& paths, double lat, double lon) {
  // EXIF keeps a coordinate as a magnitude and a hemisphere letter, so the sign is split off:
  // -9.1393 becomes 9.139300 with "W". Overwriting in place keeps exiftool from leaving backup
  // copies in the album folders.
  std::string command = "exiftool -q -overwrite_original -GPSLatitude=" + std::to_string(std::abs(lat)) +
                        " -GPSLatitudeRef=" + (lat < 0 ? "S" : "N") +
                        " -GPSLongitude=" + std::to_string(std::abs(lon)) +
                        " -GPSLongitudeRef=" + (lon < 0 ? "W" : "E");
  for (const auto& path : paths) command += " '" + path + "'";
  // A failed run stops the test here; otherwise it would show up much later as trips that were not
  // found.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("exiftool failed");
}

// Walks the widget tree depth first and appends the text of each label with this name, so the
// results come in tree order. The tests compare that order with the order of headings and titles.
void collectLabels(Gtk::Widget& widget, const std::string& name, std::vector<std::string>& out,
                   bool mappedOnly = false) {
  // An unmapped widget ends the walk of its whole branch, so captions built on a hidden page are
  // left out.
  if (mappedOnly && !widget.get_mapped()) return;
  if (widget.get_name() == name) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    // forall also visits a container's internal children, which foreach would pass over.
    container->forall([&](Gtk::Widget& child) { collectLabels(child, name, out, mappedOnly); });
  }
}

// Gives both screens the real library, cache, scan marks and indexer, with fake settings and
// thumbnails around them. The counters live here and not in a screen, so they carry on when a test
// closes one screen and mounts the next.
class OccasionsScreensTest : public ScreenRouteTest {
 protected:
  // The screen goes first, because its services refer to members of this fixture and of its base.
  void TearDown() override {
    closeScreen();
    // Decoding may still be under way after the screen has gone; it has to drain before the cache
    // is destroyed with the fixture.
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    MediaActionsTest::TearDown();
  }

  // Creates the album if needed and writes one file per name. The paths come back in the order of
  // the names, ready for writePosition.
  std::vector<std::string> photos(const std::string& album, std::vector<std::string> names) {
    const std::string folder = library.albumsFolder() + "/" + album;
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (const auto& name : names) {
      paths.push_back(folder + "/" + name);
      writeJpeg(paths.back());
    }
    return paths;
  }

  // Home in Berlin on eight days in each of three years, a trip to Lisbon
  // and one to Rome, a day out in Leipzig, and ten photographs without a
  // position taken on 17 December two and five years before the test's
  // today.
  void makeLibrary(bool withPositions) {
    std::vector<std::string> home;
    // Three years of eight days make 24 photographs, each at noon. That spread over years sets
    // home apart from the trips, which have two days each.
    for (int year : {2022, 2023, 2024})
      for (int day = 1; day <= 8; ++day) home.push_back(photoName(year, 3, day, 12, 0));
    auto homePaths = photos("Home", home);
    std::vector<std::string> lisbon;
    std::vector<std::string> rome;
    // Each turn adds one photograph to both days of both trips, so each trip has six, at 10:00,
    // 10:01 and 10:02 on each day. The Lisbon test waits for exactly these six items.
    for (int i = 0; i < 3; ++i) {
      lisbon.push_back(photoName(2023, 6, 10, 10, i));
      lisbon.push_back(photoName(2023, 6, 11, 10, i));
      rome.push_back(photoName(2024, 5, 3, 10, i));
      rome.push_back(photoName(2024, 5, 4, 10, i));
    }
    auto lisbonPaths = photos("Lisbon", lisbon);
    auto romePaths = photos("Rome", rome);
    std::vector<std::string> leipzig;
    // Six photographs on a single day: a day out, not a trip.
    for (int i = 0; i < 6; ++i) leipzig.push_back(photoName(2024, 8, 17, 10, i));
    auto leipzigPaths = photos("Leipzig", leipzig);
    std::vector<std::string> onThisDay;
    // Five photographs at 09:00 to 09:04 in 2024 and five at 15:00 to 15:04 in 2021 make the ten
    // slides of the on-this-day screen.
    for (int i = 0; i < 5; ++i) {
      onThisDay.push_back(photoName(2024, 12, 17, 9, i));
      onThisDay.push_back(photoName(2021, 12, 17, 15, i));
    }
    // The paths are dropped because these files get no position in either kind of library, so they
    // add no occasion to the list.
    photos("December", onThisDay);
    if (withPositions) {
      writePosition(homePaths, 52.52, 13.405);
      writePosition(lisbonPaths, 38.7223, -9.1393);
      writePosition(romePaths, 41.8933, 12.4829);
      writePosition(leipzigPaths, 51.3397, 12.3731);
    }
    // The files were written straight to disk, behind the provider's back, so the reload has to
    // come after the last of them.
    runUntilComplete(library.albumsState->reload());
  }

  // Connects the loading to the fixture's library. The cache and the mark belong to the library,
  // so a second call in the same test gives ports that find what the first screen stored.
  OccasionsLoadingPorts ports() {
    AlbumsProvider& albums = *library.albumsState;
    OccasionsLoadingPorts ports;
    ports.loadAllMedia = [&albums] { return albums.loadAllMedia(); };
    ports.forgetLibraryListing = [&albums] { return albums.forgetLibraryListing(); };
    ports.readLocations = [this](std::vector<AlbumMediaItem> items) {
      // finishIndexing watches this count to tell the load after a run from the one before it.
      ++locationReads;
      return library.places.readAll(std::move(items));
    };
    // The run waits for the test's clock, so that the banner can be looked at.
    ports.indexLocations =
        [this](std::vector<AlbumMediaItem> items, std::function<bool()> isCancelled,
               std::function<void(MediaLocationIndexProgress)> onProgress) -> Task<MediaLocationIndexProgress> {
      // Counted before the wait, so a run that has started shows even while the clock stands
      // still.
      ++indexRuns;
      // Ends when finishIndexing advances the clock by the same second.
      co_await delay(time, 1s);
      co_return co_await indexer.index(std::move(items), std::move(isCancelled), std::move(onProgress));
    };
    ports.readCache = [this](std::string fingerprint) { return library.occasions.read(std::move(fingerprint)); };
    ports.writeCache = [this](CachedOccasions cached) { return library.occasions.write(std::move(cached)); };
    ports.clearCache = [this] { return library.occasions.clear(); };
    ports.readMark = [this] { return library.scanMarks.read(LibraryScanMarks::kOccasions); };
    ports.writeMark = [this](LibraryScanMark mark) {
      return library.scanMarks.write(LibraryScanMarks::kOccasions, mark);
    };
    ports.clearMark = [this] { return library.scanMarks.clear(LibraryScanMarks::kOccasions); };
    ports.homeOverride = [this] { return settings->occasionsHomeOverride(); };
    ports.setHomeOverride = [this](std::optional<HomeLocation> home) {
      return settings->setOccasionsHomeOverride(std::move(home));
    };
    ports.rememberTrips = [this](std::vector<std::string> ids) { return settings->rememberTrips(std::move(ids)); };
    // A fixed date keeps the results the same on whatever day the tests run.
    ports.now = [] { return at(2026, 12, 17); };
    return ports;
  }

  template <typename Screen>
  Screen& mount(std::function<std::unique_ptr<Screen>()> build) {
    return mountScreen<Screen>("/utility", std::move(build));
  }

  // The build function holds its own copy of the ports, so a caller may pass a temporary such as
  // ports().
  ui::OccasionsContent& mountOccasions(OccasionsLoadingPorts with) {
    return mount<ui::OccasionsContent>([this, with] {
      return std::make_unique<ui::OccasionsContent>(
          ui::OccasionsContentServices{
              .scope = root_->localeScope(), .key = key_, .images = {thumbnails, decoded}, .ports = with},
          ui::OccasionsContentConfig{.onClose = [this] { ++backs; },
                                     .onOpenOccasion =
                                         [this](const MediaOccasion& occasion, const std::string& title) {
                                           // Opening is recorded and goes nowhere; the test mounts
                                           // the items view itself from what is stored here.
                                           opened.push_back({occasion, title});
                                         },
                                     .horizontalPadding = 24});
    });
  }

  ui::OnThisDayContent& mountOnThisDay(std::function<Task<std::vector<AlbumMediaItem>>()> load = {}) {
    // With no loader given, the screen reads the real library. Tests of failure pass their own.
    if (!load) load = [this] { return library.albumsState->loadAllMedia(); };
    return mount<ui::OnThisDayContent>([this, load] {
      return std::make_unique<ui::OnThisDayContent>(
          ui::OnThisDayContentServices{
              .scope = root_->localeScope(),
              .loadAllMedia = load,
              .allCounts = [this] { return library.viewCounts.allCounts(); },
              .slideshowSize = [] { return std::size_t{20}; },
              .background = [this] { return settings->mediaViewerBackground(); },
              .now = [] { return at(2026, 12, 17); },
              .buildViewer = [this](ui::MediaViewerContentOptions options) -> std::unique_ptr<Gtk::Widget> {
                return std::make_unique<ui::MediaViewerContent>(
                    ui::MediaViewerContentServices{.scope = root_->localeScope(),
                                                   .settings = *settings,
                                                   .timers = time,
                                                   .images = {thumbnails, decoded},
                                                   .holds = holds,
                                                   .viewCounts = views,
                                                   .actions = context()},
                    std::move(options));
              },
              .viewCounts = &views,
          },
          [this] { ++backs; });
    });
  }

  // Null while no viewer is in the tree. Tests look it up anew each time and don't keep the
  // pointer, since the screen may take its viewer away.
  ui::MediaViewerContent* viewer() { return findAs<ui::MediaViewerContent>("media-viewer-content"); }
  // Includes labels that are built but not on screen; shownLabels leaves those out.
  std::vector<std::string> labels(const std::string& name) {
    std::vector<std::string> out;
    collectLabels(window(), name, out);
    return out;
  }
  // The texts of the labels named so that are on screen.
  std::vector<std::string> shownLabels(const std::string& name) {
    std::vector<std::string> out;
    collectLabels(window(), name, out, true);
    return out;
  }
  std::string labelText(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    // A missing label and an empty one both give an empty string, so this cannot prove that a
    // label exists.
    return label ? std::string(label->get_text()) : std::string();
  }
  void scrollToEnd() {
    if (auto* list = findAs<Gtk::ScrolledWindow>("occasions-list")) {
      auto adjustment = list->get_vadjustment();
      // GTK limits the value to the upper bound less the page size: with an upper bound of 1000
      // and a page of 600 the list stops at 400, its last page.
      adjustment->set_value(adjustment->get_upper());
    }
    waitForFrame();
    waitForFrame();
  }
  // Lets the held indexing run go and waits for the list it leads to.
  void finishIndexing(ui::OccasionsContent& screen) {
    // The clock must not move before the run has begun: a wait that started after the advance
    // would never end. A failed assertion here leaves just this helper, so the tests check the
    // shown body afterwards.
    ASSERT_TRUE(pumpUntil([&] { return screen.loading().indexing(); }, 10s));
    // The occasions are worked out again once the run ends: a new load.
    const int reads = locationReads;
    // The number of reads was noted before this step; taken later, it could already include the
    // new load and the wait below would time out.
    time.advance(1s);
    // All three conditions are needed. Between the end of the run and the start of the new load
    // nothing is busy, and without the read count that gap would pass for the finished list.
    ASSERT_TRUE(pumpUntil(
        [&] { return locationReads > reads && !screen.loading().indexing() && !screen.loading().loading(); }, 20s));
  }

  // Light and midnight, each in English and German, with a screenshot each.
  void checkLooks(const std::string& label) {
    for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
      theme->apply(palette.build());
      for (const char* language : kEveryLanguage) {
        root_->localeScope().setLocale(language);
        waitForFrame();
        waitForFrame();
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    // Later checks compare English texts, so the language and theme are put back.
    root_->localeScope().setLocale("en");
    theme->apply(buildLightTheme());
    waitForFrame();
  }

  FakeSettings settings;
  FakeThumbnailCache thumbnails;
  ui::DecodedImageCache decoded{64u << 20};
  MediaViewerHolds holds;
  NoViewCounts views;
  // Declared before the indexer, which takes it as a service: members are built in the order of
  // declaration and destroyed in reverse.
  PlaceList placeList{fs::path(LUMAREX_TEST_GAZETTEER)};
  MediaLocationIndexer indexer{MediaLocationIndexer::Services{
      .store = library.places,
      .placeList = placeList,
      .openPreferences = [store = library.preferences]() -> Task<std::shared_ptr<PreferencesStore>> {
        // Hands out the library's own preferences store, so no second one is opened.
        co_return store;
      },
      .readChunk = killablePositionChunkJob(KillableWorker::platform()),
  }};
  int backs = 0;
  int indexRuns = 0;
  int locationReads = 0;
  // Each occasion the list asked to open, with the title it passed along.
  std::vector<std::pair<MediaOccasion, std::string>> opened;
};

// --- Occasions. ---

TEST_F(OccasionsScreensTest, IndexingThenTripsAndADayOutAndAnOccasionOpensInCaptureOrder) {
  makeLibrary(true);
  auto& screen = mountOccasions(ports());
  // The run is held on the test's clock, so the banner stays up for the looks below.
  ASSERT_TRUE(pumpUntil([&] { return find("occasions-indexing-banner") != nullptr; }, 10s));
  EXPECT_FALSE(find("occasions-rescan")->get_sensitive());
  checkLooks("occasions-indexing");

  finishIndexing(screen);
  ASSERT_EQ(screen.shownBody(), ui::OccasionsContent::Body::list);
  EXPECT_EQ(find("occasions-indexing-banner"), nullptr);
  EXPECT_TRUE(find("occasions-rescan")->get_sensitive());
  EXPECT_EQ(labels("occasions-heading"), (std::vector<std::string>{"Trips", "Days out"}));
  // Rows are grouped under their headings and newest first within each: Rome (May 2024) before
  // Lisbon (June 2023), then the day out. The list from the loading has no groups, so there
  // Leipzig (August 2024) comes first and Lisbon is at index 2.
  EXPECT_EQ(labels("occasion-title"), (std::vector<std::string>{"Rome", "Lisbon", "Leipzig"}));
  ASSERT_TRUE(screen.loading().home());
  EXPECT_EQ(labelText("occasions-home-label"),
            "Home looks like " + occasions::homeName(*screen.loading().home(), lookupAppLocalizations("en")));
  EXPECT_NE(find("occasion-cover"), nullptr);
  checkLooks("occasions-list");
  EXPECT_EQ(indexRuns, 1);

  // The Lisbon trip opens its items, in capture order.
  // Newest first: Leipzig, Rome, then Lisbon.
  const MediaOccasion lisbon = screen.loading().occasions()->at(2);
  clickWhenReady("occasion-row:" + lisbon.id);
  ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened.front().second, "Lisbon");
  // The fixture keeps track of one mounted screen, so this one goes before the next is pushed. The
  // occasion was copied and outlives it.
  closeScreen();
  ui::HomeUtilityRequest request{.onBack = [this] { ++backs; }};
  auto& items = mount<ui::UtilityMediaViewContent>([&] {
    return std::make_unique<ui::UtilityMediaViewContent>(
        ui::UtilityMediaViewServices{.albums = *library.albumsState,
                                     .settings = *settings,
                                     .images = {thumbnails, decoded},
                                     .scope = root_->localeScope(),
                                     .key = key_,
                                     .openViewer = {},
                                     .actionContext = [this](LifeToken) { return std::optional(context()); },
                                     .sync = std::nullopt,
                                     .currentYear = 2026},
        ui::occasionItemsViewConfig(root_->localeScope(), request,
                                    home::OccasionSelection{lisbon.id, opened.front().second}, lisbon.itemIds));
  });
  ASSERT_TRUE(pumpUntil([&] { return items.shownItems() && items.shownItems()->size() == 6; }, 10s));
  std::vector<std::string> names;
  const auto shown = items.shownItems();
  for (const auto& item : *shown) names.push_back(item.fileName);
  // For example IMG_20230610_100200.jpg sorts before IMG_20230611_100000.jpg.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "names carry the capture time";
  clickWhenReady("utility-back");
  EXPECT_TRUE(pumpUntil([&] { return backs == 1; }));
  closeScreen();

  // Back on the list: the cache answers at once and nothing is indexed again.
  auto& again = mountOccasions(ports());
  ASSERT_TRUE(pumpUntil([&] { return again.shownBody() == ui::OccasionsContent::Body::list; }, 10s));
  EXPECT_FALSE(again.loading().indexing());
  // The counter spans both screens: a second run would have made it 2 as soon as it began.
  EXPECT_EQ(indexRuns, 1);
}

TEST_F(OccasionsScreensTest, TheHomeDialogStoresAChoiceAndOffersToHandItBack) {
  makeLibrary(true);
  auto& screen = mountOccasions(ports());
  finishIndexing(screen);
  ASSERT_EQ(screen.shownBody(), ui::OccasionsContent::Body::list);
  const auto& library = *screen.loading().lastLibrary();
  // The candidates are worked out from the same items and records the screen used, and before any
  // click, because a choice starts a new load.
  const auto candidates = homeCandidates(OccasionsLoading::inputsFor(library.items, library.records));
  ASSERT_GE(candidates.size(), 3u);

  clickWhenReady("occasions-set-home");
  ASSERT_TRUE(pumpUntil([&] { return find("occasions-home-dialog") != nullptr; }));
  for (const auto& candidate : candidates) EXPECT_NE(find(occasions::homeCandidateKey(candidate)), nullptr);
  EXPECT_EQ(find("occasions-home-clear"), nullptr) << "nothing stored to hand back";
  checkLooks("occasions-home-dialog");

  // Not the first candidate, which is the detected home, so that the choice visibly changes the
  // result.
  const HomeLocation chosen = candidates[1];
  const std::string name = occasions::homeName(chosen, lookupAppLocalizations("en"));
  clickWhenReady(occasions::homeCandidateKey(chosen));
  ASSERT_TRUE(pumpUntil([&] { return find("occasions-home-dialog") == nullptr; }));
  // The dialog closes before the occasions are worked out again, so the list has to settle before
  // it is read.
  ASSERT_TRUE(pumpUntil(
      [&] { return screen.shownBody() == ui::OccasionsContent::Body::list && !screen.loading().loading(); }, 10s));
  EXPECT_EQ(settings->occasionsHomeOverride(), chosen);
  EXPECT_EQ(screen.loading().home(), chosen);
  EXPECT_EQ(labelText("occasions-home-label"), "Home looks like " + name);
  EXPECT_TRUE(pumpUntil(
      [&] { return labelText("snack-bar-text") == "Home is now " + name + ". Trips are worked out from there."; }));

  // Away from Lisbon, Berlin's days make trips: the footer is further down.
  // The message at the bottom would take the click.
  root_->messages().hideCurrent();
  // The button sits in the footer, which must be scrolled into view before it can take a click.
  scrollToEnd();
  clickWhenReady("occasions-set-home");
  ASSERT_TRUE(pumpUntil([&] { return find("occasions-home-clear") != nullptr; }));
  clickWhenReady("occasions-home-clear");
  ASSERT_TRUE(pumpUntil([&] { return find("occasions-home-dialog") == nullptr; }));
  ASSERT_TRUE(pumpUntil(
      [&] { return screen.shownBody() == ui::OccasionsContent::Body::list && !screen.loading().loading(); }, 10s));
  EXPECT_FALSE(settings->occasionsHomeOverride());
  // With the stored choice gone, detection decides again and comes back to the first candidate.
  EXPECT_EQ(screen.loading().home()->place, candidates[0].place);
}

TEST_F(OccasionsScreensTest, WithoutPositionsTheEmptyViewSaysSoAndAFailedLoadOffersRetry) {
  makeLibrary(false);
  auto& screen = mountOccasions(ports());
  // Indexing runs for a library without positions too; it just finds none.
  finishIndexing(screen);
  ASSERT_EQ(screen.shownBody(), ui::OccasionsContent::Body::empty);
  EXPECT_EQ(labelText("occasions-empty-text"), lookupAppLocalizations("en").occasionsNoPlacesDescription());
  checkLooks("occasions-empty");
  closeScreen();

  bool failing = true;
  auto failingPorts = ports();
  // Kept before the port is replaced: the wrapper calls this copy, not itself.
  auto real = failingPorts.loadAllMedia;
  failingPorts.loadAllMedia = [&failing, real]() -> Task<std::vector<AlbumMediaItem>> {
    // The co_return below makes the lambda a coroutine, so the exception goes to its task and not
    // straight out of the call.
    if (failing) throw std::runtime_error("albums folder gone");
    co_return co_await real();
  };
  auto& failed = mountOccasions(failingPorts);
  ASSERT_TRUE(pumpUntil([&] { return find("occasions-load-failed-retry") != nullptr; }));
  EXPECT_EQ(failed.shownBody(), ui::OccasionsContent::Body::error);
  EXPECT_EQ(find("occasions-empty"), nullptr);
  checkLooks("occasions-load-failed");
  failing = false;
  clickWhenReady("occasions-load-failed-retry");
  // The retry succeeds, but the library still has no positions, so it ends on the empty view and
  // not on a list.
  ASSERT_TRUE(pumpUntil([&] { return failed.shownBody() == ui::OccasionsContent::Body::empty; }, 10s));
}

// --- On this day. ---

TEST_F(OccasionsScreensTest, OnThisDayCaptionsItsSlidesAndADeletedSlideLeavesTheRest) {
  // This screen goes by capture date, so positions are not needed.
  makeLibrary(false);
  auto& screen = mountOnThisDay();
  ASSERT_TRUE(pumpUntil([&] { return screen.shows() == ui::OnThisDayContent::Shows::slides; }, 10s));
  ASSERT_TRUE(pumpUntil([&] { return viewer() != nullptr; }));
  ASSERT_EQ(viewer()->itemCount(), 10);
  ASSERT_TRUE(pumpUntil([&] { return !labels("on-this-day-years-ago").empty(); }));
  // The most recent year leads: 2026 less 2024.
  EXPECT_EQ(labels("on-this-day-years-ago").front(), "2 years ago");
  checkLooks("on-this-day-slides");
  // The first five slides are from 2024, so five steps reach the first one from 2021.
  for (int i = 0; i < 5; ++i) viewer()->showNextItem();
  ASSERT_TRUE(pumpUntil([&] {
    const auto shown = labels("on-this-day-years-ago");
    return std::find(shown.begin(), shown.end(), "5 years ago") != shown.end();
  }));
  // The caption of a slide reached by paging is on screen, not only built.
  ASSERT_TRUE(pumpUntil([&] {
    const auto shown = shownLabels("on-this-day-years-ago");
    return std::find(shown.begin(), shown.end(), "5 years ago") != shown.end();
  })) << "shown captions: "
      << shownLabels("on-this-day-years-ago").size();
  const auto names = shownLabels("on-this-day-file-name");
  EXPECT_NE(std::find(names.begin(), names.end(), viewer()->currentItem().fileName), names.end());

  // A copy, because the current item changes once this one is removed.
  const AlbumMediaItem gone = viewer()->currentItem();
  // The library loses the item first; the viewer is then told, as it does not delete anything in
  // this step.
  runUntilComplete(library.albumsState->deleteMediaItem(gone));
  viewer()->handleItemRemoved(gone, "");
  ASSERT_TRUE(pumpUntil([&] { return viewer()->itemCount() == 9; }));
  viewer()->popWithCurrentItems();
  EXPECT_TRUE(pumpUntil([&] { return backs == 1; }));
}

TEST_F(OccasionsScreensTest, DeletingEverySlideShowsTheEmptyViewAndAFailedLoadOffersRetry) {
  makeLibrary(false);
  auto& screen = mountOnThisDay();
  ASSERT_TRUE(pumpUntil([&] { return viewer() != nullptr && viewer()->itemCount() == 10; }, 10s));
  for (int left = 10; left > 0; --left) {
    // The count must have come down to this turn's number before the next slide is taken, or the
    // same item could be deleted twice.
    ASSERT_TRUE(pumpUntil([&] { return viewer() != nullptr && viewer()->itemCount() == left; }));
    const AlbumMediaItem gone = viewer()->currentItem();
    runUntilComplete(library.albumsState->deleteMediaItem(gone));
    viewer()->handleItemRemoved(gone, "");
  }
  ASSERT_TRUE(pumpUntil([&] { return screen.shows() == ui::OnThisDayContent::Shows::empty; }));
  // Paging out of the viewer counts as going back, but running out of slides must not.
  EXPECT_EQ(backs, 0) << "the screen stays on its empty view";
  EXPECT_EQ(labelText("on-this-day-empty-title"), "Nothing to show");
  checkLooks("on-this-day-empty");
  clickWhenReady("on-this-day-back");
  EXPECT_TRUE(pumpUntil([&] { return backs == 1; }));
  closeScreen();

  bool failing = true;
  auto& failed = mountOnThisDay([this, &failing]() -> Task<std::vector<AlbumMediaItem>> {
    if (failing) throw std::runtime_error("albums folder gone");
    co_return co_await library.albumsState->loadAllMedia();
  });
  ASSERT_TRUE(pumpUntil([&] { return failed.shows() == ui::OnThisDayContent::Shows::error; }));
  ASSERT_NE(find("on-this-day-load-failed-retry"), nullptr);
  checkLooks("on-this-day-load-failed");
  failing = false;
  clickWhenReady("on-this-day-load-failed-retry");
  // The ten December files were deleted above and the other 42 photographs have other dates, so a
  // load that works finds nothing for this day.
  EXPECT_TRUE(pumpUntil([&] { return failed.shows() == ui::OnThisDayContent::Shows::empty; }, 10s));
}

}  // namespace
}  // namespace lumarex::testing
