// The app library's exported entry points, looked up by the runner.
#include <gtkmm.h>

#include <cstdint>
#include <exception>
#include <memory>

#include "engine/app_host.hpp"
#include "engine/host_abi.h"

namespace {

std::unique_ptr<lumarex::engine::AppHost> host;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint32_t lumarex_app_abi_version() {
  return LUMAREX_HOST_ABI_VERSION;
}

__attribute__((visibility("default"))) int lumarex_app_entry(const LumarexHostTable* table) {
  try {
    host = std::make_unique<lumarex::engine::AppHost>(table);
    lumarex::engine::AppHost::setCurrent(host.get());
    // GTK itself was initialised by the runner.
    Gtk::Main::init_gtkmm_internals();
    auto* root = Gtk::manage(new Gtk::Box());
    host->setRootWidget(root->gobj());
    return 0;
  } catch (const std::exception& e) {
    g_warning("The app could not start: %s", e.what());
    return 1;
  }
}
}
