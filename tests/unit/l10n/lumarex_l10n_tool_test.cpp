// The lumarex-l10n developer tool, run as a real process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/programs.hpp"

namespace lumarex {
namespace {

// Runs the built program and returns its exit code and both output streams. Each argument is its
// own argv entry, so a text such as "Summer & co" needs no quoting.
programs::Result tool(std::vector<std::string> args) {
  programs::Run run;
  run.argv = {LUMAREX_L10N_TOOL};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.deadline = std::chrono::seconds(30);
  return programs::run(run);
}

TEST(LumarexL10nTool, CheckReportsEveryKeyInSixLanguagesWithoutGaps) {
  const auto result = tool({"check"});
  ASSERT_TRUE(result.succeeded()) << result.describe() << result.err;
  // The line break closes the number, so 13420 would not match. A key added to the catalogue needs
  // a new count here.
  EXPECT_THAT(result.out, ::testing::HasSubstr("keys: 1342\n"));
  EXPECT_THAT(result.out, ::testing::HasSubstr("languages: 6\n"));
  EXPECT_THAT(result.out, ::testing::HasSubstr("gaps: 0\n"));
}

TEST(LumarexL10nTool, RendersWithArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"render", "de", "cameraImportProgressLabel", "1234567", "3"}, "Medien werden importiert: 1234567 von 3\n"},
      {{"render", "ro", "albumMediaSummary", "3", "0", "3"}, "3 elemente (0 fotografii, 3 videoclipuri)\n"},
      {{"render", "en_GB", "albumDeletedMessage", "Summer & co"}, "Deleted Summer & co.\n"},
      {{"render", "mo", "appTitle"}, "Lumarex\n"},
  };
  for (const auto& c : cases) {
    const auto result = tool(c.args);
    EXPECT_TRUE(result.succeeded()) << c.args[2] << ": " << result.err;
    EXPECT_EQ(result.out, c.out);
  }
}

TEST(LumarexL10nTool, RefusesBadRequestsWithAReason) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string error;
  };
  // Exit code 1 is for a well-formed request that the catalogue cannot answer, 2 for a wrong
  // command line: an unknown command, a wrong number of arguments or a count written as 1,000.
  const Case cases[] = {
      {{"render", "ja", "appTitle"}, 1, "no catalogue for \"ja\""},
      {{"render", "en", "noSuchKey"}, 1, "no key \"noSuchKey\""},
      {{"render", "en", "albumItemCount", "1,000"}, 2, "must be a whole number"},
      {{"render", "en", "albumItemCount"}, 2, "takes 1 argument(s), not 0"},
      {{"frobnicate"}, 2, "usage:"},
  };
  for (const auto& c : cases) {
    const auto result = tool(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0];
    EXPECT_THAT(result.err, ::testing::HasSubstr(c.error));
    // Standard output stays empty on a refusal, so a script that captures it does not take an
    // error for a text.
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace lumarex
