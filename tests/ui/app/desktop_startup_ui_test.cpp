// The desktop start-up interface with the real stand-alone views: what goes
// into the runner's view for each outcome of a start.
#include "ui/app/desktop_startup_ui.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <stdexcept>

#include "themes/lumarex_theme.hpp"
#include "ui/app/desktop_app_parts.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/safe_build.hpp"

namespace lumarex::testing {
namespace {

// Stands in for the runner: the host's callbacks put each root into a box and count the roots set
// and the quits asked for. A test makes the interface with makeUi(), calls one outcome of a start
// on it and then shows the box to look at the view.
class DesktopStartupUiTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ui::animations::setEnabled(false);
    holder_ = std::make_unique<Gtk::Box>();
    host_.setRoot = [this](Gtk::Widget& widget) {
      // A new root replaces the old one, so the box holds one view at a time; rootsSet_ still
      // counts them all.
      for (auto* child : holder_->get_children()) holder_->remove(*child);
      holder_->pack_start(widget, true, true);
      ++rootsSet_;
    };
    host_.requestQuit = [this] { ++quits_; };
    // German, so that a text in this language can only have come from the system's preference.
    host_.preferredLanguages = [] { return std::vector<std::string>{"de_DE.UTF-8"}; };
  }
  void TearDown() override {
    // The box is a widget and has to go before the base class takes down the display.
    holder_.reset();
    ui::animations::setEnabled(true);
    UiTest::TearDown();
  }

  ui::DesktopStartupUi makeUi() {
    return ui::DesktopStartupUi(host_, ui::desktopStartupViews(host_.preferredLanguages), &ui::desktopAppOptions);
  }

  std::unique_ptr<Gtk::Box> holder_;  // made once GTK is up
  ui::DesktopHost host_;
  int rootsSet_ = 0;
  int quits_ = 0;
};

TEST_F(DesktopStartupUiTest, AlreadyRunningShowsTheGivenLanguageAndItsButtonQuits) {
  auto startupUi = makeUi();
  // French is given while the host prefers German: the French title below shows that the given
  // locale wins.
  startupUi.showAlreadyRunning(buildDarkTheme(), AppLocale{"fr", "", ""});
  show(*holder_);
  EXPECT_EQ(rootsSet_, 1);
  ASSERT_NE(find("already-running-app"), nullptr);
  auto* title = findAs<Gtk::Label>("already-running-title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_text(), "Lumarex est déjà ouvert");
  auto* close = findAs<Gtk::Button>("already-running-close");
  ASSERT_NE(close, nullptr);
  // Showing the view must not quit by itself; only the click may.
  EXPECT_EQ(quits_, 0);
  click(*close);
  ASSERT_TRUE(pumpUntil([&] { return quits_ == 1; }));
}

TEST_F(DesktopStartupUiTest, FailureShowsInTheSystemsLanguage) {
  auto startupUi = makeUi();
  // No locale is given, so the language comes from the host's list: de_DE.UTF-8 leads to the
  // German title.
  startupUi.showStartupFailure();
  show(*holder_);
  ASSERT_NE(find("startup-failure-app"), nullptr);
  auto* title = findAs<Gtk::Label>("startup-failed-title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->get_text(), "Lumarex konnte nicht starten");
  EXPECT_EQ(startupUi.app(), nullptr);
}

TEST_F(DesktopStartupUiTest, InstalledErrorViewReplacesAViewThatThrows) {
  auto startupUi = makeUi();
  startupUi.installErrorView();
  // The builder throws before it returns a widget. safeBuild() catches that and returns the view
  // installed above in its place, so the caller still gets something to show.
  auto view = ui::safeBuild([]() -> std::unique_ptr<Gtk::Widget> { throw std::runtime_error("no album grid today"); },
                            "album grid");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->get_name(), "app-error-view");
  show(*view);
  auto* details = findAs<Gtk::Label>("app-error-description");
  ASSERT_NE(details, nullptr);
  // Searched for as a part, since the description may hold more than the exception's own text.
  EXPECT_NE(details->get_text().find("no album grid today"), std::string::npos) << details->get_text();
}

}  // namespace
}  // namespace lumarex::testing
