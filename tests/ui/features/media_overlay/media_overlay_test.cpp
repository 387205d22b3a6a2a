// The viewer's overlay chrome in a real app root under Xvfb: real clicks,
// real keys, the menus in the root's menu layer.
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/testing/fake_host.hpp"
#include "engine/value_text.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/features/media_overlay/media_keyboard_navigation.hpp"
#include "ui/features/media_overlay/media_overlay_action_bar.hpp"
#include "ui/features/media_overlay/media_overlay_corner_menu.hpp"
#include "ui/features/media_overlay/media_overlay_fade.hpp"
#include "ui/features/media_overlay/media_overlay_top_bar.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/chrome/window_chrome_insets.hpp"
#include "ui/widgets/glass_panel.hpp"

namespace lumarex::testing {
namespace {

using ui::MediaCornerMenuAction;
using ui::MediaOverflowAction;

// Stage for the overlay tests: mount puts the chrome over a clickable picture, and the tests then
// compare the recorded callbacks and the picture's click count with the input they sent.
class MediaOverlayTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    theme = std::make_unique<ui::ThemeHost>();
    theme->apply(buildLightTheme());
  }
  // Released in the reverse of the SetUp order, so the theme is still there while the base fixture
  // tears down.
  void TearDown() override {
    ToolkitTest::TearDown();
    theme.reset();
  }

  // A page of the root: a full-size "picture" button that counts the
  // presses reaching it, with `build`'s chrome laid over it.
  void mount(std::function<void(Gtk::Overlay&)> build, int width = 900, int height = 640) {
    showRoot(width, height);
    root_->localeScope().setLocale("en");
    ui::RouteConfig config;
    config.name = "/viewer";
    // The builder is stored in the route and owns its copy of `build`. Locals that `build`
    // captures by reference still have to live in the test body.
    config.build = [this, build](ui::Route&) {
      auto overlay = std::make_unique<Gtk::Overlay>();
      auto* picture = Gtk::manage(new Gtk::Button("picture"));
      picture->set_name("picture");
      // Dark like the viewer's own ground with a photo on it.
      pictureStyle = Gtk::CssProvider::create();
      pictureStyle->load_from_data(
          "button { background-image: linear-gradient(160deg, #6d8fb0, #3a4a3a 60%, #141414); border: none; "
          "border-radius: 0; }");
      // Ten above the application priority, so these rules win over style sheets installed at that
      // level.
      picture->get_style_context()->add_provider(pictureStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10);
      picture->signal_clicked().connect([this] { ++pictureClicks; });
      overlay->add(*picture);
      // The chrome is added before show_all, which therefore shows it together with the picture.
      build(*overlay);
      overlay->show_all();
      return std::unique_ptr<Gtk::Widget>(std::move(overlay));
    };
    nav().setInitialRoute(config);
    // Tests use coordinates and clicks right after mounting, so the page has to be mapped and one
    // frame drawn before this returns.
    ASSERT_TRUE(pumpUntil([&] { return find("picture") != nullptr && find("picture")->get_mapped(); }));
    waitForFrame();
  }

  // The layout check and a screenshot in each language and theme.
  void checkLooks(const std::string& label) {
    // Works on whatever is on screen at the moment, so it can also be called with a menu open.
    // Language and theme change on the live widgets; nothing is mounted again.
    for (const char* language : {"en", "de"}) {
      for (const ThemeLook& palette : kEveryTheme) {
        root_->localeScope().setLocale(language);
        theme->apply(palette.build());
        waitForFrame();
        // Names the combination in any failure reported by the layout check, which is otherwise
        // the same call on each round.
        SCOPED_TRACE(std::string(language) + " " + palette.name);
        expectCleanLayout();
        savePng(snapshot(), label + "-" + language + "-" + palette.name);
      }
    }
    // Later steps compare English texts, so the loop's last language and theme must not remain in
    // force.
    root_->localeScope().setLocale("en");
    theme->apply(buildLightTheme());
    waitForFrame();
  }

