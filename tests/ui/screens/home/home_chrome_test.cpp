// The home screen's top bar and sidebar in a real app root under Xvfb: the
// pointer really moves over the rows, keys and clicks are real, menus open
// in the root's menu layer, thumbnails come from real files through the
// thumbnail and decoded-image caches.
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "providers/neighbours/sync_status_source.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/features/account/account_avatar.hpp"
#include "ui/features/sidebar/app_sidebar.hpp"
#include "ui/features/sidebar/sidebar_rows.hpp"
#include "ui/screens/home/top_bar/app_top_bar.hpp"
#include "ui/screens/home/top_bar/leading_icon_button.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/decoded_image_cache.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"
#include "ui/widgets/chrome/window_chrome_insets.hpp"
#include "unit/media/thumbnails/thumbnail_test_support.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

// Fills only the id, title and count and leaves the other fields at their defaults. Tests that
// need a preview, a pin or a share role set those fields on the returned album.
Album album(std::string id, std::string title, std::int64_t count) {
  Album a;
  a.id = std::move(id);
  a.title = std::move(title);
  a.itemCount = count;
  return a;
}

// Albums "0000" … titled "Album 0000" …, each holding its index in items.
std::vector<Album> manyAlbums(int count) {
  // The zero padding gives ids a fixed width, so index 7 becomes "0007" and a test can name the
  // last of 1000 albums as "0999". The count equals the index, so that row must show "999".
  std::vector<Album> out;
  for (int i = 0; i < count; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "%04d", i);
    out.push_back(album(id, std::string("Album ") + id, i));
  }
  return out;
}

