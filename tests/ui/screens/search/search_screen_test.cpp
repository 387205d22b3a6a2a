// The search screen in a real app root over a real library of 300 items in
// a temporary folder, dated by their file names over three years, with
// places stored for most of them: typing, place suggestions, removable
// filter chips, a language switch, failed loads and a close mid-load.
// Checked in English and German, light and midnight.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "repositories/media_location_repository.hpp"
#include "ui/screens/screen_route_fixture.hpp"
#include "ui/screens/search/library_search_content.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/widgets/pointer_back_listener.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the items were, by position in the fixture (i % 5).
const std::vector<std::optional<MediaPlaceName>> kPlaces{
    MediaPlaceName{"Paris", "Île-de-France", "FR", "France"},
    MediaPlaceName{"New York", "New York", "US", "United States"},
    MediaPlaceName{"York", "England", "GB", "United Kingdom"},
    MediaPlaceName{"Constanța", "Constanța", "RO", "Romania"},
    // Every tenth item: a name a markup parser would take apart.
    MediaPlaceName{"Tom & <Jerry>", "", "", ""},
};

// The fixture's item number i: its album, its file name (the capture date
// is read from it) and whether it is a video.
struct Planned {
  std::string album;
  std::string fileName;
  bool video = false;
  int year = 0;
  int month = 0;
  std::optional<MediaPlaceName> place;
};

std::vector<Planned> plan() {
  std::vector<Planned> items;
  for (int i = 0; i < 300; ++i) {
    Planned p;
    p.album = i % 3 == 0 ? "Trip" : i % 3 == 1 ? "Home" : "Misc";
    p.year = 2019 + i % 3;
    p.month = 1 + (i / 3) % 12;
    const int day = 1 + (i / 36) % 28;
    p.video = i % 15 == 7;
    char name[64];
    std::snprintf(name, sizeof name, "%s_%04d%02d%02d_%02d%02d%02d.%s", p.video ? "VID" : "IMG", p.year, p.month, day,
                  10 + i % 10, i / 10 % 60, i % 60, p.video ? "mp4" : "jpg");
    p.fileName = name;
    if (i % 5 < 4) {
      p.place = kPlaces[static_cast<std::size_t>(i % 5)];
    } else if (i % 10 == 9) {
      p.place = kPlaces[4];
    }
    items.push_back(std::move(p));
  }
  return items;
}

std::string jpegBytes() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 12);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) throw std::runtime_error(error ? error->message : "jpeg not made");
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

class SearchScreenTest : public ScreenRouteTest {
 protected:
  void SetUp() override {
    MediaActionsTest::SetUp();
    planned = plan();
    const std::string jpeg = jpegBytes();
    for (const Planned& p : planned) {
      // A video's bytes are not read here: its type comes from its name.
      write(library.albumsFolder() + "/" + p.album + "/" + p.fileName, p.video ? std::string(64, 'v') : jpeg);
    }
    runUntilComplete(library.albumsState->reload());
    const auto items = allItems();
    ASSERT_EQ(items.size(), planned.size());
    std::map<std::string, MediaLocation> records;
    for (const AlbumMediaItem& item : items) {
      const Planned& p = plannedFor(item);
      if (p.place)
        records[MediaLocationRepository::keyFor(item)] = MediaLocation{metadata::MediaCoordinates{48.0, 2.0}, p.place};
    }
    runUntilComplete(library.places.writeAll(std::move(records)));
  }
  void TearDown() override {
    closeScreen();
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    MediaActionsTest::TearDown();
  }

  std::vector<AlbumMediaItem> allItems() { return runUntilComplete(library.albumsState->loadAllMediaFresh()); }
  const Planned& plannedFor(const AlbumMediaItem& item) const {
    for (const Planned& p : planned)
      if (p.fileName == item.fileName) return p;
    throw std::runtime_error("not planned: " + item.fileName);
  }
  // How many planned items meet a condition: what a direct filter finds.
  template <typename Condition>
  std::size_t count(Condition condition) const {
    return static_cast<std::size_t>(std::count_if(planned.begin(), planned.end(), condition));
  }

