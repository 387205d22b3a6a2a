/*
 * Shows modal dialogs and menus over a page and checks how key and pointer events close them or
 * leave them open. A test first shows the root and sets the initial route, then pushes a dialog or
 * opens a menu, and flushes before sending input so that the widgets are laid out. What comes back
 * is read from three places: the pending result of the push, the navigator's stack and the widget
 * tree. One test compares pixels instead, to see the scrim drawn over the page.
 */
#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>

#include "themes/lumarex_theme.hpp"
#include "toolkit_fixture.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex::testing {
namespace {

class DialogTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    theme_ = std::make_unique<ui::ThemeHost>();
    theme_->apply(buildLightTheme());
  }
  void TearDown() override {
    // The base teardown runs while the theme host still exists, the reverse of SetUp, where the
    // base comes first and the theme is applied on top.
    ToolkitTest::TearDown();
    theme_.reset();
  }
  std::unique_ptr<ui::ThemeHost> theme_;
};

TEST_F(DialogTest, EscapeClosesWithNoResult) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult answer(nav().push(dialog("question")));
  flush();
  ASSERT_NE(find("question"), nullptr);
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  EXPECT_FALSE(answer.value().has_value());
  EXPECT_EQ(nav().stack().size(), 1u);
  // Waited for apart from the result: an answer that is done does not yet prove that the dialog's
  // widget has left the tree.
  EXPECT_TRUE(pumpUntil([&] { return find("question") == nullptr; }));
}

TEST_F(DialogTest, ClickOnTheScrimClosesWithNoResultButClickInsideDoesNot) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult answer(nav().push(dialog("question")));
  flush();
  Gtk::Widget* view = find("question");
  ASSERT_NE(view, nullptr);
  clickAt(*view, 5, 5);  // inside the dialog, beside its button
  // A wrong close would settle the result in a later loop step, so the loop gets 20 ms before the
  // negative check.
  pumpFor(20ms);
  EXPECT_FALSE(answer.done());
  EXPECT_EQ(nav().stack().size(), 2u);

  clickAt(*root_, 10, 10);  // on the scrim
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  EXPECT_FALSE(answer.value().has_value());
}

TEST_F(DialogTest, ActionClosesWithItsResult) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  ui::RouteConfig config = dialog("confirm");
  PendingResult answer(nav().push(config));
  flush();
  auto* button = findAs<Gtk::Button>("confirm-button");
  ASSERT_NE(button, nullptr);
  // The dialog is the top route, so this pop closes it; true is then read back below as a bool.
  button->signal_clicked().connect([this] { nav().pop(true); });
  click(*button);
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  EXPECT_EQ(answer.as<bool>(), true);
}

TEST_F(DialogTest, NotDismissibleDialogIgnoresEscapeAndScrim) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  // The false makes the dialog not dismissible.
  PendingResult answer(nav().push(dialog("required", false)));
  flush();
  key(GDK_KEY_Escape);
  clickAt(*root_, 10, 10);
  pumpFor(30ms);
  EXPECT_FALSE(answer.done());
  EXPECT_EQ(nav().stack().size(), 2u);
}

TEST_F(DialogTest, DialogWhoseContentRefusesStaysOpen) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult answer(nav().push(dialog("busy")));
  // push puts the route on the stack at once, so top() is already the dialog here, before the
  // flush.
  nav().top()->setWillPop([] { return false; });
  flush();
  key(GDK_KEY_Escape);
  clickAt(*root_, 10, 10);
  pumpFor(30ms);
  EXPECT_FALSE(answer.done());
}

TEST_F(DialogTest, ScrimCoversThePageAndIsNoSeparateWindow) {
  showRoot(400, 300);
  nav().setInitialRoute(page("/home"));
  const auto before = snapshot();
  const Color pageColor = pixel(before, 10, 10);
  EXPECT_LE(colorDistance(pageColor, Color(0xFFFFFFFF)), 2) << hexColor(pageColor) << " " << savePng(before, "before");

  auto answer = nav().push(dialog("question"));
  flush();
  waitForFrame();
  const auto after = snapshot();
  // Black at 54 % over white.
  const Color dimmed = pixel(after, 10, 10);
  // The white page makes the sum simple: 255 * (1 - 0.54) = 117.3, which is 0x75 in each channel.
  EXPECT_LE(colorDistance(dimmed, Color(0xFF757575)), 3) << hexColor(dimmed);
  // Five pixels from the far corner of the 400 by 300 root, so a scrim that covers just part of it
  // fails here.
  const Color corner = pixel(after, 395, 295);
  EXPECT_LE(colorDistance(corner, Color(0xFF757575)), 3) << hexColor(corner);

  // Everything lives in the one toplevel.
  int toplevels = 0;
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (w->get_visible() && w->get_window_type() == Gtk::WINDOW_TOPLEVEL) ++toplevels;
  EXPECT_EQ(toplevels, 1);
}

TEST_F(DialogTest, MenuLayerClosesOnAPressOutsideAndOnEscape) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  int closed = 0;
  auto menu = std::make_unique<Gtk::Button>("item");
  menu->set_name("menu-item");
  root_->menus().open(std::move(menu), 100, 100, 160, [&] { ++closed; });
  flush();
  auto* item = find("menu-item");
  ASSERT_NE(item, nullptr);
  click(*item);  // inside: the menu stays
  EXPECT_TRUE(root_->menus().isOpen());
  clickAt(*root_, 500, 400);
  EXPECT_FALSE(root_->menus().isOpen());
  EXPECT_EQ(closed, 1);

  root_->menus().open(std::make_unique<Gtk::Button>("again"), 100, 100, 0, [&] { ++closed; });
  flush();
  key(GDK_KEY_Escape);
  EXPECT_FALSE(root_->menus().isOpen());
  // The count runs on from the first menu: one callback for each close, 1 and then 2.
  EXPECT_EQ(closed, 2);
}

}  // namespace
}  // namespace lumarex::testing