// Shared ground for the sidebar and top bar tests. A test adjusts `albums`, mounts a widget
// through a builder that also stores a raw pointer to it, drives it with real input, then checks
// the widget or the strings collected in `calls`. The page owns the widget, so the raw pointer is
// good only while that page exists.
class HomeChromeTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    theme = std::make_unique<ui::ThemeHost>();
    theme->apply(buildLightTheme());
  }
  void TearDown() override {
    // Decoding still under way is let finish before the window goes. This is an EXPECT and not an
    // ASSERT, so a timeout is reported and the two steps below still run.
    EXPECT_TRUE(pumpUntil([&] { return decoded.pending() == 0; }));
    ToolkitTest::TearDown();
    // Goes after the base teardown, so the theme outlasts the window it styles. The pointer may be
    // empty already, as in LaysOutCleanly, and resetting it again does nothing.
    theme.reset();
  }

  // A page of the root holding what `build` makes, on the left, at the
  // given width; the rest of the page is empty.
  void mount(std::function<std::unique_ptr<Gtk::Widget>()> build, int width = 1000, int height = 640) {
    // Shows the root in English, registers `build` as the content of the first route, then waits
    // until the page is mapped and a frame has passed. Pointers that a builder stores are
    // therefore set once this returns, and sizes can be read.
    showRoot(width, height);
    root_->localeScope().setLocale("en");
    ui::RouteConfig config;
    config.name = "/home";
    // The route keeps its own copy of `build`, but the tests' builders capture locals by
    // reference, so those locals must live as long as the route may build.
    config.build = [build](ui::Route&) {
      auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
      page->set_name("page");
      std::unique_ptr<Gtk::Widget> content = build();
      // With expand off, the content gets its own requested width and the space to its right stays
      // empty; the hover test parks the pointer there. `release` with `manage` hands ownership to
      // the box.
      page->pack_start(*Gtk::manage(content.release()), false, true);
      page->show_all();
      return std::unique_ptr<Gtk::Widget>(std::move(page));
    };
    nav().setInitialRoute(config);
    // An ASSERT leaves only the function it stands in, and it needs one that returns void. That is
    // why builders hand their widget out through a captured pointer and not through a return
    // value.
    ASSERT_TRUE(pumpUntil([&] { return find("page") != nullptr && find("page")->get_mapped(); }));
    waitForFrame();
  }

  // Gives the three default albums different roles: "a" is plain, "b" highlighted and "c" hidden.
  // Lists from manyAlbums hold neither "b" nor "c", so nothing is marked there until a test names
  // an id. Callbacks append one string each to `calls`, such as "select c", "menu a delete" or
  // "utility all-photos", so one comparison checks kind, target, order and number.
  ui::AppSidebarInputs sidebarInputs(bool desktop) {
    ui::AppSidebarInputs in;
    // The list is taken as it stands at this call. A test has to change `albums` before mount, or
    // edit the returned inputs and pass them to update.
    in.albums = albums;
    in.highlightedAlbumId = "b";
    in.hiddenAlbumIds = {"c"};
    in.enabledUtilities = {SidebarUtilityAction::viewFavorites, SidebarUtilityAction::allPhotos};
    in.email = "ada@example.org";
    in.desktopStyle = desktop;
    in.onShowAlbums = [this] { calls.push_back("albums"); };
    in.onSelectAlbum = [this](const std::string& id) { calls.push_back("select " + id); };
    in.onAlbumMenuAction = [this](const Album& a, SidebarAlbumMenuAction action) {
      calls.push_back("menu " + a.id + " " + std::string(sidebarAlbumMenuActionName(action)));
    };
    in.onUtilityAction = [this](SidebarUtilityAction action) {
      calls.push_back("utility " + std::string(sidebarUtilityActionName(action)));
    };
    return in;
  }

  // Runs inside the mount builder, when the root's locale scope already exists. Both sidebar forms
  // share the fixture's two image caches. The height of -1 leaves the height to the layout.
  std::unique_ptr<ui::AppSidebar> makeSidebar(bool desktop, int width) {
    auto sidebar = std::make_unique<ui::AppSidebar>(ui::AppSidebarServices{root_->localeScope(), {thumbnails, decoded}},
                                                    sidebarInputs(desktop));
    sidebar->set_size_request(width, -1);
    return sidebar;
  }

  // Moves the real pointer to (x, y) of `widget`: the X server sends the
  // crossing events itself.
  void hover(Gtk::Widget& widget, double x, double y) {
    // Goes from widget coordinates to window coordinates to screen coordinates, because the device
    // warp takes a screen position. The widget must be realized, or the translation fails and the
    // helper stops there. The flush at the end lets the crossing events be handled before the
    // caller looks.
    int wx = 0, wy = 0;
    ASSERT_TRUE(widget.translate_coordinates(*widget.get_toplevel(), static_cast<int>(x), static_cast<int>(y), wx, wy));
    GdkWindow* gdk = widget.get_toplevel()->get_window()->gobj();
    int rx = 0, ry = 0;
    gdk_window_get_root_coords(gdk, wx, wy, &rx, &ry);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    gdk_device_warp(gdk_seat_get_pointer(seat), gdk_window_get_screen(gdk), rx, ry);
    flush();
  }

  // The album's row must be built already. In a long list that holds only for rows near the
  // visible part, so those tests wait for albumRow first.
  ui::SidebarAlbumRow& row(ui::AppSidebar& sidebar, const std::string& id) {
    auto* r = dynamic_cast<ui::SidebarAlbumRow*>(sidebar.albumRow(id));
    EXPECT_NE(r, nullptr) << id;
    return *r;
  }

  // GTK gives a widget a width of 1 before its first real layout, so a width above 1 shows that it
  // has been placed. Menu entries need this wait before a click, since a click aims at the
  // allocated area.
  Gtk::Widget& waitFor(const std::string& name) {
    Gtk::Widget* widget = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
      widget = find(name);
      return widget != nullptr && widget->get_mapped() && widget->get_allocated_width() > 1;
    })) << name;
    waitForFrame();
    return *widget;
  }

  // Walks the tree depth first and adds a label before visiting later siblings, so the texts come
  // out in the order of the children. Tests compare them with the expected menu order. The lambda
  // is held in a std::function because it calls itself.
  std::vector<std::string> menuLabels(Gtk::Widget& menu) {
    std::vector<std::string> out;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&w)) out.push_back(label->get_text());
      if (auto* container = dynamic_cast<Gtk::Container*>(&w))
        for (Gtk::Widget* child : container->get_children()) walk(*child);
    };
    walk(menu);
    return out;
  }

  // Must stay above `thumbnails`, whose directory is made from it: members are initialised in the
  // order they are declared and destroyed in reverse, so the directory also outlives both caches.
  ScratchDir dir;
  IoLocalImageThumbnailCache thumbnails{{.directory = dir / "thumbs"}};
  ui::DecodedImageCache decoded{64u << 20};
  NoSyncEngine noSyncEngine;
  std::unique_ptr<ui::ThemeHost> theme;
  // The counts differ, so a row that shows the wrong album is noticed. Ids "b" and "c" are the
  // ones sidebarInputs highlights and hides.
  std::vector<Album> albums{album("a", "Holiday", 12), album("b", "Garden", 3), album("c", "Receipts", 140)};
  // What the sidebar's callbacks reported, oldest first. It is not cleared between steps, so a
  // comparison covers the whole test up to that point.
  std::vector<std::string> calls;
};

// Follows one row through rest, pointer and keyboard. The swap is read from opacity: at rest the
// count is at 1 and the menu button at 0, and an active row has them the other way round.
TEST_F(HomeChromeTest, DesktopRowsSwapCountForMenuOnHoverAndTab) {
  ui::AppSidebar* sidebar = nullptr;
  mount([&] {
    auto s = makeSidebar(true, 260);
    sidebar = s.get();
    return s;
  });
  ui::SidebarAlbumRow& holiday = row(*sidebar, "a");
  ui::SidebarAlbumRow& garden = row(*sidebar, "b");
  ASSERT_TRUE(pumpUntil([&] { return holiday.get_allocated_height() > 0; }));
  // The scroll sums in the long list test count on this same height of 34 for each row.
  EXPECT_EQ(holiday.get_allocated_height(), 34);
  EXPECT_EQ(holiday.count().get_text(), "12");
  EXPECT_EQ(holiday.count().get_opacity(), 1.0);
  EXPECT_EQ(holiday.menuButton().get_opacity(), 0.0);

  // Over the row: the menu button in place of the count.
  hover(holiday, 40, holiday.get_allocated_height() / 2.0);
  ASSERT_TRUE(pumpUntil([&] { return sidebar->albumRowState("a").hovered; }));
  EXPECT_EQ(holiday.count().get_opacity(), 0.0);
  EXPECT_EQ(holiday.menuButton().get_opacity(), 1.0);
  // Onto its own menu button: still inside the row.
  hover(holiday.menuButton(), 12, 12);
  // Checked without waiting, as hover has already flushed the events. Crossing from the row into
  // its own child must not end the hover, or the button would vanish just as the pointer reaches
  // it.
  EXPECT_TRUE(sidebar->albumRowState("a").hovered);
  // Onto the next row: the first swaps back, the second swaps.
  hover(garden, 40, garden.get_allocated_height() / 2.0);
  // Leaving one row and entering the next are separate events, so both conditions are waited for
  // together.
  ASSERT_TRUE(pumpUntil([&] { return sidebar->albumRowState("b").hovered && !sidebar->albumRowState("a").hovered; }));
  EXPECT_EQ(holiday.count().get_opacity(), 1.0);
  EXPECT_EQ(holiday.menuButton().get_opacity(), 0.0);

  // Away from the sidebar, then Tab from the row onto its menu button.
  hover(*find("page"), 600, 500);
  // The sidebar is 260 wide, so x = 600 lies on the empty part of the page. With no row hovered,
  // whatever shows the menu button next must come from the focus.
  ASSERT_TRUE(pumpUntil([&] { return !sidebar->albumRowState("b").hovered; }));
  holiday.grab_focus();
  flush();
  // Focus on the row itself does not swap the count. Only when Tab moves the focus to the button
  // inside does focusWithin become true and the button show.
  EXPECT_FALSE(sidebar->albumRowState("a").active());
  key(GDK_KEY_Tab);
  ASSERT_TRUE(pumpUntil([&] { return holiday.menuButton().has_focus(); }));
  EXPECT_TRUE(sidebar->albumRowState("a").focusWithin);
  EXPECT_EQ(holiday.menuButton().get_opacity(), 1.0);
  EXPECT_EQ(holiday.count().get_opacity(), 0.0);
  // Enter opens the menu from the keyboard; an own album offers all eight.
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return sidebar->openMenu() != nullptr; }));
  EXPECT_EQ(menuLabels(*sidebar->openMenu()),
            (std::vector<std::string>{"Rename", "Share", "Share as link", "Delete", "Pin to top", "Favorite", "Details",
                                      "Hide album"}));
  click(waitFor("sidebar-album-menu-delete"));
  // Comparing the whole list proves that opening the menu and choosing an entry reported one
  // action and did not also select the album.
  EXPECT_EQ(calls, std::vector<std::string>{"menu a delete"});
  EXPECT_EQ(sidebar->openMenu(), nullptr);
}

// Clicks each kind of entry, then sends new inputs to the same sidebar and checks that it adapts
// in place.
TEST_F(HomeChromeTest, TapsReportBackAndUpdatesKeepRows) {
  ui::AppSidebar* sidebar = nullptr;
  mount([&] {
    auto s = makeSidebar(true, 260);
    sidebar = s.get();
    return s;
  });
  ASSERT_NE(find("sidebar-title"), nullptr);
  auto* email = findAs<Gtk::Label>("sidebar-email");
  ASSERT_NE(email, nullptr);
  EXPECT_TRUE(email->get_mapped());
  EXPECT_EQ(email->get_text(), "ada@example.org");

  // Album "c" is hidden, yet it is still listed here and can be selected.
  click(row(*sidebar, "c").title());
  click(sidebar->albumsEntry());
  click(*sidebar->utilityRow(SidebarUtilityAction::allPhotos));
  // A utility without a view is listed but takes no tap.
  EXPECT_FALSE(sidebar->utilityRow(SidebarUtilityAction::recycleBin)->get_sensitive());
  click(*sidebar->utilityRow(SidebarUtilityAction::recycleBin));
  // Four clicks leave three entries, since the recycle bin is not among the enabled utilities.
  EXPECT_EQ(calls, (std::vector<std::string>{"select c", "albums", "utility all-photos"}));

  // The hidden album's menu says Unhide.
  hover(row(*sidebar, "c"), 40, 17);
  // The hover above comes first, because a desktop row at rest keeps its menu button transparent.
  // Its y of 17 is the middle of a 34 high row.
  click(row(*sidebar, "c").menuButton());
  ASSERT_TRUE(pumpUntil([&] { return sidebar->openMenu() != nullptr; }));
  EXPECT_EQ(menuLabels(*sidebar->openMenu()).back(), "Unhide album");
  sidebar->closeMenu();

  // Sign-out: the e-mail line goes, the rows stay the same objects.
  Gtk::ListBoxRow* before = sidebar->albumRow("b");
  // Starts from a full set of inputs and changes three fields, so albums and callbacks stay as
  // they were. The mark has to move from album "b" to the favorites utility.
  auto in = sidebarInputs(true);
  in.email.clear();
  in.highlightedAlbumId.clear();
  in.activeUtility = SidebarUtilityAction::viewFavorites;
  sidebar->update(in);
  flush();
  EXPECT_FALSE(email->get_visible());
  EXPECT_EQ(sidebar->albumRow("b"), before);
  EXPECT_FALSE(before->get_style_context()->has_class(ui::sidebar_class::marked));
  EXPECT_TRUE(sidebar->utilityRow(SidebarUtilityAction::viewFavorites)
                  ->get_style_context()
                  ->has_class(ui::sidebar_class::marked));

  // With no albums the list holds the albums entry alone.
  in.albums.clear();
  sidebar->update(in);
  flush();
  EXPECT_EQ(sidebar->list().get_children().size(), 1u);
}

