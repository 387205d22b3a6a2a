// The help screen in a real window: the wide layout's index, detail and the
// selection kept through a search; the narrow layout's cards and what they
// remember; the options and back buttons; and the look of both layouts in
// every language and of every section in English and German.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/expander.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "l10n/app_localizations.hpp"
#include "models/help/help_section.hpp"
#include "ui/screens/help/help_parts.hpp"
#include "ui/screens/help/help_view.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

class HelpScreenTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    theme = std::make_unique<ui::ThemeHost>();
    theme->apply(buildLightTheme());
  }
  void TearDown() override {
    ToolkitTest::TearDown();
    theme.reset();
  }

  // The help pushed over "/account" in a window `width` wide.
  ui::HelpView& open(int width, int height = 800, const char* language = "en") {
    showRoot(width, height);
    root_->localeScope().setLocale(language);
    ui::RouteTable table;
    for (const char* name : {"/account", "/settings"}) {
      table.add(name, [name = std::string(name)](ui::Route&) { return makePage(name); });
    }
    table.add("/help", ui::HelpView::routeBuilder(key_));
    nav().setRoutes(std::move(table));
    nav().setInitialRoute(page("/account"));
    spawn(nav().pushNamed("/help"));
    EXPECT_TRUE(pumpUntil([&] {
      view_ = dynamic_cast<ui::HelpView*>(find("HelpView"));
      return view_ != nullptr && view_->get_mapped() && nav().topRouteName() == "/help";
    }));
    pumpFor(50ms);
    waitForFrame();
    return *view_;
  }

  // Types `text` into the search field with the keyboard.
  void type(ui::HelpSearchField& field, const std::string& text) {
    click(field.entry());
    for (char c : text) key(gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
    pumpFor(20ms);
  }

  // The section in the wide layout's detail pane, once the rebuild ran.
  std::string shown(ui::HelpViewLandscape& landscape) {
    pumpFor(20ms);
    auto* detail = findAs<ui::HelpSectionDetail>("HelpSectionDetail");
    const std::string inPane = detail ? detail->sectionId() : std::string();
    EXPECT_EQ(landscape.shownId().value_or(""), inPane);
    return inPane;
  }

  bool highlighted(ui::HelpViewLandscape& landscape, const std::string& id) {
    Gtk::Button* row = landscape.index()->row(id);
    return row != nullptr && row->get_style_context()->has_class("lumarex-help-index-row-selected");
  }

  std::vector<std::string> indexed(ui::HelpViewLandscape& landscape) {
    std::vector<std::string> ids;
    for (const HelpSection& section : buildHelpSections(en())) {
      if (landscape.index()->row(section.id) != nullptr) ids.push_back(section.id);
    }
    return ids;
  }

  std::unique_ptr<ui::ThemeHost> theme;
  ui::HelpView* view_ = nullptr;
};

// At exactly 900 the wide layout, one pixel less the narrow one.
TEST_F(HelpScreenTest, ChoosesTheLayoutByTheWindowWidth) {
  ui::HelpView& view = open(900);
  ASSERT_TRUE(pumpUntil([&] { return view.landscape() != nullptr; }));
  EXPECT_EQ(view.portrait(), nullptr);
  EXPECT_EQ(find("HelpViewLandscape")->get_allocated_width() > 0, true);
  EXPECT_EQ(find("help-column")->get_allocated_width(), ui::HelpViewLandscape::kColumnWidth);
  resize(899, 800);
  ASSERT_TRUE(pumpUntil([&] { return view.portrait() != nullptr; }));
  EXPECT_EQ(view.landscape(), nullptr);
}

