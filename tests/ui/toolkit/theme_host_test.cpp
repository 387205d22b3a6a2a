/*
 * Follows a theme from ThemeHost to the pixels of a mounted view, using the root and key of the
 * toolkit fixture. apply() switches in one step, while animateTo() passes through themes in
 * between, or switches at once when animations are off. Other tests cover the message and dialog
 * helpers that take a navigator key, the loading of the style sheets by GTK, and the steps
 * safeBuild falls back through when a view cannot be built.
 */
#include "ui/toolkit/theme_host.hpp"

#include <gtkmm/button.h>

#include "core/async.hpp"
#include "support/log_capture.hpp"
#include "themes/app_theme_variant.hpp"
#include "themes/lumarex_theme.hpp"
#include "themes/theme_css.hpp"
#include "toolkit_fixture.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/toolkit/safe_build.hpp"

namespace lumarex::testing {
namespace {

class ThemeHostTest : public ToolkitTest {};

TEST_F(ThemeHostTest, SwitchingRecoloursTheMountedViewInPlace) {
  ui::ThemeHost host;
  host.apply(buildLightTheme());
  showRoot(300, 200);
  ui::RouteConfig config = page("/home");
  config.build = [](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto button = std::make_unique<Gtk::Button>("Save");
    button->set_name("save");
    button->get_style_context()->add_class(css_class::filledButton);
    button->set_halign(Gtk::ALIGN_START);
    button->set_valign(Gtk::ALIGN_START);
    // The margins keep the button clear of pixel (5, 5), which is sampled as the page background.
    button->set_margin_start(100);
    button->set_margin_top(100);
    return button;
  };
  nav().setInitialRoute(config);
  Gtk::Widget* save = find("save");
  ASSERT_NE(save, nullptr);

  int signals = 0;
  host.signal_changed().connect([&] { ++signals; });
  // Colours are written as alpha, red, green, blue: 0xFF007AFF is opaque with red 00, green 7A and
  // blue FF.
  const struct {
    ThemeData (*build)();
    std::uint32_t background, primary;
  } cases[] = {{buildLightTheme, 0xFFFFFFFF, 0xFF007AFF},
               {buildMidnightTheme, 0xFF0F1522, 0xFF2965F1},
               {buildHighContrastTheme, 0xFF000814, 0xFF70D6FF}};
  for (const auto& c : cases) {
    host.apply(c.build());
    const auto image = snapshot();
    EXPECT_LE(colorDistance(pixel(image, 5, 5), Color(c.background)), 2) << hexColor(pixel(image, 5, 5));
    // Inside the filled button, beside its label.
    const auto a = save->get_allocation();
    // Three pixels in from the left edge at half height: a button at (100, 100) that is 34 high is
    // sampled at (103, 117), away from its corners.
    const Color fill = pixel(image, a.get_x() + 3, a.get_y() + a.get_height() / 2);
    EXPECT_LE(colorDistance(fill, Color(c.primary)), 2) << hexColor(fill);
    EXPECT_EQ(find("save"), save);  // the same widget, not a rebuilt one
  }
  // The first case applies the light theme that is already in force, yet three signals are
  // expected, so apply() signals even when the theme stays the same.
  EXPECT_EQ(signals, 3);
  EXPECT_EQ(host.theme(), buildHighContrastTheme());
}

TEST_F(ThemeHostTest, ColourConversionsForCairo) {
  const Gdk::RGBA rgba = ui::toRgba(Color(0x80FF0000));
  EXPECT_DOUBLE_EQ(rgba.get_red(), 1.0);
  EXPECT_DOUBLE_EQ(rgba.get_green(), 0.0);
  // The alpha byte 0x80 is 128, so the result is 128 / 255, about 0.502, and not exactly one half.
  EXPECT_NEAR(rgba.get_alpha(), 128 / 255.0, 1e-9);
}

TEST_F(ThemeHostTest, KeyHelpersDoNothingWithoutANavigator) {
  ui::NavigatorKey key;
  EXPECT_FALSE(ui::showMessage(key, {"Hello"}));
  // With no navigator the task must still finish, with an empty result, or a caller awaiting it
  // would hang.
  auto result = runUntilComplete(ui::showDialog(key, [](ui::Route&) { return makePage("never"); }));
  EXPECT_FALSE(result.has_value());

  ui::AppRoot root(key);
  root.navigator().setInitialRoute(page("/home"));
  EXPECT_TRUE(ui::showMessage(key, {"Hello"}));
  EXPECT_EQ(root.messages().current()->text, "Hello");
  PendingResult answer(ui::showDialog(key, [](ui::Route&) { return makePage("question"); }));
  EXPECT_EQ(root.navigator().top()->kind(), ui::RouteKind::dialog);
  // The popped value becomes the result of the dialog. The waiting task picks it up on the loop,
  // hence the pumping before it is read.
  root.navigator().pop(42);
  EXPECT_TRUE(pumpUntil([&] { return answer.done(); }));
  EXPECT_EQ(answer.as<int>(), 42);
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

class ThemeAnimationTest : public ToolkitTest {};

TEST_F(ThemeAnimationTest, SwitchPassesThroughThemesInBetween) {
  ui::ThemeHost host;
  host.apply(buildLightTheme());
  showRoot(200, 100);
  nav().setInitialRoute(page("/home"));
  // Without this, animateTo() would switch at once and no colour in between would be seen.
  ui::animations::setEnabled(true);
  std::vector<Color> backgrounds;
  host.signal_changed().connect([&] { backgrounds.push_back(host.theme().scaffoldBackground); });
  // Long enough that a loaded machine still draws frames in between; the
  // test ends as soon as one in-between colour was seen and the switch ended.
  host.animateTo(buildMidnightTheme(), *root_, std::chrono::milliseconds(1500));
  EXPECT_TRUE(host.isAnimating());
  // A colour counts as in between when it is neither the light background nor the midnight one, so
  // the end points alone cannot satisfy the wait.
  const auto isBetween = [](Color c) { return c != Color(0xFFFFFFFF) && c != Color(0xFF0F1522); };
  EXPECT_TRUE(pumpUntil([&] { return std::any_of(backgrounds.begin(), backgrounds.end(), isBetween); }, 10000ms));
  ASSERT_TRUE(pumpUntil([&] { return !host.isAnimating(); }, 10000ms));
  EXPECT_EQ(host.theme(), buildMidnightTheme());
  const auto image = snapshot();
  EXPECT_LE(colorDistance(pixel(image, 5, 5), Color(0xFF0F1522)), 2);
}

// The test does not turn animations off itself; it relies on their being off when a test starts.
TEST_F(ThemeAnimationTest, WithAnimationsOffTheSwitchIsImmediate) {
  ui::ThemeHost host;
  host.apply(buildLightTheme());
  showRoot(200, 100);
  int changes = 0;
  host.signal_changed().connect([&] { ++changes; });
  host.animateTo(buildDarkTheme(), *root_);
  EXPECT_FALSE(host.isAnimating());
  EXPECT_EQ(host.theme(), buildDarkTheme());
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

TEST_F(ThemeHostTest, EveryThemeStyleSheetIsAcceptedByGtk) {
  initUiEnvironment();
  ui::ThemeHost host;
  LogCapture log;
  for (AppThemeVariant variant : kAppThemeVariants) {
    // Each variant is built for both platform settings, so one that follows the platform has both
    // of its sheets loaded.
    for (Brightness platform : {Brightness::light, Brightness::dark}) host.apply(buildThemeFor(variant, platform));
  }
  host.apply(buildSeededTheme(Color(0xFF1E3A8A), Brightness::dark));
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(ThemeHostTest, SafeBuildFallsBackStepByStep) {
  initUiEnvironment();
  LogCapture log;
  // No error view installed: an empty placeholder.
  auto plain = ui::safeBuild([]() -> std::unique_ptr<Gtk::Widget> { throw std::runtime_error("boom"); });
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->get_name(), "error-view");
  EXPECT_TRUE(log.contains("boom"));

  // An error view that throws itself: still the placeholder.
  ui::setErrorViewBuilder([](const ui::BuildError&) -> std::unique_ptr<Gtk::Widget> { throw 42; });
  auto twice = ui::safeBuild([]() -> std::unique_ptr<Gtk::Widget> { throw std::runtime_error("again"); });
  EXPECT_EQ(twice->get_name(), "error-view");

  // A builder that gives nothing counts as a failure too.
  std::string library;
  // This builder holds a reference to the local string and is installed through a free function,
  // so it must be taken out again before the test returns.
  ui::setErrorViewBuilder([&](const ui::BuildError& error) -> std::unique_ptr<Gtk::Widget> {
    library = error.library;
    auto label = std::make_unique<Gtk::Label>(error.description);
    label->set_name("described");
    return label;
  });
  // The second argument reaches the error view as error.library, which the check below reads back.
  auto empty = ui::safeBuild([] { return std::unique_ptr<Gtk::Widget>(); }, "gallery");
  EXPECT_EQ(empty->get_name(), "described");
  EXPECT_EQ(library, "gallery");
  ui::setErrorViewBuilder({});

  // A view that builds is returned as it is.
  auto fine = ui::safeBuild([] { return makePage("fine"); });
  EXPECT_EQ(fine->get_name(), "fine");
}

}  // namespace
}  // namespace lumarex::testing
