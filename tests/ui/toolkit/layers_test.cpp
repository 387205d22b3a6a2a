// What each layer of the root lets through to the layers below it.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <set>

#include "toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

class LayersTest : public ToolkitTest {
 protected:
  // A page with one button and a field, both counting what reaches them.
  void showPage() {
    showRoot(400, 300);
    ui::RouteConfig config;
    config.name = "/home";
    // The build function and the click handler keep a pointer to the fixture, so the page must not
    // outlive it. The children are managed: the box owns them and destroys them with itself.
    config.build = [this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      auto* button = Gtk::manage(new Gtk::Button("page"));
      button->set_name("page-button");
      button->signal_clicked().connect([this] { ++pageClicks_; });
      auto* entry = Gtk::manage(new Gtk::Entry());
      entry->set_name("page-entry");
      box->pack_start(*button, false, false);
      box->pack_start(*entry, false, false);
      box->show_all();
      return box;
    };
    nav().setInitialRoute(config);
    flush();
  }
  // Null when no widget of the window has the focus.
  Gtk::Widget* focused() { return window().get_focus(); }

  int pageClicks_ = 0;
};

// A dialog without a name and with two focusable buttons, so that a test can see Tab move between
// them and come round again.
ui::RouteConfig twoButtonDialog() {
  ui::RouteConfig config;
  config.kind = ui::RouteKind::dialog;
  config.build = [](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    for (const char* name : {"dialog-a", "dialog-b"}) {
      auto* b = Gtk::manage(new Gtk::Button(name));
      b->set_name(name);
      box->pack_start(*b, false, false);
    }
    box->show_all();
    return box;
  };
  return config;
}

TEST_F(LayersTest, TabStaysInsideTheTopDialog) {
  showPage();
  auto pushed = nav().push(twoButtonDialog());
  flush();
  ASSERT_NE(focused(), nullptr);
  EXPECT_EQ(focused()->get_name(), "dialog-a");
  std::set<std::string> visited;
  // Six presses go round the two buttons three times. If the focus slipped out to the page even
  // once, a third name would be in the set.
  for (int i = 0; i < 6; ++i) {
    key(GDK_KEY_Tab);
    ASSERT_NE(focused(), nullptr);
    visited.insert(focused()->get_name());
  }
  EXPECT_EQ(visited, (std::set<std::string>{"dialog-a", "dialog-b"}));

  nav().pop();
  flush();
  // Back on the page, the keyboard reaches it again.
  key(GDK_KEY_Tab);
  key(GDK_KEY_Tab);
  ASSERT_NE(focused(), nullptr);
  // Both names are accepted, because the test does not fix where on the page the focus starts
  // after the pop.
  EXPECT_TRUE(focused()->get_name() == "page-button" || focused()->get_name() == "page-entry") << focused()->get_name();
}

TEST_F(LayersTest, ClosingADialogGivesTheKeyboardBackToWhereItWas) {
  showPage();
  auto* entry = findAs<Gtk::Entry>("page-entry");
  // Focused before the push, so that this field is the place the closing dialog has to give the
  // keyboard back to.
  entry->grab_focus();
  PendingResult answer(nav().push(twoButtonDialog()));
  flush();
  EXPECT_EQ(focused()->get_name(), "dialog-a");
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return answer.done(); }));
  EXPECT_EQ(focused(), entry);
  // The focus pointer alone does not prove that keys arrive, so a typed letter has to land in the
  // field as well.
  key(GDK_KEY_z);
  EXPECT_EQ(entry->get_text(), "z");
}

TEST_F(LayersTest, LockGateTakesEveryClickAndKeyBeforeThePageAndDialogs) {
  showPage();
  auto* entry = findAs<Gtk::Entry>("page-entry");
  entry->grab_focus();
  // Shows that typing reaches the field before the gate is up; otherwise the unchanged text
  // further down would prove nothing.
  key(GDK_KEY_a);
  EXPECT_EQ(entry->get_text(), "a");
  PendingResult dialogResult(nav().push(dialog("question")));
  flush();

  // The gate is a local and not managed, so the test takes it off the root again before it goes
  // out of scope.
  Gtk::Box gate;
  gate.set_name("lock-gate");
  root_->setLockGate(&gate);
  flush();
  clickAt(*root_, 10, 10);  // where the scrim and the page button are
  key(GDK_KEY_b);
  key(GDK_KEY_Escape);
  key(GDK_KEY_Tab);
  key(GDK_KEY_c);
  pumpFor(20ms);
  EXPECT_EQ(entry->get_text(), "a");
  EXPECT_EQ(pageClicks_, 0);
  EXPECT_FALSE(dialogResult.done());  // Escape did not reach the dialog under the gate
  EXPECT_EQ(nav().stack().size(), 2u);

  root_->setLockGate(nullptr);
  flush();
  // The same key that the gate held back now closes the dialog, so the dialog was left intact
  // underneath.
  key(GDK_KEY_Escape);
  EXPECT_TRUE(pumpUntil([&] { return dialogResult.done(); }));
  click(*find("page-button"));
  EXPECT_EQ(pageClicks_, 1);
}

TEST_F(LayersTest, CaptionButtonsStayAboveTheLockGate) {
  showPage();
  Gtk::Box gate;
  root_->setLockGate(&gate);
  Gtk::Button close("x");
  close.set_name("caption-close");
  int closes = 0;
  close.signal_clicked().connect([&] { ++closes; });
  root_->setCaptionButtons(&close, Gtk::ALIGN_END);
  flush();
  int x = -1, y = -1;
  // The translation fails when the two widgets share no toplevel, so success also shows that the
  // button is in the root's window.
  ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(close.gobj()), GTK_WIDGET(root_->gobj()), 0, 0, &x, &y));
  EXPECT_EQ(y, 0);
  // The button ends flush with the right edge of the 400 wide root: one that is 30 wide, say, has
  // to start at 370.
  EXPECT_EQ(x + close.get_allocated_width(), 400);
  click(close);
  EXPECT_EQ(closes, 1);
  // Both widgets are locals, so the root has to let go of them before they are destroyed.
  root_->setCaptionButtons(nullptr, Gtk::ALIGN_END);
  root_->setLockGate(nullptr);
}

}  // namespace
}  // namespace lumarex::testing
