// The order in which an account's local data leaves the device, per case,
// and which failures end the cleanup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/async.hpp"
#include "support/recording_local_data.hpp"

namespace lumarex::testing {
namespace {

using Disposition = LocalLibraryDisposition;
using Transition = AuthSessionTransition;

// One sign-in or sign-out and the exact steps it must record, in order.
struct Case {
  const char* name;
  // Chooses the delegate's entry point: before a new session is applied, or after the old one is
  // cleared.
  bool signingIn;
  Transition transition;
  Disposition disposition;
  std::vector<std::string> steps;
};

TEST(AuthSessionLocalDataDelegate, StepsPerCase) {
  // Both wiping and discarding private data end with these steps; they differ in which albums go.
  const std::vector<std::string> wipeTail = {"thumbnails", "reset", "derived"};
  const std::vector<Case> cases = {
      {"sign-in keep", true, Transition::login, Disposition::keep, cacheSteps()},
      {"sign-in forget after registration", true, Transition::registration, Disposition::forget, {}},
      {"sign-in forget", true, Transition::loginWithCode, Disposition::forget,
       joined(cacheSteps(), {"albums:none", "thumbnails"})},
      {"sign-in keep after registration", true, Transition::registration, Disposition::keep, cacheSteps()},
      {"sign-in wipe", true, Transition::login, Disposition::wipe,
       joined(joined(cacheSteps(), {"suspend", "albums:owned"}), wipeTail)},
      {"sign-out keeping", false, Transition::logout, Disposition::keep, joined({"suspend"}, cacheSteps())},
      {"sign-out without keeping", false, Transition::logout, Disposition::wipe,
       joined(joined(joined({"suspend"}, cacheSteps()), {"suspend", "albums:owned"}), wipeTail)},
      {"sign-out over the app lock", false, Transition::logout, Disposition::discardPrivate,
       joined(joined(joined({"suspend"}, cacheSteps()), {"suspend", "albums:private"}), wipeTail)},
  };
  // Each case gets its own recorder, so no steps carry over. Signing out suspends before the
  // caches are cleared, and a wipe suspends again before it removes albums, which is why "suspend"
  // appears twice there.
  for (const auto& each : cases) {
    RecordingLocalData data;
    auto delegate = data.delegate();
    runUntilComplete(each.signingIn ? delegate.beforeAuthenticatedSessionApplied(each.transition, each.disposition)
                                    : delegate.afterSessionCleared(each.transition, each.disposition));
    EXPECT_EQ(data.steps, each.steps) << each.name;
  }
}

// A wipe in which the one named step throws.
struct FailureCase {
  const char* failing;
  // True when the error must come out of the delegate; false when the step is best effort and the
  // cleanup runs on to its end.
  bool reachesCaller;
  std::vector<std::string> steps;
};

TEST(AuthSessionLocalDataDelegate, FailuresEndTheCleanupUnlessBestEffort) {
  // The full wipe. A failing step is itself recorded, so a list cut short ends with the step that
  // threw: "albums" failing leaves the cache steps, "suspend" and "albums:owned". Credentials,
  // previews and derived data may fail without stopping anything.
  const auto all = joined(cacheSteps(), {"suspend", "albums:owned", "thumbnails", "reset", "derived"});
  const std::vector<FailureCase> cases = {
      {"sync", true, {"sync"}},
      {"profilePhotos", true, {"sync", "profilePhotos"}},
      {"credentials", false, all},
      {"remoteMedia", true, {"sync", "profilePhotos", "credentials", "remoteMedia"}},
      {"previews", false, all},
      {"suspend", true, joined(cacheSteps(), {"suspend"})},
      {"albums", true, joined(cacheSteps(), {"suspend", "albums:owned"})},
      {"thumbnails", true, joined(cacheSteps(), {"suspend", "albums:owned", "thumbnails"})},
      {"reset", true, joined(cacheSteps(), {"suspend", "albums:owned", "thumbnails", "reset"})},
      {"derived", false, all},
  };
  for (const auto& each : cases) {
    RecordingLocalData data;
    data.failing = {each.failing};
    auto delegate = data.delegate();
    bool failed = false;
    try {
      // Calling apply directly leaves out the extra suspend that signing out puts first.
      runUntilComplete(delegate.apply(Disposition::wipe));
    } catch (const std::runtime_error&) {
      // Only a runtime_error counts as the expected failure; another exception type would escape
      // and fail the test.
      failed = true;
    }
    EXPECT_EQ(failed, each.reachesCaller) << each.failing;
    EXPECT_EQ(data.steps, each.steps) << each.failing;
  }
}

TEST(AuthSessionLocalDataDelegate, UnboundActionsDoNothing) {
  // No action is bound here, so the test passes if the longest sign-out path completes without
  // calling an empty one.
  AuthSessionLocalDataDelegate delegate;
  runUntilComplete(delegate.afterSessionCleared(Transition::logout, Disposition::discardPrivate));
}

}  // namespace
}  // namespace lumarex::testing
