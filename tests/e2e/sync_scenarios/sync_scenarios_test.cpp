// The sync fault-injection scenarios: one test per file of scenarios/, run
// against lumarex-sync devices and the test service as programs, each
// checked against its expectation in golden/ and against the invariants
// every scenario keeps. LUMAREX_UPDATE_GOLDEN=1 rewrites the expectations.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "device_process.hpp"
#include "scenario_invariants.hpp"
#include "scenario_script.hpp"
#include "scenario_world.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

// Each .scn script becomes one gtest parameter. Its test parses the script, runs the steps in a
// ScenarioWorld under a fresh temporary folder, finishes the world and then checks its golden text
// and its list of failures. The remaining tests feed inline scripts to the parser and the
// invariants, compare listings built by hand, or start lumarex-sync directly and read its exit
// status and log. ScenarioRoot owns the folder in use, so it is declared before the world or
// process that works in it and is destroyed after it.
const fs::path kScenarios = fs::path(LUMAREX_SCENARIO_DIR) / "scenarios";
const fs::path kGolden = fs::path(LUMAREX_SCENARIO_DIR) / "golden";

// Runs while gtest registers its tests. A scenario folder that cannot be opened gives an empty
// list instead of an exception.
std::vector<std::string> scenarioNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kScenarios, error)) {
    if (entry.path().extension() == ".scn") names.push_back(entry.path().stem().string());
  }
  // Directory order is unspecified; sorting gives the same test order on every machine.
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty has to check that itself.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A private folder, removed when the scenario passed.
class ScenarioRoot {
 public:
  ScenarioRoot() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/lumarex-scenario-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~ScenarioRoot() {
    if (keep_) return;
    // The error_code overload keeps a filesystem error from being thrown out of the destructor,
    // which would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Only the golden test calls this; the other tests remove their folder even when they fail.
  void keep() { keep_ = true; }

 private:
  fs::path path_;
  bool keep_ = false;
};

ScenarioPrograms programs() {
  return {LUMAREX_SYNC, LUMAREX_TEST_SERVICE};
}

std::string failureText(const std::vector<std::string>& failures) {
  std::string text;
  for (const std::string& failure : failures) text += failure + "\n";
  return text;
}

class SyncScenarioTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SyncScenarioTest, KeepsTheInvariantsAndItsGolden) {
  const std::string name = GetParam();
  // A scenario the engine cannot pass yet says so on a line of its own.
  const std::string text = readText(kScenarios / (name + ".scn"));
  // The marker is looked for before parsing, so a disabled script may hold steps the parser would
  // refuse. The marker is 12 characters long: found at 0 with the line ending at 30, the reason is
  // the 18 characters from 12. With no newline after it the count becomes huge and substr stops at
  // the end of the text.
  const auto disabled = text.find("# disabled: ");
  if (disabled != std::string::npos)
    GTEST_SKIP() << text.substr(disabled + 12, text.find('\n', disabled) - disabled - 12);
  const auto started = std::chrono::steady_clock::now();
  std::vector<ScenarioStep> steps;
  // A refused script fails this one test with its file and line; FAIL also leaves the test body,
  // so nothing runs with empty steps.
  try {
    steps = readScenario(kScenarios / (name + ".scn"));
  } catch (const ScenarioError& error) {
    FAIL() << error.what();
  }
  // A non-empty answer is the reason to skip, and it is asked for before a folder or a world is
  // made.
  const std::string unavailable = ScenarioEnvironment::unavailable(steps);
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  ScenarioRoot root;
  ScenarioWorld world(programs(), name, root.path());
  world.run(steps);
  // The golden text and the failures are read only after finish, once the run is complete.
  world.finish();
  const std::string golden = world.golden();
  const fs::path goldenFile = kGolden / (name + ".txt");
  const char* update = std::getenv("LUMAREX_UPDATE_GOLDEN");
  // Only the exact value 1 rewrites. The null check comes first because a std::string must not be
  // built from a null pointer.
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(goldenFile, std::ios::binary | std::ios::trunc) << golden;
  } else {
    // readText cannot tell a missing file from an empty one, so without this check an empty result
    // would match a golden that does not exist.
    EXPECT_TRUE(fs::exists(goldenFile)) << goldenFile << " is missing; LUMAREX_UPDATE_GOLDEN=1 writes it";
    EXPECT_EQ(golden, readText(goldenFile)) << "the end differs from " << goldenFile;
  }
  // Checked in both modes, so rewriting the goldens does not hide a broken invariant.
  EXPECT_TRUE(world.failures().empty()) << failureText(world.failures());
  // Has to follow every check above, since it asks whether any of them failed, and to come before
  // root goes out of scope and deletes the folder.
  if (HasFailure()) {
    root.keep();
    std::cout << "kept " << root.path() << " for a look\n";
  }
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "scenario " << name << ": " << took << " s wall time\n";
}

// gtest accepts only letters, digits and underscores here, so "a-b.c" becomes "a_b_c". Scenarios
// whose names differ only in replaced characters would collide, and gtest refuses duplicate names.
// The cast is needed because isalnum is undefined for negative char values.
std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SyncScenarioTest, ::testing::ValuesIn(scenarioNames()), testName);

// The runner itself: what it must refuse and what its invariants must catch.
TEST(SyncScenarioRunnerTest, AnUnknownLineFailsNamingFileAndLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"a add S/x.jpg\na jump S/x.jpg\n", "case.scn:2: unknown step \"a jump S/x.jpg\""},
      {"# fine\n\nservice reboot\n", "case.scn:3: unknown step \"service reboot\""},
      {"a add\n", "case.scn:1: unknown step \"a add\""},
      {"a sync expect\n", "case.scn:1: unknown step \"a sync expect\""},
      {"a sync at 5\n", "case.scn:1: unknown step \"a sync at 5\""},
      {"expect requests PUT /blob/*\n", "case.scn:1: unknown step \"expect requests PUT /blob/*\""},
      {"ab add S/x.jpg\n", "case.scn:1: unknown step \"ab add S/x.jpg\""},
      {"a tmpfs 64\n", "case.scn:1: unknown step \"a tmpfs 64\""},
      {"a faketime\n", "case.scn:1: unknown step \"a faketime\""},
      {"a park-on GET\n", "case.scn:1: unknown step \"a park-on GET\""},
      {"expect reconciles-at-most\n", "case.scn:1: unknown step \"expect reconciles-at-most\""},
      {"a sync api-timeout\n", "case.scn:1: unknown step \"a sync api-timeout\""},
      {"a sync stall-limit 2s\n", "case.scn:1: unknown step \"a sync stall-limit 2s\""},
      {"a sync transfer-timeout -1\n", "case.scn:1: unknown step \"a sync transfer-timeout -1\""},
      {"a sign-out now\n", "case.scn:1: unknown step \"a sign-out now\""},
      {"a sign-out-on GET\n", "case.scn:1: unknown step \"a sign-out-on GET\""},
      {"a delete-album-in-app\n", "case.scn:1: unknown step \"a delete-album-in-app\""},
  };
  for (const auto& each : cases) {
    try {
      parseScenario(each.text, "case.scn");
      // Reached only when parseScenario returned without throwing. The failure is not fatal, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted: " << each.text;
    } catch (const ScenarioError& error) {
      EXPECT_EQ(std::string(error.what()), each.message);
    }
  }
  const auto steps = parseScenario("a add Summer/one%FF.jpg 4\nservice fault {\"kind\": \"status\"}\nmark\n", "ok.scn");
  ASSERT_EQ(steps.size(), 3u);
  // %FF stands for one byte that is not valid UTF-8, so a script can name files that plain text
  // could not spell.
  EXPECT_EQ(decodePath(steps[0].words[0]), "Summer/one\xff.jpg");
  // The JSON after "service fault" stays one word in spite of the space inside it.
  EXPECT_EQ(steps[1].words, std::vector<std::string>{"{\"kind\": \"status\"}"});
  const auto limited = parseScenario(
      "b sync expect connection api-timeout 2 transfer-timeout 5 stall-limit 3\nb sign-out\n"
      "b sign-out-on GET /blob/* after 100\n",
      "limits.scn");
  ASSERT_EQ(limited.size(), 3u);
  // The device letter and "sync" are not counted: "expect connection" gives two words and the
  // three limits with their values six.
  EXPECT_EQ(limited[0].words.size(), 8u);
}

// A time limit lumarex-sync cannot take ends it with status 2 and one line
// that names the option, before anything else happens.
TEST(SyncToolOptionsTest, ABadTimeLimitIsRefusedWithStatusTwo) {
  // 0 and 86401 sit just outside the accepted range; the others are a sign, a unit, a fraction and
  // an empty value.
  const struct {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"--api-timeout", "0"}, "--api-timeout takes whole seconds from 1 to 86400, not \"0\""},
      {{"--api-timeout", "-3"}, "--api-timeout takes whole seconds from 1 to 86400, not \"-3\""},
      {{"--transfer-timeout", "2s"}, "--transfer-timeout takes whole seconds from 1 to 86400, not \"2s\""},
      {{"--transfer-timeout", "1.5"}, "--transfer-timeout takes whole seconds from 1 to 86400, not \"1.5\""},
      {{"--stall-limit", "86401"}, "--stall-limit takes whole seconds from 1 to 86400, not \"86401\""},
      {{"--stall-limit", ""}, "--stall-limit takes whole seconds from 1 to 86400, not \"\""},
  };
  ScenarioRoot root;
  int run = 0;
  for (const auto& each : cases) {
    std::vector<std::string> argv = {LUMAREX_SYNC, "--home", (root.path() / "home").string()};
    argv.insert(argv.end(), each.options.begin(), each.options.end());
    argv.push_back("status");
    // One log per run, options-1.log, options-2.log and so on, because the whole text of each is
    // compared below.
    const fs::path log = root.path() / ("options-" + std::to_string(++run) + ".log");
    DeviceProcess tool(argv, {{"PATH", "/usr/bin:/bin"}}, log.string());
    const auto status = tool.waitStatus(60000);
    ASSERT_TRUE(status) << each.message;
    // The status is in the form wait reports, so WIFEXITED has to hold before WEXITSTATUS means
    // anything.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << each.message;
    EXPECT_EQ(readText(log), std::string("lumarex-sync: ") + each.message + "\n");
  }
  // One look after the loop is enough because all runs share this home.
  EXPECT_FALSE(fs::exists(root.path() / "home" / ".local")) << "a refused option wrote nothing";
}

// A pid file left by a process that ended may name an id another program
// has since: "stop" asks only a process of this program.
TEST(SyncToolOptionsTest, StopLeavesAnotherProgramAlone) {
  ScenarioRoot root;
  const fs::path home = root.path() / "home";
  const fs::path support = home / ".local/share/app.lumarex.linux";
  fs::create_directories(support);
  DeviceProcess other({"/bin/sleep", "60"}, {{"PATH", "/usr/bin:/bin"}}, (root.path() / "sleep.log").string());
  // The temporary stream closes at the end of this statement, so the pid is on disk before the
  // tool starts.
  std::ofstream(support / "sync_tool.pid") << other.pid() << "\n";
  const fs::path log = root.path() / "stop.log";
  DeviceProcess tool({LUMAREX_SYNC, "--home", home.string(), "stop"}, {{"PATH", "/usr/bin:/bin"}}, log.string());
  const auto status = tool.waitStatus(60000);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(readText(log), "nothing runs in this home\n");
  // A wait of 0 only polls: an ended process would give a status, so an empty answer means sleep
  // still runs.
  EXPECT_FALSE(other.waitStatus(0)) << "the other program was signalled";
}

// A device's second file of one name, "name (N).ext", is the service's
// "name.ext"; any other name is compared as it is.
TEST(SyncScenarioRunnerTest, ANumberedCopyCountsAsItsSyncedName) {
  // Only a space and digits in brackets before the extension count as a number. The rule works on
  // the device's side alone: "one (2).jpg" there stands for "one.jpg", so it differs even from a
  // service file called "one (2).jpg".
  const struct {
    const char* onDevice;
    const char* onService;
    bool same;
  } cases[] = {
      {"one (2).jpg", "one.jpg", true},      {"one (12).jpg", "one.jpg", true}, {"one (2)", "one", true},
      {"one (x).jpg", "one.jpg", false},     {"one ().jpg", "one.jpg", false},  {"one(2).jpg", "one.jpg", false},
      {"one (2).jpg", "one (2).jpg", false}, {"one.jpg", "one.jpg", true},
  };
  for (const auto& each : cases) {
    DeviceViews devices;
    // Folder and content are equal on both sides, so only the file name can make a difference.
    devices["a"].files = {{"Summer", each.onDevice, "ab"}};
    const std::vector<ListedFile> service = {{"Summer", each.onService, "ab"}};
    EXPECT_EQ(listingDifferences(devices, service).empty(), each.same) << each.onDevice << " / " << each.onService;
  }
}

// Matches a part of a failure, since the expected texts give only its beginning; an empty list
// mentions nothing.
bool mentions(const std::vector<std::string>& failures, const std::string& text) {
  return std::any_of(failures.begin(), failures.end(),
                     [&](const std::string& failure) { return failure.find(text) != std::string::npos; });
}

// A file gone behind the engine's back (as a lossy engine would lose it)
// fails invariant 1; bytes the service holds twice fail invariant 2.
TEST(SyncScenarioRunnerTest, TheInvariantsCatchALossAndADuplicate) {
  const struct {
    const char* steps;
    const char* caught;
  } cases[] = {
      {"a add Summer/one.jpg\na add Summer/two.jpg\na sync\na lose Summer/one.jpg\n", "no loss: lost on a"},
      {"a add Summer/one.jpg\na sync\nservice plant-duplicate Summer/one.jpg\n", "no duplicate: the service holds"},
  };
  for (const auto& each : cases) {
    ScenarioRoot root;
    ScenarioWorld world(programs(), "self-check", root.path());
    world.run(parseScenario(each.steps, "self-check.scn"));
    // Failures are the wanted result here, so no golden is compared and the test passes once the
    // expected invariant has reported.
    world.finish();
    EXPECT_TRUE(mentions(world.failures(), each.caught)) << each.steps << failureText(world.failures());
  }
}

}  // namespace
}  // namespace lumarex::testing
