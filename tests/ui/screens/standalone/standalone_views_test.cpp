// The three stand-alone views, in a real window, in the six languages.
#include "ui/screens/standalone/standalone_views.hpp"

#include <gtkmm/label.h>

#include <memory>
#include <ostream>
#include <string>

#include "engine/testing/fake_host.hpp"
#include "engine/value_text.hpp"
#include "l10n/app_localizations.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/support/looks.hpp"
#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

using engine::FakeHost;
using engine::MethodCall;
using engine::MethodResultHandle;
using engine::Value;

// Puts the startup failure page, the already-running page and the error view into a real window
// and checks their texts, widths, colours and layout. The fixture owns a fake host, a window
// chrome and the view under test; a test builds a view on that chrome, shows it, then finds
// widgets by name. Expected texts come from the same localization lookup the app uses, with a few
// literals to pin the result. The custom frame appears once connectGnome has served this channel
// and run the chrome's init, so that must come before the view is built.
constexpr const char* kChannel = "app.lumarex/window_chrome";

class StandaloneViewsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host_ = std::make_unique<FakeHost>();
    chrome_ = std::make_unique<WindowChrome>();
  }
  // Releases in the reverse order of creation: the view was built on the chrome, so it goes first,
  // and the host goes last.
  void TearDown() override {
    UiTest::TearDown();
    view_.reset();
    chrome_.reset();
    host_.reset();
  }
  // Makes the chrome believe it runs on a desktop that wants a custom frame. Tests that look for
  // the window buttons or the title strip need this first.
  void connectGnome() {
    host_->serve(kChannel, [](const MethodCall& call, MethodResultHandle result) {
      if (call.method == "getState") {
        return result.success(engine::parseValue(
            R"({"customFrame": true, "buttonSide": "right", "buttons": ["minimize", "maximize", "close"]})"));
      }
      // Other methods, setAppearance among them, get an empty success; the host records the calls,
      // so a test can read their arguments later.
      result.success();
    });
    // The task is a local, so the loop is pumped until it is done before the helper returns.
    Task<void> init = chrome_->init();
    init.start();
    ASSERT_TRUE(pumpUntil([&] { return init.done(); }));
  }
  // A missing label yields a marker with its name instead of a null dereference, so a failed
  // comparison says which widget was not there.
  std::string text(const std::string& name) {
    auto* label = findAs<Gtk::Label>(name);
    return label ? std::string(label->get_text()) : "(missing " + name + ")";
  }

  std::unique_ptr<FakeHost> host_;
  std::unique_ptr<WindowChrome> chrome_;
  std::unique_ptr<Gtk::Widget> view_;
};

TEST_F(StandaloneViewsTest, StartupFailureSpeaksTheDesktopLanguage) {
  // A null title means that the text is compared with the looked-up localization alone.
  struct Case {
    std::vector<std::string> preferred;
    const char* title;
  };
  // The list is tried in order: {"ja_JP", "fr_CA"} passes over Japanese and gives French, while
  // {"ja_JP"} alone ends in English.
  const Case cases[] = {
      {{"de_DE.UTF-8"}, "Lumarex konnte nicht starten"},
      {{"ja_JP", "fr_CA"}, "Lumarex n'a pas pu démarrer"},
      {{"ja_JP"}, "Lumarex could not start"},
      {{"es"}, nullptr},
      {{"it"}, "Lumarex non si è avviato"},
      {{"ro_RO"}, nullptr},
  };
  for (const Case& c : cases) {
    // Without this reset the new view would be built while the old one still exists, since
    // assignment frees the old one last.
    view_.reset();
    view_ = std::make_unique<ui::StartupFailureApp>(c.preferred, *chrome_);
    show(*view_, 800, 500);
    // No stored language is passed, so the desktop's list decides. Both sides use this resolution,
    // which is why the literal titles are checked as well.
    const AppLocalizations& expected = lookupAppLocalizations(ui::standaloneLocaleCode(std::nullopt, c.preferred));
    EXPECT_EQ(text("startup-failed-title"), expected.startupFailedTitle()) << c.preferred.front();
    EXPECT_EQ(text("startup-failed-body"), expected.startupFailedBody());
    if (c.title) EXPECT_EQ(text("startup-failed-title"), c.title);
    // The window is 800 wide, so this shows that the column is capped and does not stretch with
    // it.
    EXPECT_LE(find("standalone-column")->get_allocated_width(), 460);
    expectCleanLayout();
    EXPECT_EQ(find("window-button-close"), nullptr) << "no custom frame reported";
  }
}

TEST_F(StandaloneViewsTest, StartupFailureScreenshotsInTheCustomFrame) {
  connectGnome();
  for (const char* language : {"en", "de"}) {
    view_.reset();
    view_ = std::make_unique<ui::StartupFailureApp>(std::vector<std::string>{language}, *chrome_);
    show(*view_, 800, 500);
    ASSERT_NE(find("window-button-close"), nullptr);
    ASSERT_NE(find("window-title-strip"), nullptr);
    expectCleanLayout();
    auto image = snapshot();
    savePng(image, std::string("startup-failure-") + language);
    // The dark page of the seeded theme fills the title strip and the page.
    Color background = ui::StartupFailureApp::theme().scaffoldBackground;
    // The first point lies in the title strip, the second 20 pixels above the window's lower edge;
    // a colour distance of up to 2 passes.
    EXPECT_LE(colorDistance(pixel(image, 300, 20), background), 2);
    EXPECT_LE(colorDistance(pixel(image, 20, 480), background), 2);
  }
  // The loop ended with "de" and that view is still shown.
  EXPECT_EQ(text("startup-failed-title"), "Lumarex konnte nicht starten");
}

