// The utility screens in a real app root over the real library in a
// temporary folder: the favourites through the utility media view (action
// sheet, viewer hand-off, reloads), its error block, the tag list and the
// trash. Each screen is checked in English and German, light and midnight.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/timers.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "providers/neighbours/media_view_count_sink.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "ui/features/viewer/media_viewer_content.hpp"
#include "ui/screens/screen_route_fixture.hpp"
#include "ui/screens/utility/tag_browse_view_content.hpp"
#include "ui/screens/utility/trash_content.hpp"
#include "ui/screens/utility/utility_media_view_content.hpp"
#include "ui/screens/utility/utility_view_configs.hpp"
#include "ui/screens/viewer/media_viewer_view.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Small JPEGs with the given names in `folder`.
void writePhotos(const std::string& folder, const std::vector<std::string>& names) {
  // Creates missing parent folders as well and accepts a folder that already exists.
  fs::create_directories(folder);
  // RGB without alpha, 8 bits a channel, 16 by 12 pixels: enough for a decodable photo while
  // keeping the tests quick.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 12);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  for (const auto& name : names) {
    const std::string path = folder + "/" + name;
    GError* error = nullptr;
    // The last nullptr ends the variable list of save options, which is empty here.
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, nullptr);
    if (!saved) {
      g_object_unref(pixbuf);
      throw std::runtime_error(error ? error->message : "jpeg not written");
    }
  }
  g_object_unref(pixbuf);
}

