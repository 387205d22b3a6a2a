/*
 * Checks how programs are looked up and run: which PATH entries count, how arguments, input and
 * output pass through, and what a deadline ends. Each test works inside a new scratch folder that
 * is also its current directory, so a lookup that honoured relative entries would find the
 * programs planted there. The run tests start real system tools and judge them by the returned
 * result, and the deadline tests also by the state of the processes.
 */
#include "core/programs.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/files.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = programs::Result::Outcome;

class ProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-programs-XXXXXX";
    dir_ = mkdtemp(pattern);
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Steps out of the scratch folder before deleting it, so later tests do not start in a
    // directory that is gone.
    fs::current_path(oldCwd_);
    fs::remove_all(dir_);
  }
  fs::path makeProgram(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    auto p = folder / name;
    files::writeAtomically(p, "#!/bin/sh\necho planted\n", 0755);
    return p;
  }
  fs::path dir_;
  fs::path oldCwd_;
};

TEST_F(ProgramsTest, OnlyAbsolutePathEntriesAreSearched) {
  // These two are bait: "." or an empty entry would find the first and "bin" the second. Only the
  // copy under the absolute entry may be returned.
  makeProgram(dir_, "magick");
  makeProgram(dir_ / "bin", "magick");
  auto real = makeProgram(dir_ / "real", "magick");
  struct Case {
    std::string path;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {".", std::nullopt},
      {"", std::nullopt},
      {"bin", std::nullopt},
      {":bin:.", std::nullopt},
      {".:" + (dir_ / "real").string(), real},
      {"bin::" + (dir_ / "real").string() + ":.", real},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(programs::find("magick", c.path), c.expected) << "PATH=" << c.path;
  }
}

TEST_F(ProgramsTest, ANameWithASlashMustBeAbsolute) {
  auto p = makeProgram(dir_ / "real", "tool");
  EXPECT_EQ(programs::find(p.string(), ""), p);
  // The file exists below both the current directory and the PATH entry, and is still refused
  // because the name is relative.
  EXPECT_EQ(programs::find("real/tool", (dir_).string()), std::nullopt);
}

TEST_F(ProgramsTest, AMissingProgramIsAnOrdinaryFailure) {
  auto r = programs::run({.argv = {"lumarex-no-such-program"}});
  EXPECT_EQ(r.outcome, Outcome::notFound);
  EXPECT_FALSE(r.succeeded());
}

TEST_F(ProgramsTest, ArgumentsReachTheProgramUntouchedByAShell) {
  // printf reuses its format for each further argument, so three arguments give three bars, and
  // each bar marks where one ended.
  auto r = programs::run({.argv = {"printf", "%s|", "$HOME", "a b", "; rm -rf /"}});
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.out, "$HOME|a b|; rm -rf /|");
}

TEST_F(ProgramsTest, ReportsStatusStreamsAndInput) {
  // cat stops only at the end of its input, so exit code 3 also shows that the input was closed
  // after the text.
  auto r = programs::run({.argv = {"sh", "-c", "cat; echo oops >&2; exit 3"}, .input = "fed through stdin"});
  EXPECT_EQ(r.outcome, Outcome::exited);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "fed through stdin");
  EXPECT_EQ(r.err, "oops\n");
}

TEST_F(ProgramsTest, AProgramPastItsDeadlineIsKilledAndReaped) {
  auto start = std::chrono::steady_clock::now();
  // The shell prints its own process id and exec keeps that id for sleep, so the number names the
  // very process the deadline has to end.
  auto r = programs::run({.argv = {"sh", "-c", "echo $$; exec sleep 30"}, .deadline = 300ms});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(r.outcome, Outcome::timedOut);
  pid_t pid = std::stoi(r.out);
  // Reaped, not a zombie: the process id no longer exists at all.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(ProgramsTest, TheDeadlineAlsoKillsWhatTheProgramStarted) {
  // The sleep is a child of the shell, so killing the shell alone would leave it running.
  auto r = programs::run({.argv = {"sh", "-c", "sleep 30 & echo $!; wait"}, .deadline = 300ms});
  EXPECT_EQ(r.outcome, Outcome::timedOut);
  pid_t helper = std::stoi(r.out);
  bool gone = false;
  // The orphaned helper is reaped by another process in its own time, hence the polling for up to
  // 200 times 10 ms, about 2 s. A missing stat entry or state Z counts as gone.
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
    std::string pid, comm, state;
    gone = !(stat >> pid >> comm >> state) || state == "Z";
    if (!gone) usleep(10'000);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace lumarex