  ui::LibrarySearchServices services() {
    ui::LibrarySearchServices s{
        .view = {.albums = *library.albumsState,
                 .settings = *settings,
                 .images = {thumbnails, decoded},
                 .scope = root_->localeScope(),
                 .key = key_,
                 .openViewer = {},
                 .actionContext = {},
                 .sync = std::nullopt,
                 .currentYear = 2026},
        .loadAllMedia = [this] { return library.albumsState->loadAllMedia(); },
        .readLocations = [this](MediaItems items) { return library.places.readAllShared(std::move(items)); },
        .now =
            [] {
              return localtime::fromLocal(localtime::CivilTime{2024, 7, 10, 12});
            },
    };
    return s;
  }

  ui::LibrarySearchContent& mount(ui::LibrarySearchServices s) {
    return mountScreen<ui::LibrarySearchContent>("/search", [this, &s] {
      return std::make_unique<ui::LibrarySearchContent>(
          std::move(s), [this] { ++closes; }, 24);
    });
  }
  ui::LibrarySearchContent& mountLoaded() {
    auto& screen = mount(services());
    EXPECT_TRUE(pumpUntil([&] { return screen.view().loadedItems().has_value(); }, 10s));
    EXPECT_TRUE(pumpUntil([&] { return screen.field().has_focus(); }));
    return screen;
  }

  static std::size_t tiles(ui::LibrarySearchContent& screen) {
    auto* browser = screen.view().browser();
    return browser && browser->grid() ? browser->grid()->layout().count() : 0;
  }
  bool shows(ui::LibrarySearchContent& screen, std::size_t n) {
    return pumpUntil([&] { return tiles(screen) == n && screen.view().shownItems()->size() == n; }, 10s);
  }

  // Types through the keyboard at the end of the field's text.
  void type(ui::LibrarySearchContent& screen, const std::string& text) {
    Gtk::Entry& field = screen.field();
    ASSERT_TRUE(field.has_focus()) << "typing into an unfocused field";
    const std::size_t before = field.get_text().bytes();
    for (char c : text) key(gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c))));
    ASSERT_TRUE(pumpUntil([&] { return field.get_text().bytes() >= before + text.size(); }));
  }
  // Empties the field as a user does: select all, delete.
  void clearField(ui::LibrarySearchContent& screen) {
    key(GDK_KEY_a, GDK_CONTROL_MASK);
    key(GDK_KEY_BackSpace);
    ASSERT_TRUE(pumpUntil([&] { return screen.field().get_text().empty(); }));
  }

  // A theme switch rebuilds the header's glass around the field, which
  // loses the focus on the way; the user clicks back into it.
  void refocus(ui::LibrarySearchContent& screen) {
    if (!screen.field().has_focus()) click(screen.field());
    ASSERT_TRUE(pumpUntil([&] { return screen.field().has_focus(); }));
    screen.field().set_position(-1);
  }

  // Every label text on screen, joined by "|".
  static void labels(Gtk::Widget& widget, std::string& out) {
    if (!widget.get_visible()) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out += label->get_text().raw() + "|";
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
      for (Gtk::Widget* child : container->get_children()) labels(*child, out);
  }
  std::string screenTexts() {
    std::string out;
    labels(*root_, out);
    return out;
  }

  // Light and midnight, each in English and German, with a screenshot each.
  void checkLooks(const std::string& label, ui::LibrarySearchContent& screen) {
    for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
      theme->apply(palette.build());
      for (const char* language : kEveryLanguage) {
        root_->localeScope().setLocale(language);
        waitForFrame();
        refocus(screen);
        waitForFrame();
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    root_->localeScope().setLocale("en");
    theme->apply(buildLightTheme());
    waitForFrame();
  }

  std::vector<Planned> planned;
  FakeSettings settings;
  FakeThumbnailCache thumbnails;
  ui::DecodedImageCache decoded{64u << 20};
  int closes = 0;
};

bool isPhotoIn(const Planned& p, const std::string& town) {
  return !p.video && p.place && p.place->town == town;
}

