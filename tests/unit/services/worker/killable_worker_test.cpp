/*
 * Runs jobs in a helper process through KillableWorker and checks what callers depend on: a JSON
 * result, or nullopt for each failure tried here, a missed deadline included, with no child
 * process left behind. The fixture's run() makes the asynchronous call blocking by driving it to
 * completion. The parallel test spawns its runs itself, and the helper test starts the program
 * directly to see its exit status and output.
 */
#include "services/worker/killable_worker.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "core/async.hpp"
#include "core/own_json.hpp"
#include "core/programs.hpp"
#include "services/worker/killable_job_kinds.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using Json = nlohmann::json;

// No child of this process is left, neither running nor unreaped.
bool noChildLeft() {
  errno = 0;
  // waitpid gives 0 while a child still runs and a pid for one that ended unreaped; both make this
  // false. In the second case the call itself reaps the child, so asking again could give true.
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

class KillableWorkerTest : public ::testing::Test {
 protected:
  KillableWorker worker_{std::filesystem::path(LUMAREX_WORKER_PATH)};

  std::optional<Json> run(std::string kind, Json input, std::chrono::milliseconds timeout) {
    return runUntilComplete(worker_.run(std::move(kind), std::move(input), timeout));
  }
};

TEST_F(KillableWorkerTest, AJobAnswersItsResult) {
  Json input = {{"paths", {"/a.jpg", "/b é.jpg"}}, {"n", 3}};
  EXPECT_EQ(run(std::string(killable_jobs::testEcho), input, 5s), input);
  EXPECT_TRUE(noChildLeft());
}

TEST_F(KillableWorkerTest, AJobPastItsDeadlineGivesNullAndIsKilled) {
  const auto timeout = 300ms;
  auto started = SteadyClock::now();
  auto result = run(std::string(killable_jobs::testSleep), {{"value", 1}, {"sleepMs", 20000}}, timeout);
  auto elapsed = SteadyClock::now() - started;
  EXPECT_EQ(result, std::nullopt);
  // The lower bound shows that the null came from the deadline and not from an early failure,
  // which would look the same.
  EXPECT_GE(elapsed, timeout);
  // Killed at the deadline, long before the job's own 20 s; the margin is for
  // a loaded machine, not a figure.
  EXPECT_LT(elapsed, timeout + 5s);
  EXPECT_TRUE(noChildLeft());
}

TEST_F(KillableWorkerTest, EveryFailureGivesNullWellBeforeTheDeadline) {
  struct Case {
    std::string kind;
    Json input;
  };
  // The sleep case has no "value", which the other sleep jobs carry, so it fails although there is
  // nothing to wait for.
  const Case cases[] = {
      {std::string(killable_jobs::testCrash), nullptr},
      {std::string(killable_jobs::testThrow), nullptr},
      {std::string(killable_jobs::testEcho), nullptr},            // a null result
      {std::string(killable_jobs::testSleep), {{"sleepMs", 0}}},  // bad input
      {"no.such.kind", 1},
      {"", 1},
  };
  const auto deadline = 10s;
  for (const auto& c : cases) {
    auto started = SteadyClock::now();
    EXPECT_EQ(run(c.kind, c.input, deadline), std::nullopt) << c.kind;
    // Null alone could also mean a timeout. Ending within 5 s of a 10 s deadline shows that the
    // failure itself was noticed.
    EXPECT_LT(SteadyClock::now() - started, deadline / 2) << c.kind;
  }
  EXPECT_TRUE(noChildLeft());
}

TEST_F(KillableWorkerTest, AMissingHelperGivesNull) {
  KillableWorker missing{std::filesystem::path("/nonexistent/lumarex-worker")};
  EXPECT_EQ(runUntilComplete(missing.run(std::string(killable_jobs::testEcho), 1, 1s)), std::nullopt);
  // No helper path at all, as opposed to a path where nothing exists.
  KillableWorker none{std::nullopt};
  EXPECT_EQ(runUntilComplete(none.run(std::string(killable_jobs::testEcho), 1, 1s)), std::nullopt);
}

TEST_F(KillableWorkerTest, TextThatIsNotUtf8GivesNull) {
  // The bytes 0xFF and 0xFE never occur in UTF-8. A Json string can hold them, and by default
  // dump() throws on them, so the run has to turn this into null.
  EXPECT_EQ(run(std::string(killable_jobs::testEcho), std::string("\xff\xfe"), 1s), std::nullopt);
}

TEST_F(KillableWorkerTest, ParallelRunsKeepTheirOwnResults) {
  constexpr int kRuns = 12;
  std::vector<std::optional<Json>> results(kRuns);
  int finished = 0;
  // The captures live in the lambda object, not in the coroutine, so it must stay alive until the
  // loop below has seen all runs finish. The index is a parameter, so each coroutine has its own
  // copy.
  auto one = [&](int i) -> Task<void> {
    // Later runs answer sooner, so the answers arrive out of order; every
    // third run is stuck past its deadline. The others get a deadline a loaded
    // sanitizer build cannot reach.
    bool stuck = i % 3 == 2;
    // Run 0 sleeps 240 ms and run 10 only 40 ms. Runs 2, 5, 8 and 11 are the stuck ones.
    Json input = {{"value", {{"run", i}}}, {"sleepMs", stuck ? 20000 : (kRuns - i) * 20}};
    results[i] = co_await worker_.run(std::string(killable_jobs::testSleep), input, stuck ? 400ms : 30000ms);
    ++finished;
  };
  for (int i = 0; i < kRuns; ++i) spawn(one(i));
  while (finished < kRuns) iterateCurrentContext(true);
  for (int i = 0; i < kRuns; ++i) {
    if (i % 3 == 2) {
      EXPECT_EQ(results[i], std::nullopt) << i;
    } else {
      EXPECT_EQ(results[i], Json({{"run", i}})) << i;
    }
  }
  EXPECT_TRUE(noChildLeft());
}

TEST_F(KillableWorkerTest, TheHelperIsFoundBesideTheLoadedCode) {
  auto found = KillableWorker::locateHelper();
  ASSERT_TRUE(found.has_value());
  // canonical() resolves links and dot segments, so two spellings of the same file compare equal.
  EXPECT_EQ(std::filesystem::canonical(*found), std::filesystem::canonical(LUMAREX_WORKER_PATH));
  EXPECT_EQ(runUntilComplete(runKillableWorker(std::string(killable_jobs::testEcho), "x", 5s)), Json("x"));
}

// Input the app would never send, straight to the helper: each ends it with
// a status of its own, never a signal, and well before the deadline.
TEST(WorkerHelperTest, HostileInputEndsTheHelperWithAStatus) {
  struct Case {
    const char* name;
    std::string kind;
    std::string input;
    int exitCode;
    std::string out;
  };
  const std::string deep = "{\"value\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  // Nesting that is too deep ends with 65 and an unusable sleepMs with 70, both without output.
  // The lowest 64-bit integer is still a valid sleepMs: the job answers 7 without a wait. The last
  // case nests exactly to the limit, which must still pass.
  const Case cases[] = {
      {"deep echo", std::string(killable_jobs::testEcho), deep, 65, ""},
      {"deep sleep", std::string(killable_jobs::testSleep), "{\"sleepMs\": 0, \"value\": " + deep + "}", 65, ""},
      {"lowest sleep", std::string(killable_jobs::testSleep), R"({"sleepMs": -9223372036854775808, "value": 7})", 0,
       "7"},
      {"real sleep", std::string(killable_jobs::testSleep), R"({"sleepMs": 1e300, "value": 7})", 70, ""},
      {"text sleep", std::string(killable_jobs::testSleep), R"({"sleepMs": "5", "value": 7})", 70, ""},
      {"echo at the depth limit", std::string(killable_jobs::testEcho),
       std::string(kOwnJsonMaxDepth, '[') + std::string(kOwnJsonMaxDepth, ']'), 0,
       std::string(kOwnJsonMaxDepth, '[') + std::string(kOwnJsonMaxDepth, ']')},
  };
  for (const auto& c : cases) {
    auto result =
        programs::run({.argv = {LUMAREX_WORKER_PATH, c.kind}, .deadline = std::chrono::seconds(10), .input = c.input});
    EXPECT_EQ(result.outcome, programs::Result::Outcome::exited) << c.name << ": " << result.describe();
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.name;
  }
}

TEST(ExifWorkerDeadlineTest, GrowsBy50MsPerFile) {
  // The deadline is 2000 ms plus 50 ms per file, so 200 files give 2000 + 10000 = 12000 ms.
  EXPECT_EQ(exifWorkerDeadline(0), 2000ms);
  EXPECT_EQ(exifWorkerDeadline(1), 2050ms);
  EXPECT_EQ(exifWorkerDeadline(200), 12000ms);
}

}  // namespace
}  // namespace lumarex
