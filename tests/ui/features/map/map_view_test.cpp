// The map view on a real display: tiles from the tests' tile server through
// our fetcher, grey where none came, pins with their gestures and keys, the
// fit, the tile server switch, and no libsoup 3 in the process.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <osm-gps-map.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_thumbnail_cache.hpp"
#include "themes/lumarex_theme.hpp"
#include "tile_server/tile_server.hpp"
#include "ui/features/map/osm_gps_map_view.hpp"
#include "ui/support/looks.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/animation.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

// The keyboard test depends on how these lie to each other: Rome is the southernmost and Paris is
// west of the other two, so moving a city can break the arrow key steps there.
const GeoPoint kParis{48.8566, 2.3522};
const GeoPoint kBerlin{52.52, 13.405};
const GeoPoint kRome{41.9028, 12.4964};
const Color kGrey(0xFFE4E4E4);

// Throws on a template that does not parse, so a mistake in a test's own template fails that test
// at once instead of reading an empty value.
TileTemplate templateOf(const std::string& text) {
  auto parsed = TileTemplate::parse(text, true);
  if (!parsed.value) throw std::invalid_argument("bad template");
  return std::move(*parsed.value);
}

// Binds a socket with port 0, so the kernel picks a free port, then reads the number back and
// closes the socket without ever listening. Requests to that port are refused unless another
// process takes it in the meantime, and the map gets no tiles. The port comes back in network byte
// order, hence ntohs.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Builds an opaque 0xAARRGGBB value: red 0x10, green 0x20 and blue 0x30 give 0xFF102030.
Color colourOf(TileColour c) {
  return Color(0xFF000000u | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue);
}

// Tests rely on the order and the numbers here: Tab is expected to reach paris first and berlin
// next, and Berlin's 12 turns up again in the accessible description.
std::vector<ui::MapPin> threePins() {
  return {{"paris", kParis, "/nowhere/paris.jpg", 1, "Paris"},
          {"berlin", kBerlin, "/nowhere/berlin.jpg", 12, "Berlin"},
          {"rome", kRome, "/nowhere/rome.jpg", 1200, "Rome"}};
}

// Counts the critical warnings logged while it lives.
class CriticalCount {
 public:
  // Hands GLib `this` as the handler's data, so the object must stay at one address while it
  // lives; the deleted copy operations see to that. The call returns the handler it replaces,
  // which the destructor puts back.
  CriticalCount() : previous_(g_log_set_default_handler(&CriticalCount::handle, this)) {}
  ~CriticalCount() { g_log_set_default_handler(previous_, nullptr); }
  CriticalCount(const CriticalCount&) = delete;
  CriticalCount& operator=(const CriticalCount&) = delete;
  int count = 0;

 private:
  static void handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
    // The level is a set of bits that can carry flags beside the severity, so the critical bit is
    // tested with a mask, not by equality. The message then goes on to GLib's own handler and
    // still reaches the log.
    if ((level & G_LOG_LEVEL_CRITICAL) != 0) ++static_cast<CriticalCount*>(self)->count;
    g_log_default_handler(domain, level, message, nullptr);
  }
  GLogFunc previous_;
};