TEST_F(HomeChromeTest, LongTitleIsCutWithItsFullTextAsTooltip) {
  const std::string title = "A very long album title about the summer we spent by the sea in the north";
  // Replaces the list before mount, because the sidebar reads it while it is being built. The
  // four-digit count competes with the long title for 240 pixels.
  albums = {album("long", title, 1234)};
  ui::AppSidebar* sidebar = nullptr;
  mount([&] {
    auto s = makeSidebar(true, 240);
    sidebar = s.get();
    return s;
  });
  ui::SidebarAlbumRow& r = row(*sidebar, "long");
  EXPECT_TRUE(r.title().get_layout()->is_ellipsized());
  EXPECT_EQ(r.get_tooltip_text(), title);
  // The count stays whole inside the row.
  int x = 0, y = 0;
  // Translating the count's origin into the row's coordinates makes x plus its width the count's
  // right edge, which must not pass the row's own.
  ASSERT_TRUE(r.count().translate_coordinates(r, 0, 0, x, y));
  EXPECT_LE(x + r.count().get_allocated_width(), r.get_allocated_width());
  EXPECT_FALSE(r.count().get_layout()->is_ellipsized());
  expectCleanLayout();
}

// A long list builds its album rows as they come near the visible part; the
// blank tail below them keeps the scroll range about the full list's.
TEST_F(HomeChromeTest, LongListBuildsRowsAsTheyScrollIntoView) {
  albums = manyAlbums(1000);
  ui::AppSidebar* sidebar = nullptr;
  mount([&] {
    auto s = makeSidebar(true, 260);
    sidebar = s.get();
    return s;
  });
  Glib::RefPtr<Gtk::Adjustment> adjustment = sidebar->list().get_adjustment();
  ASSERT_TRUE(adjustment);
  // True when the last row built starts at or below the lower edge of the view, so no part of the
  // blank tail can be seen. Rows are built from the top, which makes the number built minus one
  // the index of the last.
  const auto covered = [&] {
    const double bottom = adjustment->get_value() + adjustment->get_page_size();
    Gtk::Widget* last = sidebar->albumRow(albums[sidebar->builtAlbumRows() - 1].id);
    return last != nullptr && last->get_mapped() && last->get_allocation().get_y() >= bottom;
  };
  ASSERT_TRUE(pumpUntil(covered));
  EXPECT_LT(sidebar->builtAlbumRows(), 100u);
  EXPECT_EQ(sidebar->albumRow("0999"), nullptr);
  // 1000 albums and the albums entry make 1001 rows of 34, or 34034 pixels. While most of that is
  // the estimated tail, a deviation of one row is allowed.
  EXPECT_NEAR(adjustment->get_upper(), 1001 * 34, 34);

  // The wheel moves past the rows built at first: more follow.
  const std::size_t before = sidebar->builtAlbumRows();
  scroll(sidebar->list(), 100, 100, 40);
  // Waits until the lower edge of the view has passed the height of the rows built at first. If 40
  // rows were built and the view were 600 high, the value would have to exceed 40 * 34 - 600 =
  // 760.
  ASSERT_TRUE(pumpUntil([&] { return adjustment->get_value() > before * 34 - adjustment->get_page_size(); }));
  ASSERT_TRUE(pumpUntil(covered));
  EXPECT_GT(sidebar->builtAlbumRows(), before);

  // Rows built late show their album as it is now.
  auto in = sidebarInputs(true);
  // Sent while the end of the list is out of view, so row "0998" must take its mark from the
  // updated inputs and not from those the sidebar began with.
  in.highlightedAlbumId = "0998";
  sidebar->update(in);
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  ASSERT_TRUE(pumpUntil([&] { return sidebar->albumRow("0999") && sidebar->albumRow("0999")->get_mapped(); }));
  EXPECT_TRUE(sidebar->albumRow("0998")->get_style_context()->has_class(ui::sidebar_class::marked));
  EXPECT_FALSE(sidebar->albumRow("0997")->get_style_context()->has_class(ui::sidebar_class::marked));
  EXPECT_EQ(row(*sidebar, "0999").count().get_text(), "999");
  EXPECT_EQ(row(*sidebar, "0999").get_tooltip_text(), "Album 0999");
  // The tolerance falls from a whole row to one pixel: with the last row built, the range must
  // match the real rows.
  EXPECT_NEAR(adjustment->get_upper(), 1001 * 34, 1);

  // Fewer albums: the rows beyond them go, and the tail with them.
  in.albums.resize(10);
  sidebar->update(in);
  // Ten albums and the albums entry need 11 * 34 = 374 pixels. When the view is taller than that,
  // GTK keeps the upper bound at the page size, so the second condition stands for a list that
  // fits.
  ASSERT_TRUE(pumpUntil([&] {
    return adjustment->get_upper() <= 11 * 34 + 1 || adjustment->get_upper() <= adjustment->get_page_size();
  }));
  EXPECT_EQ(sidebar->builtAlbumRows(), 10u);
  EXPECT_EQ(sidebar->list().get_children().size(), 11u);
}