  void clickWhenReady(const std::string& name) {
    Gtk::Widget* widget = nullptr;
    // GTK gives a widget a width of 1 before its first layout, so a larger width shows that it has
    // a real position to click.
    ASSERT_TRUE(pumpUntil([&] {
      widget = find(name);
      return widget != nullptr && widget->get_mapped() && widget->get_allocated_width() > 1;
    })) << name;
    waitForFrame();
    click(*widget);
  }

  std::unique_ptr<ui::ThemeHost> theme;
  std::unique_ptr<Gtk::Button> hostMenu;
  Glib::RefPtr<Gtk::CssProvider> pictureStyle;
  int pictureClicks = 0;
  // Callbacks append here in the order they fire, so comparing the whole list also checks their
  // sequence and that nothing extra was called.
  std::vector<std::string> calls;
};

// One set of flags for the bar and the corner menu, with the favorite already marked, so that as
// many entries as possible appear in the layout checks.
ui::MediaOverlayFlags allFlags() {
  return {.isFavorite = true,
          .showFavorite = true,
          .showSlideshow = true,
          .canMove = true,
          .canExport = true,
          .canTag = true,
          .showAlbumCover = true,
          .canDelete = true};
}

TEST_F(MediaOverlayTest, ActionBarButtonsAndItsOverflowMenu) {
  ui::MediaOverlayActionBar* bar = nullptr;
  mount([&](Gtk::Overlay& overlay) {
    bar = Gtk::manage(new ui::MediaOverlayActionBar(
        root_->localeScope(),
        {.flags = allFlags(),
         .onShare = [this] { calls.push_back("share"); },
         .onToggleSlideshow = [this] { calls.push_back("slideshow"); },
         .onMenuOpened = [this] { calls.push_back("opened"); },
         .onMenuCanceled = [this] { calls.push_back("canceled"); },
         .onOverflowSelected =
             [this](MediaOverflowAction a) { calls.push_back("picked " + std::string(ui::actionName(a))); },
         .onShowInfo = [this] { calls.push_back("info"); },
         .onToggleFavorite = [this] { calls.push_back("favorite"); },
         .positionLabel = "3 / 12"}));
    bar->set_margin_bottom(24);
    overlay.add_overlay(*bar);
  });
  checkLooks("media-overlay-action-bar");

  for (const char* name :
       {"media-overlay-share", "media-overlay-slideshow", "media-overlay-info", "media-overlay-favorite"})
    clickWhenReady(name);
  // One entry per click, in click order, shows that no button triggers a neighbour's callback or
  // fires twice.
  EXPECT_EQ(calls, (std::vector<std::string>{"share", "slideshow", "info", "favorite"}));
  root_->localeScope().setLocale("de");
  waitForFrame();
  EXPECT_EQ(find("media-overlay-share")->get_tooltip_text(), ui::catalogueOf(root_->localeScope()).shareMediaAction());
  // Guards the comparison above: if both sides fell back to English they would agree, and the
  // language change would go untested.
  EXPECT_NE(find("media-overlay-share")->get_tooltip_text(), "Share");
  root_->localeScope().setLocale("en");
  waitForFrame();

  // A press outside the open menu cancels it and reaches nothing below.
  calls.clear();
  clickWhenReady("media-overlay-menu");
  // The bar's own state and the entry in the menu layer are both awaited, since the steps below
  // use the entries.
  ASSERT_TRUE(pumpUntil([&] { return bar->menuOpen() && find("media-overlay-menu-copy") != nullptr; }));
  waitForFrame();
  checkLooks("media-overlay-overflow-menu");
  for (const char* name : {"media-overlay-menu-tags", "media-overlay-menu-albumCover", "media-overlay-menu-move",
                           "media-overlay-menu-export", "media-overlay-menu-delete"})
    EXPECT_NE(find(name), nullptr) << name;
  // With the flags from allFlags the menu has no edit entry, while the five entries checked above
  // are present.
  EXPECT_EQ(find("media-overlay-menu-edit"), nullptr);
  EXPECT_EQ(find("media-overlay-menu-copy")->get_allocated_height(), 48);
  // The point lies near the picture's upper left corner, away from the menu, so the press counts
  // as outside.
  clickAt(*find("picture"), 40, 40);
  ASSERT_TRUE(pumpUntil([&] { return !bar->menuOpen(); }));
  EXPECT_EQ(pictureClicks, 0);

  clickWhenReady("media-overlay-menu");
  clickWhenReady("media-overlay-menu-copy");
  ASSERT_TRUE(pumpUntil([&] { return !bar->menuOpen(); }));
  // The first opening ends in a cancel and the second in a choice. Choosing an entry must not
  // report a cancel as well, so nothing stands between the second \"opened\" and \"picked copy\".
  EXPECT_EQ(calls, (std::vector<std::string>{"opened", "canceled", "opened", "picked copy"}));
  EXPECT_EQ(find("media-overlay-menu-copy"), nullptr);
}

