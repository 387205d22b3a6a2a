#include "startup/screen_neighbours.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/async.hpp"
#include "fakes/fake_neighbours.hpp"
#include "fakes/fake_pickers.hpp"
#include "fakes/fake_settings.hpp"

namespace lumarex::testing {
namespace {

TEST(ScreenNeighbours, AwayFromTheAppWithAndWithoutALock) {
  int ran = 0;
  // A null lock is allowed: the action still runs, exactly once.
  runUntilComplete(whileAwayFromApp(nullptr, [&]() -> Task<void> {
    ++ran;
    co_return;
  }));
  EXPECT_EQ(ran, 1);
  noteAppActivity(nullptr);  // no lock: nothing to note

  // The stand-in of an app without a lock does the same, and a system dialog
  // may open at any moment.
  NoAppLock noLock;
  runUntilComplete(whileAwayFromApp(&noLock, [&]() -> Task<void> {
    ++ran;
    co_return;
  }));
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(noLock.locked());
  EXPECT_TRUE(noLock.awayFromApp());

  FakeAppLock lock;
  bool awayInside = false;
  // The flag is sampled inside the action, because a check after the call could not show that the
  // tolerance was on while the dialog was open.
  runUntilComplete(whileAwayFromApp(&lock, [&]() -> Task<void> {
    awayInside = lock.away();
    co_return;
  }));
  EXPECT_TRUE(awayInside);
  // A failing dialog still ends the tolerance before its error goes on.
  EXPECT_THROW(runUntilComplete(whileAwayFromApp(&lock,
                                                 []() -> Task<void> {
                                                   // Yielding first makes the error come from a resumed
                                                   // coroutine, so ending the tolerance has to work
                                                   // across a suspension too.
                                                   co_await yieldToLoop();
                                                   throw std::runtime_error("portal gone");
                                                 })),
               std::runtime_error);
  EXPECT_FALSE(lock.away());
  // The action that succeeded and the one that threw both count, which gives 2.
  EXPECT_EQ(lock.awayActions, 2);
  noteAppActivity(&lock);
  EXPECT_EQ(lock.activityNotes, 1);
}

TEST(ScreenNeighbours, StandInsAndFakesNotifyLikeTheRealHolders) {
  NeighbourStandIns standIns;
  EXPECT_FALSE(standIns.services.signedIn.signedIn());
  standIns.services.viewCounts.recordView("item");  // counted nowhere, and harmless
  // No sync engine and no sharing: both say so, and asking them does nothing.
  EXPECT_FALSE(standIns.services.sync.offered());
  EXPECT_FALSE(standIns.services.sharing.offered());
  standIns.services.sync.syncNow("manual-retry");
  EXPECT_FALSE(standIns.services.sync.syncInProgress());
  EXPECT_EQ(standIns.services.sync.storageStatus(), std::nullopt);

  FakeSession session;
  FakeSyncStatus sync;
  int changes = 0;
  session.signal_changed().connect([&] { ++changes; });
  sync.signal_changed().connect([&] { ++changes; });
  session.signIn({"ada@example.org", "Ada", std::nullopt});
  EXPECT_TRUE(session.signedIn());
  EXPECT_EQ(session.email(), "ada@example.org");
  sync.set({.inProgress = true});
  sync.syncNow("pull-to-refresh");
  // One change comes from signIn and one from set; syncNow only records its reason and notifies
  // nobody.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(sync.syncReasons(), std::vector<std::string>{"pull-to-refresh"});
  ScreenNeighbours neighbours{session, standIns.noAppLock, sync, standIns.uncountedViews, standIns.noSharing};
  EXPECT_TRUE(neighbours.sync.offered());
  EXPECT_TRUE(neighbours.sync.syncInProgress());
}

TEST(ScreenNeighbours, ScriptedPickersAndSettingsInMemory) {
  FakePickers pickers;
  // One scripted answer serves one pick: the first pickFolder uses it up and the second finds
  // none.
  pickers.answerFolder("/tmp/export");
  auto exportPickers = pickers.exportPickers();
  EXPECT_EQ(runUntilComplete(exportPickers.pickFolder()), "/tmp/export");
  EXPECT_EQ(runUntilComplete(exportPickers.pickFolder()), std::nullopt);  // nothing scripted: cancelled
  EXPECT_EQ(runUntilComplete(pickers.pickFiles()), std::vector<std::string>{});
  // Cancelled picks are recorded as well, in call order.
  EXPECT_EQ(pickers.calls(), (std::vector<std::string>{"folder", "folder", "files"}));

  FakeSettings settings({{"settings.language", PreferenceValue(std::string("de"))}});
  EXPECT_EQ(settings->languageCode(), std::optional<std::string>("de"));
}

}  // namespace
}  // namespace lumarex::testing