TEST_F(SearchScreenTest, ASuggestedPlaceCompletesTheTextAndItsChipComesOffAgain) {
  auto& screen = mountLoaded();
  EXPECT_EQ(tiles(screen), 0u);
  // Focused and empty: the library's places lead, without filters.
  ASSERT_TRUE(pumpUntil([&] { return screen.band().showsPlaces(); }));
  EXPECT_FALSE(screen.band().placeChipLabels().empty());
  EXPECT_FALSE(screen.band().showsFilters());
  EXPECT_NE(screenTexts().find("Search your library"), std::string::npos);
  checkLooks("search-prompt", screen);
  refocus(screen);

  type(screen, "photos par");
  ASSERT_TRUE(pumpUntil([&] { return screen.band().showsPlaces(); }));
  EXPECT_EQ(screen.band().placeChipLabels(), std::vector<std::string>{"Paris"});
  // "par" is a free word as typed: a substring of every Paris haystack.
  ASSERT_TRUE(shows(screen, count([](const Planned& p) { return isPhotoIn(p, "Paris"); })));
  checkLooks("search-suggestions", screen);
  refocus(screen);
  ASSERT_TRUE(pumpUntil([&] { return screen.band().showsPlaces(); }));

  click(*find("search-place-chip Paris"));
  ASSERT_TRUE(pumpUntil([&] { return screen.queryText() == "photos Paris "; }));
  EXPECT_EQ(screen.field().get_text(), "photos Paris ");
  EXPECT_EQ(screen.field().get_position(), static_cast<int>(screen.field().get_text().size()));
  EXPECT_FALSE(screen.band().showsPlaces());
  EXPECT_TRUE(screen.field().has_focus());
  EXPECT_EQ(screen.band().filterChipLabels(), (std::vector<std::string>{"Photos", "Paris"}));
  ASSERT_TRUE(shows(screen, count([](const Planned& p) { return isPhotoIn(p, "Paris"); })));
  checkLooks("search-filters", screen);
  refocus(screen);

  ASSERT_TRUE(pumpUntil([&] { return find("search-filter-remove Paris") != nullptr; }));
  waitForFrame();
  click(*find("search-filter-remove Paris"));
  ASSERT_TRUE(pumpUntil([&] { return screen.queryText() == "photos"; }));
  EXPECT_TRUE(screen.field().has_focus());
  EXPECT_EQ(screen.band().filterChipLabels(), std::vector<std::string>{"Photos"});
  ASSERT_TRUE(shows(screen, count([](const Planned& p) { return !p.video; })));
}

TEST_F(SearchScreenTest, TheDateChipFollowsTheTextAndClearEmptiesIt) {
  auto& screen = mountLoaded();
  type(screen, "2019");
  ASSERT_TRUE(shows(screen, count([](const Planned& p) { return p.year == 2019; })));
  EXPECT_EQ(screen.band().filterChipLabels(), std::vector<std::string>{"Jan 1, 2019 to Dec 31, 2019"});

  clearField(screen);
  EXPECT_FALSE(screen.band().showsFilters());
  // The fixture's clock stands in July 2024: last summer is 2023's.
  type(screen, "last summer");
  ASSERT_TRUE(pumpUntil(
      [&] { return screen.band().filterChipLabels() == std::vector<std::string>{"Jun 1, 2023 to Aug 31, 2023"}; }));
  ASSERT_TRUE(shows(screen, 0));
  EXPECT_NE(screenTexts().find("Nothing found"), std::string::npos);

  clearField(screen);
  type(screen, "videos 2020");
  ASSERT_TRUE(shows(screen, count([](const Planned& p) { return p.video && p.year == 2020; })));
  click(*find("search-clear-filters"));
  ASSERT_TRUE(pumpUntil([&] { return screen.queryText().empty(); }));
  EXPECT_TRUE(screen.field().has_focus());
  // An empty text asks for one again.
  ASSERT_TRUE(shows(screen, 0));
  EXPECT_FALSE(screen.band().showsFilters());
  EXPECT_NE(screenTexts().find("Search your library"), std::string::npos);
}

TEST_F(SearchScreenTest, ALanguageSwitchReadsTheMonthNamesAgain) {
  auto& screen = mountLoaded();
  root_->localeScope().setLocale("de");
  waitForFrame();
  type(screen, "m");
  // The test display's keyboard has no key for "ä": it goes in as a paste.
  int position = screen.field().get_position();
  screen.field().insert_text("ä", -1, position);
  screen.field().set_position(-1);
  type(screen, "rz 2019");
  ASSERT_TRUE(pumpUntil([&] { return screen.queryText() == "märz 2019"; }));
  ASSERT_TRUE(shows(screen, count([](const Planned& p) { return p.year == 2019 && p.month == 3; })));
  const auto chips = screen.band().filterChipLabels();
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_NE(chips[0].find(" bis "), std::string::npos) << chips[0];
  EXPECT_NE(chips[0].find("2019"), std::string::npos) << chips[0];
  root_->localeScope().setLocale("en");
  waitForFrame();
  // Back in English the German month is a free word again, beside the year.
  ASSERT_TRUE(shows(screen, 0));
  EXPECT_EQ(screen.band().filterChipLabels(), std::vector<std::string>{"Jan 1, 2019 to Dec 31, 2019"});
}