TEST_F(StandaloneViewsTest, AlreadyRunningUsesTheUsersThemeAndLanguageAndQuitsThroughTheHost) {
  connectGnome();
  for (const char* language : {"en", "de"}) {
    for (const ThemeLook& palette : kEveryTheme) {
      view_.reset();
      // The desktop asks for French while the stored language is English or German, so the title
      // check after the loop proves that the stored one wins.
      view_ = std::make_unique<ui::AlreadyRunningApp>(palette.build(), AppLocale::parse(language),
                                                      std::vector<std::string>{"fr"}, nullptr, *chrome_);
      show(*view_, 800, 500);
      SCOPED_TRACE(std::string(language) + " " + palette.name);
      expectCleanLayout();
      savePng(snapshot(), std::string("already-running-") + language + "-" + palette.name);
    }
  }
  EXPECT_EQ(text("already-running-title"), lookupAppLocalizations("de").alreadyRunningTitle());

  // Italian and the dark theme, as the running user chose; the frame follows
  // the theme's brightness.
  view_.reset();
  // The typed pointer is kept because view_ knows its content just as a Gtk::Widget, without
  // closeButton(). view_ takes ownership on the next line, and the pointer is good until view_ is
  // reset.
  auto* app = new ui::AlreadyRunningApp(buildDarkTheme(), AppLocale::parse("it"), {"de"}, nullptr, *chrome_);
  view_.reset(app);
  show(*view_, 800, 500);
  EXPECT_EQ(text("already-running-title"), lookupAppLocalizations("it").alreadyRunningTitle());
  EXPECT_EQ(app->closeButton().get_label(), lookupAppLocalizations("it").alreadyRunningCloseAction());
  auto image = snapshot();
  EXPECT_LE(colorDistance(pixel(image, 20, 480), buildDarkTheme().scaffoldBackground), 2);
  const Value dark =
      Value::map({{"brightness", "dark"}, {"translucent", WindowTranslucency::requestedBy(buildDarkTheme())}});
  Value last;
  // The views of the loop above may have sent appearances on this channel too, so each pass scans
  // the whole record and keeps the latest. Waiting for that one to match avoids accepting an older
  // dark theme's call.
  EXPECT_TRUE(pumpUntil([&] {
    for (const auto& call : host_->calls(kChannel))
      if (call.method == "setAppearance") last = call.arguments;
    return last == dark;
  })) << "last appearance sent: "
      << engine::formatValue(last);

  // Checked before the click as well, so the single request afterwards can be put down to the
  // button.
  EXPECT_EQ(host_->quitRequests(), 0);
  click(app->closeButton());
  EXPECT_EQ(host_->quitRequests(), 1);
}

TEST_F(StandaloneViewsTest, AlreadyRunningWithoutAStoredLanguageFollowsTheDesktop) {
  // With nullopt for the stored language, "ro_RO" from the desktop's list selects the Romanian
  // texts.
  view_ = std::make_unique<ui::AlreadyRunningApp>(buildLightTheme(), std::nullopt, std::vector<std::string>{"ro_RO"},
                                                  nullptr, *chrome_);
  show(*view_, 600, 400);
  EXPECT_EQ(text("already-running-title"), lookupAppLocalizations("ro").alreadyRunningTitle());
  EXPECT_LE(find("standalone-column")->get_allocated_width(), 420);
  expectCleanLayout();
}

TEST_F(StandaloneViewsTest, ErrorViewDescribesTheError) {
  EXPECT_EQ(ui::AppErrorView::describe([] { return std::string("bad state"); }, ""), "bad state");
  EXPECT_EQ(ui::AppErrorView::describe([] { return std::string("bad state"); }, "media library"),
            "bad state\n\nThrown by the media library.");
  // A description that itself throws is replaced by a fixed sentence, and the library's name is
  // dropped with it.
  EXPECT_EQ(ui::AppErrorView::describe([]() -> std::string { throw std::runtime_error("x"); }, "lib"),
            "The error could not be described.");

  for (const char* library : {"", "album view library"}) {
    view_.reset();
    view_ = ui::AppErrorView::build({nullptr, "std::runtime_error: no album", library});
    show(*view_, 600, 400);
    // An empty library name leaves the bare description; otherwise a second paragraph names the
    // library.
    EXPECT_EQ(text("app-error-description"),
              std::string("std::runtime_error: no album") +
                  (*library ? std::string("\n\nThrown by the ") + library + "." : std::string()));
    expectCleanLayout();
    auto image = snapshot();
    savePng(image, *library ? "app-error-library" : "app-error");
    // Compared exactly, near the corner and away from the text. No theme is handed to this view,
    // so the colour is its own.
    EXPECT_EQ(pixel(image, 2, 2), Color(0xFF121212));
  }
}

// Runs the fixture once per Look, a pairing of theme and language.
class StandaloneLookTest : public StandaloneViewsTest, public ::testing::WithParamInterface<Look> {};

TEST_P(StandaloneLookTest, AlreadyRunningIsWholeAndNamedInTheCustomFrame) {
  connectGnome();
  // The desktop's list is empty, so the language can come from the look alone.
  view_ = std::make_unique<ui::AlreadyRunningApp>(GetParam().theme(), AppLocale::parse(GetParam().language),
                                                  std::vector<std::string>{}, nullptr, *chrome_);
  show(*view_, 800, 500);
  ASSERT_NE(find("window-button-close"), nullptr);
  expectCleanLayout();
}

INSTANTIATE_TEST_SUITE_P(Looks, StandaloneLookTest, everyLook(), lookName);

}  // namespace
}  // namespace lumarex::testing
