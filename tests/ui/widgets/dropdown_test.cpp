// The dropdown in a real app root: its menu in the menu layer, keyboard
// navigation, type-ahead, back requests and clicks outside.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "ui/toolkit/toolkit_fixture.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::testing {
namespace {

using Dropdown = ui::BaseDropdown<std::string>;

// Each label doubles as the value and the shown text, so what a change reports can be compared
// with the labels directly.
std::vector<ui::BaseDropdownItem<std::string>> items(std::initializer_list<const char*> labels) {
  std::vector<ui::BaseDropdownItem<std::string>> out;
  for (const char* l : labels) out.push_back({std::string(l), std::string(l), {}});
  return out;
}

// The route's widget tree owns the dropdown. The fixture keeps a borrowed pointer to it, and the
// callbacks capture the fixture to record what they saw.
class DropdownTest : public ToolkitTest {
 protected:
  // A page with a button above the dropdown; the dropdown `top` pixels down.
  void showPage(std::unique_ptr<Dropdown> dropdown, int top = 40, int height = 600, bool pushed = false) {
    dropdown_ = dropdown.get();
    showRoot(800, height);
    ui::RouteConfig config;
    config.name = "/page";
    // The shared_ptr around the unique_ptr keeps the lambda copyable, as a std::function needs.
    // The builder can run once: release() below leaves the holder empty.
    config.build = [this, top, owned = std::make_shared<std::unique_ptr<Dropdown>>(std::move(dropdown))](ui::Route&) {
      auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      auto* other = Gtk::manage(new Gtk::Button("other"));
      other->set_name("other");
      other->signal_clicked().connect([this] { ++otherClicks_; });
      other->set_halign(Gtk::ALIGN_END);
      box->pack_start(*other, false, false);
      (*owned)->set_margin_top(top);
      (*owned)->set_halign(Gtk::ALIGN_START);
      // Ownership passes from the holder to the box here, so the margin and alignment have to be
      // set through the holder before this line.
      box->pack_start(*Gtk::manage(owned->release()), false, false);
      box->show_all();
      return std::unique_ptr<Gtk::Widget>(std::move(box));
    };
    // Pushed over "/base", the page can be popped and its end watched through pushed_. As the
    // initial route it has nothing beneath it.
    if (pushed) {
      nav().setInitialRoute(page("/base"));
      pushed_.emplace(nav().push(config));
    } else {
      nav().setInitialRoute(config);
    }
    ASSERT_TRUE(pumpUntil([&] { return dropdown_->get_mapped(); }));
    waitForFrame();
    expectCleanLayout();
  }

  void openByClick() {
    click(*dropdown_);
    // isOpen() is asked first, so menu() is not dereferenced before there is a menu.
    ASSERT_TRUE(pumpUntil([&] { return dropdown_->isOpen() && dropdown_->menu()->get_mapped(); }));
    waitForFrame();
    flush();
    expectCleanLayout();
  }

  // Index of the menu entry holding the keyboard focus, or -1 when none has it, as when the focus
  // is on the field.
  int focused() const {
    const auto& entries = dropdown_->menuEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i]->has_focus()) return static_cast<int>(i);
    return -1;
  }

  Dropdown* dropdown_ = nullptr;
  std::optional<PendingResult> pushed_;
  int otherClicks_ = 0;
  // Values the dropdown reported, in order. Staying empty is how the tests see that closing a menu
  // picked nothing.
  std::vector<std::string> changes_;
};

