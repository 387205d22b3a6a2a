// The frame controls in a real window: caption buttons, drag areas, insets.
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/testing/fake_host.hpp"
#include "engine/value_text.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/chrome/caption_buttons.hpp"
#include "ui/widgets/chrome/window_chrome_host.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"

namespace lumarex::testing {
namespace {

using engine::FakeHost;
using engine::MethodCall;
using engine::MethodResultHandle;
using engine::parseValue;
using engine::Value;

constexpr const char* kChannel = "app.lumarex/window_chrome";

// Leaves the JSON object open after the buttons, so `extra` must be empty or begin with a comma,
// as in `, "maximized": true`; the closing brace is added here.
std::string stateMap(const std::string& extra) {
  return R"({"customFrame": true, "buttonSide": "right", "buttons": ["minimize", "maximize", "close"])" + extra + "}";
}

// Each test gets a fake host, a chrome client and a light theme, all unconnected. A test that
// needs a custom frame calls connect() first, builds its widgets, then changes the state through
// report() and reads what the app sent through calls().
class FrameControlsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host_ = std::make_unique<FakeHost>();
    chrome_ = std::make_unique<WindowChrome>();
    themeHost_ = std::make_unique<ui::ThemeHost>();
    themeHost_->apply(buildLightTheme());
  }
  void TearDown() override {
    // Widgets go first: they were built with a reference to `chrome_` and a pointer to
    // `themeHost_`, so both must still exist while the widgets are destroyed.
    views_.clear();
    chrome_.reset();
    host_.reset();
    themeHost_.reset();
    UiTest::TearDown();
  }

  // Serves the channel with `state` and connects the client.
  void connect(const std::string& state) {
    // Parsed once and copied into the handler, so getState gives this same map for the whole test;
    // later changes reach the app only through report().
    Value map = parseValue(state);
    host_->serve(kChannel, [map](const MethodCall& call, MethodResultHandle result) {
      if (call.method == "getState") return result.success(map);
      if (call.method == "showSystemMenu") return result.success(Value(true));
      result.success();
    });
    Task<void> init = chrome_->init();
    init.start();
    // ASSERT_TRUE returns from the enclosing function without a value, so a helper that uses it
    // has to return void.
    ASSERT_TRUE(pumpUntil([&] { return init.done(); }));
    // Reading the result rethrows whatever init() failed with, which done() alone would not
    // reveal.
    init.result();
  }
  // Sends the runner's state report and waits until the app has handled it.
  void report(const std::string& state) {
    // Shared rather than a plain local, because the answer may arrive after this function has
    // already returned on a failed wait.
    auto answered = std::make_shared<bool>(false);
    host_->invokeMethod(kChannel, "stateChanged", parseValue(state), [answered](const auto&) { *answered = true; });
    ASSERT_TRUE(pumpUntil([&] { return *answered; }));
    flush();
  }
  // Leaves out getState and setAppearance, which come from connecting and theming, so the tests
  // can count just the methods that pointer input causes. The list covers the whole test and is
  // not emptied between steps.
  std::vector<std::string> calls() {
    std::vector<std::string> names;
    for (const auto& call : host_->calls(kChannel)) {
      if (call.method != "getState" && call.method != "setAppearance") names.push_back(call.method);
    }
    return names;
  }
  ui::ChromeContext context() { return {themeHost_.get(), nullptr}; }

  // A host around a title bar (a header over a drag area) and a body.
  ui::WindowChromeHost& showHost() {
    auto title = std::make_unique<Gtk::Label>("Title");
    title->set_name("title-label");
    title->set_halign(Gtk::ALIGN_START);
    auto header = std::make_unique<ui::WindowHeaderContent>(*title);
    // 60 matches the height that the chrome reports in its insets, so header and caption buttons
    // cover the same band.
    header->set_size_request(-1, 60);
    auto body = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    body->pack_start(*header, false, false);
    auto host = std::make_unique<ui::WindowChromeHost>(*body, context(), *chrome_);
    // Taken before the pointers move into `views_`. Moving a unique_ptr does not move the widget,
    // so the reference holds until TearDown clears the list.
    auto& ref = *host;
    show(ref, 600, 400);
    expectCleanLayout();
    views_.push_back(std::move(title));
    views_.push_back(std::move(header));
    views_.push_back(std::move(body));
    views_.push_back(std::move(host));
    return ref;
  }

