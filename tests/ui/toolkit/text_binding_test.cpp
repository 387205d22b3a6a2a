/*
 * Checks that texts bound to a locale scope follow a change of language on the widgets already
 * mounted. Each binding evaluates its text function once when made and again when the locale
 * really changes, and it ends with its widget. The first test compares label, tooltip and
 * accessible name in two languages, and the second counts the evaluations.
 */
#include "ui/toolkit/text_binding.hpp"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <map>

#include "toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

// A stand-in catalogue: the text of a key in the language of the scope.
const std::map<std::string, std::map<std::string, std::string>> kTexts = {
    {"en", {{"title", "Settings"}, {"close", "Close"}, {"closeHint", "Close the window"}}},
    {"de", {{"title", "Einstellungen"}, {"close", "Schließen"}, {"closeHint", "Fenster schließen"}}},
};

class TextBindingTest : public ToolkitTest {};

TEST_F(TextBindingTest, SwitchingTheLanguageRelabelsAMountedView) {
  showRoot();
  ui::LocaleScope& scope = root_->localeScope();
  scope.setLocale("en");
  // Makes a function that looks the key up in the locale current at the time of the call, so
  // text("title") gives "Settings" under "en" and "Einstellungen" under "de". The key is copied
  // because the binding calls it later; at() throws for an unknown locale or key.
  auto text = [&scope](const std::string& key) { return [&scope, key] { return kTexts.at(scope.locale()).at(key); }; };

  ui::RouteConfig config;
  config.name = "/settings";
  Gtk::Label* title = nullptr;
  Gtk::Button* close = nullptr;
  // The raw pointers are passed out for the checks below while the box owns the widgets, so they
  // hold only as long as this view stays mounted.
  config.build = [&](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    title = Gtk::manage(new Gtk::Label());
    close = Gtk::manage(new Gtk::Button());
    ui::bindLabel(scope, *title, text("title"));
    ui::bindButtonLabel(scope, *close, text("close"));
    ui::bindTooltip(scope, *close, text("closeHint"));
    ui::bindAccessibleName(scope, *close, text("closeHint"));
    box->pack_start(*title, false, false);
    box->pack_start(*close, false, false);
    box->show_all();
    return box;
  };
  nav().setInitialRoute(config);
  flush();
  ASSERT_NE(title, nullptr);
  // Remembered by address, so a rebuilt view with correct texts would still fail the comparison
  // further down.
  Gtk::Widget* view = nav().top()->view();
  EXPECT_EQ(title->get_text(), "Settings");
  EXPECT_EQ(close->get_label(), "Close");
  EXPECT_EQ(close->get_tooltip_text(), "Close the window");

  scope.setLocale("de");
  flush();
  EXPECT_EQ(nav().top()->view(), view);  // the same widgets, re-labelled
  EXPECT_EQ(title->get_text(), "Einstellungen");
  EXPECT_EQ(close->get_label(), "Schließen");
  EXPECT_EQ(close->get_tooltip_text(), "Fenster schließen");
  EXPECT_EQ(close->get_accessible()->get_name(), "Fenster schließen");
}

TEST_F(TextBindingTest, BindingEndsWithItsWidgetAndTextIsNeverMarkup) {
  initUiEnvironment();
  ui::LocaleScope scope;
  int evaluations = 0;
  auto label = std::make_unique<Gtk::Label>();
  // The text looks like markup on purpose: had it been parsed, get_text() would not return the
  // tags. The counter shows when the binding asks for its text.
  auto connection = ui::bindLabel(scope, *label, [&] {
    ++evaluations;
    return std::string("<b>Tom & Jerry</b>");
  });
  EXPECT_EQ(label->get_text(), "<b>Tom & Jerry</b>");
  EXPECT_EQ(evaluations, 1);
  scope.setLocale("fr");
  EXPECT_EQ(evaluations, 2);
  scope.setLocale("fr");  // the same language: nothing to do
  EXPECT_EQ(evaluations, 2);
  // With the label gone, the count must stay at 2 through the next locale change; a binding still
  // alive would write to a destroyed widget.
  label.reset();
  scope.setLocale("it");
  EXPECT_EQ(evaluations, 2);
  EXPECT_FALSE(connection.connected());
}

}  // namespace
}  // namespace lumarex::testing