TEST_F(DropdownTest, ArrowsHomeEndMoveWithoutWrappingAndTabReturnsFocusToTheField) {
  showPage(std::make_unique<Dropdown>(
      items({"One", "Two", "Three", "Four"}), std::string("Two"),
      [this](const std::string& v) { changes_.push_back(v); }, "Count"));
  openByClick();
  EXPECT_EQ(focused(), 1);  // the selected entry
  // From entry 1, Down goes to 2 and 3 and then stays at 3, the last. Home goes to 0, where Up
  // stays, End returns to 3 and Up ends on 2.
  struct Step {
    guint key;
    int expect;
  } steps[] = {{GDK_KEY_Down, 2}, {GDK_KEY_Down, 3}, {GDK_KEY_Down, 3}, {GDK_KEY_Home, 0},
               {GDK_KEY_Up, 0},   {GDK_KEY_End, 3},  {GDK_KEY_Up, 2}};
  for (const auto& s : steps) {
    key(s.key);
    EXPECT_EQ(focused(), s.expect) << gdk_keyval_name(s.key);
  }
  // The focus is on "Three" while "Two" is selected, so a Tab that picked the focused entry would
  // show up in changes_.
  key(GDK_KEY_Tab);
  EXPECT_FALSE(dropdown_->isOpen());
  EXPECT_TRUE(pumpUntil([&] { return dropdown_->has_focus(); }));
  EXPECT_TRUE(changes_.empty());
  // Reached by the keyboard: the field shows the 2-pixel focus border.
  window().set_focus_visible(true);
  EXPECT_TRUE(dropdown_->get_style_context()->has_class("lumarex-keyboard-focus"));
  // The field still has the focus here. The class follows the window's focus-visible state as
  // well, so it goes without the focus moving.
  window().set_focus_visible(false);
  EXPECT_FALSE(dropdown_->get_style_context()->has_class("lumarex-keyboard-focus"));

  // Escape closes the same way; Enter on an entry picks it.
  key(GDK_KEY_space);
  ASSERT_TRUE(pumpUntil([&] { return dropdown_->isOpen(); }));
  key(GDK_KEY_Escape);
  EXPECT_FALSE(dropdown_->isOpen());
  EXPECT_TRUE(pumpUntil([&] { return dropdown_->has_focus(); }));
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return dropdown_->isOpen(); }));
  // Nothing was picked so far, so the menu opened on "Two" again and one Down reaches "Three".
  key(GDK_KEY_Down);
  key(GDK_KEY_Return);
  EXPECT_FALSE(dropdown_->isOpen());
  EXPECT_EQ(changes_, std::vector<std::string>{"Three"});
}

TEST_F(DropdownTest, PickingTheSelectedEntryChangesNothing) {
  showPage(std::make_unique<Dropdown>(items({"One", "Two"}), std::string("One"),
                                      [this](const std::string& v) { changes_.push_back(v); }));
  openByClick();
  // Entry 0 is the current value: the click closes the menu as any pick does, but the callback
  // stays silent.
  click(*dropdown_->menuEntries()[0]);
  EXPECT_FALSE(dropdown_->isOpen());
  EXPECT_TRUE(changes_.empty());
  openByClick();
  // A different entry in the same dropdown does report, which shows that the silence above came
  // from the value being unchanged.
  click(*dropdown_->menuEntries()[1]);
  EXPECT_EQ(changes_, std::vector<std::string>{"Two"});
}

TEST_F(DropdownTest, TypeAheadStepsThroughEntriesStartingWithTheLetter) {
  showPage(std::make_unique<Dropdown>(
      items({"Blue", "Black", "Brown", "Red"}), std::nullopt, [](const std::string&) {}, "Colour", "Pick one"));
  openByClick();
  EXPECT_EQ(focused(), 0);  // nothing selected: the first entry
  // Starting on "Blue", each b moves to the next entry with that letter: "Black" at 1, "Brown" at
  // 2, then round to "Blue" at 0. "Red" at 3 is passed over, and unlike the arrows this wraps.
  for (int expected : {1, 2, 0}) {
    key(GDK_KEY_b);
    EXPECT_EQ(focused(), expected);
  }
  key(GDK_KEY_r);  // "bbbr" is no repeat any more: no entry starts with it
  // Taken alone, r would have moved to "Red" at 3. The letters typed in quick succession add up,
  // so the focus stays where it was.
  EXPECT_EQ(focused(), 0);
  EXPECT_TRUE(dropdown_->isOpen());
}

TEST_F(DropdownTest, BackRequestClosesOnlyTheMenuThenPopsTheRoute) {
  showPage(std::make_unique<Dropdown>(items({"One", "Two"}), std::string("One"), [](const std::string&) {}), 40, 600,
           true);
  openByClick();
  // The open menu takes the first request: maybePop() reports it handled, yet both routes are
  // still on the stack. The second request finds no menu and removes the page.
  EXPECT_TRUE(nav().maybePop());
  EXPECT_FALSE(dropdown_->isOpen());
  EXPECT_EQ(nav().stack().size(), 2u);
  EXPECT_TRUE(nav().maybePop());
  EXPECT_TRUE(pumpUntil([&] { return pushed_->done(); }));
  EXPECT_EQ(nav().stack().size(), 1u);
}

TEST_F(DropdownTest, ClickOutsideClosesTheMenuAndReachesItsTarget) {
  showPage(std::make_unique<Dropdown>(items({"One", "Two"}), std::string("One"), [](const std::string&) {}));
  openByClick();
  auto* other = find("other");
  ASSERT_NE(other, nullptr);
  // One click has to do both: the menu closes and the button beneath still counts it, so the user
  // need not click twice.
  click(*other);
  EXPECT_FALSE(dropdown_->isOpen());
  EXPECT_EQ(otherClicks_, 1);
  // A click on the field while open closes it (and does not reopen it).
  openByClick();
  click(*dropdown_);
  EXPECT_FALSE(dropdown_->isOpen());
}

