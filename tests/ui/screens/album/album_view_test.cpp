// One album's whole page in a real app root over the real library: the
// header, its menus and selection header, the viewer hand-off in the shown
// sort order, back requests, and the progress dialog of the bulk actions.
#include "ui/screens/album/album_view.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>

#include <chrono>
#include <coroutine>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "providers/album_listing_library.hpp"
#include "providers/neighbours/sharing_openers.hpp"
#include "providers/neighbours/sync_status_source.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/screens/album/bulk_progress_dialog.hpp"
#include "ui/screens/viewer/media_viewer_view.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using ui::AlbumView;

// Both the number of files and the modulus that spreads their modification times, so changing it
// changes the date order the sort test expects.
constexpr int kFiles = 6;

// Six small JPEGs named img-0000 to img-0005 whose modification times do
// not follow their names: by date, newest first, img-0001 leads.
void writeAlbum(const std::string& folder) {
  fs::create_directories(folder);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 12);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  const std::string first = folder + "/img-0000.jpg";
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(pixbuf, first.c_str(), "jpeg", &error, nullptr);
  // Released before the result is checked, which covers the success and the failure path alike.
  g_object_unref(pixbuf);
  if (!saved) throw std::runtime_error(error ? error->message : "jpeg not written");
  // An hour back, so that the few minutes added below still leave every file's time in the past.
  const auto base = fs::last_write_time(first) - std::chrono::hours(1);
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/img-%04d.jpg", i);
    // The first file already exists, and copying it onto itself would throw.
    if (i > 0) fs::copy_file(first, folder + name);
    // Set after the copy, which gives the new file a time of its own. For i = 0 to 5 the offsets
    // are 0, 5, 4, 3, 2 and 1 minutes: all different, so the date order has no ties.
    fs::last_write_time(folder + name, base + std::chrono::minutes((i * 5) % kFiles));
  }
}

// Gives the viewer somewhere to report views and keeps the reported ids in the order they came,
// repeats included.
class CountedViews final : public MediaViewCountSink {
 public:
  void recordView(const std::string& itemId) override { ids.push_back(itemId); }
  std::vector<std::string> ids;
};

// The album's page, as the app builds it: the view inside a box, so that
// the keyboard the view holds is inside the page, not on it.
class AlbumPage : public Gtk::Box {
 public:
  explicit AlbumPage(std::unique_ptr<AlbumView> view) : view_(std::move(view)) {
    pack_start(*view_, true, true);
    show_all();
  }
  // The page owns the view through the unique_ptr, so the box has to let go of it before that
  // pointer deletes it.
  ~AlbumPage() override { remove(*view_); }
  AlbumView& view() { return *view_; }

 private:
  std::unique_ptr<AlbumView> view_;
};

// Holds a coroutine until the test lets it go.
struct Gate {
  // Room for a single waiter: a second coroutine awaiting the same gate would overwrite the first
  // handle, which would then never be resumed.
  std::coroutine_handle<> waiting;
  bool open = false;
  // Once the gate is open, a co_await passes straight through without suspending.
  bool await_ready() const noexcept { return open; }
  void await_suspend(std::coroutine_handle<> h) noexcept { waiting = h; }
  void await_resume() const noexcept {}
  // Opens the gate for good. The flag is set and the handle cleared before resuming, so the
  // coroutine can await the gate again and no second release resumes it twice. It runs inside this
  // call until its next suspension; with nobody waiting, the gate merely opens.
  void release() {
    open = true;
    if (auto h = std::exchange(waiting, {})) h.resume();
  }
};

// Mounts the page as a route over the app root of the base fixture. Tests drive it through real
// clicks and keys or directly through the model, then pump until the widgets have caught up. Calls
// to open the viewer end in `viewerRequests`, and closing the album only raises `closes`, so the
// page stays mounted until TearDown.
class AlbumViewTest : public MediaActionsTest {
 protected:
  void SetUp() override {
    MediaActionsTest::SetUp();
    writeAlbum(library.albumsFolder() + "/Trip");
    runUntilComplete(library.albumsState->reload());
    for (const Album& a : library.albumsState->albums())
      if (a.title == "Trip") album = a;
    // An id still empty means the reload did not find the folder. A fatal failure in SetUp keeps
    // the test body from running.
    ASSERT_FALSE(album.id.empty());
  }
  void TearDown() override {
    // `view_` is set once open() has built the page; tests that never open an album have no route
    // to remove. Whatever is on top is removed, so a test has to end with the album's route there.
    if (view_ != nullptr) nav().removeRoute(*nav().top());
    flush();
    // Decoding may go on after the page is gone. It has to drain before the base is torn down and
    // `decoded` is destroyed.
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    MediaActionsTest::TearDown();
  }

