// The app library's exported entry points, looked up by the runner.
#include <gtkmm.h>

#include <cstdint>
#include <exception>
#include <memory>

#include "core/async.hpp"
#include "core/log.hpp"
#include "engine/app_host.hpp"
#include "engine/host_abi.h"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/start_app.hpp"
#include "ui/app/desktop_app_parts.hpp"
#include "ui/app/desktop_startup_ui.hpp"

namespace {

// Everything the process starts with; never destroyed, as the app has no
// exit step and GTK may outlive any destructor run at exit.
struct Process {
  std::unique_ptr<lumarex::engine::AppHost> host;
  lumarex::CompositionRoot root;
  std::unique_ptr<lumarex::ui::DesktopStartupUi> ui;
};

Process* process = nullptr;

lumarex::ui::DesktopHost desktopHost(lumarex::engine::AppHost& host) {
  lumarex::ui::DesktopHost desktop;
  desktop.setRoot = [&host](Gtk::Widget& root) { host.setRootWidget(root.gobj()); };
  desktop.requestQuit = [&host] { host.requestQuit(); };
  desktop.preferredLanguages = [&host] { return host.preferredLanguages(); };
  desktop.initWindowChrome = [] { return lumarex::WindowChrome::instance().init(); };
  return desktop;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint32_t lumarex_app_abi_version() {
  return LUMAREX_HOST_ABI_VERSION;
}

__attribute__((visibility("default"))) int lumarex_app_entry(const LumarexHostTable* table) {
  try {
    if (process) throw std::runtime_error("the app was started twice");
    auto* self = new Process();
    self->host = std::make_unique<lumarex::engine::AppHost>(table);
    lumarex::engine::AppHost::setCurrent(self->host.get());
    // GTK itself was initialised by the runner.
    Gtk::Main::init_gtkmm_internals();
    auto host = desktopHost(*self->host);
    auto views = lumarex::ui::desktopStartupViews(host.preferredLanguages);
    self->ui = std::make_unique<lumarex::ui::DesktopStartupUi>(std::move(host), std::move(views),
                                                               &lumarex::ui::desktopAppOptions);
    process = self;
    lumarex::spawn(lumarex::startAppOrSayWhyNot(self->host->arguments(), *self->ui, self->root), "Start-up failed");
    return 0;
  } catch (const std::exception& e) {
    g_warning("The app could not start: %s", e.what());
    return 1;
  }
}
}
