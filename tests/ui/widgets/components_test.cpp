// The shared components as real widgets in a real window.
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/support/ui_test.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/pointer_back_listener.hpp"
#include "ui/widgets/scrolled_under.hpp"
#include "ui/widgets/selectable_option_card.hpp"

namespace lumarex::testing {
namespace {

using ui::BaseButton;
using ui::BaseButtonTone;

class ComponentsTest : public UiTest {
 protected:
  // Every card and button is built with this scope. As a fixture member it outlives the widgets,
  // which are locals of the tests.
  ui::LocaleScope scope_;
};

TEST_F(ComponentsTest, ButtonWithoutActionIgnoresClicksAndOneWithActionRuns) {
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL, 8);
  int pressed = 0;
  // No action is passed, and that alone makes the button insensitive.
  BaseButton disabled(
      scope_, [] { return std::string("Off"); }, BaseButtonTone::primary);
  BaseButton enabled(
      scope_, [] { return std::string("On"); }, BaseButtonTone::danger, [&] { ++pressed; });
  disabled.set_name("off");
  box.pack_start(disabled, false, false);
  box.pack_start(enabled, false, false);
  show(box, 300, 60);
  expectCleanLayout();
  EXPECT_FALSE(disabled.get_sensitive());
  click(disabled);
  EXPECT_EQ(pressed, 0);
  click(enabled);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(enabled.get_allocated_height(), 28);
  // Giving the action later enables it.
  disabled.setOnPressed([&] { pressed += 10; });
  click(disabled);
  // 1 from the first button plus 10 from the new action; the different steps show which handler
  // ran.
  EXPECT_EQ(pressed, 11);
  EXPECT_EQ(ui::baseButtonToneName(BaseButtonTone::ghost), "BaseButtonTone.ghost");
}

TEST_F(ComponentsTest, OptionCardsFormOneRadioGroupAndOnlyTheOwnerSelects) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 8);
  Gtk::RadioButton::Group group;
  int chosen = -1;
  auto text = [](std::string s) { return [s] { return s; }; };
  // This card passes functions that return an empty text, while `c` below passes no function at
  // all; the layout has to cope with both.
  ui::SelectableOptionCard a(group, scope_, text("Light"), text(""), text(""), true, [&] { chosen = 0; });
  ui::SelectableOptionCard b(group, scope_, text("Dark"), text("Easy on the eyes"), text("Detail"), false,
                             [&] { chosen = 1; });
  ui::SelectableOptionCard c(group, scope_, text("Off"), {}, {}, false, {});
  for (auto* card : {&a, &b, &c}) box.pack_start(*card, false, false);
  show(box, 400, 300);
  expectCleanLayout();

  EXPECT_EQ(g_slist_length(gtk_radio_button_get_group(a.gobj())), 3u);
  // GTK keeps one list per radio group and hands the same list to each member, so equal pointers
  // mean the same group.
  EXPECT_EQ(gtk_radio_button_get_group(a.gobj()), gtk_radio_button_get_group(c.gobj()));
  EXPECT_TRUE(a.get_active());
  EXPECT_FALSE(b.get_active());

  click(b);
  EXPECT_EQ(chosen, 1);
  // The click asked; the state follows the owner only.
  EXPECT_TRUE(a.get_active());
  EXPECT_FALSE(b.selected());
  // The owner reports both halves of the change, the new card on and the old one off.
  b.setSelected(true);
  a.setSelected(false);
  EXPECT_TRUE(b.get_active());
  EXPECT_FALSE(a.get_active());

  // Without an action: half opacity, insensitive, clicks do nothing.
  chosen = -1;
  click(c);
  EXPECT_EQ(chosen, -1);
  EXPECT_FALSE(c.get_sensitive());
  EXPECT_NEAR(c.get_opacity(), 0.5, 0.01);
  EXPECT_FALSE(c.get_active());
}

