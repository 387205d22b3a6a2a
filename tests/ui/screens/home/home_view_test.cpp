// The home screen on a real display over the real library and a real
// preferences file: the content keeps its object across the layout switch,
// the resize handle stores one clamped width, the hidden sidebar takes no
// clicks, the narrow layout's drawer closes on Escape, and both layouts look
// right in light and dark, English and German.
#include "ui/screens/home/home_view.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>

#include "fakes/fake_neighbours.hpp"
#include "fakes/fake_thumbnail_cache.hpp"
#include "fakes/temp_library.hpp"
#include "providers/settings_provider.hpp"
#include "providers/settings_provider_services.hpp"
#include "storage/preferences/json_preferences_store.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/features/account/account_avatar.hpp"
#include "ui/features/tile_grid/album_browser.hpp"
#include "ui/screens/home/top_bar/leading_icon_button.hpp"
#include "ui/screens/occasions/occasions_builders.hpp"
#include "ui/screens/utility/tag_browse_view_content.hpp"
#include "ui/support/looks.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

// The X headers last: their macros clash with names in the headers above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace lumarex::testing {
namespace {

void writeJpegs(const std::string& folder, int count) {
  std::filesystem::create_directories(folder);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 24);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  for (int i = 0; i < count; ++i) {
    const std::string path = folder + "/img-" + std::to_string(i) + ".jpg";
    if (!gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr)) throw std::runtime_error("no jpeg");
  }
  g_object_unref(pixbuf);
}

// The largest channel difference of two pixels as stored (premultiplied):
// where the sidebar is see-through in a snapshot, its edges' colours vary
// by rounding once unpremultiplied.
int storedDistance(const Cairo::RefPtr<Cairo::ImageSurface>& a, int xa, const Cairo::RefPtr<Cairo::ImageSurface>& b,
                   int xb, int y) {
  a->flush();
  b->flush();
  std::uint32_t pa = 0;
  std::uint32_t pb = 0;
  std::memcpy(&pa, a->get_data() + y * a->get_stride() + xa * 4, 4);
  std::memcpy(&pb, b->get_data() + y * b->get_stride() + xb * 4, 4);
  int largest = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    largest =
        std::max(largest, std::abs(static_cast<int>((pa >> shift) & 0xFF) - static_cast<int>((pb >> shift) & 0xFF)));
  }
  return largest;
}

// A stand-in for the album view: a long scrolled page.
class PlainAlbumView : public Gtk::ScrolledWindow {
 public:
  explicit PlainAlbumView(ui::AlbumViewRequest request) : request_(std::move(request)) {
    set_name("plain-album-view");
    page_.set_size_request(200, 5000);
    add(page_);
    show_all_children();
  }
  const ui::AlbumViewRequest& request() const { return request_; }

 private:
  ui::AlbumViewRequest request_;
  Gtk::DrawingArea page_;
};

class HomeViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    scope_.setLocale("en");
    writeJpegs(library_.albumsFolder() + "/Holiday", 3);
    writeJpegs(library_.albumsFolder() + "/Garden", 2);
    writeJpegs(library_.albumsFolder() + "/A rather long album title that will not fit the sidebar", 1);
    runUntilComplete(library_.albumsState->load());
    preferencesFile_ = library_.home + "/prefs/preferences.json";
    loadSettings();
  }
  // The settings store over the preferences file as it is now.
  void loadSettings() {
    SettingsProviderServices services;
    services.openPreferences = [this]() -> Task<std::shared_ptr<PreferencesStore>> {
      JsonPreferencesStore::Options options{.file = preferencesFile_, .mayWrite = [this] {
                                              ++writes_;
                                              return true;
                                            }};
      co_return co_await JsonPreferencesStore::open(std::move(options));
    };
    services.resolveDefaultAlbumsFolder = []() -> Task<DefaultAlbumsFolderConfiguration> {
      co_return DefaultAlbumsFolderConfiguration{};
    };
    settings_ = std::make_unique<SettingsProvider>(std::move(services));
    runUntilComplete(settings_->load());
  }
  void TearDown() override {
    UiTest::TearDown();
    home_.reset();
  }

  ui::HomeView& mount(int width, int height = 700) {
    ui::HomeViewServices services{
        .albums = *library_.albumsState,
        .settings = *settings_,
        .signedIn = session_,
        .sync = noSyncEngine_,
        .scope = scope_,
        .images = {thumbnails_, decoded_},
        .albumView = [this](ui::AlbumViewRequest request) -> std::unique_ptr<Gtk::Widget> {
          ++albumViewsBuilt_;
          return std::make_unique<PlainAlbumView>(std::move(request));
        },
        .promptLoaders = promptLoaders_,
        .utilityViews = utilityViews_,
        .showMessage =
            [this](std::string text, auto, std::function<void()> action) {
              messages_.push_back(std::move(text));
              lastMessageAction_ = std::move(action);
            },
    };
    home_ = std::make_unique<ui::HomeView>(std::move(services));
    show(*home_, width, height);
    return *home_;
  }

  void resizeTo(int width, int height = 700) {
    window().set_size_request(width, height);
    window().resize(width, height);
    EXPECT_TRUE(pumpUntil([&] {
      return home_->get_allocated_width() == width && home_->wideLayout() == (width >= 900);
    })) << "not resized to "
        << width;
    waitForFrame();
  }

  // A drag through the X server's own input, so that the server holds the
  // pointer for the pressed widget as it does for a real mouse: the handle
  // is one pixel wide and the pointer leaves it at once.
  void serverDrag(Gtk::Widget& widget, int fromX, int y, int toX) {
    GdkWindow* gdk = widget.get_window()->gobj();
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gdk, &originX, &originY);
    const auto a = widget.get_allocation();
    const int rootY = originY + (widget.get_has_window() ? 0 : a.get_y()) + y;
    auto at = [&](int x) { return originX + (widget.get_has_window() ? 0 : a.get_x()) + x; };
    XTestFakeMotionEvent(display, -1, at(fromX), rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    flush();
    for (int i = 1; i <= 8; ++i) {
      XTestFakeMotionEvent(display, -1, at(fromX + (toX - fromX) * i / 8), rootY, CurrentTime);
      XFlush(display);
      flush();
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    flush();
  }

  ui::AlbumBrowser* grid() { return dynamic_cast<ui::AlbumBrowser*>(home_->content()); }

  // The width in the preferences file, once it is written there.
  std::optional<double> storedSidebarWidth() {
    std::ifstream in(preferencesFile_);
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.contains("layout.desktop.sidebar_width")) return std::nullopt;
    return json.at("layout.desktop.sidebar_width").get<double>();
  }

  ui::LocaleScope scope_;
  FakeThumbnailCache thumbnails_;
  ui::DecodedImageCache decoded_{64u << 20};
  TempLibrary library_;
  FakeSession session_;
  NoSyncEngine noSyncEngine_;
  std::string preferencesFile_;
  int writes_ = 0;
  std::unique_ptr<SettingsProvider> settings_;
  std::unique_ptr<ui::HomeView> home_;
  int albumViewsBuilt_ = 0;
  std::vector<std::string> messages_;
  std::function<void()> lastMessageAction_;
  home::HomePromptLoaders promptLoaders_;
  std::map<SidebarUtilityAction, ui::HomeUtilityBuilder> utilityViews_;
};

TEST_F(HomeViewTest, ACardOpensTheAlbumAndItsCloseReturnsWithTheCardMarked) {
  auto& home = mount(1000);
  ASSERT_TRUE(pumpUntil([&] { return grid() && grid()->grid(); }));
  auto* tiles = grid()->grid();
  const TileRect card = tiles->tileRectInView(0);
  clickAt(*tiles, card.x + card.width / 2, card.y + card.height / 2);
  ASSERT_TRUE(pumpUntil([&] { return dynamic_cast<PlainAlbumView*>(home.content()) != nullptr; }));
  auto* album = dynamic_cast<PlainAlbumView*>(home.content());
  // The album grows from the card it was opened from.
  ASSERT_TRUE(album->request().sourceRect);
  EXPECT_GT(album->request().sourceRect->width, 0);
  EXPECT_EQ(home.state().highlightedAlbumId(), album->request().album.id);
  EXPECT_EQ(home.topBar().get_parent(), nullptr);
  EXPECT_EQ(home.desktopSidebar().inputs().highlightedAlbumId, album->request().album.id);

  const std::string opened = album->request().album.id;
  auto close = album->request().onClose;
  close();
  ASSERT_TRUE(pumpUntil([&] { return grid() != nullptr; }));
  EXPECT_EQ(home.state().highlightedAlbumId(), opened);
  EXPECT_NE(home.topBar().get_parent(), nullptr);
}

TEST_F(HomeViewTest, CrossingTheLayoutWidthKeepsTheSameAlbumView) {
  auto& home = mount(1000);
  home.state().openGridAlbum(library_.albumsState->albums().front().id, TileRect{0, 0, 100, 100});
  ASSERT_TRUE(pumpUntil([&] { return dynamic_cast<PlainAlbumView*>(home.content()) != nullptr; }));
  auto* album = dynamic_cast<PlainAlbumView*>(home.content());
  ASSERT_TRUE(pumpUntil([&] { return album->get_vadjustment()->get_upper() > 1000; }));
  album->get_vadjustment()->set_value(300);
  EXPECT_TRUE(home.wideLayout());

  resizeTo(800);
  EXPECT_FALSE(home.wideLayout());
  EXPECT_EQ(home.content(), album);
  EXPECT_TRUE(album->get_mapped());
  EXPECT_EQ(home.portrait().get_parent(), &home);
  EXPECT_EQ(home.landscape().get_parent(), nullptr);
  resizeTo(1000);
  EXPECT_TRUE(home.wideLayout());
  EXPECT_EQ(home.content(), album);
  EXPECT_EQ(albumViewsBuilt_, 1);
  EXPECT_EQ(album->get_vadjustment()->get_value(), 300);
  EXPECT_NE(find("home-browser"), nullptr);
}

// The account button is always offered and its avatar follows the session
// in both layouts.
TEST_F(HomeViewTest, AccountButtonFollowsTheSession) {
  auto& home = mount(1000);
  EXPECT_TRUE(home.topBar().accountButton().get_sensitive());
  auto* avatar = findAs<ui::AccountAvatar>("account-avatar", &home.topBar());
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->initials(), "");
  session_.signIn({.email = "ada@example.org", .name = "Ada Lovelace"});
  EXPECT_TRUE(pumpUntil([&] { return avatar->initials() == "AL"; }));
  resizeTo(800);
  EXPECT_TRUE(home.topBar().accountButton().get_sensitive());
  session_.signOut();
  EXPECT_TRUE(pumpUntil([&] { return avatar->initials().empty(); }));
}

TEST_F(HomeViewTest, DraggingTheHandleStoresTheClampedWidthOnce) {
  auto& home = mount(1400);
  auto& handle = home.landscape().handle();
  ASSERT_TRUE(handle.get_mapped());
  ASSERT_TRUE(pumpUntil([&] { return home.landscape().slot().get_allocated_width() == 232; }));
  writes_ = 0;
  serverDrag(handle, 0, 300, 900);
  ASSERT_TRUE(pumpUntil([&] { return writes_ > 0; }));
  EXPECT_TRUE(pumpUntil([&] { return home.landscape().slot().get_allocated_width() == 600; }));
  EXPECT_TRUE(pumpUntil([&] { return storedSidebarWidth() == 600.0; }));
  EXPECT_EQ(writes_, 1);

  // A drag that ends where it started writes nothing.
  ASSERT_TRUE(pumpUntil(
      [&] { return settings_->sidebarWidthForDevice(0) == 600 && home.landscape().targetSidebarWidth() == 600; }));
  waitForFrame();
  auto& moved = home.landscape().handle();
  serverDrag(moved, 0, 300, 0);
  pumpFor(100ms);
  EXPECT_EQ(writes_, 1) << storedSidebarWidth().value_or(-1);

  // Tablet widths neither read nor change the stored width.
  resizeTo(1100);
  EXPECT_TRUE(pumpUntil([&] { return home.landscape().slot().get_allocated_width() == 232; }));
  EXPECT_FALSE(home.landscape().handle().get_visible());
  expectCleanLayout();
}

TEST_F(HomeViewTest, AHiddenSidebarSlidesAwayAndTakesNoClicks) {
  auto& home = mount(1000);
  const Album garden = [&] {
    for (const auto& album : library_.albumsState->albums()) {
      if (album.title == "Garden") return album;
    }
    throw std::runtime_error("no Garden");
  }();
  Gtk::ListBoxRow* row = home.desktopSidebar().albumRow(garden.id);
  ASSERT_NE(row, nullptr);
  int x = 0;
  int y = 0;
  row->translate_coordinates(*home_, 40, row->get_allocated_height() / 2, x, y);
  const int sidebarWidth = home.desktopSidebar().get_allocated_width();
  ui::HomeContentArea& area = home.landscape().contentArea();
  const int narrowContent = area.get_allocated_width();
  const int layoutRight = home.landscape().get_allocation().get_x() + home.landscape().get_allocated_width();
  // The content's right edge at the moment the slot was part way.
  int contentRight = 0;
  const auto partWay = [&] {
    const Gtk::Allocation slot = home.landscape().slot().get_allocation();
    if (!home.landscape().slot().get_visible() || slot.get_width() <= 1 || slot.get_width() >= sidebarWidth - 10)
      return false;
    // The content moves with the slot's edge (and the handle beside it
    // while shown) but keeps its width.
    const int handle = home.landscape().handle().get_visible() ? home.landscape().handle().get_allocated_width() : 0;
    EXPECT_EQ(area.get_allocation().get_x(), slot.get_x() + slot.get_width() + handle);
    contentRight = area.get_allocation().get_x() + area.get_allocated_width();
    return true;
  };

  ui::animations::setEnabled(true);
  click(home.topBar().leadingButton());
  // Part way: narrower than the sidebar but not yet gone, while the sidebar
  // keeps its full width.
  EXPECT_TRUE(pumpUntil(partWay));
  EXPECT_EQ(home.desktopSidebar().get_allocated_width(), sidebarWidth);
  EXPECT_EQ(area.get_allocated_width(), narrowContent);
  // The strip it leaves on the right shows the content's tint.
  ASSERT_LT(contentRight, layoutRight - 2);
  const auto sliding = snapshot();
  savePng(sliding, "home_sidebar_hiding");
  EXPECT_EQ(pixel(sliding, layoutRight - 2, 300).argb, area.tintColor().argb);
  // Gone altogether: the content starts where the layout does and fills it.
  EXPECT_TRUE(pumpUntil(
      [&] {
        return !home.landscape().slot().get_visible() &&
               home.landscape().contentArea().get_allocation().get_x() == home.landscape().get_allocation().get_x() &&
               area.get_allocated_width() == home.landscape().get_allocated_width();
      },
      2000ms))
      << home.landscape().slot().get_allocated_width() << " of " << sidebarWidth << " target "
      << home.landscape().targetSidebarWidth() << " open " << home.state().desktopSidebarOpen();
  ui::animations::setEnabled(false);
  // Where the row was, a click no longer reaches it (the grid lies there
  // now and may take it).
  clickAt(*home_, x, y);
  pumpFor(150ms);
  EXPECT_NE(home.state().openAlbumId(), garden.id);
  home.state().openAlbumsList();
  ASSERT_TRUE(pumpUntil([&] { return grid() != nullptr && home.topBar().leadingButton().get_mapped(); }));
  waitForFrame();
  const int wideContent = area.get_allocated_width();
  ui::animations::setEnabled(true);
  click(home.topBar().leadingButton());
  EXPECT_TRUE(pumpUntil(partWay));
  EXPECT_EQ(area.get_allocated_width(), wideContent);
  ASSERT_TRUE(pumpUntil([&] { return home.landscape().slot().get_allocated_width() == sidebarWidth; }))
      << home.landscape().slot().get_allocated_width() << " of " << sidebarWidth << " open "
      << home.state().desktopSidebarOpen();
  ui::animations::setEnabled(false);
  // Once there, the content takes the room beside the sidebar again.
  EXPECT_TRUE(pumpUntil([&] { return area.get_allocated_width() == narrowContent; }));
  clickAt(*home_, x, y);
  EXPECT_TRUE(pumpUntil([&] { return home.state().openAlbumId() == garden.id; }));
  EXPECT_EQ(home.state().highlightedAlbumId(), garden.id);
}

// While the sidebar slides, the content and the sidebar are pictures of
// what they showed as it began, moved and cut off; once it ends the content
// is drawn anew at its width.
TEST_F(HomeViewTest, TheSlideMovesPicturesOfTheContentAndSidebarAsTheyWere) {
  auto& home = mount(1000);
  ASSERT_TRUE(pumpUntil([&] { return grid() != nullptr && grid()->grid() != nullptr; }));
  waitForFrame();
  ui::HomeContentArea& area = home.landscape().contentArea();
  const int layoutX = home.landscape().get_allocation().get_x();
  const int startX = area.get_allocation().get_x();
  // The pointer off the sidebar's rows, whose hover would change them.
  clickAt(area, area.get_allocated_width() - 20, area.get_allocated_height() - 20);
  waitForFrame();
  const auto before = snapshot();
  savePng(before, "home_sidebar_before_slide");
  ui::animations::setEnabled(true);
  home.toggleSidebar();
  ASSERT_TRUE(pumpUntil([&] {
    return home.landscape().showsKeptContent() && area.get_allocation().get_x() < startX - 20 &&
           home.landscape().slot().get_allocated_width() > 20;
  }));
  const auto sliding = snapshot();
  savePng(sliding, "home_sidebar_mid_slide");
  // Where they lie in the frame just drawn.
  const int slotWidth = home.landscape().slot().get_allocated_width();
  const int contentX = area.get_allocation().get_x();
  const int shift = startX - contentX;
  // The content keeps its width: a strip of tint lies right of it.
  const int right = contentX + area.get_allocated_width();
  ASSERT_LT(right, layoutX + home.landscape().get_allocated_width());
  for (int y = 0; y < sliding->get_height(); y += 5) {
    // The sidebar where it still shows, as it was.
    for (int x = layoutX; x < layoutX + slotWidth; x += 5) {
      ASSERT_LE(storedDistance(sliding, x, before, x, y), 2) << "sidebar at " << x << "," << y;
    }
    // The content moved left by the slot's change, as it was.
    for (int x = contentX; x < right; x += 5) {
      ASSERT_LE(storedDistance(sliding, x, before, x + shift, y), 2) << "content at " << x << "," << y;
    }
  }
  ASSERT_TRUE(pumpUntil(
      [&] { return !home.landscape().slot().get_visible() && area.get_allocation().get_x() == layoutX; }, 2000ms));
  ui::animations::setEnabled(false);
  EXPECT_TRUE(pumpUntil([&] { return !home.landscape().showsKeptContent(); }));
  waitForFrame();
  savePng(snapshot(), "home_sidebar_after_slide");
}

TEST_F(HomeViewTest, TheNarrowDrawerOpensAndEscapeClosesIt) {
  auto& home = mount(800);
  EXPECT_FALSE(home.wideLayout());
  click(home.topBar().leadingButton());
  ASSERT_TRUE(pumpUntil([&] { return home.portrait().drawerOpen() && home.portrait().drawer().get_child_revealed(); }));
  EXPECT_TRUE(find("home-drawer-scrim")->get_visible());
  key(GDK_KEY_Escape);
  EXPECT_TRUE(pumpUntil([&] { return !home.portrait().drawerOpen(); }));
  EXPECT_FALSE(find("home-drawer-scrim")->get_visible());
}

// One builder serves the tag list and the items of the chosen tag, which
// it finds in its request; back from the items returns to the list.
// Ten photographs of today's month and day, four and eight years ago (so
// that a 29 February has its own day), and an offer last made eight days
// ago: the weekly offer is due, names them, opens on-this-day and is
// recorded.
TEST_F(HomeViewTest, ADueOnThisDayOfferOpensOnThisDayAndIsRecorded) {
  const auto now = localtime::fromClock(std::chrono::system_clock::now());
  const localtime::CivilTime today = localtime::toLocal(now);
  for (int yearsAgo : {4, 8}) {
    const std::string folder = library_.albumsFolder() + "/Earlier " + std::to_string(yearsAgo);
    std::filesystem::create_directories(folder);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 24);
    gdk_pixbuf_fill(pixbuf, 0x3366aaff);
    for (int i = 0; i < 5; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "IMG_%04d%02d%02d_%02d%02d00.jpg", today.year - yearsAgo, today.month, today.day,
                    9, i);
      ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (folder + "/" + name).c_str(), "jpeg", nullptr, nullptr));
    }
    g_object_unref(pixbuf);
  }
  runUntilComplete(library_.albumsState->reload());
  {
    std::filesystem::create_directories(std::filesystem::path(preferencesFile_).parent_path());
    std::ofstream out(preferencesFile_);
    out << nlohmann::json{{"settings.on_this_day.last_shown_at",
                           localtime::formatLocal(now - std::chrono::hours(24 * 8))}}
               .dump();
  }
  loadSettings();
  ASSERT_TRUE(settings_->onThisDayDueNow());
  int builtOnThisDay = 0;
  utilityViews_[SidebarUtilityAction::onThisDay] = [&builtOnThisDay](ui::HomeUtilityRequest) {
    ++builtOnThisDay;
    auto stub = std::make_unique<Gtk::Box>();
    stub->set_name("on-this-day-stub");
    return stub;
  };
  promptLoaders_ = ui::homePromptLoaders(*library_.albumsState, library_.occasions);
  mount(1000);
  const std::string offer = lookupAppLocalizations("en").onThisDayPromptBody(10);
  ASSERT_TRUE(pumpUntil([&] { return std::find(messages_.begin(), messages_.end(), offer) != messages_.end(); },
                        std::chrono::seconds(10)));
  ASSERT_TRUE(settings_->onThisDayLastShownAt());
  EXPECT_GE(*settings_->onThisDayLastShownAt(), now - std::chrono::minutes(1));
  EXPECT_FALSE(settings_->onThisDayDueNow());
  ASSERT_TRUE(lastMessageAction_);
  lastMessageAction_();
  EXPECT_TRUE(pumpUntil([&] { return find("on-this-day-stub") != nullptr; }));
  EXPECT_EQ(builtOnThisDay, 1);
}

TEST_F(HomeViewTest, TheTagBuilderServesTheListAndTheChosenTagsItems) {
  const auto items = runUntilComplete(library_.albumsState->loadAllMedia());
  ASSERT_FALSE(items.empty());
  runUntilComplete(library_.albumsState->updateMediaItemTags(items.front(), {"sea"}));
  utilityViews_[SidebarUtilityAction::tagView] =
      [this](ui::HomeUtilityRequest request) -> std::unique_ptr<Gtk::Widget> {
    if (request.selectedTag) {
      auto box = std::make_unique<Gtk::Box>();
      box->set_name("tag-items:" + *request.selectedTag);
      auto* back = Gtk::make_managed<Gtk::Button>("back");
      back->set_name("tag-items-back");
      back->signal_clicked().connect(request.onBack);
      box->pack_start(*back, false, false);
      box->show_all();
      return box;
    }
    AlbumsProvider& albums = *library_.albumsState;
    return std::make_unique<ui::TagBrowseViewContent>(
        scope_, [&albums] { return albums.getTagCounts(); },
        ui::TagBrowseViewConfig{.onSelectTag = request.chooseTag, .onClose = request.onBack});
  };
  auto& home = mount(1200);
  EXPECT_TRUE(home.utilityAvailable(SidebarUtilityAction::tagView));
  EXPECT_FALSE(home.utilityAvailable(SidebarUtilityAction::recycleBin));
  home.state().handleSidebarUtilityAction(SidebarUtilityAction::tagView);
  ASSERT_TRUE(pumpUntil([&] { return find("tag-row:sea") != nullptr && find("tag-row:sea")->get_mapped(); }));
  waitForFrame();
  click(*find("tag-row:sea"));
  ASSERT_TRUE(pumpUntil([&] { return find("tag-items:sea") != nullptr; }));
  EXPECT_EQ(home.state().selectedTag(), std::optional<std::string>("sea"));
  waitForFrame();
  click(*find("tag-items-back"));
  ASSERT_TRUE(pumpUntil([&] { return find("tag-row:sea") != nullptr; }));
  EXPECT_FALSE(home.state().selectedTag());
  EXPECT_EQ(home.state().activeUtility(), std::optional(SidebarUtilityAction::tagView));
}