  // Distance from the widget's right edge to the window's. In a 600 px window, a 24 px button at x
  // = 566 gives 600 - (566 + 24) = 10.
  int rightEdgeGap(Gtk::Widget& widget) {
    int x = 0, y = 0;
    widget.translate_coordinates(window(), 0, 0, x, y);
    return window().get_allocated_width() - (x + widget.get_allocated_width());
  }

  std::unique_ptr<FakeHost> host_;
  std::unique_ptr<WindowChrome> chrome_;
  std::unique_ptr<ui::ThemeHost> themeHost_;
  std::vector<std::unique_ptr<Gtk::Widget>> views_;
};

// connect() is deliberately not called here: with no state received, the host has to behave as if
// there were no custom frame.
TEST_F(FrameControlsTest, WithoutACustomFrameNothingIsDrawnAndNothingTakesInput) {
  ui::WindowChromeHost& host = showHost();
  EXPECT_FALSE(host.buttonsLayer().showsButtons());
  EXPECT_EQ(find("window-button-close"), nullptr);
  EXPECT_EQ(host.insets().data(), WindowChromeInsetData::none());
  auto* header = find("window-header-content");
  ASSERT_NE(header, nullptr);
  auto* label = find("title-label");
  EXPECT_EQ(label->get_margin_end(), 0);
  // 100 px across and 50 down would start a window drag if the header were active, and button 3
  // would ask for the window menu.
  drag(*header, 100, 30, 200, 80);
  clickAt(*header, 100, 30, 3);
  flush();
  // Reads the host's raw list instead of calls(), so that even a getState or setAppearance would
  // fail the test.
  EXPECT_TRUE(host_->calls(kChannel).empty());
}

TEST_F(FrameControlsTest, ThreeButtonsOnTheRightInDisplayOrder) {
  connect(stateMap(""));
  ui::WindowChromeHost& host = showHost();
  // 116 = 10 to the window edge + three buttons of 24 + two gaps of 8 + 18 left towards the title.
  // The fields read: custom frame, left inset, right inset, height.
  EXPECT_EQ(host.insets().data(), (WindowChromeInsetData{true, 0, 116, 60}));
  auto* minimize = find("window-button-minimize");
  auto* maximize = find("window-button-maximize");
  auto* close = find("window-button-close");
  ASSERT_TRUE(minimize && maximize && close);
  int xs[3];
  int y = 0;
  for (int i = 0; Gtk::Widget * w : {minimize, maximize, close}) {
    w->translate_coordinates(window(), 0, 0, xs[i++], y);
    // The button's area is 24 wide but takes the full 60 of the bar, although the circle painted
    // in it is smaller.
    EXPECT_EQ(w->get_allocated_width(), 24);
    EXPECT_EQ(w->get_allocated_height(), 60);
    EXPECT_EQ(y, 0);
  }
  // A step of 32 is the 24 px button plus a gap of 8.
  EXPECT_EQ(xs[1] - xs[0], 32);
  EXPECT_EQ(xs[2] - xs[1], 32);
  EXPECT_EQ(rightEdgeGap(*close), 10);
  EXPECT_EQ(find("title-label")->get_margin_end(), 116);

  // The circle at rest: on-surface at 9 % over the page; the glyph's centre
  // stroke of the close cross is darker still.
  auto image = snapshot();
  int cx = 0, cy = 0;
  // (12, 30) is the middle of a 24 by 60 button.
  close->translate_coordinates(window(), 12, 30, cx, cy);
  Color centre = pixel(image, cx, cy);
  // 9 px left of the centre is still on the circle but clear of the cross, so only the fill is
  // measured: 0.09 * 255 = 22.95, which with the tolerance admits 22 to 24.
  Color ring = pixel(image, cx - 9, cy);
  // 20 px left of the centre is 8 px beyond the button's left edge, in the gap before the maximize
  // button, where nothing may be painted.
  Color outside = pixel(image, cx - 20, cy);
  // The snapshot has no window background: what is drawn shows as opacity.
  EXPECT_NEAR(ring.alpha(), 0.09 * 255, 1.5) << "the circle at rest";
  EXPECT_GT(centre.alpha(), 0.5 * 255) << "the glyph's strokes cross at the centre";
  EXPECT_EQ(outside.alpha(), 0) << "nothing outside the circle";

  // Clicked in another order than displayed, so the list below shows that each button sends its
  // own method whatever its position.
  click(*maximize);
  click(*minimize);
  click(*close);
  ASSERT_TRUE(pumpUntil([&] { return calls().size() == 3; }));
  EXPECT_EQ(calls(), (std::vector<std::string>{"toggleMaximize", "minimize", "close"}));
}

