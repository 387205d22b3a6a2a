#include "app_process.hpp"

#include <gtkmm/main.h>

#include <exception>
#include <stdexcept>

#include "core/async.hpp"
#include "core/log.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/start_app.hpp"
#include "ui/app/desktop_app_parts.hpp"
#include "ui/app/desktop_startup_ui.hpp"

namespace lumarex {
namespace {

std::unique_ptr<engine::AppHost> currentHost(const LumarexHostTable* table) {
  auto host = std::make_unique<engine::AppHost>(table);
  engine::AppHost::setCurrent(host.get());
  return host;
}

ui::DesktopHost desktopHost(engine::AppHost& host, WindowChrome& chrome) {
  ui::DesktopHost desktop;
  desktop.setRoot = [&host](Gtk::Widget& root) { host.setRootWidget(root.gobj()); };
  desktop.requestQuit = [&host] { host.requestQuit(); };
  desktop.preferredLanguages = [&host] { return host.preferredLanguages(); };
  desktop.initWindowChrome = [&chrome] { return chrome.init(); };
  return desktop;
}

}  // namespace

AppProcess::AppProcess(const LumarexHostTable* table)
    : host_(currentHost(table)), root_(WindowChrome::instance(), applicationSupportDirectory()) {
  root_.desktop.initialRouteName = host_->initialRouteName();
  root_.intelligence.assetDirectory = host_->assetDir();
  // Before any gtkmm object is made.
  Gtk::Main::init_gtkmm_internals();
  auto desktop = desktopHost(*host_, root_.windowChrome);
  auto views = ui::desktopStartupViews(desktop.preferredLanguages);
  ui_ = std::make_unique<ui::DesktopStartupUi>(std::move(desktop), std::move(views), &ui::desktopAppOptions);
  // The root empties the UI's decoded pictures when a session ends behind
  // the lock.
  root_.media.decodedImages = &ui_->uiServices().decodedImages;
}

ui::DecodedImageCache& AppProcess::decodedImages() {
  return ui_->uiServices().decodedImages;
}

// The host goes last and stops being the current one.
AppProcess::~AppProcess() = default;

void AppProcess::start() {
  spawn(run(host_->arguments()));
}

Task<void> AppProcess::run(std::vector<std::string> arguments) {
  try {
    co_await startAppOrSayWhyNot(std::move(arguments), *ui_, root_);
  } catch (...) {
    // Logged and shown by the sequence; one line per failure is enough.
  }
}

int enterApp(const LumarexHostTable* table, std::unique_ptr<AppProcess>& slot) {
  try {
    if (slot) throw std::runtime_error("the app was started twice");
    auto process = std::make_unique<AppProcess>(table);
    // Kept before it starts: the start refers to its objects from now on.
    slot = std::move(process);
    slot->start();
    return 0;
  } catch (const std::exception& e) {
    log::warning(std::string("The app could not start: ") + e.what());
    return 1;
  }
}

}  // namespace lumarex
