// The account story, end to end: the real runner and the real app library
// (seen through the start-up probe) over a fresh private home, the loopback
// test service as its own program, and the real keyring daemon holding the
// session and the app lock. Every input is a real X event at a position the
// probe reports; every step keeps a screenshot. The story stops at the first
// step that fails, naming it; the checks after the story look at what the
// service received and at every file the app could have written.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "probe_dump.hpp"
#include "runner_harness.hpp"
#include "servers/secret_service/secret_service_peer.hpp"
#include "service_process.hpp"
#include "story.hpp"
#include "story_driver.hpp"
#include "support/secret_scan.hpp"
#include "x_input.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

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

// Every regular file below `folder`; links are not followed.
std::vector<fs::path> filesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file() && !it->is_symlink()) files.push_back(it->path());
  }
  return files;
}

// The calls of one step, "METHOD /path" under "/api", in order.
std::vector<std::string> callsOf(const std::vector<test_service::LoggedRequest>& requests, std::size_t from,
                                 std::size_t to) {
  std::vector<std::string> calls;
  for (std::size_t i = from; i < to && i < requests.size(); ++i) calls.push_back(requests[i].call());
  return calls;
}

// Whether `expected` appears in `calls` in this order (other calls may lie
// between).
bool inOrder(const std::vector<std::string>& calls, const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const auto& call : calls) {
    if (at < expected.size() && call == expected[at]) ++at;
  }
  return at == expected.size();
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

constexpr const char* kName = "Ada Lovelace";
constexpr const char* kEmail = "ada@example.com";
constexpr const char* kPassword = "Analytical-Engine-1843";
constexpr const char* kPin = "246810";
constexpr const char* kWrongPin = "135797";

