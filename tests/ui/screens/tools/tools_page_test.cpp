// The tools page in a real window, pushed over a stand-in of the account
// screen: the form by the window's width, the duplicates and cleanup tools
// opened as pages whose close pops them, the export dialog over the page,
// back to the screen below, and the look in English and German, light and
// midnight.
#include <gdk/gdkkeysyms.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "l10n/app_localizations.hpp"
#include "ui/screens/account/account_menu_tile.hpp"
#include "ui/screens/tools/tools_view.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

class ToolsPageTest : public ToolkitTest {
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

  // A tool's page: a box named `name` with a close button.
  ui::ToolPageBuilder fakeTool(const std::string& name) {
    return [this, name](std::function<void()> close) -> std::unique_ptr<Gtk::Widget> {
      ++built[name];
      auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
      page->set_name(name);
      auto* button = Gtk::make_managed<Gtk::Button>("Close");
      button->set_name(name + "-close");
      button->signal_clicked().connect([close] { close(); });
      page->pack_start(*button, false, false);
      page->show_all();
      return page;
    };
  }

  ui::ToolsServices services() {
    ui::ToolsServices tools{.key = key_,
                            .scope = root_->localeScope(),
                            .duplicates = fakeTool("fake-duplicates"),
                            .cleanup = fakeTool("fake-cleanup"),
                            .exportLibrary = {}};
    tools.exportLibrary = [this] {
      ++exports;
      ui::ExportLibraryServices s;
      s.loadAllMedia = []() -> Task<std::vector<AlbumMediaItem>> { co_return std::vector<AlbumMediaItem>{}; };
      s.albumTitleOf = [](const AlbumMediaItem&) { return std::string("Album"); };
      s.pickFolder = []() -> Task<PickedPath> { co_return PickedPath{}; };
      s.releaseFolder = [](const std::string&) {};
      return s;
    };
    return tools;
  }

  // The tools page pushed over "/account" in a window `width` wide.
  void open(int width, int height = 700) {
    showRoot(width, height);
    root_->localeScope().setLocale("en");
    ui::RouteTable table;
    table.add("/account", [](ui::Route&) { return makePage("/account"); });
    nav().setRoutes(std::move(table));
    nav().setInitialRoute(page("/account"));
    spawn(nav().push(ui::ToolsView::route(services())));
    EXPECT_TRUE(pumpUntil([&] {
      view = dynamic_cast<ui::ToolsView*>(find("ToolsView"));
      return view != nullptr && view->get_mapped() && nav().topRouteName() == "tools";
    }));
    pumpFor(250ms);
    waitForFrame();
  }

  std::unique_ptr<ui::ThemeHost> theme;
  ui::ToolsView* view = nullptr;
  std::map<std::string, int> built;
  int exports = 0;
};

// At exactly 900 the landscape form, one pixel less the portrait one; the
// rows in their order with their texts.
TEST_F(ToolsPageTest, ChoosesTheFormByTheWindowWidth) {
  open(900);
  ASSERT_TRUE(pumpUntil([&] { return find("ToolsViewLandscape") != nullptr; }));
  EXPECT_TRUE(view->landscape());
  EXPECT_LE(find("tools-card")->get_allocated_width(), ui::ToolsView::kColumnMaxWidth);
  const AppLocalizations& en = lookupAppLocalizations("en");
  auto* duplicates = findAs<ui::AccountMenuTile>("tools-duplicates");
  ASSERT_NE(duplicates, nullptr);
  EXPECT_EQ(duplicates->title().get_text(), en.duplicatesTitle());
  EXPECT_EQ(duplicates->subtitle().get_text(), en.toolsDuplicatesSubtitle());
  EXPECT_EQ(findAs<ui::AccountMenuTile>("tools-cleanup")->title().get_text(), en.cleanupTitle());
  EXPECT_EQ(findAs<ui::AccountMenuTile>("tools-export")->title().get_text(), en.exportLibraryAction());
  EXPECT_LT(duplicates->get_allocation().get_y(), find("tools-cleanup")->get_allocation().get_y());
  EXPECT_LT(find("tools-cleanup")->get_allocation().get_y(), find("tools-export")->get_allocation().get_y());
  resize(899, 700);
  ASSERT_TRUE(pumpUntil([&] { return find("ToolsViewPortrait") != nullptr; }));
  EXPECT_FALSE(view->landscape());
  EXPECT_EQ(find("ToolsViewLandscape"), nullptr);
}

// Each tool opens as a page of its own whose close returns to the tools
// page; the export dialog opens over the page, which stays beneath; back
// leaves for the screen the page was opened from.
TEST_F(ToolsPageTest, OpensEachToolAndReturns) {
  for (int width : {1200, 700}) {
    SCOPED_TRACE(width);
    built.clear();
    exports = 0;
    open(width);
    for (const char* tool : {"duplicates", "cleanup"}) {
      const std::string page = std::string("fake-") + tool;
      click(*find(std::string("tools-") + tool));
      ASSERT_TRUE(pumpUntil([&] { return nav().topRouteName() == tool; }));
      ASSERT_TRUE(pumpUntil([&] { return find(page) != nullptr && find(page)->get_mapped(); }));
      EXPECT_EQ(built[page], 1);
      pumpFor(250ms);
      click(*find(page + "-close"));
      ASSERT_TRUE(pumpUntil([&] { return nav().topRouteName() == "tools"; }));
      pumpFor(250ms);
    }

    click(*find("tools-export"));
    ASSERT_TRUE(pumpUntil([&] { return find("exportLibraryDialog") != nullptr; }));
    EXPECT_EQ(exports, 1);
    EXPECT_NE(find("ToolsView"), nullptr);
    EXPECT_TRUE(find("ToolsView")->get_mapped());
    waitForFrame();
    saveScreenshot(snapshot(), "tools-export-dialog-" + std::to_string(width));
    key(GDK_KEY_Escape);
    ASSERT_TRUE(pumpUntil([&] { return find("exportLibraryDialog") == nullptr; }));
    EXPECT_EQ(nav().topRouteName(), "tools");

    click(*find("tools-back"));
    ASSERT_TRUE(pumpUntil([&] { return nav().topRouteName() == "/account"; }));
    pumpFor(250ms);
  }
}

// Both forms lay out cleanly in English and German, light and midnight.
TEST_F(ToolsPageTest, LooksRightInEachLanguageAndTheme) {
  for (int width : {1200, 700}) {
    open(width);
    for (const ThemeLook& palette : {kEveryTheme[0], kEveryTheme[2]}) {
      theme->apply(palette.build());
      for (const char* language : kEveryLanguage) {
        root_->localeScope().setLocale(language);
        pumpFor(30ms);
        waitForFrame();
        SCOPED_TRACE(std::string(language) + " " + palette.name + " " + std::to_string(width));
        EXPECT_EQ(findAs<ui::AccountMenuTile>("tools-duplicates")->title().get_text(),
                  lookupAppLocalizations(language).duplicatesTitle());
        expectCleanLayout();
        saveScreenshot(snapshot(),
                       std::string("tools-") + (width >= 900 ? "wide-" : "narrow-") + language + "-" + palette.name);
      }
    }
    theme->apply(buildLightTheme());
    root_->localeScope().setLocale("en");
  }
}

}  // namespace
}  // namespace lumarex::testing