TEST_F(SearchScreenTest, PlaceNamesFromFilesShowAsTheyAre) {
  auto& screen = mountLoaded();
  type(screen, "tom");
  ASSERT_TRUE(pumpUntil([&] { return screen.band().showsPlaces(); }));
  EXPECT_EQ(screen.band().placeChipLabels(), std::vector<std::string>{"Tom & <Jerry>"});
  auto* chip = findAs<Gtk::Button>("search-place-chip Tom & <Jerry>");
  ASSERT_NE(chip, nullptr);
  EXPECT_NE(screenTexts().find("|Tom & <Jerry>|"), std::string::npos);
  EXPECT_EQ(chip->get_accessible()->get_name().raw(), "Tom & <Jerry>");
  expectCleanLayout();
}

// Scrolling the results puts the field away and the places with it; a
// scroll over the band leaves them.
TEST_F(SearchScreenTest, AScrollOfTheResultsTakesTheFocusFromTheField) {
  auto& screen = mountLoaded();
  // After a blank the next word is empty: the library's places lead.
  type(screen, "2020 ");
  ASSERT_TRUE(shows(screen, count([](const Planned& p) { return p.year == 2020; })));
  ASSERT_TRUE(screen.band().showsPlaces());
  scroll(screen.band(), 300, 20, 2);
  waitForFrame();
  EXPECT_TRUE(screen.field().has_focus());

  auto* browser = screen.view().browser();
  ASSERT_NE(browser, nullptr);
  scroll(*browser, 450, 500, 3);
  ASSERT_TRUE(pumpUntil([&] { return !screen.field().has_focus(); }));
  ASSERT_TRUE(pumpUntil([&] { return !screen.band().showsPlaces(); }));
  EXPECT_EQ(screen.band().filterChipLabels(), std::vector<std::string>{"Jan 1, 2020 to Dec 31, 2020"});
}

// A long paste parses like any text: its filters each once, the band
// wrapping them inside the window.
TEST_F(SearchScreenTest, ALongPasteWrapsTheBandInsideTheWindow) {
  auto& screen = mountLoaded();
  std::string text;
  while (text.size() < 10000) text += "favourites videos new york constanta paris york 2019 x<b>&amp; ";
  int position = 0;
  screen.field().insert_text(text, -1, position);
  ASSERT_TRUE(pumpUntil([&] { return screen.queryText() == text; }));
  ASSERT_TRUE(shows(screen, 0));
  EXPECT_EQ(screen.band().filterChipLabels(),
            (std::vector<std::string>{"Videos", "Favorites", "New York", "Constanța", "Paris", "York",
                                      "Jan 1, 2019 to Dec 31, 2019"}));
  waitForFrame();
  expectCleanLayout();
  EXPECT_LE(screen.band().get_allocated_height(), 300);
  saveScreenshot(snapshot(), "search-long-paste");
}

