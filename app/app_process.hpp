#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "engine/app_host.hpp"
#include "engine/host_abi.h"
#include "startup/composition_root.hpp"

namespace lumarex {

namespace ui {
class DecodedImageCache;
class DesktopStartupUi;
}  // namespace ui

// The app library's process: the host over the runner's table, the
// composition root and the desktop start-up interface. The entry makes one
// and keeps it until the process ends; a test makes one over a fake host's
// table and ends it once its start has finished.
class AppProcess {
 public:
  // Makes the host the process's current one and prepares gtkmm (GTK itself
  // was initialised by the runner). Throws when the table is missing or of
  // another version, or when a later step fails; what was made is undone.
  explicit AppProcess(const LumarexHostTable* table);
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  // Starts the start-up sequence on the main loop; the sequence itself logs
  // and shows a failure.
  void start();

  engine::AppHost& host() { return *host_; }
  CompositionRoot& root() { return root_; }
  ui::DesktopStartupUi& startupUi() { return *ui_; }
  ui::DecodedImageCache& decodedImages();

 private:
  Task<void> run(std::vector<std::string> arguments);

  std::unique_ptr<engine::AppHost> host_;
  CompositionRoot root_;
  std::unique_ptr<ui::DesktopStartupUi> ui_;
};

// The app library's entry: makes the process into `slot` and starts it.
// Answers 0 once the start is under way, and 1, with one logged line, when
// the app cannot start (an unusable table, or a process already in `slot`),
// leaving `slot` as it was.
int enterApp(const LumarexHostTable* table, std::unique_ptr<AppProcess>& slot);

}  // namespace lumarex