TEST_F(HomeViewTest, OnThisDayClosingItselfLeavesForTheAlbums) {
  // The slides ask to be closed (their back button, Escape in the viewer)
  // through the request's back; the window's own back is theirs to handle.
  utilityViews_[SidebarUtilityAction::onThisDay] = [](ui::HomeUtilityRequest request) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>();
    box->set_name("on-this-day-stub");
    auto* done = Gtk::make_managed<Gtk::Button>("done");
    done->set_name("on-this-day-stub-done");
    done->signal_clicked().connect(request.onBack);
    box->pack_start(*done, false, false);
    box->show_all();
    return box;
  };
  auto& home = mount(1200);
  home.state().handleSidebarUtilityAction(SidebarUtilityAction::onThisDay);
  ASSERT_TRUE(pumpUntil(
      [&] { return find("on-this-day-stub-done") != nullptr && find("on-this-day-stub-done")->get_mapped(); }));
  waitForFrame();
  click(*find("on-this-day-stub-done"));
  EXPECT_TRUE(pumpUntil([&] { return !home.state().activeUtility(); }));
  EXPECT_TRUE(pumpUntil([&] { return find("on-this-day-stub") == nullptr; }));
}

// Both layouts in every look, kept as screenshots.
class HomeViewLooks : public HomeViewTest, public ::testing::WithParamInterface<std::tuple<Look, int>> {};

TEST_P(HomeViewLooks, LaysOutCleanly) {
  const auto& [look, width] = GetParam();
  ThemedLook themed(look.theme());
  scope_.setLocale(look.language);
  auto& home = mount(width, 720);
  ASSERT_TRUE(pumpUntil([&] { return grid() && grid()->grid(); }));
  waitForFrame();
  EXPECT_EQ(home.wideLayout(), width >= 900);
  savePng(snapshot(),
          std::string("home_") + (width >= 900 ? "wide_" : "narrow_") + look.language + "_" + look.themeName);
  expectCleanLayout();
}

// The sidebar's slide in every look, mid-way and once over, kept as
// screenshots.
TEST_P(HomeViewLooks, SlidesCleanly) {
  const auto& [look, width] = GetParam();
  if (width < 900) GTEST_SKIP() << "the narrow layout has a drawer instead";
  ThemedLook themed(look.theme());
  scope_.setLocale(look.language);
  auto& home = mount(width, 720);
  ASSERT_TRUE(pumpUntil([&] { return grid() && grid()->grid(); }));
  waitForFrame();
  const std::string name = std::string("home_wide_") + look.language + "_" + look.themeName;
  const auto midSlide = [&] {
    const int slot = home.landscape().slot().get_allocated_width();
    return home.landscape().showsKeptContent() && slot > 60 && slot < 170;
  };
  for (const char* step : {"hiding", "showing"}) {
    // A slow frame (a loaded machine, the sanitizer build) can pass over the
    // middle of the slide: the sidebar then goes back at once and slides
    // again, until a frame in the middle is seen.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      if (attempt > 0) {
        ASSERT_TRUE(pumpUntil([&] { return !home.landscape().heldContentWidth(); }, 2000ms));
        ui::animations::setEnabled(false);
        home.toggleSidebar();
        waitForFrame();
      }
      ui::animations::setEnabled(true);
      home.toggleSidebar();
      caught = pumpUntil(midSlide);
    }
    ASSERT_TRUE(caught) << "no frame showed the middle of the slide";
    savePng(snapshot(), name + "_" + step + "_mid_slide");
    ASSERT_TRUE(pumpUntil([&] { return !home.landscape().heldContentWidth(); }, 2000ms));
    ui::animations::setEnabled(false);
    waitForFrame();
    savePng(snapshot(), name + "_" + step + "_after_slide");
    expectCleanLayout();
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, HomeViewLooks, ::testing::Combine(everyLook(), ::testing::Values(1000, 800)),
                         [](const auto& info) {
                           const Look& look = std::get<0>(info.param);
                           return std::string(look.language) + "_" + look.themeName + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace lumarex::testing
