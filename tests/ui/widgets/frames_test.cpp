// Dialog frame, header bars, app bar and the version label as real widgets.
#include <gtkmm/label.h>

#include <stdexcept>

#include "core/async.hpp"
#include "support/log_capture.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"
#include "ui/widgets/app_version_label.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/top_bar_glass.hpp"
#include "ui/widgets/window_aware_app_bar.hpp"

namespace lumarex::testing {
namespace {

class FramesTest : public ToolkitTest {
 protected:
  // Route for a dialog with a "Title" and a "Body". dialog_ is set when the route is built, not
  // when this returns, so callers wait for it to be non-null after the push.
  ui::RouteConfig baseDialog(bool withActions, bool refuse = false) {
    ui::RouteConfig config;
    config.kind = ui::RouteKind::dialog;
    config.build = [this, withActions, refuse](ui::Route& route) -> std::unique_ptr<Gtk::Widget> {
      // The refusal sits on the route and not on the dialog, so it has to hold for whatever asks
      // the route to go, the close button included.
      if (refuse) route.setWillPop([] { return false; });
      auto* content = Gtk::manage(new Gtk::Label("Body"));
      std::vector<Gtk::Widget*> actions;
      if (withActions)
        actions.push_back(Gtk::manage(new ui::BaseButton(
            root_->localeScope(), [] { return std::string("OK"); }, ui::BaseButtonTone::primary,
            [this] { nav().pop(std::string("ok")); })));
      // The actions vector may be empty; the dialog then reports no actions and shows no row for
      // them.
      auto dialog = std::make_unique<ui::BaseDialog>(
          key_, root_->localeScope(), [] { return std::string("Title"); }, *content, actions);
      dialog_ = dialog.get();
      return dialog;
    };
    return config;
  }
  ui::BaseDialog* dialog_ = nullptr;
};

TEST_F(FramesTest, CloseButtonEndsTheDialogWithoutAResult) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult result(nav().push(baseDialog(true)));
  ASSERT_TRUE(pumpUntil([&] { return dialog_ != nullptr && dialog_->get_mapped(); }));
  waitForFrame();
  EXPECT_TRUE(dialog_->hasActions());
  EXPECT_LE(dialog_->get_allocated_width(), ui::BaseDialog::kMaxWidth);
  expectCleanLayout();
  click(dialog_->closeButton());
  ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
  // The OK button would have ended the route with "ok". An empty value therefore tells closing
  // apart from confirming.
  EXPECT_FALSE(result.value().has_value());
}

TEST_F(FramesTest, DialogWhoseRouteRefusesStaysOpenAndEmptyActionsLeaveNoRow) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult result(nav().push(baseDialog(false, true)));
  ASSERT_TRUE(pumpUntil([&] { return dialog_ != nullptr && dialog_->get_mapped(); }));
  waitForFrame();
  EXPECT_FALSE(dialog_->hasActions());
  expectCleanLayout();
  click(dialog_->closeButton());
  // There is no event to wait for when nothing should happen, so the loop runs for a while to give
  // a wrong pop time to finish.
  pumpFor(100ms);
  EXPECT_FALSE(result.done());
  EXPECT_EQ(nav().stack().size(), 2u);
}

TEST_F(FramesTest, TopBarStopsUseTheLastColourForMissingStops) {
  const std::vector<Color> one = {Color(0xFF112233)};
  // With a single colour, stops 0, 1 and 2 all get it. At progress 0.0 the black fade colour has
  // no share in the result.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ui::topBarStopColor(one, i, Color(0xFF000000), 0.0), Color(0xFF112233));
  const std::vector<Color> two = {Color(0xFF112233), Color(0xFF445566)};
  // Stop 2 is past the end of two colours, so it repeats the second one and not the first.
  EXPECT_EQ(ui::topBarStopColor(two, 2, Color(0xFF000000), 0.0), Color(0xFF445566));
  // Fully scrolled under: the fade colours, base at 38 %, 18 % and 0 %.
  EXPECT_EQ(ui::topBarStopColor(one, 0, Color(0xFF000000), 1.0), Color(0xFF000000).withOpacity(0.38));
  EXPECT_EQ(ui::topBarStopColor(one, 2, Color(0xFF000000), 1.0).alpha(), 0);
  // An empty list has no last colour to repeat, and the constructor throws.
  EXPECT_THROW(ui::TopBarGlass(60, {}, *Gtk::manage(new Gtk::Label("x"))), std::invalid_argument);
}