TEST_F(FrameControlsTest, OneButtonOnTheRightAndLayoutChanges) {
  connect(R"({"customFrame": true, "buttonSide": "right", "buttons": ["close"]})");
  ui::WindowChromeHost& host = showHost();
  // With one button: 10 + 24 + 18 = 52.
  EXPECT_EQ(host.insets().data(), (WindowChromeInsetData{true, 0, 52, 60}));
  auto* close = find("window-button-close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(rightEdgeGap(*close), 10);
  EXPECT_EQ(find("window-button-minimize"), nullptr);

  report(R"({"customFrame": true, "buttonSide": "left", "buttons": ["close", "maximize"]})");
  // Looked up again after the report instead of reusing the old pointer, since a new layout may
  // bring new button widgets.
  close = find("window-button-close");
  ASSERT_NE(close, nullptr);
  int x = 0, y = 0;
  close->translate_coordinates(window(), 0, 0, x, y);
  EXPECT_EQ(x, 10);
  // Two buttons: 10 + 24 + 8 + 24 + 18 = 84, now on the start side, while the end margin goes back
  // to 0.
  EXPECT_EQ(find("title-label")->get_margin_start(), 84);
  EXPECT_EQ(find("title-label")->get_margin_end(), 0);

  // Only a menu in the layout: no buttons, but the title area still drags.
  report(R"({"customFrame": true, "buttonSide": "none", "buttons": []})");
  EXPECT_EQ(find("window-button-close"), nullptr);
  // Both sides drop to 0 but the height stays 60, which is what keeps the title area alive for
  // dragging.
  EXPECT_EQ(host.insets().data(), (WindowChromeInsetData{true, 0, 0, 60}));
  drag(*find("window-header-content"), 100, 30, 140, 30);
  ASSERT_TRUE(pumpUntil([&] { return calls().size() == 1; }));
  EXPECT_EQ(calls(), std::vector<std::string>{"startDrag"});

  // The desktop draws its own buttons: the room is kept, nothing drawn.
  report(R"({"customFrame": true, "buttonSide": "left", "nativeButtons": true, "buttonsInset": 90.0,)"
         R"( "buttons": ["close"]})");
  EXPECT_EQ(find("window-button-close"), nullptr);
  // The 90 is taken from `buttonsInset` as given; working it out from the one listed button would
  // have produced 52.
  EXPECT_EQ(find("title-label")->get_margin_start(), 90);
}

TEST_F(FrameControlsTest, MaximizedShowsRestoreAndInactiveDimsTheGlyphs) {
  connect(stateMap(R"(, "maximized": true)"));
  showHost();
  auto* maximize = findAs<ui::WindowButtonView>("window-button-maximize");
  ASSERT_NE(maximize, nullptr);
  EXPECT_EQ(maximize->glyph(), ui::WindowGlyph::restore);
  EXPECT_EQ(maximize->get_tooltip_text(), "Restore");
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(maximize->gobj()))), "Restore");
  EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(maximize->gobj()))), ATK_ROLE_PUSH_BUTTON);
  Color onSurface = buildLightTheme().colorScheme.onSurface;
  EXPECT_EQ(maximize->glyphColor(), onSurface.withOpacity(0.9));
  // Kept by value before the state changes, to compare with the fill of the inactive window.
  Color circle = maximize->circleColor();

  // This report has no `maximized` key, and the button must return to "Maximize": a report
  // replaces the earlier state and is not merged into it.
  report(stateMap(R"(, "active": false)"));
  maximize = findAs<ui::WindowButtonView>("window-button-maximize");
  ASSERT_NE(maximize, nullptr);
  EXPECT_EQ(maximize->glyph(), ui::WindowGlyph::maximize);
  EXPECT_EQ(maximize->get_tooltip_text(), "Maximize");
  EXPECT_EQ(maximize->glyphColor(), onSurface.withOpacity(0.5));
  EXPECT_EQ(maximize->circleColor(), circle) << "the circles keep their fill";
  EXPECT_EQ(findAs<ui::WindowButtonView>("window-button-close")->get_tooltip_text(), "Close");
  EXPECT_EQ(findAs<ui::WindowButtonView>("window-button-minimize")->get_tooltip_text(), "Minimize");
}

