// When the library comparison of a clean, idle run starts a reconcile, and
// what it shows, over a table of remembered states and times.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "providers/sync/reconcile_phase.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using Action = ReconcileDecision::Action;

// Midnight UTC of a fixed day, so that every age in the table is exact.
const SyncTime kNow = SyncTime(std::chrono::sys_days(std::chrono::year(2026) / 6 / 1).time_since_epoch());
// Two digests of valid length that differ, standing for the service's and the device's library.
// Passing kDevice as the service's digest makes the two sides agree.
const std::string kServer(64, 'a');
const std::string kDevice(64, 'b');

SyncLibrarySummary summary(std::int64_t count, std::string digest) {
  return SyncLibrarySummary{count, std::move(digest)};
}

// The state after a reconcile that ended at `startedAgo` for the given pair.
ReconcileState after(std::optional<std::chrono::microseconds> startedAgo, bool clean = true, int streak = 0,
                     int uncleanStreak = 0, bool digests = true) {
  ReconcileState state;
  // Without startedAgo the state remembers no start at all, which is not the same as a start long
  // ago.
  if (startedAgo) state.startedAt = kNow - *startedAgo;
  state.clean = clean;
  state.streak = streak;
  state.uncleanStreak = uncleanStreak;
  // Without digests the state remembers no pair, so the current pair counts as a different one and
  // the streak of the old pair does not apply.
  if (digests) {
    state.serverDigest = kServer;
    state.deviceDigest = kDevice;
  }
  return state;
}

// Expects only a comparison result: the action, reason, streak and digests stay at their defaults,
// so an unexpected start fails the comparison.
ReconcileDecision none(std::optional<SyncLibraryComparison> comparison) {
  return ReconcileDecision{.comparison = comparison};
}

// The digests are expected only when the service sent a summary to compare with; a backstop start
// has none to remember.
ReconcileDecision start(std::optional<SyncLibraryComparison> comparison, std::string reason, int streak, bool digests) {
  ReconcileDecision decision{
      .comparison = comparison, .action = Action::start, .reason = std::move(reason), .streak = streak};
  if (digests) {
    decision.serverDigest = kServer;
    decision.deviceDigest = kDevice;
  }
  return decision;
}

// The inputs of one decision and the whole decision expected from it. An empty service means that
// the run got no summary.
struct Case {
  const char* name;
  ReconcileState state;
  std::int64_t generation;
  std::optional<SyncLibrarySummary> service;
  DeviceLibrarySummary device;
  ReconcileDecision expected;
};