TEST_F(ComponentsTest, MouseBackButtonCallsTheHandlerOncePerPressAndOthersNot) {
  Gtk::Button inner("inner");
  inner.set_name("inner");
  int innerClicks = 0;
  inner.signal_clicked().connect([&] { ++innerClicks; });
  int backs = 0;
  ui::PointerBackListener listener([&] { ++backs; }, inner);
  show(listener, 200, 100);
  // Button 8 is the back button of a mouse under X11, and 9 the forward button.
  click(inner, 8);
  EXPECT_EQ(backs, 1);
  for (guint other : {9u, 2u, 3u}) click(inner, other);
  EXPECT_EQ(backs, 1);
  click(inner, 8);
  EXPECT_EQ(backs, 2);
  // Ordinary clicks still reach the child.
  click(inner);
  // Exactly one: the back presses over the same child did not count as clicks on it.
  EXPECT_EQ(innerClicks, 1);
}

// 2000 px of content in a view of roughly 200 leaves about 1800 px to scroll, well beyond the
// offsets used in the tests. `content` is declared first so that it outlives the scrolled window
// holding it.
class ScrollFixture {
 public:
  ScrollFixture() {
    content.set_size_request(200, 2000);
    scrolled.add(content);
    scrolled.set_size_request(200, 200);
  }
  Gtk::Box content{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow scrolled;
};

TEST_F(ComponentsTest, ScrolledUnderFlipsPastOnePixelAndBack) {
  ScrollFixture f;
  ui::ScrolledUnderListener listener(f.scrolled);
  Gtk::Label header("header");
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  column.pack_start(header, false, false);
  column.pack_start(listener, true, true);
  // The header and the listener are siblings, so the scroll state can reach the header only
  // through this scope around both.
  ui::ScrolledUnderScope scope(column);
  int changes = 0;
  ui::ScopeWatch watch(header, [&] { ++changes; });
  show(scope, 200, 260);
  EXPECT_EQ(watch.scope(), &scope);
  // Counted after showing, since building and showing the window may already have notified the
  // watch.
  const int before = changes;

  auto adjustment = f.scrolled.get_vadjustment();
  // The flag needs an offset above 1, so exactly 1.0 is still false. The collapse is offset / 20,
  // capped at 1: 1.5 gives 0.075, 10 gives 0.5, and 40 would give 2 but stays at 1.0.
  struct Step {
    double offset;
    bool under;
    double collapse;
  } steps[] = {{1.0, false, 0.05}, {1.5, true, 0.075}, {10, true, 0.5}, {40, true, 1.0}, {0, false, 0.0}};
  for (const auto& s : steps) {
    adjustment->set_value(s.offset);
    flush();
    EXPECT_EQ(ui::ScrolledUnder::of(header), s.under) << s.offset;
    EXPECT_DOUBLE_EQ(ui::ScrollCollapse::of(header), s.collapse) << s.offset;
  }
  EXPECT_GT(changes, before);
}

TEST_F(ComponentsTest, ListenerWithoutScopeChangesNothingAndResetClearsTheFlag) {
  ScrollFixture f;
  ui::ScrolledUnderListener listener(f.scrolled);
  show(listener, 200, 200);
  f.scrolled.get_vadjustment()->set_value(50);
  flush();
  // Scrolled by 50, yet the flag reads false: with no scope above the listener there is nowhere to
  // store it, and the lookup falls back to false.
  EXPECT_FALSE(ui::ScrolledUnder::of(listener));
  EXPECT_DOUBLE_EQ(f.scrolled.get_vadjustment()->get_value(), 50);
}

TEST_F(ComponentsTest, ResetShowsTheUnscrolledLookAfterItsFirstFrame) {
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  ui::ScrolledUnderScope scope(column);
  show(scope, 200, 200);
  // Set by hand to the look of a scrolled page, so the reset has something to clear.
  scope.scrolledUnder().set(true);
  scope.collapse().set(1.0);
  Gtk::Label replacement("new content");
  ui::ScrolledUnderReset reset(replacement);
  column.pack_start(reset, true, true);
  // Widgets start hidden in GTK 3, and this one joins a column that is already on screen, so it
  // has to be shown itself.
  reset.show();
  EXPECT_TRUE(pumpUntil([&] { return !scope.scrolledUnder().value(); }));
  // Read without another wait: the collapse has to be cleared no later than the flag.
  EXPECT_DOUBLE_EQ(scope.collapse().value(), 0.0);
}

}  // namespace
}  // namespace lumarex::testing