// The action bar and the position pill draw their capsule's shadow from a
// cache: it must look like the shadow of a glass panel of the same size,
// which the toolkit draws.
TEST_F(MediaOverlayTest, CapsuleShadowsMatchAGlassPanelOfTheSameSize) {
  // Both capsules and their references go on one page, are brought to equal sizes over a flat
  // ground, and are then compared at the same offsets around their edges.
  ui::MediaOverlayMenuController controller;
  ui::MediaOverlayActionBar* bar = nullptr;
  ui::MediaOverlayPositionPill* pill = nullptr;
  std::vector<ui::GlassPanel*> references;
  Gtk::Label empty[2];
  mount([&](Gtk::Overlay& overlay) {
    bar = Gtk::manage(
        new ui::MediaOverlayActionBar(root_->localeScope(), {.flags = allFlags(), .positionLabel = "3 / 12"}));
    bar->set_margin_bottom(80);
    overlay.add_overlay(*bar);
    auto* menu = Gtk::manage(
        new ui::MediaOverlayCornerMenu(root_->localeScope(), {.flags = allFlags(), .controller = &controller}));
    pill = Gtk::manage(new ui::MediaOverlayPositionPill(root_->localeScope(), 3, 12, *menu));
    pill->set_margin_end(40);
    pill->set_margin_bottom(80);
    overlay.add_overlay(*pill);
    // Mirrored at the top: the toolkit's own shadows.
    for (int i = 0; i < 2; ++i) {
      // The radius is far larger than half the panel's height, which leaves the ends fully rounded
      // like those of the capsules.
      auto* reference = Gtk::manage(new ui::GlassPanel(empty[i], {.radius = 999}));
      // The first reference is centred like the bar and the second sits 40 from the right like the
      // pill. Both keep 80 from the top, as the capsules do from the bottom, so the shadows have
      // equal room.
      reference->set_halign(i == 0 ? Gtk::ALIGN_CENTER : Gtk::ALIGN_END);
      reference->set_valign(Gtk::ALIGN_START);
      reference->set_margin_top(80);
      reference->set_margin_end(i == 0 ? 0 : 40);
      overlay.add_overlay(*reference);
      references.push_back(reference);
    }
  });
  // Replaces the gradient that mount loaded into this provider. Over a gradient the upper and
  // lower spots would differ even with identical shadows.
  pictureStyle->load_from_data("button { background: #808080; border: none; border-radius: 0; }");
  Gtk::Widget* capsules[] = {bar->get_children().front(), pill->get_children().front()};
  // The capsules get their size from their content, so the references can be sized only after the
  // first layout has run.
  for (int i = 0; i < 2; ++i)
    references[i]->set_size_request(capsules[i]->get_allocated_width(), capsules[i]->get_allocated_height());
  ASSERT_TRUE(pumpUntil([&] {
    return references[0]->get_allocated_width() == capsules[0]->get_allocated_width() &&
           references[1]->get_allocated_width() == capsules[1]->get_allocated_width();
  }));
  waitForFrame();

  const auto image = snapshot();
  // Cairo requires a flush before a surface's pixels are read directly, or pending drawing may not
  // be in them yet.
  image->flush();
  auto pixel = [&](int x, int y) {
    // The stride is the row length in bytes and may exceed four times the width, so rows are
    // stepped by it and not by the width.
    const auto* row = image->get_data() + static_cast<std::ptrdiff_t>(y) * image->get_stride();
    std::uint32_t argb = 0;
    std::memcpy(&argb, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
    // Alpha is forced to opaque so that just the colour channels take part in the comparison.
    return Color(argb | 0xFF000000u);
  };
  // Positions are taken relative to the root, the same coordinates that index the snapshot.
  auto origin = [&](Gtk::Widget& widget) {
    int x = 0;
    int y = 0;
    widget.translate_coordinates(*root_, 0, 0, x, y);
    return std::pair(x, y);
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "action bar" : "position pill");
    const auto [bx, by] = origin(*capsules[i]);
    const auto [rx, ry] = origin(*references[i]);
    const int width = capsules[i]->get_allocated_width();
    const int height = capsules[i]->get_allocated_height();
    // Two capsules without any shadow would match as well. This records whether at least one
    // sampled point really differs from the bare ground.
    bool shaded = false;
    // Below the capsule, beside it and off its rounded ends.
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{width / 2, height + 4},
                                                                 {width / 2, height + 20},
                                                                 {width / 2, height + 36},
                                                                 {width / 2, height + 60},
                                                                 {height / 2, height + 10},
                                                                 {-8, height / 2},
                                                                 {width + 8, height / 2 + 12},
                                                                 {2, height}}) {
      // The same offset is applied to both origins, so each pair lies at the same place relative
      // to its capsule. A difference of up to 2 is tolerated.
      const Color drawn = pixel(bx + dx, by + dy);
      const Color expected = pixel(rx + dx, ry + dy);
      EXPECT_LE(colorDistance(drawn, expected), 2) << dx << ", " << dy;
      shaded = shaded || colorDistance(drawn, Color(0xFF808080)) > 2;
    }
    EXPECT_TRUE(shaded);
  }
}