// The selection outlives a search that hides it: the first result shows
// and is highlighted meanwhile, and clearing brings the selection back.
TEST_F(HelpScreenTest, LandscapeKeepsTheSelectionThroughASearch) {
  // A word only the sharing section holds.
  ASSERT_EQ(filterHelpSections(buildHelpSections(en()), "collaborator").size(), 1u);
  ASSERT_EQ(filterHelpSections(buildHelpSections(en()), "collaborator").front().id, "sharing");

  ui::HelpView& view = open(1280);
  ui::HelpViewLandscape* landscape = view.landscape();
  ASSERT_NE(landscape, nullptr);
  EXPECT_EQ(shown(*landscape), "start");
  EXPECT_TRUE(highlighted(*landscape, "start"));
  EXPECT_EQ(indexed(*landscape).size(), 14u);

  click(*landscape->index()->row("trash"));
  ASSERT_TRUE(pumpUntil([&] { return landscape->shownId() == "trash"; }));
  EXPECT_EQ(shown(*landscape), "trash");
  EXPECT_TRUE(highlighted(*landscape, "trash"));
  EXPECT_FALSE(highlighted(*landscape, "start"));
  EXPECT_EQ(findAs<Gtk::Label>("help-detail-title")->get_text(), "The trash");

  // The clear button shows from the first character on.
  ui::HelpSearchField& field = landscape->searchField();
  EXPECT_FALSE(field.clearButton().get_visible());
  type(field, "thirty");
  ASSERT_TRUE(pumpUntil([&] { return landscape->query() == "thirty"; }));
  EXPECT_TRUE(field.clearButton().get_visible());
  EXPECT_EQ(shown(*landscape), "trash");
  EXPECT_EQ(indexed(*landscape), std::vector<std::string>{"trash"});

  click(field.clearButton());
  ASSERT_TRUE(pumpUntil([&] { return landscape->query().empty(); }));
  EXPECT_FALSE(field.clearButton().get_visible());
  type(field, "collaborator");
  ASSERT_TRUE(pumpUntil([&] { return landscape->shownId() == "sharing"; }));
  EXPECT_EQ(shown(*landscape), "sharing");
  EXPECT_TRUE(highlighted(*landscape, "sharing"));
  EXPECT_EQ(landscape->selectedId(), "trash");

  click(field.clearButton());
  ASSERT_TRUE(pumpUntil([&] { return landscape->shownId() == "trash"; }));
  EXPECT_EQ(shown(*landscape), "trash");
  EXPECT_EQ(indexed(*landscape).size(), 14u);

  // Nothing found: an empty index and the no-results view.
  type(field, "zzqqx");
  ASSERT_TRUE(pumpUntil([&] { return !landscape->shownId().has_value(); }));
  EXPECT_TRUE(indexed(*landscape).empty());
  ASSERT_NE(find("HelpNoResults"), nullptr);
  EXPECT_TRUE(find("HelpNoResults")->get_mapped());
}

// A new selection starts at the top of its section.
TEST_F(HelpScreenTest, LandscapeDetailJumpsToTheTopOnANewSelection) {
  ui::HelpView& view = open(1280, 520);
  ui::HelpViewLandscape* landscape = view.landscape();
  ASSERT_NE(landscape, nullptr);
  landscape->select(filterHelpSections(buildHelpSections(en()), "collaborator").front());
  ASSERT_TRUE(pumpUntil([&] { return landscape->shownId() == "sharing"; }));
  waitForFrame();
  auto adjustment = landscape->detailScroll().get_vadjustment();
  ASSERT_GT(adjustment->get_upper() - adjustment->get_page_size(), 100.0);
  adjustment->set_value(adjustment->get_upper());
  EXPECT_GT(adjustment->get_value(), 0.0);
  click(*landscape->index()->row("start"));
  ASSERT_TRUE(pumpUntil([&] { return landscape->shownId() == "start"; }));
  waitForFrame();
  EXPECT_EQ(landscape->detailScroll().get_vadjustment()->get_value(), 0.0);
}

// A search opens every matching card and clearing closes them again; one
// that finds nothing shows the no-results view. A card opened by hand stays
// open while the window widens to the other layout and narrows back.
TEST_F(HelpScreenTest, PortraitCardsRememberWhatWasOpened) {
  ui::HelpView& view = open(700, 900);
  ASSERT_NE(view.portrait(), nullptr);
  auto card = [&](const std::string& id) { return findAs<Gtk::Expander>("help-card-" + id); };
  for (const HelpSection& section : buildHelpSections(en())) {
    ASSERT_NE(card(section.id), nullptr) << section.id;
    EXPECT_FALSE(card(section.id)->get_expanded()) << section.id;
  }
  ui::HelpSearchField& field = view.portrait()->searchField();
  type(field, "the");
  ASSERT_TRUE(pumpUntil([&] { return view.portrait()->query() == "the"; }));
  pumpFor(20ms);
  ASSERT_NE(card("start"), nullptr);
  EXPECT_TRUE(card("start")->get_expanded());
  click(field.clearButton());
  ASSERT_TRUE(pumpUntil([&] { return view.portrait()->query().empty(); }));
  pumpFor(20ms);
  EXPECT_FALSE(card("start")->get_expanded());

  type(field, "zzqqx");
  ASSERT_TRUE(pumpUntil([&] { return find("HelpNoResults") != nullptr; }));
  EXPECT_TRUE(find("HelpNoResults")->get_mapped());
  EXPECT_EQ(card("trash"), nullptr);
  click(field.clearButton());
  ASSERT_TRUE(pumpUntil([&] { return card("trash") != nullptr; }));

  click(*card("trash")->get_label_widget());
  ASSERT_TRUE(pumpUntil([&] { return card("trash")->get_expanded(); }));
  resize(1200, 900);
  ASSERT_TRUE(pumpUntil([&] { return view.landscape() != nullptr; }));
  resize(700, 900);
  ASSERT_TRUE(pumpUntil([&] { return view.portrait() != nullptr && card("trash") != nullptr; }));
  EXPECT_TRUE(card("trash")->get_expanded());
  EXPECT_FALSE(card("start")->get_expanded());
}