// Mounts a map view and records what its signals say in selected_, opened_ and levels_. A test
// acts on the view with clicks, keys or calls to the widget, then pumps the loop until these
// records or the canvas show the result.
class MapViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // mkdtemp replaces the X characters in place, hence the writable string. The view is given a
    // subfolder that is not created here, and TearDown removes the unique folder above it with
    // everything inside.
    std::string pattern = (fs::temp_directory_path() / "lumarex-map-XXXXXX").string();
    root_ = fs::path(::mkdtemp(pattern.data())) / "map-tiles";
  }
  void TearDown() override {
    UiTest::TearDown();
    // The view goes before its folder is deleted, so it is no longer there to use it. The
    // error_code overload keeps a failed delete from throwing out of the teardown.
    view_.reset();
    std::error_code ignored;
    fs::remove_all(root_.parent_path(), ignored);
  }

  // The view with the screen's part played here: a tap selects, a tap on
  // the selected pin, a double tap or the label opens, the map clears.
  // `fit`, when given, is fitted before the view is first shown, as the
  // screen does.
  ui::OsmGpsMapView& mount(const std::string& tileTemplate, std::vector<GeoPoint> fit = {}, int maxZoom = 11,
                           int width = 800, int height = 600) {
    // The new view is built before the assignment destroys the one from an earlier mount(), so for
    // a moment both exist over the same root_. The recorded selected_, opened_ and levels_ are not
    // cleared here and carry over.
    view_ = std::make_unique<ui::OsmGpsMapView>(
        ui::OsmGpsMapViewServices{ui::LocalImageViewServices{thumbnails_, decoded_}, http_, clock_, root_,
                                  lookupAppLocalizations(language_)},
        templateOf(tileTemplate));
    view_->pinTapped().connect([this](const std::string& id) {
      // This branch and the double tap handler below both add to opened_, so a double click may
      // leave more than one entry. Tests therefore wait until the list is not empty and look at
      // front().
      if (selected_ == id) {
        opened_.push_back(id);
        return;
      }
      select(id);
    });
    view_->pinDoubleTapped().connect([this](const std::string& id) { opened_.push_back(id); });
    view_->labelTapped().connect([this] { opened_.push_back("label:" + selected_.value_or("")); });
    view_->mapTapped().connect([this] { select(std::nullopt); });
    view_->cameraChanged().connect([this](int level) { levels_.push_back(level); });
    view_->setPins(threePins(), std::nullopt);
    if (!fit.empty()) view_->fitBounds(fit, {}, maxZoom);
    show(view_->widget(), width, height);
    return *view_;
  }
  void select(std::optional<std::string> id) {
    // Set first, because the pins and the label are both built from it. The label's words are
    // fixed and say 12 photographs whichever pin is selected; only its id follows the selection.
    selected_ = std::move(id);
    view_->setPins(threePins(), selected_);
    if (selected_) {
      view_->setLabel(ui::MapLabel{*selected_, "Holidays", "12 photographs · Tap again to open"});
    } else {
      view_->setLabel(std::nullopt);
    }
  }
  // Reaches the wrapped C widget, so a test can zoom or move the map without going through the
  // view's own methods.
  OsmGpsMap* map() { return OSM_GPS_MAP(view_->canvas().gobj()); }
  // Waits until every tile on screen is on disk and drawn.
  bool tilesShown() {
    // The visible tiles are worked out afresh on every poll, because origin, zoom and canvas size
    // can still change while a fit or the first layout settles. A tile on disk is not yet a tile
    // on screen, hence the extra 100 ms and the frame afterwards.
    const bool all = pumpUntil(
        [&] {
          const WorldPixel origin = view_->origin();
          const auto tiles = visibleTiles(origin, view_->zoom(), view_->canvas().get_allocated_width(),
                                          view_->canvas().get_allocated_height());
          return std::all_of(tiles.begin(), tiles.end(), [&](const TileKey& t) { return view_->fetcher().hasTile(t); });
        },
        10000ms);
    pumpFor(100ms);
    return all && waitForFrame();
  }
  // The colour the canvas shows at (x, y).
  Color shownAt(int x, int y) { return pixel(snapshot(&view_->canvas()), x, y); }
  // The tile under canvas pixel (x, y).
  TileKey tileAt(int x, int y) {
    // Adds the canvas point to the origin's world pixel and divides by the tile side: origin.x
    // 1000 and x 300 give 1300 / 256 = 5.08, so column 5. Without floor, the cast would put a
    // point left of world pixel 0 in column 0 instead of -1.
    const WorldPixel origin = view_->origin();
    return TileKey{view_->zoom(), static_cast<std::int64_t>(std::floor((origin.x + x) / 256)),
                   static_cast<std::int64_t>(std::floor((origin.y + y) / 256))};
  }
  // The canvas point 16 pixels inside a tile's top-left corner.
  std::pair<int, int> tileCorner(const TileKey& tile) {
    // The reverse of tileAt(): column 5 with origin.x 1000 gives 1280 + 16 - 1000 = 296. A tile
    // cut off by the left or top edge can give a negative point, so callers pick tiles that begin
    // on the canvas.
    const WorldPixel origin = view_->origin();
    return {static_cast<int>(tile.x * 256 + 16 - origin.x), static_cast<int>(tile.y * 256 + 16 - origin.y)};
  }
  std::pair<int, int> pinAt(const std::string& id) {
    const auto at = view_->pinPoint(id);
    // EXPECT, because gtest's ASSERT macros only work in functions that return void. A pin without
    // a point fails the test and falls back to (0, 0).
    EXPECT_TRUE(at.has_value()) << id;
    return at.value_or(std::pair{0, 0});
  }

  fs::path root_;
  TileServer server_;
  FakeThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_{16u << 20};
  SystemClock clock_;
  // The .invalid domain is reserved and never resolves, so a request sent to the service endpoint
  // by mistake cannot reach a real host.
  HttpClient http_{ServiceEndpoint("https://api.lumarex.invalid")};
  // Declared after the services it is built from, so that it is destroyed before them.
  std::unique_ptr<ui::OsmGpsMapView> view_;
  std::optional<std::string> selected_;
  std::vector<std::string> opened_;
  std::vector<int> levels_;
  // Read when mount() builds the view, so it has to be set before that call.
  std::string language_ = "en";
};

