// The two readers of the app's own files - the app library's and the
// runner's - over every shape a hostile user can leave at a file's place.
// Each read runs in a child process with a deadline, so a read that waits
// forever fails the case instead of stalling the run.
#include "core/own_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "runner/own_file.hpp"
#include "support/hostile/bounded_child.hpp"
#include "support/hostile/hostile_fixture.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both readers get this limit, 65536 bytes, and a file of exactly that size still fits.
constexpr std::size_t kCap = 64 * 1024;

// A read as "status size".
std::string appRead(const fs::path& file) {
  // The exceptions become words because the answer has to travel out of a child process as text.
  try {
    return "read " + std::to_string(readOwnFile(file, kCap).size());
  } catch (const OwnFileMissing&) {
    return "missing";
  } catch (const OwnFileNotRegular&) {
    return "notRegular";
  } catch (const OwnFileTooLarge&) {
    return "tooLarge";
  } catch (const OwnFileUnreadable&) {
    return "unreadable";
  }
}

// This reader answers with a status instead of exceptions. It is put into the same words as
// appRead, so one expected text serves both.
std::string runnerRead(const fs::path& file) {
  const auto result = runner::read_own_file(file.c_str(), kCap);
  switch (result.status) {
    case runner::OwnFileStatus::read:
      return "read " + std::to_string(result.bytes.size());
    case runner::OwnFileStatus::missing:
      return "missing";
    case runner::OwnFileStatus::notRegular:
      return "notRegular";
    case runner::OwnFileStatus::tooLarge:
      return "tooLarge";
    case runner::OwnFileStatus::unreadable:
      return "unreadable";
  }
  // Reached only by a status that is none of the enumerators; the text matches no expectation, so
  // the case fails.
  return "?";
}

struct ReadCase {
  HostileShape shape;
  std::string expected;
};

// googletest finds this by argument-dependent lookup and prints the shape's name in place of the
// raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << shapeName(c.shape);
}

class OwnFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OwnFileReadTest, BothReadersGiveTheSameTypedAnswerPromptly) {
  const auto& c = GetParam();
  for (const auto& [reader, read] : {std::pair{"app", &appRead}, std::pair{"runner", &runnerRead}}) {
    // Each reader gets a folder of its own, so nothing the first one does can colour the second
    // one's result.
    HostileFolder folder;
    const auto file = folder.own() / "file";
    folder.make(c.shape, file);
    // Taken before the read and compared after it, to show that the read changed nothing outside
    // the app's own folder.
    const auto before = folder.elsewhereContents();
    // `read = read` turns the structured binding into an ordinary variable, since lambdas could
    // not capture such bindings before C++20. The child sends its answer through the descriptor
    // because an expectation failing there would not reach this process.
    const auto outcome = runInChild(
        [&, read = read](int fd) {
          report(fd, read(file));
          return 0;
        },
        10s);
    EXPECT_TRUE(outcome.finished) << reader << ": the read did not end";
    EXPECT_TRUE(outcome.exited && outcome.exitCode == 0) << reader << ": signal " << outcome.signal;
    EXPECT_EQ(outcome.report, c.expected) << reader;
    // The figure is in kilobytes, so the bound is 256 MiB: an oversized file has to be refused
    // without being pulled into memory.
    EXPECT_LT(outcome.maxRssKb, 256 * 1024) << reader;
    EXPECT_EQ(folder.elsewhereContents(), before) << reader;
    EXPECT_FALSE(fs::exists(folder.absentTarget())) << reader;
  }
}

// Links count as not regular whatever they point to. Otherwise size alone decides and content is
// not judged: the 20034 bytes of nesting, the broken UTF-8 and the text with a NUL are all read
// whole, while parsing is left to others.
INSTANTIATE_TEST_SUITE_P(
    Shapes, OwnFileReadTest,
    ::testing::Values(ReadCase{HostileShape::fifo, "notRegular"}, ReadCase{HostileShape::folder, "notRegular"},
                      ReadCase{HostileShape::linkElsewhere, "notRegular"},
                      ReadCase{HostileShape::danglingLink, "notRegular"}, ReadCase{HostileShape::socket, "notRegular"},
                      ReadCase{HostileShape::empty, "read 0"}, ReadCase{HostileShape::huge, "tooLarge"},
                      ReadCase{HostileShape::deepNesting, "tooLarge"},
                      ReadCase{HostileShape::middleNesting, "read 20034"},
                      ReadCase{HostileShape::invalidUtf8, "read 55"},
                      ReadCase{HostileShape::nulThenGarbage, "read 23"}),
    [](const auto& info) { return std::string(shapeName(info.param.shape)); });

// The edges of the size cap, a file that is not there, and a path through a
// file, which the system refuses.
TEST(OwnFileReadEdges, SizeCapMissingAndRefused) {
  HostileFolder folder;
  const auto atCap = folder.own() / "at-cap";
  const auto overCap = folder.own() / "over-cap";
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before anything reads it.
  std::ofstream(atCap, std::ios::binary) << std::string(kCap, 'a');
  std::ofstream(overCap, std::ios::binary) << std::string(kCap + 1, 'a');
  // The cap is inclusive: 65536 bytes are read and 65537 are too large. A path that runs through a
  // regular file is an error of its own and must not pass for a missing file.
  const std::pair<fs::path, std::string> cases[] = {
      {atCap, "read 65536"},
      {overCap, "tooLarge"},
      {folder.own() / "absent", "missing"},
      {atCap / "below", "unreadable"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(appRead(path), expected) << path;
    EXPECT_EQ(runnerRead(path), expected) << path;
  }
  EXPECT_EQ(readOwnFile(atCap, kCap), std::string(kCap, 'a'));
  // This variant answers a missing file with an empty optional where readOwnFile throws.
  EXPECT_EQ(readOwnFileIfPresent(folder.own() / "absent", OwnFileKind::preferences), std::nullopt);
}

// Opening for writing (the instance lock) refuses the same shapes and never
// makes a file at a link's target.
TEST(OwnFileWriteOpen, RefusesWhatIsNotARegularFile) {
  // The flag says whether opening should succeed; the empty regular file is the one shape that may
  // be opened.
  const std::pair<HostileShape, bool> cases[] = {
      {HostileShape::fifo, false},         {HostileShape::folder, false}, {HostileShape::linkElsewhere, false},
      {HostileShape::danglingLink, false}, {HostileShape::socket, false}, {HostileShape::empty, true},
  };
  for (const auto& [shape, opens] : cases) {
    HostileFolder folder;
    const auto file = folder.own() / "file";
    folder.make(shape, file);
    const auto before = folder.elsewhereContents();
    // Opening a FIFO for writing normally waits for a reader, so this too needs a child with a
    // deadline.
    const auto outcome = runInChild(
        [&](int fd) {
          try {
            ::close(openOwnFileForWriting(file, O_WRONLY | O_APPEND | O_CREAT));
            report(fd, "opened");
          } catch (const OwnFileNotRegular&) {
            report(fd, "notRegular");
          }
          return 0;
        },
        10s);
    EXPECT_TRUE(outcome.finished) << shapeName(shape);
    EXPECT_EQ(outcome.report, opens ? "opened" : "notRegular") << shapeName(shape);
    EXPECT_EQ(folder.elsewhereContents(), before) << shapeName(shape);
    // A plain open with O_CREAT follows a dangling link and creates its target, which would show
    // up here.
    EXPECT_FALSE(fs::exists(folder.absentTarget())) << shapeName(shape);
  }
}

}  // namespace
}  // namespace lumarex::testing