// Runs utility screens over a real library with fake settings and thumbnails. Tests change the
// library directly, mount a screen through one of the mount helpers, and read the outcome from the
// screen's accessors and its named widgets. The callbacks given to screens just record into backs
// and chosenTags.
class UtilityScreensTest : public ScreenRouteTest {
 protected:
  void SetUp() override {
    MediaActionsTest::SetUp();
    // The files must exist before the reload below, which is what brings them into the library:
    // four in Trip and one in Other, the five items later counts rest on.
    writePhotos(library.albumsFolder() + "/Trip", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    writePhotos(library.albumsFolder() + "/Other", {"o.jpg"});
    runUntilComplete(library.albumsState->reload());
  }
  void TearDown() override {
    // The screen goes first so that it asks for no more images. The wait then lets running decodes
    // finish while the cache and the base fixture are still whole.
    closeScreen();
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    MediaActionsTest::TearDown();
  }

  // Reads the library anew on each call, so the items carry their present favourite mark and tags.
  std::vector<AlbumMediaItem> allItems() { return runUntilComplete(library.albumsState->loadAllMediaFresh()); }
  // Throws on an unknown name, so a mistyped one ends the test instead of passing an empty item
  // on.
  AlbumMediaItem itemNamed(const std::string& name) {
    for (const auto& item : allItems())
      if (item.fileName == name) return item;
    throw std::runtime_error("no item " + name);
  }
  // This toggles: a second call for the same name would take the mark away again.
  void favourite(const std::string& name) {
    runUntilComplete(library.albumsState->toggleMediaItemFavorite(itemNamed(name)));
  }

  // Back presses and chosen tags are recorded rather than acted on, so a screen stays mounted
  // after its back button is clicked.
  ui::HomeUtilityRequest request() {
    return {.onBack = [this] { ++backs; },
            .onToggleSidebar = {},
            .sidebarOpen = false,
            .horizontalPadding = 24,
            .chooseTag = [this](std::string tag) { chosenTags.push_back(std::move(tag)); }};
  }

  // Wires the view to the fixture's library, caches and navigator. The year is fixed so that
  // nothing shown depends on the day the test runs, and no sync is attached.
  ui::UtilityMediaViewServices mediaServices() {
    return {.albums = *library.albumsState,
            .settings = *settings,
            .images = {thumbnails, decoded},
            .scope = root_->localeScope(),
            .key = key_,
            .openViewer = [this](ui::UtilityViewerRequest request) { return pushViewer(std::move(request)); },
            .actionContext = [this](LifeToken) { return std::optional(context()); },
            .sync = std::nullopt,
            .currentYear = 2026};
  }

  // The app's own viewer route over the shown list.
  Task<std::optional<ui::MediaViewerRouteResult>> pushViewer(ui::UtilityViewerRequest request) {
    // The request is taken by value because it has to live in the coroutine across the await
    // below.
    ui::MediaViewerContentServices viewer{.scope = root_->localeScope(),
                                          .settings = *settings,
                                          .timers = time,
                                          .images = {thumbnails, decoded},
                                          .holds = holds,
                                          .viewCounts = views,
                                          .actions = context()};
    // The await ends when the viewer's route is popped, and the route's result then goes back to
    // the view that opened it.
    ui::RouteResult result = co_await nav().push(ui::createMediaViewerRoute(
        std::move(viewer), request.title, static_cast<int>(request.startIndex), request.items, false, std::nullopt));
    co_return ui::resultAs<ui::MediaViewerRouteResult>(result);
  }
  // Null while no viewer is on screen, which tests use to wait both for its opening and for its
  // closing.
  ui::MediaViewerContent* viewer() { return findAs<ui::MediaViewerContent>("media-viewer-content"); }

  // Mounts a screen as the top route.
  template <typename Screen>
  Screen& mount(std::function<std::unique_ptr<Screen>()> build) {
    return mountScreen<Screen>("/utility", std::move(build));
  }

  ui::UtilityMediaViewContent& mountMedia(ui::UtilityMediaViewConfig config) {
    // The config is captured by value, so the builder does not depend on the caller's copy.
    return mount<ui::UtilityMediaViewContent>(
        [this, config] { return std::make_unique<ui::UtilityMediaViewContent>(mediaServices(), config); });
  }
  ui::UtilityMediaViewContent& mountFavorites() {
    return mountMedia(ui::favoritesViewConfig(root_->localeScope(), request()));
  }

  // Counts zero while the view has no grid, so a spinner or an error block reads as no tiles
  // instead of crashing.
  static std::size_t tiles(ui::UtilityMediaViewContent& view) {
    auto* browser = view.browser();
    return browser && browser->grid() ? browser->grid()->layout().count() : 0;
  }
  // Allows up to ten seconds, because loading goes through the real library on disk. It returns
  // false on a timeout and leaves the failure to the caller's assertion.
  bool shows(ui::UtilityMediaViewContent& view, std::size_t count) {
    return pumpUntil([&] { return tiles(view) == count; }, 10s);
  }
  // Needs a view with its summary on screen; the label is dereferenced without a check.
  std::string summaryText() { return findAs<Gtk::Label>("utility-summary")->get_text(); }

  // Light and midnight, each in English and German, with a screenshot each.
  void checkLooks(const std::string& label) {
    for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
      theme->apply(palette.build());
      for (const char* language : kEveryLanguage) {
        root_->localeScope().setLocale(language);
        // Two frames pass after each change, so the new texts and styles can settle before the
        // layout is checked and the picture taken.
        waitForFrame();
        waitForFrame();
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        saveScreenshot(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    // Back to English and light, because the tests go on to compare English texts after this call.
    root_->localeScope().setLocale("en");
    theme->apply(buildLightTheme());
    waitForFrame();
  }

  FakeSettings settings;
  FakeThumbnailCache thumbnails;
  // 64u << 20 is 67,108,864, far more than these few tiny photos need, so eviction plays no part
  // here.
  ui::DecodedImageCache decoded{64u << 20};
  MediaViewerHolds holds;
  NoViewCounts views;
  int backs = 0;
  std::vector<std::string> chosenTags;
};

// --- The utility media view. ---

TEST_F(UtilityScreensTest, FavouritesFollowTheActionSheetAndTheViewer) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) favourite(name);
  auto& view = mountFavorites();
  // Three of the five photos are marked, so three tiles are due.
  ASSERT_TRUE(shows(view, 3));
  EXPECT_EQ(summaryText(), "3 items (3 photos, 0 videos)");
  EXPECT_EQ(findAs<Gtk::Label>("utility-title")->get_text(), "Favorites");
  checkLooks("utility-favorites");

  // Unmarked from its action sheet: it leaves at once, without a reload.
  const AlbumMediaItem first = view.shownItems()->front();
  // The sheet's task stays open until an entry is chosen, so it is spawned and the test goes on to
  // click.
  spawn(view.showItemContextMenu(first), "sheet");
  clickWhenReady("media-action toggleFavorite");
  ASSERT_TRUE(shows(view, 2));
  // Still the first load: the tile went through the item callback, not through a fresh read.
  EXPECT_EQ(view.loadsStarted(), 1);
  EXPECT_EQ(summaryText(), "2 items (2 photos, 0 videos)");

  // Opened on the second, deleted in the viewer, closed: it is gone.
  const AlbumMediaItem second = view.shownItems()->at(1);
  // Two items are left, and the viewer must receive exactly those and start on the one that was
  // asked for.
  view.openMediaViewer(second, TileRect{});
  ASSERT_TRUE(pumpUntil([&] { return viewer() != nullptr && viewer()->itemCount() == 2; }));
  EXPECT_EQ(viewer()->currentItem().id, second.id);
  // The library deletes the file first; the next line then tells the viewer by hand, as nothing
  // was pressed in the viewer itself.
  runUntilComplete(library.albumsState->deleteMediaItem(second));
  viewer()->handleItemRemoved(second, "");
  ASSERT_TRUE(pumpUntil([&] { return viewer() != nullptr && viewer()->itemCount() == 1; }));
  // Closes with the list as it now stands, from which the view learns that the deleted item is
  // gone.
  viewer()->popWithCurrentItems();
  ASSERT_TRUE(pumpUntil([&] { return viewer() == nullptr; }));
  ASSERT_TRUE(shows(view, 1));
  // The unmarked item, hidden by the filter, stays in the loaded list.
  ASSERT_EQ(view.loadedItems()->size(), 2u);
  EXPECT_TRUE(std::any_of(view.loadedItems()->begin(), view.loadedItems()->end(),
                          [&](const AlbumMediaItem& item) { return item.id == first.id && !item.isFavorite; }));
  EXPECT_EQ(summaryText(), "1 item (1 photo, 0 videos)");
  // Closing the viewer must not count as leaving the utility view beneath it.
  EXPECT_EQ(backs, 0);
  click(*find("utility-back"));
  EXPECT_TRUE(pumpUntil([&] { return backs == 1; }));
}

// A local edit changes the list only through the item callbacks; a sync run
// that changed the library reloads it once; an album deleted meanwhile
// shows at the next visit.
TEST_F(UtilityScreensTest, FavouritesReloadOnASyncRunAndShowAlbumsDeletedAtTheNextVisit) {
  // One favourite from each album, so that deleting Other later takes exactly one of them away.
  favourite("a.jpg");
  favourite("o.jpg");
  auto* view = &mountFavorites();
  ASSERT_TRUE(shows(*view, 2));

  // Changed in the library behind the view's back, so no item callback runs: still two tiles and
  // one load.
  favourite("b.jpg");
  waitForFrame();
  EXPECT_EQ(view->loadsStarted(), 1);
  EXPECT_EQ(tiles(*view), 2u);

  // Kept to prove that the sync run below really moves the revision, since the reload hangs on
  // that.
  const auto revision = library.albumsState->libraryRevision();
  runUntilComplete(library.albumsState->applyRemoteLibraryChanges(true, {}));
  ASSERT_GT(library.albumsState->libraryRevision(), revision);
  // The reload also picks up b.jpg, marked earlier without the view noticing, which makes three.
  ASSERT_TRUE(shows(*view, 3));
  EXPECT_EQ(view->loadsStarted(), 2);
  EXPECT_EQ(view->seenLibraryRevision(), library.albumsState->libraryRevision());

  std::string other;
  // Album ids are made by the library, so the id is looked up by title.
  for (const Album& album : library.albumsState->albums())
    if (album.title == "Other") other = album.id;
  runUntilComplete(library.albumsState->deleteAlbum(other));
  waitForFrame();
  // The tile of the deleted album's photo is still there, as this view does not reload for an
  // album's deletion.
  EXPECT_EQ(tiles(*view), 3u);

  closeScreen();
  // A pointer is used so that it can be set to the new view; the old one is invalid once the
  // screen has closed.
  view = &mountFavorites();
  // Three favourites less o.jpg leaves a.jpg and b.jpg.
  ASSERT_TRUE(shows(*view, 2));
  const auto shown = view->shownItems();
  for (const auto& item : *shown) EXPECT_NE(item.fileName, "o.jpg");
}

TEST_F(UtilityScreensTest, AFailedLoadShowsTheErrorBlockAndRetryLoadsAfresh) {
  bool failing = true;
  auto config = ui::allPhotosViewConfig(root_->localeScope(), request());
  // The flag is captured by reference, so clearing it later lets the same loader succeed on retry.
  // The throw happens inside the coroutine and reaches the view through the awaited task.
  config.loader = [&failing](AlbumsProvider& albums) -> Task<std::vector<AlbumMediaItem>> {
    if (failing) throw std::runtime_error("disk gone");
    co_return co_await albums.loadAllPhotos();
  };
  auto& view = mountMedia(config);
  ASSERT_TRUE(pumpUntil([&] { return find("utility-load-failed-retry") != nullptr; }));
  EXPECT_EQ(view.shownBody(), ui::UtilityMediaViewContent::Body::error);
  EXPECT_EQ(view.loadError(), "disk gone");
  checkLooks("utility-load-failed");

  failing = false;
  clickWhenReady("utility-load-failed-retry");
  // This config takes all photos, hence the four of Trip and the one of Other.
  ASSERT_TRUE(shows(view, 5));
  EXPECT_FALSE(view.loadError());
  // The failed load counts too: one failure and one retry.
  EXPECT_EQ(view.loadsStarted(), 2);
}

// The load is still waiting when the view goes: nothing it answers lands
// afterwards (under the sanitizer tree a late write would be reported).
TEST_F(UtilityScreensTest, AViewClosedWhileItsLoaderWaitsChangesNothing) {
  int answered = 0;
  auto config = ui::favoritesViewConfig(root_->localeScope(), request());
  // The delay runs on the test's own clock, which moves when advanced, so the load stays pending
  // for as long as the test wants. The counter comes after the delay and shows whether the loader
  // was ever resumed.
  config.loader = [this, &answered](AlbumsProvider& albums) -> Task<std::vector<AlbumMediaItem>> {
    co_await delay(time, 1s);
    ++answered;
    co_return co_await albums.loadAllMedia();
  };
  // Taken as a baseline, because other parts may have timers pending already; the mount must add
  // exactly one.
  const std::size_t timers = time.pendingTimers();
  auto& view = mountMedia(config);
  EXPECT_EQ(view.shownBody(), ui::UtilityMediaViewContent::Body::spinner);
  ASSERT_EQ(time.pendingTimers(), timers + 1);
  closeScreen();
  // Closing the view cancels its waiting load, and the timer goes with it.
  EXPECT_EQ(time.pendingTimers(), timers);
  // Two seconds is past the one-second delay, so a loader that was still alive would have answered
  // by now.
  time.advance(2s);
  flush();
  EXPECT_EQ(answered, 0);
}

// --- The tag list. ---

TEST_F(UtilityScreensTest, TheTagListCountsTagsInCodeUnitOrderAndATagOpensItsView) {
  // A tag of two spaces is kept as it is, neither trimmed nor dropped. Together with the next
  // line, "sea" is on two photos and the other three tags on one each.
  runUntilComplete(library.albumsState->updateMediaItemTags(itemNamed("a.jpg"), {"sea", "  "}));
  runUntilComplete(library.albumsState->updateMediaItemTags(itemNamed("b.jpg"), {"sea", "Sea", "<b>&x"}));
  auto& list = mount<ui::TagBrowseViewContent>([this] {
    AlbumsProvider& albums = *library.albumsState;
    return std::make_unique<ui::TagBrowseViewContent>(
        root_->localeScope(), [&albums] { return albums.getTagCounts(); },
        ui::TagBrowseViewConfig{.onSelectTag = [this](std::string tag) { chosenTags.push_back(std::move(tag)); },
                                .onClose = [this] { ++backs; }});
  });
  ASSERT_TRUE(pumpUntil([&] { return list.shownBody() == ui::TagBrowseViewContent::Body::list; }));
  std::vector<std::string> names;
  std::vector<std::string> counts;
  for (const std::string tag : {"  ", "<b>&x", "Sea", "sea"}) {
    // The row is found by its tag, and both labels are then looked up inside that row, since their
    // names repeat in each one.
    auto* row = find("tag-row:" + tag);
    ASSERT_NE(row, nullptr) << tag;
    names.push_back(findAs<Gtk::Label>("tag-row-name", row)->get_text());
    counts.push_back(findAs<Gtk::Label>("tag-row-count", row)->get_text());
  }
  // "<b>&x" has to come back letter for letter, which shows that tag names are not read as markup.
  EXPECT_EQ(names, (std::vector<std::string>{"  ", "<b>&x", "Sea", "sea"}));
  EXPECT_EQ(counts, (std::vector<std::string>{"1", "1", "1", "2"}));
  checkLooks("tag-list");

  // The name ends in the two spaces of the blank tag, and they must reach the callback untouched.
  clickWhenReady("tag-row:  ");
  ASSERT_TRUE(pumpUntil([&] { return chosenTags.size() == 1; }));
  EXPECT_EQ(chosenTags.front(), "  ");

  // The home screen then shows the tag's items; its back returns here.
  closeScreen();
  auto tagRequest = request();
  auto& items = mountMedia(ui::tagItemsViewConfig(root_->localeScope(), tagRequest, "sea"));
  // Tags are told apart by case: "sea" gives a.jpg and b.jpg, and "Sea" is a tag of its own.
  ASSERT_TRUE(shows(items, 2));
  EXPECT_EQ(findAs<Gtk::Label>("utility-title")->get_text(), "sea");
  checkLooks("tag-items");
  click(*find("utility-back"));
  EXPECT_TRUE(pumpUntil([&] { return backs == 1; }));
}

TEST_F(UtilityScreensTest, TheTagListShowsItsErrorBlockAndItsEmptyBlock) {
  bool failing = true;
  auto& list = mount<ui::TagBrowseViewContent>([this, &failing] {
    AlbumsProvider& albums = *library.albumsState;
    return std::make_unique<ui::TagBrowseViewContent>(
        root_->localeScope(),
        [&albums, &failing]() -> Task<std::map<std::string, int>> {
          // Read at each load, so the first one fails and the retry gets through. No photo has a
          // tag in this test, so the retry ends in the empty block.
          if (failing) throw std::runtime_error("box unreadable");
          co_return co_await albums.getTagCounts();
        },
        ui::TagBrowseViewConfig{});
  });
  ASSERT_TRUE(pumpUntil([&] { return list.shownBody() == ui::TagBrowseViewContent::Body::error; }));
  failing = false;
  clickWhenReady("tag-browse-load-failed-retry");
  ASSERT_TRUE(pumpUntil([&] { return list.shownBody() == ui::TagBrowseViewContent::Body::empty; }));
  EXPECT_NE(find("tag-browse-empty-title"), nullptr);
  checkLooks("tag-list-empty");
}

// --- The trash. ---

class TrashScreenTest : public UtilityScreensTest {
 protected:
  // Mounts the trash over the library's real operations, with load and purge wrapped so that a
  // test can make them fail. The flags are read at each call, so they can be changed while the
  // screen is up.
  ui::TrashContent& mountTrash() {
    return mount<ui::TrashContent>([this] {
      ui::TrashOperations operations = ui::TrashOperations::of(*library.albumsState);
      // Copied before the member is replaced; the wrapper would otherwise end up calling itself.
      auto load = operations.load;
      operations.load = [this, load]() -> Task<std::vector<TrashedItem>> {
        if (failLoads) throw std::runtime_error("trash unreadable");
        co_return co_await load();
      };
      auto purge = operations.purge;
      operations.purge = [this, purge](TrashedItem item) -> Task<bool> {
        // Answers false without touching the file, which is how the operation reports that nothing
        // was erased.
        if (failPurges) co_return false;
        co_return co_await purge(std::move(item));
      };
      return std::make_unique<ui::TrashContent>(ui::TrashContentServices{.trash = std::move(operations),
                                                                         .images = {thumbnails, decoded},
                                                                         .scope = root_->localeScope(),
                                                                         .key = key_,
                                                                         .clock = library.clock},
                                                [this] { ++backs; });
    });
  }
  // The list must be loaded as well as of the right size, so a count of 0 means an empty trash and
  // not a load still under way.
  bool listed(ui::TrashContent& trash, std::size_t count) {
    return pumpUntil([&] { return trash.trashItems() && trash.trashItems()->size() == count; }, 10s);
  }
  // Deletes `name` into the trash `daysAgo` days before the screen's now.
  void trashDaysAgo(const std::string& name, int daysAgo) {
    // For 27 days ago the clock is set to day 40 - 27 = 13 while the item is deleted, then back to
    // day 40. The screen shares this clock, so it sees an age of 27 days.
    library.clock.shift = std::chrono::days(kNow - daysAgo);
    runUntilComplete(library.albumsState->deleteMediaItem(itemNamed(name)));
    library.clock.shift = std::chrono::days(kNow);
  }
  // Asks the library rather than the screen, so a test can tell whether files were really purged.
  std::vector<std::string> trashFiles() {
    std::vector<std::string> files;
    for (const auto& item : runUntilComplete(library.albumsState->loadTrash())) files.push_back(item.trashedPath);
    return files;
  }
  // Each row has a menu button of the same name, so the search is limited to the wanted row. The
  // frame in between gives the row its place before it is clicked.
  void openRowMenu(std::size_t row, const std::string& entry) {
    auto* rowWidget = find("trash-row:" + std::to_string(row));
    ASSERT_NE(rowWidget, nullptr);
    waitForFrame();
    click(*find("trash-row-menu", rowWidget));
    clickWhenReady(entry);
  }