  // References to the fixture's members and to the root's locale scope, so a language change on
  // the root reaches a page that is already open. Sharing and sync get the variants without a
  // backend.
  ui::AlbumViewServices services() {
    return {.content = {.library = listing,
                        .settings = *settings,
                        .albums = library.albumsState.get(),
                        .browser = {.images = {thumbnails, decoded},
                                    .localizations = lookupAppLocalizations("en"),
                                    .dates = {.locale = "en", .currentYear = 2026}},
                        .scope = root_->localeScope()},
            .albums = *library.albumsState,
            .key = key_,
            .openViewer = [this](ui::AlbumViewerRequest request) -> Task<std::optional<ui::MediaViewerRouteResult>> {
              // Recorded before anything else, since the next line may move the request away.
              viewerRequests.push_back(request);
              // Three ways to answer: the real viewer route, whose result arrives when it closes;
              // no result at all, the default; or whatever the test's `answer` makes of the
              // request.
              if (realViewer) co_return co_await pushViewer(std::move(request));
              if (!answer) co_return std::nullopt;
              co_return answer(request);
            },
            .actionContext = [this](LifeToken) { return std::optional(context()); },
            .sharing = noSharing,
            .sync = noSyncEngine};
  }

  // Mounts the album's page over the home page and waits for its tiles.
  void open(Album shown) {
    // The page is built by the navigator through `build`, not here, so `view_` stays null until
    // that has run.
    ui::RouteConfig config;
    config.name = "/album";
    config.build = [this, shown](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      // The page owns the view and the route owns the page; `view_` is only a borrowed pointer.
      auto page = std::make_unique<AlbumPage>(std::make_unique<AlbumView>(
          services(), ui::AlbumViewRequest{.album = shown, .onClose = [this] { ++closes; }}));
      view_ = &page->view();
      return page;
    };
    // Kept in a member because the push ends only when the route does, long after open() has
    // returned.
    pending = nav().push(std::move(config));
    ASSERT_TRUE(
        pumpUntil([&] { return view_ != nullptr && grid() != nullptr && view_->model().listingComplete(); }, 10s));
    // The grid's layout can lag behind the finished listing, and clickTile needs a rectangle for
    // every tile.
    ASSERT_TRUE(pumpUntil([&] { return grid()->layout().count() == view_->model().listing()->size(); }));
    waitForFrame();
  }

  // The app's own viewer route over the album, as the app opens it.
  Task<std::optional<ui::MediaViewerRouteResult>> pushViewer(ui::AlbumViewerRequest request) {
    // Built anew for each opening from the fixture's long-lived parts, such as the clock, caches,
    // holds and view counts.
    ui::MediaViewerContentServices viewer{.scope = root_->localeScope(),
                                          .settings = *settings,
                                          .timers = time,
                                          .images = {thumbnails, decoded},
                                          .holds = holds,
                                          .viewCounts = views,
                                          .actions = context()};
    // Suspends until the viewer route is closed; its result then travels back through openViewer
    // to the album.
    ui::RouteResult result = co_await nav().push(ui::createMediaViewerRoute(
        std::move(viewer), request.title, static_cast<int>(request.startIndex), request.items, false, std::nullopt));
    co_return ui::resultAs<ui::MediaViewerRouteResult>(result);
  }
  // Null while no viewer is open, which the tests also use to see that it has closed.
  ui::MediaViewerContent* viewer() { return findAs<ui::MediaViewerContent>("media-viewer-content"); }

  // Null until the browser and its grid have been built. `view_` itself must already be set, which
  // is why open() checks it first.
  ui::TileGridView* grid() {
    auto* browser = view_->content().browser();
    return browser ? browser->grid() : nullptr;
  }

  // The names in the order on screen, taken from the sorted items and not from the raw listing.
  std::vector<std::string> shownNames() {
    std::vector<std::string> names;
    for (const auto& m : *view_->model().sortedItems()) names.push_back(m.fileName);
    return names;
  }

