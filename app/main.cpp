// The app library's exported entry points, looked up by the runner.
#include <gtkmm.h>

#include <cstdint>
#include <exception>
#include <memory>

#include "core/async.hpp"
#include "defines/themes/lumarex_theme.hpp"
#include "engine/app_host.hpp"
#include "engine/host_abi.h"
#include "services/window_chrome/window_chrome.hpp"
#include "ui/chrome/window_chrome_host.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/views/standalone/standalone_views.hpp"

namespace {

using namespace lumarex;

std::unique_ptr<engine::AppHost> host;

// What the window shows; kept for the life of the process.
struct AppWidgets {
  std::unique_ptr<ui::ThemeHost> theme;
  std::unique_ptr<ui::AppRoot> root;
  std::unique_ptr<ui::WindowAppearanceSync> sync;
  std::unique_ptr<ui::WindowChromeHost> frame;
  std::unique_ptr<ui::StartupFailureApp> failure;
};
AppWidgets widgets;

void showFailure() {
  widgets.frame.reset();
  widgets.sync.reset();
  widgets.root.reset();
  widgets.failure = std::make_unique<ui::StartupFailureApp>(host->preferredLanguages());
  host->setRootWidget(widgets.failure->gobj());
}

// The frame state first, then the root with the frame controls around it.
Task<void> startApp() {
  try {
    // A view whose build throws shows the error view for the rest of the process.
    ui::setErrorViewBuilder(&ui::AppErrorView::build);
    co_await WindowChrome::instance().init();
    widgets.theme = std::make_unique<ui::ThemeHost>();
    widgets.theme->apply(buildLightTheme());
    widgets.root = std::make_unique<ui::AppRoot>();
    widgets.sync = std::make_unique<ui::WindowAppearanceSync>(*widgets.root, *widgets.theme);
    // The caption buttons go into the root's own caption layer.
    widgets.frame = std::make_unique<ui::WindowChromeHost>(
        *widgets.sync, ui::ChromeContext{widgets.theme.get(), &widgets.root->localeScope()}, WindowChrome::instance(),
        widgets.root.get());
    widgets.frame->show_all();
    host->setRootWidget(widgets.frame->gobj());
  } catch (const std::exception& e) {
    log::warning(std::string("The app could not start: ") + e.what());
    showFailure();
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint32_t lumarex_app_abi_version() {
  return LUMAREX_HOST_ABI_VERSION;
}

__attribute__((visibility("default"))) int lumarex_app_entry(const LumarexHostTable* table) {
  try {
    host = std::make_unique<engine::AppHost>(table);
    engine::AppHost::setCurrent(host.get());
    // GTK itself was initialised by the runner.
    Gtk::Main::init_gtkmm_internals();
    spawn(startApp(), "The app could not start");
    return 0;
  } catch (const std::exception& e) {
    g_warning("The app could not start: %s", e.what());
    return 1;
  }
}
}