  // Day number of the screen's present; it must be above the largest age a test uses, or the
  // deletion would fall before day 0.
  static constexpr int kNow = 40;
  bool failLoads = false;
  // The trash answers that the file is still there.
  bool failPurges = false;
};

TEST_F(TrashScreenTest, RowsShowDaysLeftAndRestorePutsTheFileBackUnlessItsPlaceIsTaken) {
  // The two ages lie on either side of the change in style: 27 days leaves 3 and is urgent, 26
  // leaves 4 and is muted.
  trashDaysAgo("a.jpg", 27);
  trashDaysAgo("b.jpg", 26);
  auto& trash = mountTrash();
  ASSERT_TRUE(listed(trash, 2));
  // Newest first: b (26 days ago, 4 left, muted), then a (27, 3 left, error).
  auto subtitle = [&](std::size_t row) {
    return findAs<Gtk::Label>("trash-row-subtitle", find("trash-row:" + std::to_string(row)));
  };
  EXPECT_EQ(subtitle(0)->get_text(), "4 days left · " + formatByteSize(static_cast<std::int64_t>(
                                                            fs::file_size(trash.trashItems()->at(0).trashedPath))));
  EXPECT_TRUE(subtitle(0)->get_style_context()->has_class("lumarex-utility-muted"));
  // The first 11 characters are exactly "3 days left"; the size after them was covered by the row
  // above.
  EXPECT_EQ(subtitle(1)->get_text().substr(0, 11), "3 days left");
  EXPECT_TRUE(subtitle(1)->get_style_context()->has_class("lumarex-utility-urgent"));
  EXPECT_EQ(findAs<Gtk::Label>("trash-summary")->get_text(), "2 items");
  checkLooks("trash");

  // Something else now stands where b was: the restore is refused.
  const std::string bPath = library.albumsFolder() + "/Trip/b.jpg";
  // Puts another file at the original path after the deletion, so restoring would overwrite it.
  write(bPath, "newcomer");
  openRowMenu(0, "trash-menu-restore");
  ASSERT_TRUE(pumpUntil([&] { return find("trash-restore-message") != nullptr; }));
  EXPECT_EQ(findAs<Gtk::Label>("trash-restore-message")->get_text(),
            "Something else is already at that location, so this was left in the trash.");
  // The refusal must leave the newcomer's content as it was.
  EXPECT_EQ(read(bPath), "newcomer");
  checkLooks("trash-restore-blocked");

  // a goes back into its album; the message clears.
  openRowMenu(1, "trash-menu-restore");
  // The refused b.jpg keeps row 0, so a.jpg was still row 1 and b.jpg is what remains.
  ASSERT_TRUE(listed(trash, 1));
  EXPECT_TRUE(fs::exists(library.albumsFolder() + "/Trip/a.jpg"));
  EXPECT_FALSE(trash.restoreMessage());
}

TEST_F(TrashScreenTest, DeleteNowAndEmptyTrashAskFirstAndEraseOnlyTrashCopies) {
  trashDaysAgo("a.jpg", 1);
  trashDaysAgo("b.jpg", 1);
  trashDaysAgo("c.jpg", 1);
  auto& trash = mountTrash();
  ASSERT_TRUE(listed(trash, 3));
  // The paths are noted now, because purged items can no longer be asked for theirs.
  const auto before = trashFiles();

  // Cancelled: nothing goes.
  openRowMenu(0, "trash-menu-purge");
  ASSERT_TRUE(pumpUntil([&] { return find("trash-purge-dialog-cancel") != nullptr; }));
  checkLooks("trash-purge-dialog");
  clickWhenReady("trash-purge-dialog-cancel");
  ASSERT_TRUE(pumpUntil([&] { return find("trash-purge-dialog") == nullptr; }));
  // The count comes from the library, so it shows that cancelling erased nothing, not merely that
  // the rows are still there.
  EXPECT_EQ(trashFiles().size(), 3u);

  openRowMenu(0, "trash-menu-purge");
  clickWhenReady("trash-purge-dialog-confirm");
  ASSERT_TRUE(listed(trash, 2));
  EXPECT_FALSE(fs::exists(before.front()));
  // d.jpg was not put in the trash, so neither the single purge nor the emptying further down may
  // touch it.
  EXPECT_TRUE(fs::exists(library.albumsFolder() + "/Trip/d.jpg"));

  clickWhenReady("trash-empty");
  ASSERT_TRUE(pumpUntil([&] { return find("trash-empty-dialog-confirm") != nullptr; }));
  clickWhenReady("trash-empty-dialog-confirm");
  ASSERT_TRUE(listed(trash, 0));
  EXPECT_EQ(trash.shownBody(), ui::TrashContent::Body::empty);
  for (const auto& path : before) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(library.albumsFolder() + "/Trip/d.jpg"));
  EXPECT_TRUE(fs::exists(library.albumsFolder() + "/Other/o.jpg"));
  // The button still exists in an empty trash but is hidden.
  EXPECT_FALSE(find("trash-empty")->get_visible());
  checkLooks("trash-empty");
}