  void clickTile(std::size_t index) {
    // The selection look settles first, so that the press and release come
    // to a grid that is not busy redrawing.
    waitForFrame();
    // The rectangle is read only after both frames, so that it matches the layout the click will
    // meet. The click goes to the tile's centre and does not scroll, so the tile has to be in
    // view.
    waitForFrame();
    const TileRect rect = grid()->tileRectInView(index);
    clickAt(*grid(), rect.x + rect.width / 2, rect.y + rect.height / 2);
  }

  void sortByNameDescending() {
    // Field and direction are separate changes, each run to its end. Only this combination puts
    // img-0005 first: names ascending and dates ascending both start with img-0000, dates
    // descending with img-0001.
    runUntilComplete(view_->model().setSortField(AlbumMediaSortField::name));
    runUntilComplete(view_->model().setSortDirection(SortDirection::descending));
    ASSERT_TRUE(pumpUntil([&] { return shownNames().front() == "img-0005.jpg"; }));
    waitForFrame();
  }

  Album album;
  FakeSettings settings;
  FakeThumbnailCache thumbnails;
  ui::DecodedImageCache decoded{64u << 20};
  NoSharing noSharing;
  NoSyncEngine noSyncEngine;
  // Refers to the library of the base class, which is constructed before the members here.
  AlbumsProviderListingLibrary listing{*library.albumsState};
  AlbumView* view_ = nullptr;
  Task<ui::RouteResult> pending;
  int closes = 0;
  std::vector<ui::AlbumViewerRequest> viewerRequests;
  // A test sets this before clicking a tile to play the part of a viewer that returns a result;
  // left empty, the viewer returns nothing.
  std::function<std::optional<ui::MediaViewerRouteResult>(const ui::AlbumViewerRequest&)> answer;
  bool realViewer = false;
  MediaViewerHolds holds;
  CountedViews views;
};

// Descending names run from img-0005 to img-0000, so index 1 has to be img-0004. An index or a
// list taken from the unsorted listing would give another file.
TEST_F(AlbumViewTest, AClickOnATileOpensTheViewerAtItsIndexInTheShownOrder) {
  open(album);
  sortByNameDescending();
  clickTile(1);
  ASSERT_TRUE(pumpUntil([&] { return !viewerRequests.empty(); }));
  const ui::AlbumViewerRequest& request = viewerRequests.front();
  EXPECT_EQ(request.title, "Trip");
  EXPECT_EQ(request.startIndex, 1u);
  ASSERT_EQ(request.items.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(request.items[1].fileName, "img-0004.jpg");
  EXPECT_EQ(request.items.front().fileName, "img-0005.jpg");
  // The tile's rectangle goes along with the request, and it must have a real extent.
  ASSERT_TRUE(request.sourceRect.has_value());
  EXPECT_GT(request.sourceRect->width, 0);
}

// The album holds the keyboard (for its Escape); the viewer a click on a
// tile opens takes it over, so that the arrows page it at once.
TEST_F(AlbumViewTest, TheViewerOpenedByAClickTakesTheArrowKeys) {
  realViewer = true;
  open(album);
  // Makes sure that the album really holds the focus the viewer is about to take.
  ASSERT_TRUE(view_->is_focus());
  clickTile(2);
  // The viewer's pager has to be attached before the arrow keys can turn a page.
  ASSERT_TRUE(pumpUntil([&] { return viewer() != nullptr && viewer()->pager().hasClient(); }));
  ASSERT_EQ(viewer()->currentIndex(), 2);
  waitForFrame();
  key(GDK_KEY_Right);
  EXPECT_TRUE(pumpUntil([&] { return viewer()->currentIndex() == 3; }))
      << "the keyboard is on " << (window().get_focus() ? window().get_focus()->get_name() : "nothing");
  // Two presses with no wait between them both have to count: 3 goes to 1.
  key(GDK_KEY_Left);
  key(GDK_KEY_Left);
  EXPECT_TRUE(pumpUntil([&] { return viewer()->currentIndex() == 1; }));
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return viewer() == nullptr; }));
  // The Escape closed the viewer alone; the album's route is still there below it.
  EXPECT_EQ(nav().top()->name(), std::optional<std::string>("/album"));
}