TEST(AccountE2eTest, RegisterTurnOnTwoStepSignOutSignInLockAndStartAgain) {
  const AppLocalizations& english = lookupAppLocalizations("en");
  RunnerSandbox sandbox;
  ASSERT_TRUE(sandbox.startOpenbox());
  ServiceProcess service(LUMAREX_TEST_SERVICE, fs::path(sandbox.root()) / "service");
  ASSERT_TRUE(service.started()) << service.output();
  // The keyring daemon on a private bus of its own, unlocked; the app's
  // session bus is that bus, so the token and the lock's record go there.
  // The app's environment is the sandbox's own: LUMAREX_TEST_RUN, which this
  // test program sets for itself, does not reach it.
  SecretServicePeer keyring;
  const std::map<std::string, std::string> env = {{"LUMAREX_SERVICE_URL", service.url()},
                                                  {"LUMAREX_SERVICE_CA_FILE", service.caFile().string()},
                                                  {"DBUS_SESSION_BUS_ADDRESS", keyring.busAddress()}};

  const fs::path artifacts = storyArtifactFolder("account");
  fs::remove_all(artifacts);
  fs::create_directories(artifacts);
  XInput input(sandbox.display());
  ASSERT_TRUE(input.ready()) << input.problem();
  Story story("Account story",
              [&](const std::string& label) { input.screenshot((artifacts / (label + ".png")).string()); });

  std::optional<AppRun> app;
  app.emplace(sandbox, "first", env);
  // The user's steps at the probe's positions; `seen` is the description
  // the last one looked at.
  StoryDriver user(input, [&]() -> const ProbeWatch& { return *app; });
  std::optional<ProbeDump>& seen = user.seen();

  auto clickAt = [&](int x, int y) { return input.click(x, y); };
  // Types a PIN on the lock screen's pad.
  auto tapPin = [&](const std::string& pin) -> std::string {
    for (char digit : pin) {
      if (auto problem = user.press(std::string("pin-key-") + digit, "app-lock-screen"); !problem.empty())
        return problem;
    }
    return {};
  };

  // What the user saw of the secrets, for the scan at the end.
  std::set<std::string> shownSecrets;
  // The service's log length after each step, so that each step's calls can
  // be told apart.
  std::vector<std::size_t> logMarks{0};
  auto markLog = [&] { logMarks.push_back(service.requests().size()); };

  // The window manager has placed the window once it hands it the focus;
  // positions read before that are off by the frame.
  auto waitForWindow = [&]() -> std::string {
    if (!app->waitFor([](const ProbeDump& d) { return d.mapped() && d.active(); }, 20000))
      return "the window never got the focus";
    return {};
  };

  story.step("first-run setup keeps the suggested folder and opens sign-in", [&]() -> std::string {
    if (auto problem = waitForWindow(); !problem.empty()) return problem;
    if (auto problem = user.waitForRoute("/setup"); !problem.empty()) return problem;
    if (auto problem = user.press("firstRunSetupUseFolderAction"); !problem.empty()) return problem;
    return user.waitForRoute("/");
  });
  markLog();

  story.step("Create account, the mailed code, then home", [&]() -> std::string {
    if (auto problem = user.openRoute("createAccountButton", "LoginView", "/register"); !problem.empty())
      return problem;
    for (const auto& [field, text] :
         std::vector<std::pair<std::string, std::string>>{{"nameLabel", kName},
                                                          {"emailLabel", kEmail},
                                                          {"passwordLabel", kPassword},
                                                          {"passwordConfirmationLabel", kPassword}}) {
      if (auto problem = user.fill(field, text, "RegisterView"); !problem.empty()) return problem;
    }
    story.midway("the registration form");
    if (auto problem = user.press("createAccountButton", "RegisterView"); !problem.empty()) return problem;
    if (auto problem = user.waitForRoute("/login/code", 30000); !problem.empty()) return problem;
    std::string code;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while ((code = service.mailedCode(kEmail, "registration")).empty() && SteadyClock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (code.empty()) return "the service mailed no registration code";
    if (auto problem = user.fill("authCodeLabel", code, "LoginCodeView"); !problem.empty()) return problem;
    story.midway("the mailed code");
    if (auto problem = user.press("twoStepChallengeConfirmAction", "LoginCodeView"); !problem.empty()) return problem;
    return user.waitForRoute("/home");
  });
  markLog();

  story.step("Account, Options, security: turn on 2-step", [&]() -> std::string {
    if (auto problem = user.openRoute("app-top-bar-account", "", "/account"); !problem.empty()) return problem;
    if (auto problem = user.openRoute("account-options", "AccountView", "/settings"); !problem.empty()) return problem;
    if (auto problem = user.press("settings-category-security", "SettingsView"); !problem.empty()) return problem;
    if (auto problem = user.openWidget("two-step-enable", "", "TwoFactorSetupDialog"); !problem.empty()) return problem;
    // The service asks for the password before it hands out a secret.
    if (auto problem = user.fill("two-step-setup-password", kPassword, "TwoFactorSetupDialog"); !problem.empty())
      return problem;
    if (auto problem = user.press("two-step-setup-primary", "TwoFactorSetupDialog"); !problem.empty()) return problem;
    if (auto problem = user.waitForWidget("two-step-secret"); !problem.empty()) return problem;
    std::string secret = seen->labelText("two-step-secret").value_or("");
    std::erase(secret, ' ');
    if (secret.size() < 16) return "the set-up key shows as \"" + secret + "\"";
    shownSecrets.insert(secret);
    story.midway("the set-up key");
    const std::string code = service.currentTotp(kEmail);
    if (code.empty()) return "the service has no code for the pending secret";
    if (auto problem = user.fill("two-step-setup-code", code, "TwoFactorSetupDialog"); !problem.empty()) return problem;
    if (auto problem = user.press("two-step-setup-primary", "TwoFactorSetupDialog"); !problem.empty()) return problem;
    if (auto problem = user.waitForWidget("recovery-codes-list"); !problem.empty()) return problem;
    std::istringstream codes(seen->labelText("recovery-codes-list").value_or(""));
    std::string each;
    while (std::getline(codes, each)) {
      if (!each.empty()) shownSecrets.insert(each);
    }
    if (shownSecrets.size() < 2) return "no recovery codes shown";
    story.midway("the recovery codes");
    const auto dialog = seen->screenRect("RecoveryCodesDialog");
    if (auto problem = user.press("recovery-codes-done", "RecoveryCodesDialog"); !problem.empty()) return problem;
    if (!app->waitFor([](const ProbeDump& d) { return !d.screenRect("RecoveryCodesDialog"); }))
      return "Done did not close the recovery codes dialog (the dialog is " +
             std::to_string(dialog ? dialog->height : 0) + " px tall; is Done inside the window?)";
    if (auto problem = user.waitForWidget("two-step-disable"); !problem.empty())
      return "2-step did not turn on: " + problem;
    return {};
  });
  markLog();

  story.step("Account, Sign out, confirm: back at sign-in", [&]() -> std::string {
    if (auto problem = user.openRoute("backButtonLabel", "SettingsView", "/account"); !problem.empty()) return problem;
    if (auto problem = user.openWidget("account-sign-out", "AccountView", "LogoutConfirmationDialog"); !problem.empty())
      return problem;
    // Once it has faded in.
    user.settled("logout-confirm", "LogoutConfirmationDialog");
    story.midway("the sign-out question");
    if (auto problem = user.press("logout-confirm", "LogoutConfirmationDialog"); !problem.empty()) return problem;
    return user.waitForRoute("/");
  });
  markLog();

  story.step("Sign in with password and the next TOTP: home", [&]() -> std::string {
    if (auto problem = user.fill("emailLabel", kEmail, "LoginView"); !problem.empty()) return problem;
    if (auto problem = user.fill("passwordLabel", kPassword, "LoginView"); !problem.empty()) return problem;
    if (auto problem = user.press("signInButton", "LoginView"); !problem.empty()) return problem;
    if (auto problem = user.waitForRoute("/login/two-factor"); !problem.empty()) return problem;
    // The code of the next 30-second step, not the one used at set-up.
    service.advanceClock(std::chrono::seconds(30));
    const std::string code = service.currentTotp(kEmail);
    if (code.empty()) return "the service has no code for the account";
    if (auto problem = user.fill("twoStepCodePromptLabel", code, "TwoFactorChallengeView"); !problem.empty())
      return problem;
    story.midway("the 2-step screen");
    if (auto problem = user.press("twoStepChallengeConfirmAction", "TwoFactorChallengeView"); !problem.empty())
      return problem;
    return user.waitForRoute("/home");
  });
  markLog();

  story.step("Options, security: app lock with PIN 246810, Immediately", [&]() -> std::string {
    if (auto problem = user.openRoute("app-top-bar-account", "", "/account"); !problem.empty()) return problem;
    if (auto problem = user.openRoute("account-options", "AccountView", "/settings"); !problem.empty()) return problem;
    if (auto problem = user.press("settings-category-security", "SettingsView"); !problem.empty()) return problem;
    if (auto problem = user.openWidget("app-lock-enable", "", "app-lock-new-pin-dialog"); !problem.empty())
      return problem;
    if (auto problem = user.fill("app-lock-new-pin-entry", kPin); !problem.empty()) return problem;
    if (auto problem = user.fill("app-lock-repeat-pin-entry", kPin); !problem.empty()) return problem;
    story.midway("the new PIN");
    if (auto problem = user.press("app-lock-save-pin"); !problem.empty()) return problem;
    if (auto problem = user.openWidget("app-lock-delay", "", "BaseDropdown entry 0"); !problem.empty()) return problem;
    if (auto problem = user.press("BaseDropdown entry 0"); !problem.empty()) return problem;
    seen = app->waitFor([&](const ProbeDump& d) {
      return d.textsWithin("app-lock-delay") == std::vector<std::string>{english.appLockAfterImmediately()};
    });
    if (!seen) return "the delay does not read \"" + english.appLockAfterImmediately() + "\"";
    return {};
  });
  markLog();

  story.step("Leaving the window and coming back locks; a wrong PIN, then the right one", [&]() -> std::string {
    // Another program's window, away from the app's.
    Child elsewhere({"xmessage", "-geometry", "320x120+1560+900", "Somewhere else"},
                    {{"PATH", g_getenv("PATH")}, {"DISPLAY", sandbox.display()}}, sandbox.root(),
                    sandbox.root() + "/xmessage.log");
    // Its text, above its button; clicked until the window manager has
    // handed it the focus.
    bool away = false;
    for (int attempt = 0; attempt < 40 && !away; ++attempt) {
      clickAt(1560 + 160, 900 + 30);
      away = app->waitFor([](const ProbeDump& d) { return d.mapped() && !d.active(); }, 250).has_value();
    }
    if (!away) return "the app's window kept the focus";
    const auto title = app->dump().screenRect("settings-category-title");
    if (!title) return "the settings title is not shown";
    if (!clickAt(title->centreX(), title->centreY())) return "the click back was not sent";
    if (auto problem = user.waitForWidget("app-lock-screen"); !problem.empty()) return "no lock screen: " + problem;
    story.midway("locked on return");
    if (auto problem = tapPin(kWrongPin); !problem.empty()) return problem;
    seen = app->waitFor([&](const ProbeDump& d) {
      return d.labelText("app-lock-message", "app-lock-screen") == english.appLockWrongPin();
    });
    if (!seen) return "a wrong PIN did not show \"" + english.appLockWrongPin() + "\"";
    story.midway("a wrong PIN");
    if (auto problem = tapPin(kPin); !problem.empty()) return problem;
    seen = app->waitFor([](const ProbeDump& d) { return !d.screenRect("app-lock-screen"); });
    if (!seen) return "the right PIN did not unlock";
    return {};
  });
  markLog();

  story.step("Close, start again: locked; unlock; still signed in", [&]() -> std::string {
    // The window manager's close: the app gets the window's delete request.
    if (!input.key("Alt_L+F4")) return "Alt+F4 was not sent";
    if (app->child().waitExit(15000) != std::optional<int>(0)) return "the app did not end after its window closed";
    app.reset();
    app.emplace(sandbox, "second", env);
    if (auto problem = waitForWindow(); !problem.empty()) return problem;
    if (auto problem = user.waitForWidget("app-lock-screen", 20000); !problem.empty()) return problem;
    story.midway("locked at start");
    if (auto problem = tapPin(kPin); !problem.empty()) return problem;
    seen = app->waitFor([](const ProbeDump& d) {
      return !d.screenRect("app-lock-screen") && d.topRoute() == "/home" && d.hasText(kEmail);
    });
    if (!seen) return "after the PIN the app is not on home, signed in; top route " + app->dump().topRoute();
    return {};
  });
  markLog();
  if (!story.going()) {
    // What the window held when the story stopped, beside the screenshots.
    if (app) std::ofstream(artifacts / "stopped-at.txt") << app->dump().text();
    std::printf("The app's output:\n%s\n", sandbox.log(0).c_str());
    return;
  }

  // The calls of each step, in order; other calls (the 2-step status, the
  // address status of the security screen) may lie between them. Turning on
  // the first-run library, locking and unlocking call nothing at all.
  struct StepCalls {
    std::vector<std::string> inOrder;
    bool nothingElse = false;
  };
  const auto requests = service.requests();
  const std::vector<StepCalls> expected = {
      {{}, true},
      {{"GET /auth/register/challenge", "POST /auth/register", "POST /auth/register/confirm"}},
      {{"POST /auth/two-factor", "POST /auth/two-factor", "POST /auth/two-factor/confirm"}},
      {{"POST /auth/logout"}},
      {{"POST /auth/login", "POST /auth/two-factor/challenge"}},
      {{"GET /auth/two-factor"}},
      {{}, true},
      {{"GET /auth/me"}},
  };
  ASSERT_EQ(logMarks.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto calls = callsOf(requests, logMarks[i], logMarks[i + 1]);
    std::printf("Calls of step %zu: %s\n", i, joined(calls).c_str());
    EXPECT_TRUE(inOrder(calls, expected[i].inOrder) && (!expected[i].nothingElse || calls.empty()))
        << "step " << i << " made: " << joined(calls) << "\nexpected in order: " << joined(expected[i].inOrder);
  }
  // The second start used the session of the second sign-in, read back from
  // the keyring: the token of the check at start is the one the security
  // screen used after that sign-in, and not the one of the registration.
  auto bearersOf = [&](std::size_t step) {
    std::set<std::string> tokens;
    for (std::size_t i = logMarks[step]; i < logMarks[step + 1] && i < requests.size(); ++i) {
      if (auto header = requests[i].header("Authorization")) tokens.insert(*header);
    }
    return tokens;
  };
  const auto registered = bearersOf(2);
  const auto signedIn = bearersOf(5);
  const auto restarted = bearersOf(7);
  EXPECT_EQ(signedIn.size(), 1u);
  EXPECT_EQ(restarted, signedIn);
  for (const auto& token : signedIn) EXPECT_FALSE(registered.contains(token)) << "the sign-in made no new session";

  // No secret in any file the app could write or in anything it printed.
  std::set<std::string> secrets = shownSecrets;
  for (const auto& request : requests) addSecretsSentIn(request, secrets);
  secrets.insert(kPassword);
  secrets.insert(kPin);
  std::vector<fs::path> files;
  for (const char* folder : {"home", "data", "config", "state", "run", "work"}) {
    for (auto& file : filesBelow(fs::path(sandbox.root()) / folder)) files.push_back(std::move(file));
  }
  // The scan reads what the app wrote: its preferences at least.
  const fs::path preferencesFile = fs::path(sandbox.root()) / "data" / "app.lumarex.linux" / "preferences.json";
  EXPECT_NE(std::find(files.begin(), files.end(), preferencesFile), files.end());
  for (const auto& file : files) {
    EXPECT_NE(file.filename(), "session.token") << file;
    const std::string bytes = readWholeFile(file);
    for (const auto& secret : secrets) {
      EXPECT_EQ(bytes.find(secret), std::string::npos)
          << "a secret (\"" << secret.substr(0, 3) << "…\") is in " << fs::relative(file, sandbox.root());
    }
  }
  for (std::size_t launch = 0; launch < 2; ++launch) {
    const std::string output = sandbox.log(launch);
    for (const auto& secret : secrets) {
      EXPECT_EQ(output.find(secret), std::string::npos)
          << "a secret (\"" << secret.substr(0, 3) << "…\") is in the output of start " << (launch + 1);
    }
  }
  const auto preferences = nlohmann::json::parse(
      readWholeFile(fs::path(sandbox.root()) / "data" / "app.lumarex.linux" / "preferences.json"), nullptr, false);
  ASSERT_TRUE(preferences.is_object());
  for (const auto& [key, value] : preferences.items()) {
    EXPECT_FALSE(key.ends_with("auth.token")) << key;
    EXPECT_FALSE(key.ends_with("app_lock.state")) << key;
  }
}

}  // namespace
}  // namespace lumarex::testing