// A transition draws the viewer inside a growing window's clip: the
// capsule's shadow must stay inside whatever clip its caller set.
TEST_F(MediaOverlayTest, TheCapsuleShadowStaysInsideTheCallersClip) {
  // The bar is drawn into a separate surface under a narrow clip, and points outside the clip are
  // then checked for the untouched background.
  ui::MediaOverlayActionBar* bar = nullptr;
  mount([&](Gtk::Overlay& overlay) {
    bar = Gtk::manage(
        new ui::MediaOverlayActionBar(root_->localeScope(), {.flags = allFlags(), .positionLabel = "3 / 12"}));
    bar->set_margin_bottom(80);
    overlay.add_overlay(*bar);
  });
  Gtk::Widget* capsule = bar->get_children().front();
  // The clip and the sample points are computed from the capsule's size, so its layout has to be
  // finished first.
  ASSERT_TRUE(pumpUntil([&] { return capsule->get_allocated_width() > 200; }));
  waitForFrame();

  int bx = 0;
  int by = 0;
  // Measured relative to the bar, because the drawing below has the bar's corner as its origin.
  capsule->translate_coordinates(*bar, 0, 0, bx, by);
  const int width = capsule->get_allocated_width();
  const int height = capsule->get_allocated_height();
  // Room around the bar for the shadow's reach.
  constexpr int kRoom = 60;
  // The surface is 120 larger than the bar in both directions, 60 per side, so shadow that escaped
  // the clip would land on it and not be cut off by the surface's edge.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, bar->get_allocated_width() + 2 * kRoom,
                                             bar->get_allocated_height() + 2 * kRoom);
  auto cr = Cairo::Context::create(surface);
  // Pure green does not occur in a shadow, so a single stray pixel of drawing changes the colour.
  cr->set_source_rgb(0, 1, 0);
  cr->paint();
  // Moves the bar's corner to pixel (60, 60). It comes before the rectangle, so the clip is given
  // in the bar's coordinates too.
  cr->translate(kRoom, kRoom);
  // Only the capsule's upper left quarter may be drawn.
  cr->rectangle(0, 0, bx + width / 2, by + height / 2);
  cr->clip();
  // Draws the widget straight into this context, which keeps the caller's clip in force as it
  // would be during a transition.
  gtk_widget_draw(GTK_WIDGET(bar->gobj()), cr->cobj());
  surface->flush();
  // Takes bar coordinates and adds the room back, so points up to 60 outside the bar can be read.
  // The clip's edges fall on whole pixels, so the points outside it must match the green exactly,
  // without tolerance.
  auto pixel = [&](int x, int y) {
    const auto* row = surface->get_data() + static_cast<std::ptrdiff_t>(y + kRoom) * surface->get_stride();
    std::uint32_t argb = 0;
    std::memcpy(&argb, row + static_cast<std::ptrdiff_t>(x + kRoom) * 4, 4);
    return Color(argb | 0xFF000000u);
  };
  // Below the clip, under the capsule's middle, its right end and beside it,
  // where the shadow would fall.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{bx + width / 4, by + height + 4},
                                                             {bx + width / 2 + 10, by + height + 8},
                                                             {bx + width - 4, by + height + 4},
                                                             {bx + width + 6, by + height / 2 + 6},
                                                             {bx + width / 4, by + height / 2 + 2}})
    EXPECT_EQ(pixel(x, y), Color(0xFF00FF00)) << x << ", " << y;
}

