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
#include "ui/screens/started_app_fixture.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/platform_brightness.hpp"

namespace lumarex::testing {
namespace {

using namespace std::chrono_literals;

// Walks from the account screen of the fully started app into Help and Tools and back, through
// real clicks and the real navigator. startOnAccount starts the app and pushes "/account"; the
// test then waits after each step until the top route's name, and mostly a widget of the new page
// too, shows that the move has happened. Each step relies on the page the one before it left on
// top.
class LiveToolsTest : public StartedAppTest {
 protected:
  // Starts the app in a window `width` wide and opens "/account".
  void startOnAccount(int width, int height) {
    // An ASSERT inside startApp returns from startApp alone. This stops here too, before nav()
    // dereferences an app that was not created.
    ASSERT_NO_FATAL_FAILURE(startApp(width, height));
    // The route's task is kept in the fixture because it must outlive this function; TearDown
    // clears it before the UI goes.
    pending = nav().pushNamed("/account");
    pending.start();
    // Being found is not enough for a click, so the tile must be mapped as well.
    ASSERT_TRUE(pumpUntil([&] { return find("account-tools") != nullptr && find("account-tools")->get_mapped(); }));
    waitForFrame();
  }
  // With no named route on top this gives an empty string, which matches none of the expected
  // names.
  std::string top() { return nav().topRouteName().value_or(""); }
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
  // Just the route's name is awaited here, so the pause that follows is longer than the others.
  ASSERT_TRUE(pumpUntil([&] { return top() == "cleanup"; }));
  pumpFor(100ms);
  // Leaves through the navigator instead of a button on the page, so that way back is covered too.
  nav().maybePop();
  ASSERT_TRUE(pumpUntil([&] { return top() == "tools"; }));
  pumpFor(50ms);
  click(*find("tools-back"));
  ASSERT_TRUE(pumpUntil([&] { return top() == "/account"; }));
}

}  // namespace
}  // namespace lumarex::testing