TEST_F(DropdownTest, RouteLeavingWithTheMenuOpenClosesItSafely) {
  showPage(std::make_unique<Dropdown>(items({"One", "Two"}), std::string("One"),
                                      [this](const std::string& v) { changes_.push_back(v); }),
           40, 600, true);
  openByClick();
  // pop() removes the route without asking first, so the menu gets no back request of its own and
  // has to close because its field is leaving.
  nav().pop();
  ASSERT_TRUE(pumpUntil([&] { return pushed_->done(); }));
  flush();
  // Asked of the root's menu layer and not of dropdown_, as the page that owned the dropdown has
  // ended by now.
  EXPECT_FALSE(root_->menus().isOpen());
  EXPECT_TRUE(changes_.empty());
}

TEST_F(DropdownTest, DisabledDropdownNeitherOpensNorTakesFocus) {
  // A null callback is what disables the dropdown. It shows at half opacity and refuses the focus
  // as well as clicks.
  showPage(std::make_unique<Dropdown>(items({"One"}), std::string("One"), nullptr));
  click(*dropdown_);
  flush();
  EXPECT_FALSE(dropdown_->isOpen());
  EXPECT_FALSE(dropdown_->get_can_focus());
  EXPECT_NEAR(dropdown_->get_opacity(), 0.5, 0.01);
}

TEST_F(DropdownTest, MenuOpensAboveNearTheBottomAndIsAtLeast240Wide) {
  auto dropdown = std::make_unique<Dropdown>(items({"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10"}),
                                             std::string("A1"), [](const std::string&) {});
  // The field asks for half of the 240 pixels expected of the menu, so that width can't simply
  // come from the field. It is set before the move hands the dropdown over.
  dropdown->set_size_request(120, -1);
  // With the field at least 500 pixels down a window 640 high, less than 140 remain from its top
  // edge, too few for ten entries below it.
  showPage(std::move(dropdown), 500, 640);
  openByClick();
  int mx = 0, my = 0, fx = 0, fy = 0;
  // Both origins are brought into the root's coordinates, since the menu and the field sit in
  // different layers.
  dropdown_->menu()->translate_coordinates(*root_, 0, 0, mx, my);
  dropdown_->translate_coordinates(*root_, 0, 0, fx, fy);
  EXPECT_LT(my + dropdown_->menu()->get_allocated_height(), fy);  // above the field
  EXPECT_GE(dropdown_->menu()->get_allocated_width(), 240);
}

TEST_F(DropdownTest, LongMenuIsCappedAndOpensWithTheSelectedEntryInTheMiddle) {
  std::vector<ui::BaseDropdownItem<std::string>> many;
  // The value is "25" but the label "Entry 25", so the selected entry has to be found by value.
  for (int i = 0; i < 40; ++i) many.push_back({std::to_string(i), "Entry " + std::to_string(i), {}});
  showPage(std::make_unique<Dropdown>(many, std::string("25"), [](const std::string&) {}), 40, 700);
  openByClick();
  EXPECT_LE(dropdown_->menu()->get_allocated_height(), 420);
  EXPECT_EQ(focused(), 25);
  Gtk::Widget* entry = dropdown_->menuEntries()[25];
  int ex = 0, ey = 0, mx = 0, my = 0;
  // The positions are read anew on each try because scrolling to the entry can take some frames.
  // Centres within 4 pixels of each other count as the middle.
  ASSERT_TRUE(pumpUntil([&] {
    entry->translate_coordinates(*root_, 0, 0, ex, ey);
    dropdown_->menu()->translate_coordinates(*root_, 0, 0, mx, my);
    const int middle = my + dropdown_->menu()->get_allocated_height() / 2;
    return std::abs(ey + entry->get_allocated_height() / 2 - middle) <= 4;
  })) << "entry at "
      << ey << ", menu at " << my;
  // Moving past the bottom edge scrolls just enough to show the entry.
  key(GDK_KEY_End);
  EXPECT_EQ(focused(), 39);
  Gtk::Widget* last = dropdown_->menuEntries()[39];
  EXPECT_TRUE(pumpUntil([&] {
    last->translate_coordinates(*root_, 0, 0, ex, ey);
    // my is still the menu's top from the wait above: the list scrolls inside the menu, which
    // itself stays in place.
    return ey + last->get_allocated_height() <= my + dropdown_->menu()->get_allocated_height();
  })) << "the last entry ends at "
      << ey + last->get_allocated_height() << ", below the menu";
}

}  // namespace
}  // namespace lumarex::testing