TEST_F(MediaOverlayTest, CornerMenuOpensChoosesAndSwallowsAPressOutside) {
  // The controller is the host's handle on the menu: the test reads the open state through it and,
  // at the end, closes the menu from outside.
  ui::MediaOverlayMenuController controller;
  ui::MediaOverlayCornerMenu* menu = nullptr;
  ui::MediaOverlayPositionPill* pill = nullptr;
  mount([&](Gtk::Overlay& overlay) {
    menu = Gtk::manage(new ui::MediaOverlayCornerMenu(
        root_->localeScope(),
        {.onSelected = [this](MediaCornerMenuAction a) { calls.push_back("picked " + std::string(ui::actionName(a))); },
         .onOpen = [this] { calls.push_back("open"); },
         .onClose = [this] { calls.push_back("close"); },
         .flags = allFlags(),
         .controller = &controller}));
    // The pill receives the menu and shows it next to the position, so placing the pill also
    // places the menu button.
    pill = Gtk::manage(new ui::MediaOverlayPositionPill(root_->localeScope(), 3, 12, *menu));
    pill->set_margin_end(16);
    pill->set_margin_bottom(16);
    overlay.add_overlay(*pill);
  });
  EXPECT_EQ(findAs<Gtk::Label>("media-overlay-position")->get_text(), "3 / 12");
  // The visible text uses a slash, while assistive technology gets a phrase that reads naturally.
  EXPECT_EQ(find("media-overlay-position")->get_accessible()->get_name(), "3 of 12");
  checkLooks("media-overlay-position-pill");

  clickWhenReady("media-viewer-corner-menu");
  ASSERT_TRUE(pumpUntil([&] { return controller.isOpen() && find("media-viewer-corner-menu-delete") != nullptr; }));
  waitForFrame();
  checkLooks("media-overlay-corner-menu");
  // Opened above the button, since below it there is no room.
  int menuX = 0, menuY = 0, buttonX = 0, buttonY = 0;
  // The panel is in the root's menu layer and the button is on the page, so both are converted to
  // window coordinates before they are compared.
  find("media-viewer-corner-menu-panel")->translate_coordinates(window(), 0, 0, menuX, menuY);
  menu->translate_coordinates(window(), 0, 0, buttonX, buttonY);
  // The panel must end at least 8 above the button, with 1 allowed for rounding: with the button
  // at y = 580 its lower edge may be at 573 at most.
  EXPECT_LE(menuY + find("media-viewer-corner-menu-panel")->get_allocated_height(), buttonY - 8 + 1);
  clickAt(*find("picture"), 40, 40);
  ASSERT_TRUE(pumpUntil([&] { return !controller.isOpen(); }));
  // Delivers events still queued after the close, so a press that leaked through would be counted
  // before the check.
  flush();
  EXPECT_EQ(pictureClicks, 0) << "the press that closed the menu reached the picture";
  EXPECT_FALSE(menu->isOpen());

  clickWhenReady("media-viewer-corner-menu");
  ASSERT_TRUE(pumpUntil([&] { return controller.isOpen(); }));
  clickWhenReady("media-viewer-corner-menu-delete");
  ASSERT_TRUE(pumpUntil([&] { return !controller.isOpen(); }));
  // The host closes it too, for instance when the item changes.
  clickWhenReady("media-viewer-corner-menu");
  ASSERT_TRUE(pumpUntil([&] { return controller.isOpen(); }));
  // Closing from the host takes effect at once: the next line checks the state without waiting.
  controller.close();
  EXPECT_FALSE(menu->isOpen());
  // Each way of closing reports \"close\": a press outside, a choice and the controller. For a
  // choice the close comes before the pick, so a handler for the pick finds the menu already
  // closed.
  EXPECT_EQ(calls, (std::vector<std::string>{"open", "close", "open", "close", "picked delete", "open", "close"}));
}