// The options button opens the settings, and back from there returns to the
// help; the help's back button returns to the screen below.
TEST_F(HelpScreenTest, OptionsOpenTheSettingsAndBackLeaves) {
  for (int width : {1280, 700}) {
    SCOPED_TRACE(width);
    open(width);
    Gtk::Widget* options = find("help-options");
    ASSERT_NE(options, nullptr);
    // The button closes the scrolling column: scroll down to it.
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(
        Glib::wrap(gtk_widget_get_ancestor(options->gobj(), GTK_TYPE_SCROLLED_WINDOW)));
    ASSERT_NE(scroll, nullptr);
    scroll->get_vadjustment()->set_value(scroll->get_vadjustment()->get_upper());
    waitForFrame();
    click(*options);
    ASSERT_TRUE(pumpUntil([&] { return nav().topRouteName() == "/settings"; }));
    nav().pop();
    ASSERT_TRUE(pumpUntil([&] { return nav().topRouteName() == "/help"; }));
    pumpFor(250ms);
    scroll->get_vadjustment()->set_value(0);
    waitForFrame();
    click(*find("help-back"));
    ASSERT_TRUE(pumpUntil([&] { return nav().topRouteName() == "/account"; }));
    pumpFor(250ms);
  }
}

// Both layouts lay out cleanly in every language, with a section open.
TEST_F(HelpScreenTest, EveryLanguageLooksRight) {
  for (int width : {1280, 700}) {
    open(width, 860);
    const bool wide = width >= ui::HelpView::kLandscapeFrom;
    if (wide) {
      view_->landscape()->select(buildHelpSections(en()).back());
      ASSERT_TRUE(pumpUntil([&] { return view_->landscape()->shownId() == "credits"; }));
    } else {
      auto* card = findAs<Gtk::Expander>("help-card-start");
      ASSERT_NE(card, nullptr);
      click(*card->get_label_widget());
      ASSERT_TRUE(pumpUntil([&] { return card->get_expanded(); }));
    }
    for (const auto code : kSupportedLocales) {
      const std::string language(code);
      root_->localeScope().setLocale(language);
      pumpFor(30ms);
      waitForFrame();
      SCOPED_TRACE(language + (wide ? " wide" : " narrow"));
      // The texts follow the language.
      EXPECT_EQ(findAs<Gtk::Label>("helpTitle")->get_text(), lookupAppLocalizations(language).helpTitle());
      expectCleanLayout();
      saveScreenshot(snapshot(), std::string("help-") + (wide ? "wide-" : "narrow-") + language);
    }
    for (const char* look : {"midnight"}) {
      theme->apply(buildMidnightTheme());
      root_->localeScope().setLocale("de");
      waitForFrame();
      expectCleanLayout();
      saveScreenshot(snapshot(), std::string("help-") + (wide ? "wide-" : "narrow-") + "de-" + look);
      theme->apply(buildLightTheme());
    }
  }
}

// Every section's detail lays out cleanly in English and German, the
// language whose words run longest; the pictures are kept for people to
// read the texts in place.
TEST_F(HelpScreenTest, EverySectionLooksRightInEnglishAndGerman) {
  ui::HelpView& view = open(1280, 1060);
  ui::HelpViewLandscape* landscape = view.landscape();
  ASSERT_NE(landscape, nullptr);
  for (const char* language : {"en", "de"}) {
    root_->localeScope().setLocale(language);
    for (const HelpSection& section : buildHelpSections(lookupAppLocalizations(language))) {
      SCOPED_TRACE(std::string(language) + " " + section.id);
      landscape->select(section);
      ASSERT_TRUE(pumpUntil([&] { return landscape->shownId() == section.id; }));
      EXPECT_EQ(shown(*landscape), section.id);
      waitForFrame();
      expectCleanLayout();
      saveScreenshot(snapshot(), "help-section-" + section.id + "-" + language);
    }
  }
}

}  // namespace
}  // namespace lumarex::testing
