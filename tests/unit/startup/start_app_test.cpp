// The start-up sequence over a recording user interface, without a display.
// The instance lock, the install marker and the box opener are set up once
// per process, so every case runs in a child process of its own.
#include "startup/start_app.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/instance/app_box_opener.hpp"
#include "common/instance/app_instance_lock.hpp"
#include "common/instance/app_preferences.hpp"
#include "core/async.hpp"
#include "core/files.hpp"
#include "defines/themes/lumarex_theme.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

class RecordingUi : public StartupUi {
 public:
  std::vector<std::string> calls;
  std::optional<ThemeData> theme;
  std::optional<AppLocale> locale;
  AppServices* services = nullptr;
  std::function<void()> failInWindowChrome;

  Task<void> initWindowChrome() override {
    calls.push_back("initWindowChrome");
    if (failInWindowChrome) failInWindowChrome();
    co_return;
  }
  void installErrorView() override { calls.push_back("installErrorView"); }
  Task<Brightness> platformBrightness() override {
    calls.push_back("platformBrightness");
    co_return Brightness::light;
  }
  void showAlreadyRunning(const ThemeData& t, const std::optional<AppLocale>& l) override {
    calls.push_back("showAlreadyRunning");
    theme = t;
    locale = l;
  }
  void showStartupFailure() override { calls.push_back("showStartupFailure"); }
  void showApp(AppServices& s) override {
    calls.push_back("showApp");
    services = &s;
  }
};

// Runs `body` in a child process with a fresh, private data folder whose
// application support directory holds `files`; the case fails when the child
// reports a failure.
void inOwnProcess(const std::map<std::string, std::string>& files, const std::function<void(const fs::path&)>& body) {
  char pattern[] = "/tmp/lumarex-startup-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const fs::path support = root / "data" / "app.lumarex.linux";
  files::ensurePrivateDirectory(support);
  for (const auto& [name, bytes] : files) files::writeAtomically(support / name, bytes);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    body(support);
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the case failed in its process (see above)";
  fs::remove_all(root);
}

std::map<std::string, std::string> contentsOf(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) contents[fs::relative(entry.path(), folder).string()] = files::readAll(entry.path());
  }
  return contents;
}

// Holds the instance lock as another process would; the lock belongs to the
// open file, so the process's own attempt through another open is refused.
int holdLock(const fs::path& support) {
  const int fd = ::open((support / "instance.lock").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

TEST(StartAppTest, OwnerBuildsTheObjectsAndStartsTheRootInOrder) {
  inOwnProcess(
      {{"preferences.json", R"({"settings.theme": "dark", "settings.language": "it"})"}}, [](const fs::path& support) {
        std::setlocale(LC_NUMERIC, "C.UTF-8");
        RecordingUi ui;
        CompositionRoot root;
        runUntilComplete(startAppOrSayWhyNot({"--verbose", "", "/tmp/elsewhere/Photo.JPG"}, ui, root));
        EXPECT_EQ(ui.calls,
                  (std::vector<std::string>{"initWindowChrome", "installErrorView", "platformBrightness", "showApp"}));
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        ASSERT_NE(ui.services, nullptr);
        EXPECT_TRUE(root.ownsLibrary);
        EXPECT_TRUE(AppInstanceLock::process().acquired());
        EXPECT_EQ(&ui.services->settings, root.settings.get());
        EXPECT_EQ(ui.services->settings.themeVariant(), AppThemeVariant::dark);
        EXPECT_EQ(ui.services->settings.languageCode(), std::optional<std::string>("it"));
        ASSERT_TRUE(ui.services->initialExternalFile);
        EXPECT_EQ(ui.services->initialExternalFile->path(), "/tmp/elsewhere/Photo.JPG");
        EXPECT_FALSE(ui.services->navigatorKey.mounted());
        // A store with entries but no marker is an existing install: the marker is added.
        EXPECT_NE(files::readAll(support / "preferences.json").find("\"lumarex.installed\": true"), std::string::npos);
        // The box store is rooted in the support directory.
        auto box = runUntilComplete(openAppBox("albums"));
        EXPECT_TRUE(fs::exists(support / "albums.box"));
      });
}

TEST(StartAppTest, WithoutTheLockShowsAlreadyRunningInTheOwnersThemeAndLanguageAndWritesNothing) {
  inOwnProcess(
      {{"preferences.json", R"({"lumarex.installed": true, "settings.theme": "dark", "settings.language": "it"})"},
       {"albums.box", "album bytes"},
       {"sync_state.box", "sync bytes"}},
      [](const fs::path& support) {
        const int held = holdLock(support);
        const auto before = contentsOf(support);
        RecordingUi ui;
        CompositionRoot root;
        runUntilComplete(startAppOrSayWhyNot({"/tmp/picture.png"}, ui, root));
        EXPECT_EQ(ui.calls, (std::vector<std::string>{"initWindowChrome", "installErrorView", "platformBrightness",
                                                      "showAlreadyRunning"}));
        EXPECT_EQ(ui.theme, std::optional<ThemeData>(buildDarkTheme()));
        ASSERT_TRUE(ui.locale);
        EXPECT_EQ(ui.locale->languageCode, "it");
        EXPECT_FALSE(root.ownsLibrary);
        EXPECT_EQ(root.settings, nullptr);
        EXPECT_EQ(root.externalMedia, nullptr);
        EXPECT_EQ(contentsOf(support), before);
        try {
          runUntilComplete(openAppBox("albums"));
          ADD_FAILURE() << "a box opened without the lock";
        } catch (const InstanceStateError& e) {
          EXPECT_STREQ(e.what(), "Lumarex is already running; this process may not open \"albums\".");
        }
        ::close(held);
      });
}

TEST(StartAppTest, AlreadyRunningWithUnreadableSettingsUsesTheDefaults) {
  inOwnProcess({{"preferences.json", R"({"lumarex.installed": true, "settings.theme": 5, "settings.language": "it"})"}},
               [](const fs::path& support) {
                 const int held = holdLock(support);
                 RecordingUi ui;
                 CompositionRoot root;
                 runUntilComplete(startAppOrSayWhyNot({}, ui, root));
                 ASSERT_EQ(ui.calls.back(), "showAlreadyRunning");
                 EXPECT_EQ(ui.theme, std::optional<ThemeData>(buildLightTheme()));
                 EXPECT_FALSE(ui.locale) << ui.locale->languageCode;
                 ::close(held);
               });
}

TEST(StartAppTest, SettingsThatFailToLoadShowTheFailureAndKeepTheLockAndTheObjects) {
  inOwnProcess({{"preferences.json", R"({"lumarex.installed": true, "settings.library_setup_completed": "yes"})"}},
               [](const fs::path&) {
                 RecordingUi ui;
                 CompositionRoot root;
                 EXPECT_THROW(runUntilComplete(startAppOrSayWhyNot({}, ui, root)), PreferenceKindError);
                 EXPECT_EQ(ui.calls.back(), "showStartupFailure");
                 EXPECT_EQ(std::count(ui.calls.begin(), ui.calls.end(), "showApp"), 0);
                 EXPECT_TRUE(AppInstanceLock::process().acquired());
                 EXPECT_NE(root.settings, nullptr);
                 EXPECT_NE(root.externalMedia, nullptr);
               });
}

TEST(StartAppTest, AFailureBeforeTheLockShowsTheFailureWithoutTakingIt) {
  inOwnProcess({}, [](const fs::path& support) {
    RecordingUi ui;
    ui.failInWindowChrome = [] { throw std::runtime_error("the frame exchange broke"); };
    CompositionRoot root;
    EXPECT_THROW(runUntilComplete(startAppOrSayWhyNot({}, ui, root)), std::runtime_error);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"initWindowChrome", "showStartupFailure"}));
    EXPECT_FALSE(AppInstanceLock::process().attempted());
    EXPECT_FALSE(fs::exists(support / "instance.lock"));
  });
}

}  // namespace
}  // namespace lumarex