TEST_F(MediaOverlayTest, CornerMenuOnASmallWindowScrollsWithinItsLimits) {
  // No controller is passed here, so the open state is read from the menu itself.
  ui::MediaOverlayCornerMenu* menu = nullptr;
  mount(
      [&](Gtk::Overlay& overlay) {
        menu = Gtk::manage(new ui::MediaOverlayCornerMenu(root_->localeScope(), {.flags = allFlags()}));
        menu->set_halign(Gtk::ALIGN_END);
        menu->set_valign(Gtk::ALIGN_START);
        // In a window 200 high, a button starting 40 from the top leaves less than 160 below it,
        // too little for the full list of entries.
        menu->set_margin_top(40);
        overlay.add_overlay(*menu);
      },
      480, 200);
  clickWhenReady("media-viewer-corner-menu");
  ASSERT_TRUE(pumpUntil([&] { return menu->isOpen() && find("media-viewer-corner-menu-panel") != nullptr; }));
  waitForFrame();
  savePng(snapshot(), "media-overlay-corner-menu-small");
  const auto limits = menu->limits();
  // The lower bounds keep the menu usable when there is hardly any room: at least 44 high and 160
  // wide, and no wider than 320.
  EXPECT_GE(limits.maxHeight, 44);
  EXPECT_GE(limits.maxWidth, 160);
  EXPECT_LE(limits.maxWidth, 320);
  auto* panel = find("media-viewer-corner-menu-panel");
  EXPECT_GE(panel->get_allocated_height(), 44);
  // The panel has to respect the limit the menu calculated, with 1 allowed for rounding.
  EXPECT_LE(panel->get_allocated_height(), limits.maxHeight + 1);
  auto* scroller = findAs<Gtk::ScrolledWindow>("media-viewer-corner-menu-scroller");
  ASSERT_NE(scroller, nullptr);
  auto adjustment = scroller->get_vadjustment();
  // The upper value is the height of the content and the page size is the visible part, so a
  // larger upper value means there is something to scroll.
  EXPECT_GT(adjustment->get_upper(), adjustment->get_page_size()) << "the entries do not fit and scroll";
}

TEST_F(MediaOverlayTest, AHiddenFadeLetsPressesThroughToThePicture) {
  ui::MediaOverlayFade* fade = nullptr;
  int barClicks = 0;
  mount([&](Gtk::Overlay& overlay) {
    auto* button = Gtk::manage(new Gtk::Button("bar"));
    button->set_name("faded-button");
    button->signal_clicked().connect([&] { ++barClicks; });
    // Wraps the button and starts out shown, so the first click below needs no fade beforehand.
    fade = Gtk::manage(new ui::MediaOverlayFade(*button, true));
    fade->set_halign(Gtk::ALIGN_CENTER);
    fade->set_valign(Gtk::ALIGN_CENTER);
    overlay.add_overlay(*fade);
  });
  clickWhenReady("faded-button");
  EXPECT_EQ(barClicks, 1);
  EXPECT_EQ(pictureClicks, 0);

  fade->setShown(false);
  // Waits for the fade to end, since the rule under test concerns the fully hidden state and not
  // the moments in between.
  ASSERT_TRUE(pumpUntil([&] { return fade->opacity() == 0; }));
  waitForFrame();
  // Off the spot of the last click, so the pointer really moves there.
  clickAt(*find("faded-button"), 3, 3);
  flush();
  // The hidden button is still found and its place is used for the click, but the press has to
  // land on the picture underneath.
  EXPECT_EQ(barClicks, 1);
  EXPECT_EQ(pictureClicks, 1);

  // Showing it again must also restore its input, so the next click is counted by the button once
  // more.
  fade->setShown(true);
  ASSERT_TRUE(pumpUntil([&] { return fade->opacity() == 1; }));
  click(*find("faded-button"));
  flush();
  EXPECT_EQ(barClicks, 2);
}

