// A run's identity: the generation, the session token and the user it
// started with, and the engine it belongs to.

#include "providers/sync/run_context.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace lumarex {
namespace {

// Stands in for the signed-in session. The reader captures this object rather than a copy of the
// identity, so a test can change the identity after a run has started and the run sees it at its
// next read; the session must outlive the run.
struct Session {
  SyncSessionIdentity identity{"token-1", 7};
  std::function<SyncSessionIdentity()> reader() {
    return [this] { return identity; };
  }
};

TEST(RunContext, StaysCurrentWhileNothingChanges) {
  Generation generation;
  LifeGuard engine;
  Session session;
  const RunContext run(generation, engine.token(), session.reader());
  EXPECT_TRUE(run.current());
  EXPECT_EQ(run.sessionToken(), "token-1");
  EXPECT_EQ(run.userId(), 7);
  EXPECT_FALSE(run.stopToken().stop_requested());
}

TEST(RunContext, AnyChangeOfItsIdentityEndsIt) {
  struct Case {
    const char* name;
    std::function<void(Generation&, Session&)> change;
  };
  const Case cases[] = {
      {"NewGeneration", [](Generation& g, Session&) { g.next(); }},
      {"NewToken", [](Generation&, Session& s) { s.identity.token = "token-2"; }},
      {"SignedOut", [](Generation&, Session& s) { s.identity = {}; }},
      {"OtherUser", [](Generation&, Session& s) { s.identity.userId = 8; }},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so one case's change cannot leave the next run stale from the
    // start.
    Generation generation;
    LifeGuard engine;
    Session session;
    const RunContext run(generation, engine.token(), session.reader());
    c.change(generation, session);
    EXPECT_FALSE(run.current()) << c.name;
  }
}

TEST(RunContext, ANewGenerationStopsTheRunsWorkerJobs) {
  Generation generation;
  LifeGuard engine;
  Session session;
  const RunContext run(generation, engine.token(), session.reader());
  // Taken before the generation moves: a stop token shares its state with its source, so options
  // already handed to a job still learn of the stop.
  const WorkerOptions options = run.workerOptions();
  generation.next();
  EXPECT_TRUE(run.stopToken().stop_requested());
  EXPECT_TRUE(options.stop.stop_requested());

  // The stop belongs to the generation that ended, so a run started afterwards on the same object
  // begins unstopped.
  const RunContext next(generation, engine.token(), session.reader());
  EXPECT_TRUE(next.current());
  EXPECT_FALSE(next.stopToken().stop_requested());
}

TEST(RunContext, ARunOfAGoneEngineIsNotCurrentAndTouchesNothing) {
  auto generation = std::make_unique<Generation>();
  auto engine = std::make_unique<LifeGuard>();
  Session session;
  int identityReads = 0;
  const RunContext run(*generation, engine->token(), [&] {
    ++identityReads;
    return session.identity;
  });
  // Copied while the generation still exists; a stop token keeps its shared state alive and can be
  // asked after its source is gone.
  const std::stop_token stop = run.stopToken();
  engine.reset();
  generation.reset();
  // Counts only the reads made by current() below, not those made before the engine went.
  identityReads = 0;
  EXPECT_FALSE(run.current());
  EXPECT_EQ(identityReads, 0);
  EXPECT_TRUE(stop.stop_requested());
}

}  // namespace
}  // namespace lumarex
