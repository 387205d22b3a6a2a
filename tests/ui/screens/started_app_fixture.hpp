#pragma once

#include <gtkmm/box.h>

#include <cstdint>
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
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/platform_brightness.hpp"

namespace lumarex::testing {

// The whole app started the way the desktop starts it, with the desktop's
// own routes and layers, in a window of the test's and without animations.
class StartedAppTest : public UiTest {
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

  // Starts the app in English on a light platform and shows it in a window
  // `width` by `height`.
  void startApp(int width, int height) {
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
  }
  ui::LumarexApp& app() { return *startupUi->app(); }
  ui::Navigator& nav() { return app().navigator(); }

  WindowChrome chrome;
  std::unique_ptr<CompositionRoot> root;
  // Made once the display is open.
  std::unique_ptr<Gtk::Box> holder;
  ui::DesktopHost host;
  std::unique_ptr<ui::DesktopStartupUi> startupUi;
  Task<ui::RouteResult> pending;
};

}  // namespace lumarex::testing