TEST_F(TrashScreenTest, APurgeThatCannotEraseSaysSoAndKeepsTheRow) {
  trashDaysAgo("a.jpg", 1);
  auto& trash = mountTrash();
  ASSERT_TRUE(listed(trash, 1));
  // Set after the list has loaded, so the row is there and just its purge fails.
  failPurges = true;
  openRowMenu(0, "trash-menu-purge");
  clickWhenReady("trash-purge-dialog-confirm");
  // The failure is told through the app root's messages, not inside the trash screen.
  ASSERT_TRUE(pumpUntil([&] { return root_->messages().current() != nullptr; }));
  EXPECT_EQ(root_->messages().current()->text, "Lumarex could not complete that storage action right now.");
  EXPECT_TRUE(listed(trash, 1));
}

TEST_F(TrashScreenTest, AFailedLoadShowsTheErrorBlockAndRetryLists) {
  trashDaysAgo("a.jpg", 2);
  // Must be set before mounting, because the screen's first load is the one that has to fail.
  failLoads = true;
  auto& trash = mountTrash();
  ASSERT_TRUE(pumpUntil([&] { return trash.shownBody() == ui::TrashContent::Body::error; }));
  checkLooks("trash-load-failed");
  failLoads = false;
  clickWhenReady("trash-load-failed-retry");
  ASSERT_TRUE(listed(trash, 1));

  // Its copy vanishes while it is listed: the restore is refused, and the
  // reload finds nothing left to list.
  fs::remove(trash.trashItems()->front().trashedPath);
  openRowMenu(0, "trash-menu-restore");
  // The refused restore still triggers a reload, and with the copy gone that gives an empty list.
  ASSERT_TRUE(listed(trash, 0));
  // A vanished copy gets the same message as a taken place, and here the message outlasts the
  // reload.
  EXPECT_EQ(trash.restoreMessage(), "Something else is already at that location, so this was left in the trash.");
  EXPECT_FALSE(fs::exists(library.albumsFolder() + "/Trip/a.jpg"));
  click(*find("trash-back"));
  EXPECT_TRUE(pumpUntil([&] { return backs == 1; }));
}

}  // namespace
}  // namespace lumarex::testing