TEST_F(FrameControlsTest, HoverAndPressFeedback) {
  connect(stateMap(""));
  showHost();
  auto* close = findAs<ui::WindowButtonView>("window-button-close");
  ASSERT_NE(close, nullptr);
  Color onSurface = buildLightTheme().colorScheme.onSurface;
  EXPECT_EQ(close->circleColor(), onSurface.withOpacity(0.09));
  press(*close, 12, 30);
  EXPECT_TRUE(close->pressed());
  // Pressing raises the fill from 9 % to 22 % of the on-surface colour.
  EXPECT_EQ(close->circleColor(), onSurface.withOpacity(0.22));
  release(*close, 12, 30);
  EXPECT_FALSE(close->pressed());
  // Press and release on the same spot must still add up to one click, hence exactly one call.
  ASSERT_TRUE(pumpUntil([&] { return calls().size() == 1; }));
}

TEST_F(FrameControlsTest, FullScreenHidesTheButtonsAndTheStrip) {
  connect(stateMap(R"(, "fullScreen": true)"));
  auto content = std::make_unique<Gtk::Label>("Content");
  auto screen = std::make_unique<ui::WindowChromeScreen>(true, *content, themeHost_.get());
  auto host = std::make_unique<ui::WindowChromeHost>(*screen, context(), *chrome_);
  show(*host, 500, 300);
  EXPECT_EQ(find("window-button-close"), nullptr);
  // The frame is still custom, so the flag stays true, but full screen takes away the side insets
  // and the height as well.
  EXPECT_EQ(host->insets().data(), (WindowChromeInsetData{true, 0, 0, 0}));
  EXPECT_EQ(screen->strip(), nullptr);
  // Without a strip the content sits directly in the screen widget.
  EXPECT_EQ(content->get_parent(), screen.get());

  report(stateMap(""));
  ASSERT_NE(screen->strip(), nullptr);
  EXPECT_EQ(screen->strip()->get_allocated_height(), 60);
  int x = 0, y = 0;
  content->translate_coordinates(*screen, 0, 0, x, y);
  EXPECT_GE(y, 60) << "the strip is reserved above the content";
  ASSERT_NE(find("window-button-close"), nullptr);

  // Double click and the window menu on the strip.
  clickAt(*screen->strip(), 200, 30);
  // The two quick left clicks count as one double click. The first must send nothing by itself, so
  // together with the button 3 click exactly two calls are expected.
  clickAt(*screen->strip(), 200, 30);
  clickAt(*screen->strip(), 200, 30, 3);
  ASSERT_TRUE(pumpUntil([&] { return calls().size() == 2; }));
  EXPECT_EQ(calls(), (std::vector<std::string>{"titleBarDoubleClick", "showSystemMenu"}));
  // The last call is showSystemMenu, which has to carry the pointer position as doubles.
  auto arguments = host_->calls(kChannel).back().arguments;
  ASSERT_TRUE(arguments.find("x") && arguments.find("x")->is<double>());
  EXPECT_TRUE(arguments.find("y")->is<double>());

  // The host goes before the screen it was built on; `content` is declared first and so is
  // destroyed last.
  host.reset();
  screen.reset();
}

TEST_F(FrameControlsTest, AShortPressDoesNotDrag) {
  connect(stateMap(""));
  showHost();
  auto* header = find("window-header-content");
  // Moves only 2 px across and 1 down.
  drag(*header, 100, 30, 102, 31, 2);
  flush();
  EXPECT_TRUE(calls().empty()) << "below the desktop's drag threshold";
}