TEST_F(MediaOverlayTest, TopBarKeepsBackAndMenuOnTheBarWithALongTitle) {
  int backs = 0;
  ui::MediaOverlayTopBar* bar = nullptr;
  // The host's menu outlives the page, as the host's own widgets do.
  hostMenu = std::make_unique<Gtk::Button>("menu");
  hostMenu->set_name("host-menu");
  mount(
      [&](Gtk::Overlay& overlay) {
        // Both texts are far wider than the 600 of the window. If the bar did not shorten them,
        // they would push the menu button beyond the edge.
        bar = Gtk::manage(
            new ui::MediaOverlayTopBar(root_->localeScope(), {.title = std::string(300, 'W'),
                                                              .subtitle = "12 March 2024 · " + std::string(200, 'x'),
                                                              .horizontalPadding = 24,
                                                              .onBack = [&] { ++backs; },
                                                              .menu = hostMenu.get()}));
        overlay.add_overlay(*bar);
      },
      600, 400);
  checkLooks("media-overlay-top-bar");
  auto* back = find("media-overlay-back");
  auto* menu = find("host-menu");
  ASSERT_TRUE(back && menu);
  int x = 0, y = 0;
  menu->translate_coordinates(window(), 0, 0, x, y);
  // The menu's right edge has to stay within the padding: 600 − 24 = 576.
  EXPECT_LE(x + menu->get_allocated_width(), 600 - 24);
  back->translate_coordinates(window(), 0, 0, x, y);
  EXPECT_GE(x, 24);
  EXPECT_EQ(y, 8);
  // Asks the text layout itself whether it was cut, which the width of the label alone would not
  // show.
  EXPECT_TRUE(findAs<Gtk::Label>("media-overlay-title")->get_layout()->is_ellipsized());
  EXPECT_TRUE(findAs<Gtk::Label>("media-overlay-subtitle")->get_layout()->is_ellipsized());
  click(*back);
  EXPECT_EQ(backs, 1);
  // Without an app-drawn frame a drag on the title moves nothing and the
  // press does not fall through to the picture either.
  drag(*find("media-overlay-title"), 20, 10, 120, 40);
  flush();
  EXPECT_EQ(pictureClicks, 0);
}