// End on the keyboard reaches the last album, whether its row was built or not.
TEST_F(HomeChromeTest, EndKeyReachesTheLastAlbumOfALongList) {
  albums = manyAlbums(300);
  ui::AppSidebar* sidebar = nullptr;
  mount([&] {
    auto s = makeSidebar(true, 260);
    sidebar = s.get();
    return s;
  });
  // Makes sure the key press below has an unbuilt row to reach; with the row already there the
  // test would prove nothing about building.
  ASSERT_EQ(sidebar->albumRow("0299"), nullptr);
  // End and Home act on the list only when the focus is inside it, so the focus starts on its
  // first row.
  sidebar->albumsEntry().grab_focus();
  flush();
  key(GDK_KEY_End);
  ASSERT_TRUE(pumpUntil([&] { return sidebar->albumRow("0299") && sidebar->albumRow("0299")->has_focus(); }));
  Glib::RefPtr<Gtk::Adjustment> adjustment = sidebar->list().get_adjustment();
  // Focus alone is not enough: the row must be mapped and the list scrolled to its end, give or
  // take a pixel of rounding.
  EXPECT_TRUE(pumpUntil([&] {
    return sidebar->albumRow("0299")->get_mapped() &&
           adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
  }));
  key(GDK_KEY_Home);
  EXPECT_TRUE(pumpUntil([&] { return sidebar->albumsEntry().has_focus() && adjustment->get_value() == 0; }));
}

TEST_F(HomeChromeTest, ThumbnailShowsThePreviewFileAndAFolderTileWithout) {
  const fs::path photo = dir / "photo.jpg";
  writeJpeg(photo, 400, 300, 1, {20, 20, 230});
  // Set before mount, so the row is created with a preview path. The albums "b" and "c" keep none.
  albums[0].previewPath = photo.string();
  ui::AppSidebar* sidebar = nullptr;
  mount([&] {
    auto s = makeSidebar(false, 300);
    sidebar = s.get();
    return s;
  });
  ui::SidebarAlbumRow& withPicture = row(*sidebar, "a");
  EXPECT_EQ(withPicture.thumbnail().get_allocated_width(), 38);
  // The file is read and decoded while the main loop runs, so the test polls. Each pass queues a
  // redraw, and the limit of ten seconds leaves time for real file work on a busy machine.
  ASSERT_TRUE(pumpUntil(
      [&] {
        withPicture.thumbnail().queue_draw();
        return withPicture.thumbnail().shows() == ui::LocalFileImagePainter::Shows::picture;
      },
      10s));
  auto image = snapshot(&withPicture.thumbnail());
  // The thumbnail is 38 wide, so (19, 19) is its centre, away from edges and corners. JPEG and
  // scaling shift colours a little, hence bounds and not the exact 20 and 230.
  const Color centre = pixel(image, 19, 19);
  EXPECT_GT(centre.blue(), 180);
  EXPECT_LT(centre.red(), 80);
  // The drawer shows every menu button, also at rest.
  EXPECT_EQ(row(*sidebar, "b").menuButton().get_opacity(), 1.0);
}