TEST_F(AlbumViewTest, AViewerResultRemovingTwoAndChangingOneUpdatesTheGrid) {
  open(album);
  answer = [](const ui::AlbumViewerRequest& request) {
    // Drops the first two of the six items and marks the next one as a favourite, as if both had
    // happened in the viewer. The result does not depend on which tile was clicked.
    std::vector<AlbumMediaItem> kept(request.items.begin() + 2, request.items.end());
    kept.front().isFavorite = true;
    return std::optional(ui::MediaViewerRouteResult(kept, false));
  };
  // Taken before the click, because the item at index 2 is the one expected to lead afterwards.
  const std::vector<std::string> before = shownNames();
  clickTile(3);
  ASSERT_TRUE(pumpUntil([&] { return view_->model().listing()->size() == 4u; }));
  // The grid is checked for null on each round, since the listing changes before the tiles do.
  ASSERT_TRUE(pumpUntil([&] { return grid() != nullptr && grid()->layout().count() == 4u; }));
  const auto sorted = view_->model().sortedItems();
  EXPECT_EQ(sorted->front().fileName, before[2]);
  EXPECT_TRUE(sorted->front().isFavorite);
  EXPECT_EQ(view_->header()->summary().get_text(), "4 items (4 photos, 0 videos)");
}

TEST_F(AlbumViewTest, ChoosingDateModifiedInTheSortMenuReordersTheTiles) {
  open(album);
  // Starts from another order, so that the later wait can only end through the menu choice, and so
  // that the name row carries the check mark.
  sortByNameDescending();
  // Changed while the page is open: the menu has to come up in the new language without the page
  // being rebuilt.
  root_->localeScope().setLocale("de");
  click(view_->header()->sortButton());
  ASSERT_TRUE(pumpUntil([&] { return find("album-sort-menu") != nullptr; }));
  waitForFrame();
  auto* row = findAs<Gtk::Button>("album-sort-date-modified");
  ASSERT_NE(row, nullptr);
  auto* label = dynamic_cast<ui::AlbumMenuItemLabel*>(row->get_child());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->label().get_text(), lookupAppLocalizations("de").sortByDateModifiedLabel());
  EXPECT_TRUE(dynamic_cast<ui::AlbumMenuItemLabel*>(findAs<Gtk::Button>("album-sort-name")->get_child())->checked());
  expectCleanLayout();
  savePng(snapshot(), "album-sort-menu-de-light");
  click(*row);
  ASSERT_TRUE(pumpUntil([&] { return shownNames().front() == "img-0001.jpg"; }));
  // Newest first by the times from writeAlbum: img-0001 lies 5 minutes after the base, img-0002
  // lies 4, down to img-0005 with 1 and img-0000 with 0.
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"img-0001.jpg", "img-0002.jpg", "img-0003.jpg", "img-0004.jpg",
                                                    "img-0005.jpg", "img-0000.jpg"}));
  EXPECT_FALSE(root_->menus().isOpen());
}

TEST_F(AlbumViewTest, EscapeLeavesSelectionModeThenClosesTheAlbum) {
  open(album);
  click(view_->header()->moreButton());
  ASSERT_TRUE(pumpUntil([&] { return find("album-more-select") != nullptr; }));
  waitForFrame();
  click(*find("album-more-select"));
  ASSERT_TRUE(pumpUntil([&] { return view_->selectionHeader() != nullptr; }));
  waitForFrame();
  EXPECT_EQ(view_->selectionHeader()->title().get_text(), "Nothing selected");
  // With nothing selected the actions stay in place but are inactive and faded.
  for (ui::AlbumHeaderActionButton* button :
       {&view_->selectionHeader()->exportButton(), &view_->selectionHeader()->transferButton(),
        &view_->selectionHeader()->tagsButton(), &view_->selectionHeader()->deleteButton()}) {
    EXPECT_FALSE(button->active());
    EXPECT_NEAR(button->get_image()->get_opacity(), ui::AlbumHeaderActionButton::kDisabledOpacity, 0.01);
  }
  EXPECT_FALSE(view_->pullDown().tracker().enabled()) << "no pull-down close in selection mode";
  clickTile(0);
  ASSERT_TRUE(pumpUntil([&] { return view_->model().selectedIds().size() == 1u; }));
  EXPECT_TRUE(viewerRequests.empty()) << "a tile toggles its selection instead";
  ASSERT_TRUE(pumpUntil([&] { return view_->selectionHeader()->title().get_text() == "1 selected"; }));
  EXPECT_TRUE(view_->selectionHeader()->deleteButton().active());
  // The first Escape only ends selection mode, so `closes` must still be 0.
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return !view_->model().selectionMode(); }));
  EXPECT_EQ(closes, 0);
  // The second key waits for the album header to return, so that it does not fall into the change
  // of mode.
  ASSERT_TRUE(pumpUntil([&] { return view_->header() != nullptr; }));
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return closes == 1; }));
}