// With the app drawing its own frame the bar keeps clear of the caption
// buttons, and a drag that starts on the title moves the window.
TEST_F(MediaOverlayTest, WithAnAppDrawnFrameDraggingTheTitleMovesTheWindow) {
  constexpr const char* kChannel = "app.lumarex/window_chrome";
  engine::FakeHost host;
  WindowChrome chrome;
  const engine::Value state = engine::parseValue(
      R"({"customFrame": true, "buttonSide": "right", "buttons": ["minimize", "maximize", "close"]})");
  // Plays the platform side of the channel: getState returns the state above, and other methods
  // succeed without a value, so a drag request is accepted and recorded.
  host.serve(kChannel, [state](const engine::MethodCall& call, engine::MethodResultHandle result) {
    if (call.method == "getState") return result.success(state);
    result.success();
  });
  Task<void> init = chrome.init();
  init.start();
  // The chrome has to know that the app draws the frame before the bar is mounted and asks about
  // it.
  ASSERT_TRUE(pumpUntil([&] { return init.done(); }));
  init.result();

  mount(
      [&](Gtk::Overlay& overlay) {
        auto* bar = Gtk::manage(new ui::MediaOverlayTopBar(
            root_->localeScope(), {.title = "IMG_0042.jpg", .subtitle = "12 March 2024", .horizontalPadding = 16}));
        // Reserves nothing on the left and 116 on the right, matching the buttons on the right in
        // the state above.
        auto* scope = Gtk::manage(new ui::WindowChromeInsets(WindowChromeInsetData{true, 0, 116, 60}, &chrome));
        scope->setChild(bar);
        scope->set_valign(Gtk::ALIGN_START);
        overlay.add_overlay(*scope);
      },
      600, 400);
  expectCleanLayout();
  auto* title = find("media-overlay-title");
  ASSERT_NE(title, nullptr);
  int x = 0, y = 0;
  find("media-overlay-back")->translate_coordinates(window(), 0, 0, x, y);
  // With no inset on the left, just the bar's own padding of 16 remains in front of the back
  // button.
  EXPECT_EQ(x, 16);
  int rowEnd = 0;
  // Converts the title's right end, not its left, to window coordinates. With 116 reserved and 16
  // of padding it may reach 600 − 116 − 16 = 468.
  title->translate_coordinates(window(), title->get_allocated_width(), 0, rowEnd, y);
  EXPECT_LE(rowEnd, 600 - 116 - 16) << "the title runs under the caption buttons";

  drag(*title, 10, 8, 90, 30);
  // Searches the calls the host has recorded and is polled, since the request may go out some time
  // after the drag.
  auto dragged = [&] {
    for (const auto& call : host.calls(kChannel))
      if (call.method == "startDrag") return true;
    return false;
  };
  EXPECT_TRUE(pumpUntil(dragged));
  EXPECT_EQ(pictureClicks, 0);
}

TEST_F(MediaOverlayTest, AHeldArrowKeyRepeatsAndOtherKeysPassOn) {
  int previous = 0, next = 0, otherKeys = 0;
  ui::MediaKeyboardNavigation* navigation = nullptr;
  mount([&](Gtk::Overlay& overlay) {
    auto* content = Gtk::manage(new Gtk::Button("content"));
    content->set_name("content");
    // The two callbacks are told apart by position: the first answers the left arrow, the second
    // the right.
    navigation = Gtk::manage(new ui::MediaKeyboardNavigation(
        *content, [&] { ++previous; }, [&] { ++next; }));
    // Counts the keys that the navigation leaves over, and returns false so they travel on to
    // further handlers.
    navigation->signal_key_press_event().connect([&](GdkEventKey*) {
      ++otherKeys;
      return false;
    });
    overlay.add_overlay(*navigation);
  });
  // Key events go to the focused widget, so the simulated presses would miss the navigation if
  // they came before it has the focus.
  ASSERT_TRUE(pumpUntil([&] { return navigation->has_focus(); }));
  GdkWindow* gdk = window().get_window()->gobj();
  // A held key reaches the app as one press per repeat and a release at the
  // end (GDK asks X for detectable auto-repeat); the test sends just that.
  for (int i = 0; i < 4; ++i) {
    gdk_test_simulate_key(gdk, -1, -1, GDK_KEY_Left, GdkModifierType(0), GDK_KEY_PRESS);
    // Handling the events after each press keeps the four presses separate, so a lost one shows up
    // in the count.
    flush();
  }
  EXPECT_TRUE(pumpUntil([&] { return previous == 4; })) << "presses seen: " << previous;
  gdk_test_simulate_key(gdk, -1, -1, GDK_KEY_Left, GdkModifierType(0), GDK_KEY_RELEASE);
  flush();
  // The count is held here and compared after another 100 ms, so a step that a release triggered
  // late would also be noticed.
  const int afterRelease = previous;
  pumpFor(100ms);
  EXPECT_EQ(previous, afterRelease) << "a release moves nothing";
  key(GDK_KEY_Right);
  EXPECT_EQ(next, 1);
  EXPECT_TRUE(navigation->has_focus()) << "the arrows never moved the focus";
  key(GDK_KEY_a);
  // Five arrow presses came before this one, so a count of 1 also shows that none of them reached
  // the other handler.
  EXPECT_EQ(otherKeys, 1) << "other keys go on to other handlers";
}

}  // namespace
}  // namespace lumarex::testing