TEST(DecideReconcile, Table) {
  const DeviceLibrarySummary device{3, kDevice};
  const auto differs = SyncLibraryComparison::differs;
  const auto inStep = SyncLibraryComparison::inStep;
  // The times 59 and 61 minutes ago lie on either side of the hour after which a library in step
  // is marked verified again. At generation 0 it is marked even when the last time is recent.
  ReconcileState verifiedRecently;
  verifiedRecently.verifiedAt = kNow - 59min;
  ReconcileState verifiedLongAgo;
  verifiedLongAgo.verifiedAt = kNow - 61min;
  // A time in the future cannot be a real check, so it must not hold back a new mark.
  ReconcileState verifiedAhead;
  verifiedAhead.verifiedAt = kNow + 10min;
  // Without a service summary only age can start a reconcile. This pair lies on either side of the
  // 7 day limit, which also counts as passed when no check was ever made.
  ReconcileState checkedSixDaysAgo;
  checkedSixDaysAgo.verifiedAt = kNow - 6 * 24h;
  ReconcileState checkedSevenDaysAgo;
  checkedSevenDaysAgo.verifiedAt = kNow - 7 * 24h - 1s;
  // A running reconcile blocks another start, but the comparison is still reported.
  ReconcileState active = after(1h);
  active.active = true;
  // One second beyond the 300 s by which a start may lie ahead of the clock. Treating it as no
  // start keeps a clock that was set back from blocking reconciles.
  ReconcileState startedAhead = after(std::nullopt, /*clean=*/false, 0, 0);
  startedAhead.startedAt = kNow + 301s;

  // Two waits grow by doubling from 6 h. After unclean passes at generation 0, streak 1 waits 6 h
  // and streak 3 waits 6 * 4 = 24 h, so 23 h is too early. After a clean pass that left the same
  // pair differing, streak 3 waits 6 * 8 = 48 h, and streak 5 would wait 192 h but is capped at
  // 168 h. A start for the same pair raises the streak by one, while another pair waits 6 h and
  // starts again at 0.
  const Case cases[] = {
      {"empty library in step with the service's empty summary",
       {},
       0,
       summary(0, std::string(64, '0')),
       {0, std::string(64, '0')},
       {.comparison = inStep, .action = Action::markVerified}},
      {"in step and verified under an hour ago", verifiedRecently, 1, summary(3, kDevice), device, none(inStep)},
      {"in step, verified over an hour ago",
       verifiedLongAgo,
       1,
       summary(3, kDevice),
       device,
       {.comparison = inStep, .action = Action::markVerified}},
      {"in step for the first time",
       verifiedRecently,
       0,
       summary(3, kDevice),
       device,
       {.comparison = inStep, .action = Action::markVerified}},
      {"a verified time 10 minutes ahead counts as never",
       verifiedAhead,
       1,
       summary(3, kDevice),
       device,
       {.comparison = inStep, .action = Action::markVerified}},
      {"same count, other digest", {}, 1, summary(3, kServer), device, start(differs, "digest", 0, true)},
      {"an active reconcile starts nothing", active, 1, summary(3, kServer), device,
       none(SyncLibraryComparison::differsAfterReconcile)},
      {"generation 0 starts at once", {}, 0, summary(3, kServer), device, start(differs, "generation", 0, true)},
      {"generation 0 after an unclean pass, streak 3, 23 h ago", after(23h, false, 0, 3), 0, summary(3, kServer),
       device, none(differs)},
      {"generation 0 after an unclean pass, streak 3, 24 h ago", after(24h, false, 0, 3), 0, summary(3, kServer),
       device, start(differs, "generation", 0, true)},
      {"unclean streak 1 waits 6 h", after(5h, false, 0, 1), 0, summary(3, kServer), device, none(differs)},
      {"a start 301 s ahead counts as none", startedAhead, 0, summary(3, kServer), device,
       start(differs, "generation", 0, true)},
      {"no summary, last check 6 days ago",
       checkedSixDaysAgo,
       1,
       std::nullopt,
       {0, std::string(64, '0')},
       none(std::nullopt)},
      {"no summary, last check 7 days and 1 s ago",
       checkedSevenDaysAgo,
       1,
       std::nullopt,
       {0, std::string(64, '0')},
       start(std::nullopt, "backstop", 0, false)},
      {"no summary, never checked",
       {},
       1,
       std::nullopt,
       {0, std::string(64, '0')},
       start(std::nullopt, "backstop", 0, false)},
      {"no summary, unclean pass 2 h ago",
       after(2h, false, 0, 1, false),
       1,
       std::nullopt,
       {0, std::string(64, '0')},
       none(std::nullopt)},
      {"same pair after a clean pass, streak 3, 47 h ago", after(47h, true, 3), 1, summary(3, kServer), device,
       none(SyncLibraryComparison::differsAfterReconcile)},
      {"same pair after a clean pass, streak 3, 48 h ago", after(48h, true, 3), 1, summary(3, kServer), device,
       start(SyncLibraryComparison::differsAfterReconcile, "digest", 4, true)},
      {"same pair, streak 5 waits 7 days, not 192 h", after(7 * 24h, true, 5), 1, summary(3, kServer), device,
       start(SyncLibraryComparison::differsAfterReconcile, "digest", 6, true)},
      {"same pair, streak 5, 167 h ago", after(167h, true, 5), 1, summary(3, kServer), device,
       none(SyncLibraryComparison::differsAfterReconcile)},
      {"other pair waits 6 h from the last start", after(5h, true, 3, 0, false), 1, summary(3, kServer), device,
       none(differs)},
      {"other pair after 6 h starts with streak 0", after(6h, true, 3, 0, false), 1, summary(3, kServer), device,
       start(differs, "digest", 0, true)},
      {"a differing digest ignores the unclean wait", after(7h, false, 0, 4), 1, summary(3, kServer), device,
       start(differs, "digest", 0, true)},
  };
  // Whole decisions are compared, so a wrong reason, streak or digest fails a row even when its
  // action is right. The name tells which row it was.
  for (const Case& c : cases) {
    EXPECT_EQ(decideReconcile(c.state, c.generation, c.service, c.device, kNow), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace lumarex