class MapViewLooks : public MapViewTest, public ::testing::WithParamInterface<Look> {
 protected:
  // Runs once, after the last look. Each look is told to leave the dark preference to the suite,
  // so it is put back here for the tests that follow.
  static void TearDownTestSuite() { preferDarkTheme(false); }
  void SetUp() override {
    MapViewTest::SetUp();
    language_ = GetParam().language;
    look_.emplace(GetParam().theme(), DarkPreference::leftToTheSuite);
  }
  void TearDown() override {
    // The view goes first and the theme second, so the widgets are gone before the look they were
    // drawn with.
    MapViewTest::TearDown();
    look_.reset();
  }
  std::optional<ThemedLook> look_;
};

TEST_P(MapViewLooks, TilesPinsAndTheLabelShowCleanly) {
  auto& view = mount(server_.tileTemplate());
  view.fitBounds({kParis, kBerlin, kRome}, {}, 4);
  ASSERT_TRUE(tilesShown());
  // The three cities would still fit at zoom 5, where they span about 251 pixels of a world 8192
  // wide, so it is the limit of 4 passed to fitBounds that decides the level.
  EXPECT_EQ(view.zoom(), 4);
  // Probes near the corners of tiles (away from each tile's written name),
  // without pins over them.
  view.setPins({}, std::nullopt);
  ASSERT_TRUE(waitForFrame());
  for (const auto& [nearX, nearY] : {std::pair{0, 0}, std::pair{256, 150}, std::pair{500, 0}}) {
    // Going 256 further right and down finds a tile that begins on the canvas. For nearX 0 its
    // left edge lies between 0 and 256, so the probe 16 pixels inside falls between 16 and 272.
    const TileKey tile = tileAt(nearX + 256, nearY + 256);
    const auto [x, y] = tileCorner(tile);
    EXPECT_LE(colorDistance(shownAt(x, y), colourOf(server_.colourOf(tile.zoom, tile.x, tile.y))), 2)
        << tile.zoom << "/" << tile.x << "/" << tile.y;
  }
  select("berlin");
  view.setPlacedCount(1216);
  view.setTileCredit(std::string("Tiles by the test server"));
  // The screenshot has to wait for the final scale; one taken while the pin still grows would
  // differ from run to run.
  ASSERT_TRUE(pumpUntil([&] { return view.selectedScale() == 1.25; }));
  ASSERT_TRUE(waitForFrame());
  expectCleanLayout();
  saveScreenshot(snapshot(), std::string("map_view_") + GetParam().language + "_" + GetParam().themeName);

  // A tile server can belong to someone else, so requests name the app but must carry neither
  // authorization nor cookies.
  for (const auto& request : server_.requests()) {
    const auto agent = request.headers.find("user-agent");
    ASSERT_NE(agent, request.headers.end());
    EXPECT_EQ(agent->second, "app.lumarex/0.1.0");
    EXPECT_FALSE(request.has("authorization"));
    EXPECT_FALSE(request.has("cookie"));
  }
  EXPECT_LE(server_.mostOpenAtOnce(), 2);
}