// Takes one bar through several sets of inputs. A missing handler turns the matching button off,
// and each update replaces the former handlers.
TEST_F(HomeChromeTest, TopBarLeadingButtonAddAndUtilities) {
  ui::AppTopBar* bar = nullptr;
  // Counters and list are captured by reference in the handlers and must outlive the bar's last
  // click.
  int drawer = 0, toggles = 0, adds = 0;
  std::vector<SidebarUtilityAction> chosen;
  mount([&] {
    auto b = std::make_unique<ui::AppTopBar>(
        ui::AppTopBarServices{root_->localeScope(), ui::SyncStatusIndicatorServices{.key = key_, .sync = noSyncEngine}},
        ui::AppTopBarInputs{.onOpenDrawer = [&] { ++drawer; }});
    b->set_size_request(800, -1);
    bar = b.get();
    return b;
  });
  EXPECT_EQ(bar->get_allocated_height(), 60);
  // The narrow form: the drawer opener with its tooltip; add disabled.
  EXPECT_EQ(bar->leadingButton().get_tooltip_text(), "Menu");
  click(bar->leadingButton());
  EXPECT_EQ(drawer, 1);
  // No onAdd was passed, so the button is insensitive; the same goes for the account button
  // without onAccount.
  EXPECT_FALSE(bar->addButton().get_sensitive());
  click(bar->addButton());
  EXPECT_EQ(adds, 0);
  EXPECT_FALSE(bar->accountButton().get_sensitive());
  // With no sync run and no problem, the indicator keeps an empty box 28
  // wide between the title and add.
  ASSERT_NE(find("sync-status-indicator", find("app-top-bar-sync-slot")), nullptr);
  EXPECT_EQ(find("app-top-bar-sync-slot")->get_allocated_width(), 28);

  // The wide form: a toggle whose icon follows the sidebar, no tooltip.
  bar->update({.onToggleSidebar = [&] { ++toggles; },
               .sidebarOpen = true,
               .onAdd = [&] { ++adds; },
               .onUtilitySelected = [&](SidebarUtilityAction a) { chosen.push_back(a); },
               .enabledUtilities = {SidebarUtilityAction::map}});
  EXPECT_FALSE(bar->leadingButton().get_has_tooltip());
  EXPECT_EQ(bar->leadingButton().iconName(), "sidebar-show-symbolic");
  click(bar->leadingButton());
  EXPECT_EQ(toggles, 1);
  // Still 1 after a second click on the same button: the new inputs hold no drawer handler, and
  // the old one must not be called alongside the toggle.
  EXPECT_EQ(drawer, 1);
  bar->update({.onToggleSidebar = [&] { ++toggles; }, .sidebarOpen = false, .onAdd = [&] { ++adds; }});
  EXPECT_EQ(bar->leadingButton().iconName(), "open-menu-symbolic");
  click(bar->addButton());
  EXPECT_EQ(adds, 1);

  bar->update({.onToggleSidebar = [&] { ++toggles; },
               .onUtilitySelected = [&](SidebarUtilityAction a) { chosen.push_back(a); },
               .enabledUtilities = {SidebarUtilityAction::map}});
  click(bar->utilitiesButton());
  ASSERT_TRUE(pumpUntil([&] { return bar->openMenu() != nullptr; }));
  // Only the map is enabled, but the four entries are listed all the same; the others, such as
  // search below, are insensitive.
  EXPECT_EQ(menuLabels(*bar->openMenu()),
            (std::vector<std::string>{"Trips and events", "Search", "On this day", "Map"}));
  EXPECT_FALSE(waitFor("app-top-bar-utility-search").get_sensitive());
  click(waitFor("app-top-bar-utility-map"));
  EXPECT_EQ(chosen, std::vector<SidebarUtilityAction>{SidebarUtilityAction::map});
  EXPECT_EQ(bar->openMenu(), nullptr);
}

// The utilities menu with every view built: its four entries in order, all
// enabled; each choice calls the handler once with its own action, and a
// menu dismissed with Escape calls nothing.
TEST_F(HomeChromeTest, UtilitiesMenuChoosesEachViewOnceAndDismissingChoosesNothing) {
  ui::AppTopBar* bar = nullptr;
  std::vector<SidebarUtilityAction> chosen;
  // In the order of the menu's labels, so the loop goes through it from top to bottom.
  const std::vector<SidebarUtilityAction> four{SidebarUtilityAction::occasions, SidebarUtilityAction::search,
                                               SidebarUtilityAction::onThisDay, SidebarUtilityAction::map};
  mount([&] {
    auto b = std::make_unique<ui::AppTopBar>(
        ui::AppTopBarServices{root_->localeScope(), {}},
        ui::AppTopBarInputs{.onToggleSidebar = [] {},
                            .sidebarOpen = true,
                            .onUtilitySelected = [&](SidebarUtilityAction a) { chosen.push_back(a); },
                            .enabledUtilities = {four.begin(), four.end()}});
    bar = b.get();
    return b;
  });
  EXPECT_EQ(bar->utilitiesButton().get_tooltip_text(), "Tools");
  // Grows by one action per round and is compared with the whole of `chosen`, so a handler called
  // twice, or with a neighbour's action, fails in the round where it happens.
  std::vector<SidebarUtilityAction> expected;
  for (SidebarUtilityAction action : four) {
    click(bar->utilitiesButton());
    ASSERT_TRUE(pumpUntil([&] { return bar->openMenu() != nullptr; }));
    EXPECT_EQ(menuLabels(*bar->openMenu()),
              (std::vector<std::string>{"Trips and events", "Search", "On this day", "Map"}));
    Gtk::Widget& entry = waitFor("app-top-bar-utility-" + std::string(sidebarUtilityActionName(action)));
    EXPECT_TRUE(entry.get_sensitive());
    click(entry);
    expected.push_back(action);
    ASSERT_TRUE(pumpUntil([&] { return bar->openMenu() == nullptr; }));
    // Leaves time after the menu has closed for a late second call to arrive before the lists are
    // compared.
    pumpFor(50ms);
    EXPECT_EQ(chosen, expected);
  }
  click(bar->utilitiesButton());
  ASSERT_TRUE(pumpUntil([&] { return bar->openMenu() != nullptr; }));
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return bar->openMenu() == nullptr; }));
  pumpFor(50ms);
  EXPECT_EQ(chosen, expected);
}