TEST_F(FrameControlsTest, OverrideClearsOneSide) {
  connect(stateMap(""));
  auto inner = std::make_unique<Gtk::Label>("Side bar");
  auto header = std::make_unique<ui::WindowHeaderContent>(*inner);
  // The flags stand for left and right: the right inset is cleared and the left one passes
  // through. `override` is an ordinary identifier here, as C++ reserves it only after a member
  // function's declarator.
  auto override = std::make_unique<ui::WindowChromeInsetsOverride>(false, true, header.get());
  auto host = std::make_unique<ui::WindowChromeHost>(*override, context(), *chrome_);
  show(*host, 500, 300);
  EXPECT_EQ(override->data(), (WindowChromeInsetData{true, 0, 0, 60}));
  EXPECT_EQ(inner->get_margin_end(), 0);
  report(R"({"customFrame": true, "buttonSide": "left", "buttons": ["close"]})");
  // The buttons are now on the side that is not cleared, so the usual 10 + 24 + 18 = 52 comes
  // through to the header's content.
  EXPECT_EQ(override->data(), (WindowChromeInsetData{true, 52, 0, 60}));
  EXPECT_EQ(inner->get_margin_start(), 52);
  host.reset();
}

TEST_F(FrameControlsTest, InTheAppRootTheButtonsStayAboveDialogs) {
  connect(stateMap(""));
  auto root = std::make_unique<ui::AppRoot>();
  ui::RouteConfig page;
  page.name = "/";
  page.build = [](ui::Route&) { return std::make_unique<Gtk::Label>("page"); };
  root->navigator().setInitialRoute(page);
  // The host wraps the whole app root, dialogs included, which is what allows its buttons to lie
  // above them.
  auto host = std::make_unique<ui::WindowChromeHost>(*root, context(), *chrome_);
  show(*host, 600, 400);
  ui::RouteConfig dialog;
  dialog.kind = ui::RouteKind::dialog;
  dialog.build = [](ui::Route&) { return std::make_unique<Gtk::Label>("dialog"); };
  auto pending = root->navigator().push(dialog);
  ASSERT_TRUE(pumpUntil([&] { return root->hasDialogs(); }));
  flush();
  auto* layer = find("caption-layer");
  ASSERT_NE(layer, nullptr);
  // Searched within the caption layer only, so a button found elsewhere in the window would not
  // satisfy the test.
  auto* close = find("window-button-close", layer);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(rightEdgeGap(*close), 10);
  // With the dialog still open, the click has to reach the button and not be swallowed by the
  // dialog.
  click(*close);
  ASSERT_TRUE(pumpUntil([&] { return calls().size() == 1; }));
  EXPECT_EQ(calls(), std::vector<std::string>{"close"});
  root->navigator().pop();
  ASSERT_TRUE(pumpUntil([&] { return !root->hasDialogs(); }));
  host.reset();
  root.reset();
}

TEST_F(FrameControlsTest, AppearanceFollowsTheTheme) {
  connect(stateMap(""));
  auto content = std::make_unique<Gtk::Label>("x");
  auto sync = std::make_unique<ui::WindowAppearanceSync>(*content, *themeHost_, *chrome_);
  show(*sync, 200, 100);
  themeHost_->apply(buildDarkTheme());
  // Applied twice on purpose: the second, equal theme must not send another setAppearance.
  themeHost_->apply(buildDarkTheme());
  // Goes to the host's raw list because calls() filters setAppearance out.
  auto appearances = [&] {
    std::vector<Value> sent;
    for (const auto& call : host_->calls(kChannel))
      if (call.method == "setAppearance") sent.push_back(call.arguments);
    return sent;
  };
  ASSERT_TRUE(pumpUntil([&] { return appearances().size() >= 2; }));
  // The wait ends at two messages; flushing gives a surplus third one the chance to arrive before
  // the exact count is checked.
  flush();
  const std::vector<Value> sent = appearances();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(*sent[0].find("brightness"), Value("light"));
  EXPECT_EQ(*sent[1].find("brightness"), Value("dark"));
}

}  // namespace
}  // namespace lumarex::testing
