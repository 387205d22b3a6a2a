#pragma once

#include <gio/gio.h>
#include <sigc++/connection.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/task.hpp"
#include "core/task_scope.hpp"

namespace lumarex::ui {

// Work that must end before the process does, such as the state written as
// the last window goes. The application's main loop ends once no window
// holds it; this holds it until the work has ended or `limit` has passed,
// whichever comes first, so the work neither meets a process that is
// tearing itself down nor keeps a closed app alive for long.
class ExitWork {
 public:
  static constexpr std::chrono::milliseconds kDefaultLimit{10'000};

  explicit ExitWork(std::chrono::milliseconds limit = kDefaultLimit);
  ~ExitWork();
  ExitWork(const ExitWork&) = delete;
  ExitWork& operator=(const ExitWork&) = delete;

  // Starts `work` and holds `application` (the process's default one when
  // not given) until it ends. Without an application the work only runs.
  void keepRunningFor(Task<void> work, GApplication* application = g_application_get_default());

 private:
  struct Hold;
  static Task<void> runThenRelease(Task<void> work, std::shared_ptr<Hold> hold);

  std::chrono::milliseconds limit_;
  std::vector<sigc::connection> limits_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