// The sidebar toggle's icon change is animated: it starts over and runs to
// its end on the frame clock.
TEST_F(HomeChromeTest, SidebarToggleIconChangeAnimates) {
  ui::AppTopBar* bar = nullptr;
  mount([&] {
    auto b = std::make_unique<ui::AppTopBar>(ui::AppTopBarServices{root_->localeScope(), {}},
                                             ui::AppTopBarInputs{.onToggleSidebar = [] {}, .sidebarOpen = true});
    bar = b.get();
    return b;
  });
  // Animations are switched on only for this icon change. The setting is not part of the bar, so
  // it must be off again before the test ends.
  ui::animations::setEnabled(true);
  bar->update({.onToggleSidebar = [] {}, .sidebarOpen = false});
  // Read right after the update, before the main loop runs again, so it shows the progress at the
  // start.
  const double started = bar->leadingButton().progress();
  // The result is kept and not asserted on the spot: a timeout must not skip the line that
  // switches animations off.
  const bool ended = pumpUntil([&] { return bar->leadingButton().progress() == 1.0; });
  ui::animations::setEnabled(false);
  EXPECT_LT(started, 0.5);
  EXPECT_TRUE(ended);
  EXPECT_EQ(bar->leadingButton().iconName(), "open-menu-symbolic");
}

// Puts the bar in 200 pixels, where the title has to give way: the right edges of both buttons
// must stay within the bar.
TEST_F(HomeChromeTest, NarrowTopBarKeepsItsButtonsInside) {
  ui::AppTopBar* bar = nullptr;
  mount(
      [&] {
        auto b = std::make_unique<ui::AppTopBar>(ui::AppTopBarServices{root_->localeScope(), {}},
                                                 ui::AppTopBarInputs{.onOpenDrawer = [] {}, .onAdd = [] {}});
        bar = b.get();
        return b;
      },
      200);
  // The casts bring two button expressions to one pointer type, which the braced list needs for
  // its element type to be deduced.
  for (Gtk::Widget* button :
       {static_cast<Gtk::Widget*>(&bar->accountButton()), static_cast<Gtk::Widget*>(&bar->addButton())}) {
    int x = 0, y = 0;
    ASSERT_TRUE(button->translate_coordinates(*bar, 0, 0, x, y));
    EXPECT_LE(x + button->get_allocated_width(), bar->get_allocated_width());
  }
  // The title may be cut, but if it is shown whole it must have at least 40 pixels.
  EXPECT_TRUE(bar->title().get_layout()->is_ellipsized() || bar->title().get_allocated_width() >= 40);
  expectCleanLayout();
}

// Caption buttons on the left push the drawer's header down by 28 and the
// desktop column's brand band to their right; on the right they move nothing.
TEST_F(HomeChromeTest, HeadersMakeRoomForCaptionButtons) {
  ui::WindowChromeInsets* scope = nullptr;
  ui::AppSidebar* drawer = nullptr;
  ui::AppSidebar* desktop = nullptr;
  // Both sidebar forms sit under one insets scope, so a single setData reaches them together and
  // their reactions can be compared.
  mount([&] {
    auto insets = std::make_unique<ui::WindowChromeInsets>();
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
    drawer = Gtk::manage(makeSidebar(false, 300).release());
    desktop = Gtk::manage(makeSidebar(true, 260).release());
    box->pack_start(*drawer, false, true);
    box->pack_start(*desktop, false, true);
    insets->setChild(box);
    scope = insets.get();
    return insets;
  });
  // Gives the title's offset inside its own sidebar, x first and y second. Both sidebars hold a
  // "sidebar-title", so the search is limited to the one passed in, and measuring within it leaves
  // out the sidebar's place on the page.
  auto headerTop = [&](ui::AppSidebar& sidebar) {
    int x = 0, y = 0;
    EXPECT_TRUE(find("sidebar-title", &sidebar)->translate_coordinates(sidebar, 0, 0, x, y));
    return std::pair{x, y};
  };
  const auto drawerAtRest = headerTop(*drawer);
  const auto desktopAtRest = headerTop(*desktop);
  scope->setData({.enabled = true, .left = 0, .right = 90, .top = 40});
  flush();
  EXPECT_EQ(headerTop(*drawer), drawerAtRest);
  EXPECT_EQ(headerTop(*desktop), desktopAtRest);
  scope->setData({.enabled = true, .left = 90, .right = 0, .top = 40});
  flush();
  // The drawer moves down by a fixed 28, not by the `top` of 40, while the desktop title moves
  // right by the whole `left` of 90 and keeps its height.
  EXPECT_EQ(headerTop(*drawer).second, drawerAtRest.second + 28);
  EXPECT_EQ(headerTop(*desktop).first, desktopAtRest.first + 90);
  EXPECT_EQ(headerTop(*desktop).second, desktopAtRest.second);
}