TEST_F(AlbumViewTest, EachHeaderShowsAloneAndCurrentAfterSelectionModeChanges) {
  open(album);
  // Enters the mode through the model, without the menu that the Escape test goes through.
  view_->model().beginSelection();
  ASSERT_TRUE(pumpUntil([&] { return view_->selectionHeader() != nullptr; }));
  clickTile(0);
  ASSERT_TRUE(pumpUntil([&] { return view_->selectionHeader()->title().get_text() == "1 selected"; }));
  // An item leaves while the album header is hidden.
  view_->model().removeListedItems({view_->model().sortedItems()->front()});
  // The removed item was also the selected one. Back in the album, the header has to count 5 items
  // even though the change came while it was hidden.
  view_->model().cancelSelection();
  ASSERT_TRUE(pumpUntil([&] { return view_->header() != nullptr && view_->header()->get_mapped(); }));
  waitForFrame();
  EXPECT_EQ(view_->header()->summary().get_text(), "5 items (5 photos, 0 videos)");
  // Both headers remain in the widget tree, so finding one proves nothing; being mapped tells
  // which is on screen.
  EXPECT_FALSE(find("album-selection-header")->get_mapped());
  view_->model().beginSelection();
  ASSERT_TRUE(pumpUntil([&] { return view_->selectionHeader() != nullptr; }));
  waitForFrame();
  // A new selection starts empty. The header from the first round must not come back with "1
  // selected".
  EXPECT_EQ(view_->selectionHeader()->title().get_text(), "Nothing selected");
  EXPECT_FALSE(view_->selectionHeader()->exportButton().active());
  EXPECT_TRUE(view_->selectionHeader()->get_mapped());
  EXPECT_FALSE(find("album-view-header")->get_mapped());
}

TEST_F(AlbumViewTest, AViewOnlySharedAlbumOffersNoDeleteAndNoMove) {
  Album shared = album;
  // Set on a copy, so the limits reach the view through the request while the library's own album
  // keeps its rights.
  shared.shared = true;
  shared.canEditMedia = false;
  open(shared);
  view_->model().beginSelection();
  ASSERT_TRUE(pumpUntil([&] { return view_->selectionHeader() != nullptr; }));
  clickTile(0);
  ASSERT_TRUE(pumpUntil([&] { return view_->selectionHeader()->transferButton().active(); }));
  // Delete is hidden altogether, not merely inactive, while transfer stays usable because copying
  // out is still allowed.
  EXPECT_FALSE(view_->selectionHeader()->deleteButton().get_visible());
  waitForFrame();
  click(view_->selectionHeader()->transferButton());
  ASSERT_TRUE(pumpUntil([&] { return find("album-transfer-menu") != nullptr; }));
  // Checked only after the menu has appeared, otherwise a missing row would prove nothing.
  EXPECT_EQ(find("album-selection-move"), nullptr);
  EXPECT_NE(find("album-selection-copy"), nullptr);
}