INSTANTIATE_TEST_SUITE_P(Looks, MapViewLooks,
                         ::testing::Values(Look{"en", "light", buildLightTheme}, Look{"de", "light", buildLightTheme},
                                           Look{"en", "midnight", buildMidnightTheme},
                                           Look{"de", "midnight", buildMidnightTheme}),
                         lookName);

TEST_F(MapViewTest, ASecondViewOfTheSameAreaAsksNothing) {
  mount(server_.tileTemplate(), {kParis, kBerlin}, 3);
  ASSERT_TRUE(tilesShown());
  // The second view has the same folder, template, fit and size and so needs the same tiles; an
  // unchanged count shows they came from disk. Asking for more than 0 rules out a first view that
  // never reached the server.
  const auto asked = server_.requestCount();
  ASSERT_GT(asked, 0u);
  mount(server_.tileTemplate(), {kParis, kBerlin}, 3);
  ASSERT_TRUE(tilesShown());
  EXPECT_EQ(server_.requestCount(), asked);
}

TEST_F(MapViewTest, WithoutTilesTheMapIsGreyAndPinsStillWork) {
  auto& view = mount("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  view.fitBounds({kParis, kBerlin, kRome}, {}, 4);
  ASSERT_TRUE(pumpUntil([&] { return view.fetcher().settled() && view.zoom() == 4; }));
  ASSERT_TRUE(waitForFrame());
  const int width = view.canvas().get_allocated_width();
  const int height = view.canvas().get_allocated_height();
  EXPECT_LE(colorDistance(shownAt(20, 20), kGrey), 2);
  EXPECT_LE(colorDistance(shownAt(width - 20, height - 20), kGrey), 2);
  const auto [x, y] = pinAt("paris");
  clickAt(view.canvas(), x, y);
  ASSERT_TRUE(pumpUntil([&] { return selected_ == "paris"; }));
}

TEST_F(MapViewTest, ABadTileAnswerLeavesGrey) {
  // Tile 4/8/5 spans 0 to 22.5 degrees east and about 41 to 55.8 degrees north, so it holds all
  // three cities and is sure to be on screen; 4/8/6 is its neighbour to the south. The other tiles
  // get the answer that is no PNG.
  server_.answerAll(TileAnswer::notPng);
  server_.answer(4, 8, 5, TileAnswer::huge);
  server_.answer(4, 8, 6, TileAnswer::serverError);
  auto& view = mount(server_.tileTemplate());
  view.fitBounds({kParis, kBerlin, kRome}, {}, 4);
  // The request count is part of the wait so that a fetcher that has asked for nothing yet cannot
  // pass for one that is done.
  ASSERT_TRUE(pumpUntil([&] { return server_.requestCount() > 0 && view.fetcher().settled(); }, 10000ms));
  ASSERT_TRUE(waitForFrame());
  EXPECT_LE(colorDistance(shownAt(20, 20), kGrey), 2);
  // Grey on screen is not enough: a bad answer kept on disk could be taken for a tile later, so
  // not even the folder for zoom 4 may exist.
  EXPECT_FALSE(fs::exists(view.fetcher().folder() / "4"));
}

TEST_F(MapViewTest, ClicksSelectMoveClearAndOpen) {
  ui::animations::setEnabled(true);
  auto& view = mount("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  // At zoom 5 Paris and Berlin lie about 251 pixels apart and Rome more than 350 below Berlin, so
  // each click has one pin to hit.
  view.fitBounds({kParis, kBerlin, kRome}, {}, 5);
  ASSERT_TRUE(pumpUntil([&] { return view.zoom() == 5; }));
  ASSERT_TRUE(waitForFrame());

  auto [px, py] = pinAt("paris");
  clickAt(view.canvas(), px, py);
  ASSERT_TRUE(pumpUntil([&] { return selected_ == "paris"; }));
  // Scaled up over 160 ms.
  EXPECT_TRUE(pumpUntil([&] { return view.selectedScale() == 1.25; }, 2000ms));

  const auto [bx, by] = pinAt("berlin");
  clickAt(view.canvas(), bx, by);
  ASSERT_TRUE(pumpUntil([&] { return selected_ == "berlin"; }));

  // A drag that starts on a pin selects nothing.
  std::tie(px, py) = pinAt("paris");
  drag(view.canvas(), px, py, px + 60, py + 40);
  // No event marks that nothing was selected, so the loop runs for a fixed time in which a wrong
  // selection would show up.
  pumpFor(100ms);
  EXPECT_EQ(selected_, "berlin");
  EXPECT_TRUE(opened_.empty());

  // A click on the map away from every pin clears the selection.
  clickAt(view.canvas(), 15, view.canvas().get_allocated_height() - 10);
  ASSERT_TRUE(pumpUntil([&] { return !selected_.has_value(); }));

  // A double click opens.
  const auto [rx, ry] = pinAt("rome");
  // Rome's point was read after the drag, which may have moved the map. Nothing is selected at
  // this moment, so the first click can only select and the opening has to come from the second.
  clickAt(view.canvas(), rx, ry);
  clickAt(view.canvas(), rx, ry);
  ASSERT_TRUE(pumpUntil([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_.front(), "rome");
  EXPECT_EQ(view.zoom(), 5);  // the double click did not zoom in
}

// Builds with test hooks (every test build) leave on the canvas where the
// last frame drew each pin and the label, for the end-to-end probe: a click
// in the middle of a reported mark lands on what it names.
TEST_F(MapViewTest, TheCanvasReportsWhereItDrewThePinsAndTheLabel) {
  auto& view = mount("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  view.fitBounds({kParis, kBerlin, kRome}, {}, 5);
  ASSERT_TRUE(pumpUntil([&] { return view.zoom() == 5; }));
  select("berlin");
  ASSERT_TRUE(waitForFrame());
  struct Mark {
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
  };
  // Reads the report kept on the widget, one mark per line as id|x,y,width,height|text:
  // "paris|100,80,64,64|Paris" is a mark 64 pixels wide at (100, 80). Without a report the result
  // is empty, so the lambda can be polled before the first frame.
  auto marks = [&] {
    std::map<std::string, Mark> out;
    const auto* text =
        static_cast<const char*>(g_object_get_data(G_OBJECT(view.canvas().gobj()), "lumarex-drawn-marks"));
    std::istringstream lines(text ? text : "");
    std::string line;
    while (std::getline(lines, line)) {
      const auto bar = line.find('|');
      const auto second = line.find('|', bar + 1);
      Mark mark;
      EXPECT_EQ(std::sscanf(line.substr(bar + 1, second - bar - 1).c_str(), "%d,%d,%d,%d", &mark.x, &mark.y,
                            &mark.width, &mark.height),
                4)
          << line;
      mark.text = line.substr(second + 1);
      out[line.substr(0, bar)] = mark;
    }
    return out;
  };
  // The selected pin grows over 160 ms: wait until the report shows it grown.
  ASSERT_TRUE(pumpUntil([&] { return marks().contains("berlin") && marks().at("berlin").width == 80; }));
  // One copy serves the checks below, so they compare marks of the same report. The four entries
  // are the three pins and the label.
  const auto drawn = marks();
  ASSERT_EQ(drawn.size(), 4u);
  for (const auto& [id, town] : {std::pair{"paris", "Paris"}, {"berlin", "Berlin"}, {"rome", "Rome"}}) {
    ASSERT_TRUE(drawn.contains(id)) << id;
    const Mark& pin = drawn.at(id);
    const auto [x, y] = pinAt(id);
    // Halving whole pixels can lose half a pixel, hence the tolerance of 1.
    EXPECT_NEAR(pin.x + pin.width / 2, x, 1) << id;
    EXPECT_NEAR(pin.y + pin.height / 2, y, 1) << id;
    EXPECT_EQ(pin.text, town);
  }
  EXPECT_EQ(drawn.at("berlin").width, 80);  // the selected pin, scaled by 1.25
  // An unselected pin is 64 wide, and 64 × 1.25 is the 80 that the wait above looks for.
  EXPECT_EQ(drawn.at("paris").width, 64);
  ASSERT_TRUE(drawn.contains("map-label"));
  const Mark& label = drawn.at("map-label");
  EXPECT_EQ(label.text, "berlin");
  EXPECT_LT(label.y + label.height, drawn.at("berlin").y + drawn.at("berlin").height / 2);

  // The label's middle opens the selected pin; a pin's middle selects it.
  clickAt(view.canvas(), label.x + label.width / 2, label.y + label.height / 2);
  ASSERT_TRUE(pumpUntil([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_.front(), "label:berlin");
  // Opening through the label leaves the map where it was, so Rome's place in the earlier report
  // still holds.
  const Mark& rome = drawn.at("rome");
  clickAt(view.canvas(), rome.x + rome.width / 2, rome.y + rome.height / 2);
  EXPECT_TRUE(pumpUntil([&] { return selected_ == "rome"; }));
}

TEST_F(MapViewTest, TabArrowsEnterAndEscape) {
  auto& view = mount("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  view.fitBounds({kParis, kBerlin, kRome}, {}, 5);
  ASSERT_TRUE(pumpUntil([&] { return view.zoom() == 5; }));
  view.canvas().grab_focus();
  ASSERT_TRUE(pumpUntil([&] { return view.canvas().has_focus(); }));
  // In this test selected_ changes only through the pinTapped and mapTapped handlers, so the waits
  // also show that keys raise the same signals as the mouse: Tab and the arrows a pin tap, Escape
  // a tap on the map.
  key(GDK_KEY_Tab);
  ASSERT_TRUE(pumpUntil([&] { return selected_ == "paris"; }));
  key(GDK_KEY_Tab);
  ASSERT_TRUE(pumpUntil([&] { return selected_ == "berlin"; }));
  // Rome lies south of Berlin.
  key(GDK_KEY_Down);
  ASSERT_TRUE(pumpUntil([&] { return selected_ == "rome"; }));
  // Paris lies west of Rome.
  key(GDK_KEY_Left);
  ASSERT_TRUE(pumpUntil([&] { return selected_ == "paris"; }));
  // No describing function is set in this test, so the bare town name is expected.
  AtkObject* accessible = gtk_widget_get_accessible(view.canvas().gobj());
  EXPECT_STREQ(atk_object_get_description(accessible), "Paris");
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_.front(), "paris");
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return !selected_.has_value(); }));
}

TEST_F(MapViewTest, TheCanvasIsNamedWithItsPinCount) {
  auto& view = mount("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  // The accessible name joins the title and the first function's text for the pin count with a
  // comma. The description is the second function's text for the selected pin.
  view.setAccessibleTitle(
      "Map", [](int pins) { return std::to_string(pins) + " places"; },
      [](const ui::MapPin& pin) { return pin.town + ", " + std::to_string(pin.count) + " photographs"; });
  select("berlin");
  AtkObject* accessible = gtk_widget_get_accessible(view.canvas().gobj());
  EXPECT_STREQ(atk_object_get_name(accessible), "Map, 3 places");
  EXPECT_STREQ(atk_object_get_description(accessible), "Berlin, 12 photographs");
  EXPECT_TRUE(view.canvas().get_can_focus());
}

TEST_F(MapViewTest, TheBarKeepsTheAttributionBeforeTheServersCredit) {
  auto& view = mount("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  auto* summary = findAs<Gtk::Label>("map-summary");
  auto* note = findAs<Gtk::Label>("map-note");
  auto* credit = findAs<Gtk::Label>("map-credit");
  ASSERT_TRUE(summary && note && credit);
  EXPECT_FALSE(credit->get_visible());
  view.setPlacedCount(1);
  // The tags are there to catch markup: if the label parsed them, get_text() would return the
  // words without them.
  view.setTileCredit(std::string("Tiles <b>by</b> Example"));
  EXPECT_EQ(summary->get_text(), "1 photograph with a location");
  EXPECT_TRUE(note->get_text().raw().ends_with("© OpenStreetMap contributors"));
  EXPECT_TRUE(credit->get_visible());
  EXPECT_EQ(credit->get_text(), "Tiles <b>by</b> Example");  // plain text, not markup
  ASSERT_TRUE(waitForFrame());
  expectCleanLayout();
  view.setTileCredit(std::nullopt);
  EXPECT_FALSE(credit->get_visible());
}

TEST(MapPinBadge, CountsAboveOneAndCapsAtNineHundredNinetyNine) {
  EXPECT_EQ(ui::mapPinBadge(1), std::nullopt);
  EXPECT_EQ(ui::mapPinBadge(2), "2");
  EXPECT_EQ(ui::mapPinBadge(999), "999");
  EXPECT_EQ(ui::mapPinBadge(1000), "999+");
  EXPECT_EQ(ui::mapPinBadge(1200), "999+");
}

TEST_F(MapViewTest, FitKeepsThePointsInsideThePaddedFrame) {
  auto& view = mount("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  // One side gets 108 instead of 48, so the frame is not symmetric and each side is checked
  // against its own value.
  const ui::MapPadding padding{48, 48 + 60, 48, 48};
  view.fitBounds({kParis, kBerlin}, padding, 11);
  ASSERT_TRUE(pumpUntil([&] { return !levels_.empty(); }));
  view.setPins({{"paris", kParis, "", 1, "Paris"}, {"berlin", kBerlin, "", 1, "Berlin"}}, std::nullopt);
  const int width = view.canvas().get_allocated_width();
  const int height = view.canvas().get_allocated_height();
  for (const char* id : {"paris", "berlin"}) {
    const auto [x, y] = pinAt(id);
    EXPECT_GE(x, padding.left) << id;
    EXPECT_LE(x, width - padding.right) << id;
    EXPECT_GE(y, padding.top) << id;
    EXPECT_LE(y, height - padding.bottom) << id;
  }
  // At zoom 11 the two cities would lie about 16,100 pixels apart, so the frame and not the limit
  // has to set the level.
  EXPECT_LT(view.zoom(), 11);

  view.setPins(threePins(), std::nullopt);
  // A single point has no extent and fits at any level, so the limit of 11 decides. The view has
  // its size by now, and the result is read without a wait.
  view.fitBounds({kRome}, {}, 11);
  EXPECT_EQ(view.zoom(), 11);
  const auto [x, y] = pinAt("rome");
  EXPECT_NEAR(x, width / 2, 2);
  EXPECT_NEAR(y, height / 2, 2);
}

TEST_F(MapViewTest, ZoomingFromFiveToSixReportsTheLevelOnce) {
  auto& view = mount("http://127.0.0.1:" + std::to_string(closedPort()) + "/{z}/{x}/{y}.png");
  view.fitBounds({kParis}, {}, 5);
  ASSERT_TRUE(pumpUntil([&] { return view.zoom() == 5; }));
  // Lets the reports from the fit come in before the list is cleared; a late one would be counted
  // with the zoom below.
  pumpFor(50ms);
  levels_.clear();
  osm_gps_map_set_zoom(map(), 6);
  pumpFor(50ms);
  // Moving the camera at the same level reports nothing new.
  osm_gps_map_set_center(map(), 48.0f, 2.0f);
  pumpFor(50ms);
  EXPECT_EQ(levels_, std::vector<int>{6});
  // Zoom stays within 1 to 19.
  osm_gps_map_set_zoom(map(), 25);
  // Read without pumping, so the limit has to hold as soon as the call returns: 25 becomes 19, and
  // 0 becomes 1.
  EXPECT_EQ(view.zoom(), 19);
  osm_gps_map_set_zoom(map(), 0);
  EXPECT_EQ(view.zoom(), 1);
}

TEST_F(MapViewTest, SwitchingServersShowsTheSecondServersTiles) {
  TileServer second(1);
  auto& view = mount(server_.tileTemplate());
  view.fitBounds({kParis, kBerlin}, {}, 3);
  ASSERT_TRUE(tilesShown());
  // Kept as a copy, because the same call names another folder after the switch. With a folder for
  // each server, tiles of the first cannot be shown as tiles of the second.
  const fs::path firstFolder = view.fetcher().folder();
  view.setTileSource(templateOf(second.tileTemplate()));
  ASSERT_TRUE(tilesShown());
  EXPECT_NE(view.fetcher().folder(), firstFolder);
  view.setPins({}, std::nullopt);
  ASSERT_TRUE(waitForFrame());
  const TileKey tile = tileAt(256, 256);
  const auto [x, y] = tileCorner(tile);
  EXPECT_LE(colorDistance(shownAt(x, y), colourOf(second.colourOf(tile.zoom, tile.x, tile.y))), 2);
  EXPECT_GT(second.requestCount(), 0u);
}

TEST_F(MapViewTest, DestroyedWithARedrawPendingNothingOfItRunsLater) {
  auto& view = mount(server_.tileTemplate(), {kParis, kBerlin}, 4);
  ASSERT_TRUE(tilesShown());
  // Created only now, so that warnings from the setup do not count.
  CriticalCount criticals;
  // A zoom change queues the widget's own redraw on an idle source; a
  // redraw at once (the widget does one on each configure event) then
  // forgets that source, so the widget's dispose leaves it queued. The view
  // goes before the source has run.
  osm_gps_map_set_zoom(map(), view.zoom() - 1);
  osm_gps_map_map_redraw(map());
  view.setPins(threePins(), std::string("berlin"));
  // Taken out of its parent first, so that no container still holds the widget when the view goes.
  if (Gtk::Container* parent = view.widget().get_parent()) parent->remove(view.widget());
  view_.reset();
  // Gives the source left in the queue time to run; a call on the dead widget would show up as a
  // critical warning.
  pumpFor(300ms);
  EXPECT_EQ(criticals.count, 0) << "nothing of the widget ran after it went";
  // The next view over the same folder works as before.
  auto& again = mount(server_.tileTemplate(), {kParis, kBerlin}, 4);
  ASSERT_TRUE(tilesShown());
  EXPECT_TRUE(again.pinPoint("berlin").has_value());
}

TEST_F(MapViewTest, NoLibsoup3IsMapped) {
  auto& view = mount(server_.tileTemplate());
  view.fitBounds({kParis}, {}, 2);
  // The tiles come first, so that libraries loaded only for fetching or drawing them are already
  // mapped when the list is read.
  ASSERT_TRUE(tilesShown());
  std::ifstream maps("/proc/self/maps");
  std::string line;
  bool soup2 = false;
  while (std::getline(maps, line)) {
    EXPECT_EQ(line.find("libsoup-3"), std::string::npos) << line;
    soup2 = soup2 || line.find("libsoup-2.4") != std::string::npos;
  }
  // Finding the older library also proves that the scan sees loaded libraries at all, without
  // which the check for libsoup 3 would mean nothing.
  EXPECT_TRUE(soup2);  // the widget's own, loaded
}

}  // namespace
}  // namespace lumarex::testing