// Compares widget addresses before and after an account name arrives: the avatar and the leading
// button must be the same objects, with only the avatar's content changed.
TEST_F(HomeChromeTest, SigningInChangesOnlyTheAvatar) {
  ui::AppTopBar* bar = nullptr;
  mount([&] {
    auto b = std::make_unique<ui::AppTopBar>(ui::AppTopBarServices{root_->localeScope(), {}},
                                             ui::AppTopBarInputs{.onToggleSidebar = [] {}});
    bar = b.get();
    return b;
  });
  auto* avatar = findAs<ui::AccountAvatar>("account-avatar");
  ASSERT_NE(avatar, nullptr);
  Gtk::Widget* leading = &bar->leadingButton();
  bar->update({.onToggleSidebar = [] {}, .accountName = "Ada Lovelace"});
  flush();
  EXPECT_EQ(findAs<ui::AccountAvatar>("account-avatar"), avatar);
  EXPECT_EQ(&bar->leadingButton(), leading);
  EXPECT_EQ(avatar->name(), "Ada Lovelace");
  // The initials' rules have their own table (account_screen_rules_test).
  EXPECT_EQ(avatar->initials(), "AL");
  EXPECT_EQ(avatar->radius(), 13);
}

// Runs the fixture once per look, which supplies a theme and a language.
class HomeChromeLooks : public HomeChromeTest, public ::testing::WithParamInterface<Look> {};

// The top bar over both sidebar forms, as the home screen places them.
TEST_P(HomeChromeLooks, LaysOutCleanly) {
  // Spreads the special cases over the rows: "b" has a picture, a pin and a favorite mark, "c" is
  // shared with the viewer role and without editing rights, and "d" has a title too long for the
  // width.
  const fs::path photo = dir / "garden.jpg";
  writeJpeg(photo, 300, 300, 1, {40, 160, 60});
  albums[1].previewPath = photo.string();
  albums[1].isPinned = true;
  albums[1].isFavorite = true;
  albums[2].shared = true;
  albums[2].sharedRole = AlbumShareRole::viewer;
  albums[2].canEditMedia = false;
  albums[2].canManageShare = false;
  albums.push_back(album("d", "A very long album title about the summer we spent by the sea", 9));
  // The light theme from SetUp is dropped first, so the look's theme is the one applied. `look` is
  // a local and ends with the test body, before TearDown.
  theme.reset();
  ThemedLook look(GetParam().theme());
  ui::AppSidebar* desktop = nullptr;
  ui::AppSidebar* drawer = nullptr;
  mount(
      [&] {
        auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 24);
        desktop = Gtk::manage(makeSidebar(true, 260).release());
        page->pack_start(*desktop, false, true);
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
        auto* bar = Gtk::manage(new ui::AppTopBar(
            {root_->localeScope(), {}}, {.onToggleSidebar = [] {}, .onAdd = [] {}, .accountName = "Ada Lovelace"}));
        bar->set_size_request(640, -1);
        column->pack_start(*bar, false, false);
        auto* narrowBar =
            Gtk::manage(new ui::AppTopBar({root_->localeScope(), {}}, {.onOpenDrawer = [] {}, .onAccount = [] {}}));
        column->pack_start(*narrowBar, false, false);
        drawer = Gtk::manage(makeSidebar(false, 300).release());
        drawer->set_halign(Gtk::ALIGN_START);
        column->pack_start(*drawer, true, true);
        page->pack_start(*column, true, true);
        return page;
      },
      1000, 760);
  // Must follow mount, which sets the locale to English. Texts therefore change in widgets that
  // already exist, and the layout check sees the translated lengths.
  root_->localeScope().setLocale(GetParam().language);
  // Waits for the picture in both sidebars, since each has its own row for "b"; otherwise the
  // saved image could catch one of them still loading.
  ASSERT_TRUE(pumpUntil(
      [&] {
        waitForFrame();
        return row(*desktop, "b").thumbnail().shows() == ui::LocalFileImagePainter::Shows::picture &&
               row(*drawer, "b").thumbnail().shows() == ui::LocalFileImagePainter::Shows::picture;
      },
      10s));
  waitForFrame();
  expectCleanLayout();
  savePng(snapshot(), "home-chrome-" + ::testing::PrintToString(GetParam()));
  // An entry that is not offered dims its icon with its text; one that is
  // offered shows both in the text's colour.
  auto colours = [&](const std::string& name) {
    Gtk::Widget* entry = find(name, desktop);
    EXPECT_NE(entry, nullptr) << name;
    std::vector<std::string> found;
    std::vector<Gtk::Widget*> stack{entry};
    while (!stack.empty()) {
      Gtk::Widget* w = stack.back();
      stack.pop_back();
      if (dynamic_cast<Gtk::Image*>(w) || dynamic_cast<Gtk::Label*>(w))
        found.push_back(w->get_style_context()->get_color(w->get_state_flags()).to_string());
      if (auto* container = dynamic_cast<Gtk::Container*>(w))
        for (Gtk::Widget* child : container->get_children()) stack.push_back(child);
    }
    return found;
  };
  // Tags are not among the enabled utilities and favorites are. Each entry must give exactly two
  // colours, icon and text, before they are indexed.
  const auto dimmed = colours("sidebar-utility-tags");
  const auto offered = colours("sidebar-utility-favorites");
  ASSERT_EQ(dimmed.size(), 2u);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(dimmed[0], dimmed[1]);
  EXPECT_EQ(offered[0], offered[1]);
  EXPECT_NE(dimmed[0], offered[0]);
}

INSTANTIATE_TEST_SUITE_P(Looks, HomeChromeLooks, everyLook(), lookName);

}  // namespace
}  // namespace lumarex::testing