TEST_F(AlbumViewTest, TheProgressDialogIgnoresEscapeClicksOutsideAndBackRequests) {
  Gate gate;
  bool done = false;
  // Everything the coroutine needs comes in as a parameter, because the lambda itself is gone
  // after this statement while its coroutine is still suspended. The references point to locals of
  // the test, which is why the test waits for `done` at the end.
  spawn([](ui::NavigatorKey key, ui::LocaleScope& scope, Gate& gate, bool& done) -> Task<void> {
    co_await ui::runWithProgress(
        key, scope, "Moving…", 5,
        [&gate](std::function<void(std::size_t, std::size_t)> progress) -> Task<MediaBulkOutcome> {
          progress(3, 5);
          // Keeps the work unfinished, and so the dialog open, until the test releases it.
          co_await gate;
          co_return MediaBulkOutcome{};
        });
    done = true;
  }(key_, root_->localeScope(), gate, done));
  ASSERT_TRUE(pumpUntil([&] {
    // The label is null until the dialog has been built, so it is tested before its text is read.
    auto* count = findAs<Gtk::Label>("bulk-progress-count");
    return count != nullptr && count->get_text() == "3 of 5";
  }));
  auto* bar = findAs<ui::BulkProgressBar>("bulk-progress-bar");
  ASSERT_NE(bar, nullptr);
  // 3 of 5 steps is 3 / 5 = 0.6.
  EXPECT_DOUBLE_EQ(bar->fraction(), 0.6);
  // GTK reports a height of 1 for a widget not yet allocated, so a larger value means that the
  // layout has run.
  ASSERT_TRUE(pumpUntil([&] { return bar->get_allocated_height() > 1; }));
  EXPECT_EQ(bar->get_allocated_height(), ui::BulkProgressBar::kHeight);
  waitForFrame();
  // Three ways out are tried in turn: the key, a click on the corner of the root, and a back
  // request, which reports that nothing was popped.
  key(GDK_KEY_Escape);
  clickAt(*root_, 5, 5);
  EXPECT_FALSE(nav().maybePop());
  flush();
  EXPECT_NE(find("bulk-progress-dialog"), nullptr);
  EXPECT_FALSE(done);
  checkLooks("album-progress-dialog");
  // The frame casts its shadow onto the scrim below it, none further away.
  Gtk::Widget* frame = find("BaseDialog", find("bulk-progress-dialog"));
  ASSERT_NE(frame, nullptr);
  int x = 0;
  int y = 0;
  // Finds the middle of the frame's lower edge in root coordinates, as the pixels below are read
  // from a picture of the whole root.
  ASSERT_TRUE(
      frame->translate_coordinates(*root_, frame->get_allocated_width() / 2, frame->get_allocated_height(), x, y));
  const auto image = snapshot(root_.get());
  // 6 pixels below the edge lies the shadow, clearly different from the scrim at 80; between 80
  // and 120 there must be no more than a rounding difference.
  EXPECT_GE(colorDistance(pixel(image, x, y + 80), pixel(image, x, y + 6)), 12);
  EXPECT_LE(colorDistance(pixel(image, x, y + 80), pixel(image, x, y + 120)), 1);
  gate.release();
  // Both conditions are needed: the coroutine has finished with the locals, and the dialog has
  // left the tree.
  ASSERT_TRUE(pumpUntil([&] { return done && find("bulk-progress-dialog") == nullptr; }));
}

TEST_F(AlbumViewTest, AnUnknownTotalShowsAMovingBar) {
  // Shared between the test and the panel, which is never put into a window here.
  auto progress = std::make_shared<ui::BulkProgress>();
  ui::BulkProgressPanel panel(root_->localeScope(), progress);
  EXPECT_TRUE(panel.bar().indeterminate());
  EXPECT_EQ(panel.count().get_text(), "0 of 0");
  // The panel follows the change at once; the loop is not pumped before the checks.
  progress->set(3, 5);
  EXPECT_FALSE(panel.bar().indeterminate());
  EXPECT_EQ(panel.count().get_text(), "3 of 5");
}

TEST_F(AlbumViewTest, HeaderMenusAndSelectionHeaderLookRight) {
  open(album);
  checkLooks("album-header");
  click(view_->header()->moreButton());
  ASSERT_TRUE(pumpUntil([&] { return find("album-more-menu") != nullptr; }));
  checkLooks("album-more-menu");
  // Closed first, so that the menu neither takes the click on the tile nor shows in the next
  // pictures.
  root_->menus().close();
  view_->model().beginSelection();
  clickTile(0);
  ASSERT_TRUE(pumpUntil([&] { return view_->model().selectedIds().size() == 1u; }));
  checkLooks("album-selection-header");
}

TEST_F(AlbumViewTest, SharingWhileSignedOutExplainsWhy) {
  open(album);
  // Started directly, not through a menu. Without a sharing backend it ends in the explanatory
  // dialog.
  spawn(view_->shareAlbum());
  ASSERT_TRUE(pumpUntil([&] { return find("album-info-message") != nullptr; }));
  EXPECT_EQ(findAs<Gtk::Label>("album-info-message")->get_text(),
            "Sign in with a synced account before sharing albums.");
  checkLooks("album-share-signed-out");
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return find("album-info-message") == nullptr; }));
  EXPECT_EQ(closes, 0) << "Escape closed the dialog, not the album";
}

}  // namespace
}  // namespace lumarex::testing
