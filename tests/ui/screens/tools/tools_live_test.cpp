// The account menu's Help and Tools entries in the started app: the real
// route table has "/help", and the tools page opens the real duplicates
// and cleanup screens over the app's own objects.
#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/window_chrome/window_chrome.hpp"
#include "startup/composition_root.hpp"
#include "startup/start_app.hpp"
#include "storage/instance/app_preferences.hpp"
#include "ui/app/desktop_app_parts.hpp"
#include "ui/app/desktop_startup_ui.hpp"
#include "ui/app/lumarex_app.hpp"
#include "ui/screens/account/account_menu_tile.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/platform_brightness.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

class LiveToolsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ui::animations::setEnabled(false);
  }
  void TearDown() override {
    pending = {};
    startupUi.reset();
    root.reset();
    holder.reset();
    ui::animations::setEnabled(true);
    UiTest::TearDown();
  }

  // Starts the app in a window `width` wide and opens "/account".
  void startOnAccount(int width, int height) {
    root = std::make_unique<CompositionRoot>(chrome, applicationSupportDirectory());
    holder = std::make_unique<Gtk::Box>();
    host.setRoot = [this](Gtk::Widget& widget) {
      for (auto* child : holder->get_children()) holder->remove(*child);
      holder->pack_start(widget, true, true);
    };
    host.preferredLanguages = [] { return std::vector<std::string>{"en_US.UTF-8"}; };
    startupUi =
        std::make_unique<ui::DesktopStartupUi>(host, ui::StartupViews{}, [](AppServices& services, ui::UiServices& ui) {
          ui::LumarexAppOptions o = ui::desktopAppOptions(services, ui);
          o.brightness = std::make_shared<ui::PlatformBrightness>(
              []() -> Task<std::optional<std::uint32_t>> { co_return std::nullopt; },
              [] { return std::string("Adwaita"); });
          return o;
        });
    runUntilComplete(startAppOrSayWhyNot({}, *startupUi, *root));
    ASSERT_NE(startupUi->app(), nullptr);
    show(*holder, width, height);
    pending = nav().pushNamed("/account");
    pending.start();
    ASSERT_TRUE(pumpUntil([&] { return find("account-tools") != nullptr && find("account-tools")->get_mapped(); }));
    waitForFrame();
  }
  ui::Navigator& nav() { return startupUi->app()->navigator(); }
  std::string top() { return nav().topRouteName().value_or(""); }

  WindowChrome chrome;
  std::unique_ptr<CompositionRoot> root;
  std::unique_ptr<Gtk::Box> holder;
  ui::DesktopHost host;
  std::unique_ptr<ui::DesktopStartupUi> startupUi;
  Task<ui::RouteResult> pending;
};

TEST_F(LiveToolsTest, AccountMenuOpensHelpAndTheToolsWithTheirScreens) {
  startOnAccount(1100, 760);
  auto* help = findAs<ui::AccountMenuTile>("account-help");
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->get_sensitive());
  click(*help);
  ASSERT_TRUE(pumpUntil([&] { return top() == "/help" && find("HelpView") != nullptr; }));
  pumpFor(50ms);
  click(*find("help-back"));
  ASSERT_TRUE(pumpUntil([&] { return top() == "/account"; }));
  pumpFor(50ms);

  auto* tools = findAs<ui::AccountMenuTile>("account-tools");
  ASSERT_NE(tools, nullptr);
  ASSERT_TRUE(tools->get_sensitive());
  click(*tools);
  ASSERT_TRUE(pumpUntil([&] { return top() == "tools" && find("ToolsView") != nullptr; }));
  pumpFor(50ms);
  click(*find("tools-duplicates"));
  ASSERT_TRUE(pumpUntil([&] { return top() == "duplicates" && find("duplicates") != nullptr; }));
  pumpFor(50ms);
  expectCleanLayout();
  click(*find("duplicates-back"));
  ASSERT_TRUE(pumpUntil([&] { return top() == "tools"; }));
  pumpFor(50ms);
  click(*find("tools-cleanup"));
  ASSERT_TRUE(pumpUntil([&] { return top() == "cleanup"; }));
  pumpFor(100ms);
  nav().maybePop();
  ASSERT_TRUE(pumpUntil([&] { return top() == "tools"; }));
  pumpFor(50ms);
  click(*find("tools-back"));
  ASSERT_TRUE(pumpUntil([&] { return top() == "/account"; }));
}

}  // namespace
}  // namespace lumarex::testing
