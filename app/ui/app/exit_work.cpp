/*
 * Holds the GApplication open while a last task runs. The time limit and the coroutine share one
 * Hold; whichever comes first releases it, and the later release finds a null application and does
 * nothing. Reaching the limit gives back the hold but does not cancel the task.
 */
#include "ui/app/exit_work.hpp"

#include <glibmm/main.h>

#include <exception>

namespace lumarex::ui {

// One hold on the application, given back once.
struct ExitWork::Hold {
  explicit Hold(GApplication* held) : application(G_APPLICATION(g_object_ref(held))) {
    g_application_hold(application);
  }
  ~Hold() { release(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  void release() {
    if (application == nullptr) return;
    g_application_release(application);
    g_object_unref(application);
    application = nullptr;
  }

  GApplication* application;
};

ExitWork::ExitWork(std::chrono::milliseconds limit) : limit_(limit) {}

ExitWork::~ExitWork() {
  for (auto& connection : limits_) connection.disconnect();
}

void ExitWork::keepRunningFor(Task<void> work, GApplication* application) {
  std::shared_ptr<Hold> hold;
  if (application != nullptr) {
    hold = std::make_shared<Hold>(application);
    limits_.push_back(Glib::signal_timeout().connect(
        [hold] {
          hold->release();
          // False removes the timeout after its first run.
          return false;
        },
        static_cast<unsigned>(limit_.count())));
  }
  tasks_.start(runThenRelease(std::move(work), std::move(hold)), "Work before the process ends failed");
}

Task<void> ExitWork::runThenRelease(Task<void> work, std::shared_ptr<Hold> hold) {
  std::exception_ptr error;
  try {
    co_await std::move(work);
  } catch (...) {
    // The error is kept until the hold is released, then thrown on to the task scope, so failed
    // work cannot keep the application open.
    error = std::current_exception();
  }
  if (hold) hold->release();
  if (error) std::rethrow_exception(error);
}

}  // namespace lumarex::ui
