#include "ui/app/exit_work.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "core/timers.hpp"
#include "ui/support/ui_test.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

enum class Ending { afterSomeSteps, withAnError, never };

struct ExitCase {
  std::string name;
  Ending ending;
  bool endsBeforeTheProcess;
};

// Waits as a write on a worker does (the loop has nothing to run meanwhile),
// then ends as the case says.
Task<void> work(Ending ending, bool& ended) {
  GLibTimers timers;
  co_await delay(timers, ending == Ending::never ? std::chrono::milliseconds(std::chrono::hours(1)) : 20ms);
  ended = true;
  if (ending == Ending::withAnError) throw std::runtime_error("disk full");
}

class ExitWorkTest : public testing::UiTest, public ::testing::WithParamInterface<ExitCase> {};

// The application's loop runs on after its activation only while something
// holds it: here, only the work started as the (never shown) window went.
TEST_P(ExitWorkTest, HoldsTheApplicationUntilTheWorkEndsOrTheLimitPasses) {
  const ExitCase& exitCase = GetParam();
  bool ended = false;
  {
    ui::ExitWork exitWork(200ms);
    GApplication* application = g_application_new("app.lumarex.tests.ExitWork", G_APPLICATION_NON_UNIQUE);
    struct Activation {
      ui::ExitWork& exitWork;
      Ending ending;
      bool& ended;
    } activation{exitWork, exitCase.ending, ended};
    g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication* app, gpointer data) {
                       auto* activation = static_cast<Activation*>(data);
                       activation->exitWork.keepRunningFor(work(activation->ending, activation->ended), app);
                     }),
                     &activation);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(g_application_run(application, 0, nullptr), 0);
    const auto held = std::chrono::steady_clock::now() - began;
    g_object_unref(application);
    EXPECT_EQ(ended, exitCase.endsBeforeTheProcess);
    // Work that never ends holds the process for the limit, not for ever.
    if (exitCase.ending == Ending::never) EXPECT_GE(held, 200ms);
  }
  // The work that outlived the process's loop went with its owner.
  EXPECT_EQ(ended, exitCase.endsBeforeTheProcess);
}

INSTANTIATE_TEST_SUITE_P(Endings, ExitWorkTest,
                         ::testing::Values(ExitCase{"Ends", Ending::afterSomeSteps, true},
                                           ExitCase{"Fails", Ending::withAnError, true},
                                           ExitCase{"NeverEnds", Ending::never, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumarex
