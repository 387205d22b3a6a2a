// The sync indicator of the real app, end to end: the real runner and app
// (seen through the start-up probe) over a private home signed in to the
// test service as its own program. The indicator turns while the service
// holds a run's first call, shows the warning after a run the service
// failed with a 500, and shows nothing after a clean run; each state is
// kept as a screenshot in English and German, light and midnight.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "probe_dump.hpp"
#include "runner_harness.hpp"
#include "service_process.hpp"
#include "story.hpp"
#include "story_driver.hpp"
#include "x_input.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kEmail = "indicator@example.com";
constexpr const char* kPassword = "indicator-pass-1";
constexpr const char* kButton = "sync-status-button";

// One run of the app through the probe.
class AppRun : public ProbeWatch {
 public:
  AppRun(RunnerSandbox& sandbox, const std::string& label, std::map<std::string, std::string> env)
      : ProbeWatch(sandbox.root() + "/probe-" + label + ".txt") {
    env["LUMAREX_PROBE_APP"] = LUMAREX_REAL_APP;
    env["LUMAREX_PROBE_DUMP"] = path();
    child_ = &sandbox.launch({}, "", "", LUMAREX_PROBE_LIBRARY, env);
  }
  Child& child() { return *child_; }

 private:
  Child* child_ = nullptr;
};

bool turning(const ProbeDump& d) {
  return d.screenRect(kButton).has_value() && !d.enabled(kButton);
}
bool warning(const ProbeDump& d) {
  return d.enabled(kButton);
}
bool nothingShown(const ProbeDump& d) {
  return d.topRoute() == "/home" && !d.screenRect(kButton).has_value();
}

struct Look {
  std::string language;
  std::string theme;
};

class SyncIndicatorE2eTest : public ::testing::TestWithParam<Look> {};

TEST_P(SyncIndicatorE2eTest, TurnsWhileARunIsHeldWarnsAfterAFailureAndClearsAfterACleanRun) {
  const Look look = GetParam();
  RunnerSandbox sandbox;
  ASSERT_TRUE(sandbox.startOpenbox());
  ServiceProcess service(LUMAREX_TEST_SERVICE, fs::path(sandbox.root()) / "service");
  ASSERT_TRUE(service.started()) << service.output();
  ASSERT_TRUE(
      service.control("POST", "/accounts", Json{{"email", kEmail}, {"password", kPassword}, {"syncEnabled", true}})
          .is_object());

  // The home as the app finds it: set up, two pictures in an album, and
  // signed in by lumarex-sync, which keeps the session in the preferences
  // as the app does in a test run.
  const std::map<std::string, std::string> env = {{"LUMAREX_SERVICE_URL", service.url()},
                                                  {"LUMAREX_SERVICE_CA_FILE", service.caFile().string()},
                                                  {"LUMAREX_TEST_RUN", "1"}};
  const fs::path root = sandbox.root();
  const fs::path album = root / "home" / "Pictures" / "Lumarex" / "Harbour";
  fs::create_directories(album);
  for (int i = 0; i < 2; ++i) std::ofstream(album / ("boat-" + std::to_string(i) + ".jpg")) << "boat " << i;
  {
    std::map<std::string, std::string> toolEnv = env;
    toolEnv.insert({{"PATH", g_getenv("PATH")},
                    {"HOME", (root / "home").string()},
                    {"XDG_DATA_HOME", (root / "data").string()},
                    {"XDG_CONFIG_HOME", (root / "config").string()},
                    {"XDG_STATE_HOME", (root / "state").string()},
                    {"XDG_CACHE_HOME", (root / "cache").string()}});
    Child signIn({LUMAREX_SYNC, "sign-in", kEmail, kPassword, "desktop"}, toolEnv, root.string(),
                 (root / "sign-in.log").string());
    ASSERT_EQ(signIn.waitExit(60000), 0) << readWholeFile(root / "sign-in.log");
  }
  const fs::path preferences = root / "data" / "app.lumarex.linux" / "preferences.json";
  Json prefs = Json::parse(readWholeFile(preferences), nullptr, false);
  ASSERT_TRUE(prefs.is_object()) << readWholeFile(preferences);
  prefs["lumarex.installed"] = true;
  prefs["settings.library_setup_completed"] = true;
  prefs["settings.language"] = look.language;
  prefs["settings.theme"] = look.theme;
  std::ofstream(preferences, std::ios::trunc) << prefs.dump();

  const fs::path artifacts = storyArtifactFolder("sync-indicator-" + look.language + "-" + look.theme);
  fs::remove_all(artifacts);
  fs::create_directories(artifacts);
  XInput input(sandbox.display());
  ASSERT_TRUE(input.ready()) << input.problem();
  Story story("Sync indicator story (" + look.language + ", " + look.theme + ")",
              [&](const std::string& label) { input.screenshot((artifacts / (label + ".png")).string()); });
  story.expectSteps(4);

  // The start-up run's first call is held until the test lets it go.
  const Json parked = service.control(
      "POST", "/faults", Json{{"kind", "park"}, {"method", "GET"}, {"path", "/sync/status"}, {"times", 1}});
  ASSERT_TRUE(parked.is_object());
  std::optional<AppRun> app;
  app.emplace(sandbox, "first", env);
  StoryDriver user(input, [&]() -> const ProbeWatch& { return *app; });

  story.step("the indicator turns while the run is held", [&]() -> std::string {
    if (!service.control("POST", "/wait", Json{{"parked", 1}, {"limitMs", 60000}}).is_object())
      return "the app never asked for the sync status";
    if (!app->waitFor([](const ProbeDump& d) { return d.mapped() && d.active(); }, 30000))
      return "the window never got the focus";
    if (!app->waitFor(turning, 30000)) return "the indicator did not turn: " + app->dump().text();
    return {};
  });

  story.step("after the clean run nothing shows", [&]() -> std::string {
    service.control("POST", "/release", Json::object());
    if (!app->waitFor(nothingShown, 60000)) return "the indicator still shows: " + app->dump().text();
    return {};
  });

  // The next start's run fails: every status call answers 500.
  story.step("after a run the service failed the warning shows", [&]() -> std::string {
    app->child().stop();
    service.control("POST", "/faults",
                    Json{{"kind", "status"}, {"method", "GET"}, {"path", "/sync/status"}, {"status", 500}});
    app.emplace(sandbox, "second", env);
    if (!app->waitFor([](const ProbeDump& d) { return d.mapped() && d.active(); }, 30000))
      return "the window never got the focus";
    if (!app->waitFor(warning, 60000)) return "no warning showed: " + app->dump().text();
    return {};
  });

  // The service answers again; the user retries from the problem dialog.
  story.step("retried from the problem dialog, the clean run clears it", [&]() -> std::string {
    service.control("DELETE", "/faults");
    if (auto problem = user.openWidget(kButton, "", "sync-problem-dialog"); !problem.empty()) return problem;
    user.settled("sync-problem-retry", "sync-problem-dialog");
    story.midway("the problem dialog");
    if (auto problem = user.press("sync-problem-retry", "sync-problem-dialog"); !problem.empty()) return problem;
    if (!app->waitFor(nothingShown, 60000)) return "the indicator still shows: " + app->dump().text();
    return {};
  });
  EXPECT_TRUE(story.going());
}

INSTANTIATE_TEST_SUITE_P(Looks, SyncIndicatorE2eTest,
                         ::testing::Values(Look{"en", "light"}, Look{"de", "light"}, Look{"en", "midnight"},
                                           Look{"de", "midnight"}),
                         [](const ::testing::TestParamInfo<Look>& info) {
                           return info.param.language + "_" + info.param.theme;
                         });

}  // namespace
}  // namespace lumarex::testing