// Home holds the screen as the managed child of its back listener: the
// listener's end takes the screen with it, and the toolkit is told nothing
// wrong on the way.
TEST_F(SearchScreenTest, GoingWithTheHomeWrapperWarnsOfNothing) {
  auto listener = std::make_unique<ui::PointerBackListener>([] {}, *Gtk::manage(new ui::LibrarySearchContent(
                                                                       services(), [] {}, 24)));
  listener->show_all();
  ASSERT_TRUE(pumpUntil(
      [&] {
        auto* screen = dynamic_cast<ui::LibrarySearchContent*>(listener->get_child());
        return screen != nullptr && screen->view().loadedItems().has_value();
      },
      10s));
  int complaints = 0;
  const guint handler = g_log_set_handler(
      "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &complaints);
  listener.reset();
  g_log_remove_handler("Gtk", handler);
  EXPECT_EQ(complaints, 0);
}

TEST_F(SearchScreenTest, AnUnreadablePlaceStoreLeavesTheSearchWithoutPlaces) {
  auto s = services();
  s.readLocations = [](MediaItems) -> Task<std::unordered_map<std::string, MediaLocation>> {
    throw std::runtime_error("box not opened");
    co_return std::unordered_map<std::string, MediaLocation>{};
  };
  auto& degraded = mount(std::move(s));
  ASSERT_TRUE(pumpUntil([&] { return degraded.view().loadedItems().has_value(); }, 10s));
  ASSERT_TRUE(pumpUntil([&] { return degraded.field().has_focus(); }));
  EXPECT_EQ(degraded.view().shownBody(), ui::UtilityMediaViewContent::Body::browser);
  type(degraded, "2021 par");
  ASSERT_TRUE(pumpUntil([&] { return degraded.queryText() == "2021 par"; }));
  EXPECT_FALSE(degraded.band().showsPlaces());
  EXPECT_TRUE(degraded.index().directory().places.empty());
  // Names, albums and dates still find their items.
  clearField(degraded);
  type(degraded, "2021");
  ASSERT_TRUE(shows(degraded, count([](const Planned& p) { return p.year == 2021; })));
}

TEST_F(SearchScreenTest, AFailedLoadShowsTheErrorBlockNotAnEmptyResult) {
  auto s = services();
  auto failing = std::make_shared<bool>(true);
  s.loadAllMedia = [this, failing]() -> Task<std::vector<AlbumMediaItem>> {
    if (*failing) throw std::runtime_error("library not read");
    co_return co_await library.albumsState->loadAllMedia();
  };
  auto& screen = mount(std::move(s));
  ASSERT_TRUE(pumpUntil([&] { return screen.view().shownBody() == ui::UtilityMediaViewContent::Body::error; }));
  ASSERT_TRUE(pumpUntil([&] { return screen.field().has_focus(); }));
  type(screen, "zzz");
  waitForFrame();
  EXPECT_EQ(screen.view().shownBody(), ui::UtilityMediaViewContent::Body::error);
  const std::string texts = screenTexts();
  EXPECT_EQ(texts.find("Nothing found"), std::string::npos) << texts;
  EXPECT_EQ(texts.find("Search your library"), std::string::npos) << texts;
  expectCleanLayout();
  saveScreenshot(snapshot(), "search-load-failed");

  *failing = false;
  clickWhenReady("utility-load-failed-retry");
  ASSERT_TRUE(pumpUntil([&] { return screen.view().loadedItems().has_value(); }, 10s));
  ASSERT_TRUE(shows(screen, 0));
  EXPECT_NE(screenTexts().find("Nothing found"), std::string::npos);
}

// Holds a coroutine until the test opens it; never resumes one that went.
struct Gate {
  std::coroutine_handle<> waiting;
  bool open = false;
  bool gone = false;

  struct Awaiter {
    Gate& gate;
    bool await_ready() const noexcept { return gate.open; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate.waiting = handle; }
    void await_resume() const noexcept {}
  };
  Awaiter wait() { return Awaiter{*this}; }
  void release() {
    open = true;
    if (auto handle = std::exchange(waiting, {})) handle.resume();
  }
};

// Marks the waiting frame as destroyed.
struct FrameGuard {
  std::shared_ptr<Gate> gate;
  ~FrameGuard() {
    gate->gone = true;
    gate->waiting = {};
  }
};

TEST_F(SearchScreenTest, ClosingWhileThePlacesAreReadChangesNothingLater) {
  auto s = services();
  auto gate = std::make_shared<Gate>();
  auto resumed = std::make_shared<bool>(false);
  s.readLocations = [gate, resumed](MediaItems) -> Task<std::unordered_map<std::string, MediaLocation>> {
    FrameGuard guard{gate};
    co_await gate->wait();
    *resumed = true;
    co_return std::unordered_map<std::string, MediaLocation>{};
  };
  auto& screen = mount(std::move(s));
  ASSERT_TRUE(pumpUntil([&] { return static_cast<bool>(gate->waiting); }, 10s));
  EXPECT_FALSE(screen.view().loadedItems().has_value());
  closeScreen();
  // The read ended with the screen; opening the gate resumes nothing.
  ASSERT_TRUE(pumpUntil([&] { return gate->gone; }));
  EXPECT_EQ(find("librarySearch-screen"), nullptr);
  gate->release();
  waitForFrame();
  EXPECT_FALSE(*resumed);
  EXPECT_EQ(closes, 0);
}

// An item action changes the view's list: the results follow at once (the
// older index answers by id) and again once the new list is indexed on the
// workers.
TEST_F(SearchScreenTest, ResultsFollowAnItemActionBeforeAndAfterTheListIsIndexedAgain) {
  auto& screen = mountLoaded();
  type(screen, "photos par");
  const std::size_t paris = count([](const Planned& p) { return isPhotoIn(p, "Paris"); });
  ASSERT_TRUE(shows(screen, paris));
  const AlbumMediaItem gone = (*screen.view().shownItems())[0];
  screen.view().removeListedItem(gone);
  ASSERT_TRUE(shows(screen, paris - 1));
  ASSERT_TRUE(pumpUntil([&] { return screen.indexesBuilt() == 2; }, 10s));
  ASSERT_TRUE(shows(screen, paris - 1));
  const auto left = screen.view().shownItems();
  for (const AlbumMediaItem& item : *left) EXPECT_NE(item.id, gone.id);

  AlbumMediaItem marked = (*screen.view().shownItems())[0];
  marked.isFavorite = true;
  screen.view().replaceListedItem(marked);
  clearField(screen);
  type(screen, "favourites");
  ASSERT_TRUE(shows(screen, 1));
  EXPECT_EQ((*screen.view().shownItems())[0].id, marked.id);
  ASSERT_TRUE(pumpUntil([&] { return screen.indexesBuilt() == 3; }, 10s));
  ASSERT_TRUE(shows(screen, 1));
}

// The prompt (an empty field, the library's places offered, the empty block
// under them) must not ask the window for more height than a default window
// has: the window would grow past the screen and stay so.
TEST_F(SearchScreenTest, ThePromptAsksTheWindowForNoMoreThanItsDefaultHeight) {
  auto& screen = mountLoaded();
  ASSERT_TRUE(pumpUntil([&] { return screen.band().showsPlaces(); }));
  waitForFrame();
  for (const char* language : kEveryLanguage) {
    root_->localeScope().setLocale(language);
    waitForFrame();
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_height(GTK_WIDGET(root_->get_toplevel()->gobj()), &minimum, &natural);
    EXPECT_LE(minimum, 720) << language;
  }
  root_->localeScope().setLocale("en");
}

// Two loads at once (a Retry while the places are read): the older one,
// ending last, leaves the newer list's index as it was.
TEST_F(SearchScreenTest, AnOlderLoadEndingLastIsNotIndexed) {
  auto s = services();
  auto gate = std::make_shared<Gate>();
  auto reads = std::make_shared<int>(0);
  s.readLocations = [this, gate, reads](MediaItems items) -> Task<std::unordered_map<std::string, MediaLocation>> {
    if (++*reads == 1) {
      // The older load finds no places at all.
      co_await gate->wait();
      co_return std::unordered_map<std::string, MediaLocation>{};
    }
    co_return co_await library.places.readAllShared(std::move(items));
  };
  auto& screen = mount(std::move(s));
  ASSERT_TRUE(pumpUntil([&] { return static_cast<bool>(gate->waiting); }, 10s));
  screen.view().retry();
  ASSERT_TRUE(pumpUntil([&] { return screen.view().loadedItems().has_value(); }, 10s));
  EXPECT_EQ(screen.indexesBuilt(), 1);
  EXPECT_FALSE(screen.index().directory().places.empty());
  const MediaItems indexed = screen.index().indexedItems();
  gate->release();
  waitForFrame();
  EXPECT_EQ(screen.indexesBuilt(), 1);
  EXPECT_EQ(screen.index().indexedItems(), indexed);
  EXPECT_FALSE(screen.index().directory().places.empty());
  ASSERT_TRUE(pumpUntil([&] { return screen.field().has_focus(); }));
  type(screen, "photos par");
  ASSERT_TRUE(shows(screen, count([](const Planned& p) { return isPhotoIn(p, "Paris"); })));
}

}  // namespace
}  // namespace lumarex::testing