TEST_F(FramesTest, TopBarFollowsTheScrolledUnderSignal) {
  Gtk::Label title("Library");
  // The bar refers to the title and the scope to the bar. Declared in this order, they are
  // destroyed from the outside in.
  ui::TopBarGlass bar(60, {Color(0x33007AFF)}, title);
  ui::ScrolledUnderScope scope(bar);
  show(scope, 400, 100);
  expectCleanLayout();
  EXPECT_EQ(bar.get_allocated_height(), 60);
  scope.scrolledUnder().set(true);
  // The bar moves towards its new state over time, so the test waits for progress to arrive at
  // exactly 1.0, and below at 0.0.
  EXPECT_TRUE(pumpUntil([&] { return bar.progress() == 1.0; }));
  scope.scrolledUnder().set(false);
  EXPECT_TRUE(pumpUntil([&] { return bar.progress() == 0.0; }));
}

TEST_F(FramesTest, AppBarWithoutBackOrLeadingAndNoInsetHasNoLeadingArea) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  ui::WindowAwareAppBarOptions framed;
  // The first inset is for the leading side, the second for the trailing one. With 0 and 120 just
  // the trailing spacer is expected, 120 wide.
  framed.insets = ui::WindowInsets{0, 120};
  ui::WindowAwareAppBar bar(
      key_, root_->localeScope(), [] { return std::string("Trash"); }, framed);
  EXPECT_EQ(bar.leadingArea(), nullptr);
  ASSERT_NE(bar.trailingInset(), nullptr);
  int w = 0, h = 0;
  bar.trailingInset()->get_size_request(w, h);
  EXPECT_EQ(w, 120);

  // On a screen that can go back, the back button is implied, with the inset.
  PendingResult second(nav().push(page("/second")));
  ASSERT_TRUE(pumpUntil([&] { return nav().canPop(); }));
  framed.insets = ui::WindowInsets{70, 0};
  // The bar above was built while "/home" stood alone. This one is built after the push, when
  // canPop() holds, and so gets a back button: its leading area is the 70 of the inset plus
  // kLeadingWidth.
  ui::WindowAwareAppBar withBack(
      key_, root_->localeScope(), [] { return std::string("Trash"); }, framed);
  ASSERT_NE(withBack.leadingArea(), nullptr);
  withBack.leadingArea()->get_size_request(w, h);
  EXPECT_EQ(w, 70 + ui::WindowAwareAppBar::kLeadingWidth);
  // Without the frame's insets no back button is implied.
  ui::WindowAwareAppBar plain(key_, root_->localeScope(), [] { return std::string("Trash"); });
  EXPECT_EQ(plain.leadingArea(), nullptr);
  EXPECT_EQ(plain.trailingInset(), nullptr);
}

TEST_F(FramesTest, VersionLabelShowsTheVersionOrStaysEmptyAndQuiet) {
  ui::LocaleScope scope;
  // The label stays hidden until the task answers, so becoming visible is the sign that the text
  // is set.
  ui::AppVersionLabel known(scope, []() -> Task<std::string> { co_return "1.2.3"; });
  EXPECT_TRUE(pumpUntil([&] { return known.get_visible(); }));
  EXPECT_EQ(known.get_text(), "Version 1.2.3");

  // Capturing starts before the failing label exists, so a line logged while it starts its task
  // would be caught too.
  LogCapture logs;
  ui::AppVersionLabel failing(scope, []() -> Task<std::string> {
    throw std::runtime_error("no package information");
    // Never reached, but co_return makes the lambda a coroutine: the exception then travels
    // through the task and is not thrown by a plain call.
    co_return "";
  });
  ui::AppVersionLabel none(scope, nullptr);
  pumpFor(50ms);
  EXPECT_FALSE(failing.get_visible());
  EXPECT_FALSE(none.get_visible());
  EXPECT_TRUE(logs.lines().empty());

  // Gone before the answer: nothing is touched.
  auto late = std::make_unique<ui::AppVersionLabel>(scope, []() -> Task<std::string> {
    // Yielding first puts the answer after the reset below, so the task finishes with its label
    // already destroyed.
    co_await yieldToLoop();
    co_return "9";
  });
  late.reset();
  // Runs the loop long enough for the task to resume and give its answer to nobody.
  pumpFor(50ms);
}

}  // namespace
}  // namespace lumarex::testing
