// The start-up sequence over hostile files where the app keeps its
// preferences and its instance lock. Each case is a whole start in a child
// process with a deadline: the app must reach its root (no crash, no hang,
// no failure view), hold little memory, leave every file outside its folder
// as it was, and set aside what it could not have written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "core/async.hpp"
#include "providers/settings_provider.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/start_app.hpp"
#include "support/hostile/bounded_child.hpp"
#include "support/hostile/hostile_fixture.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LastCallUi : public StartupUi {
 public:
  std::string last;
  AppServices* services = nullptr;

  Task<void> initWindowChrome() override { co_return; }
  void installErrorView() override {}
  Task<Brightness> platformBrightness() override { co_return Brightness::light; }
  void showAlreadyRunning(const ThemeData&, const std::optional<AppLocale>&) override { last = "showAlreadyRunning"; }
  void showStartupFailure() override { last = "showStartupFailure"; }
  void showApp(AppServices& s) override {
    last = "showApp";
    services = &s;
  }
};

// The first entry of `folder` whose name starts with `prefix`.
fs::path firstWithPrefix(const fs::path& folder, const std::string& prefix) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.path();
  }
  return {};
}

struct StartCase {
  const char* file;  // in the application support folder
  HostileShape shape;
  // What is at the file's place after the start, and what was set aside
  // ("none" when nothing was).
  const char* typeAfter;
  const char* asideType;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.file << " " << shapeName(c.shape);
}

class HostileStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(HostileStartTest, TheAppStartsAndTouchesNothingOutsideItsFolder) {
  const auto& c = GetParam();
  HostileFolder folder;
  const fs::path support = folder.own() / "app.lumarex.linux";
  const fs::path file = support / c.file;
  folder.make(c.shape, file);
  const auto before = folder.elsewhereContents();
  const auto sizeBefore = entryType(file) == "file" ? fs::file_size(file) : 0;

  const auto outcome = runInChild(
      [&](int fd) {
        ::setenv("HOME", (folder.root() / "home").c_str(), 1);
        WindowChrome chrome;
        CompositionRoot root(chrome, support);
        LastCallUi ui;
        try {
          runUntilComplete(startAppOrSayWhyNot({}, ui, root));
        } catch (const std::exception& e) {
          report(fd, std::string("error ") + e.what() + "\n");
        }
        std::ostringstream out;
        out << "ui " << ui.last << "\n";
        out << "lock " << root.instanceLock.acquired() << "\n";
        if (root.desktop.settings) out << "theme " << static_cast<int>(root.desktop.settings->themeVariant()) << "\n";
        report(fd, out.str());
        return 0;
      },
      30s);

  ASSERT_TRUE(outcome.finished) << "the start did not end: " << outcome.report;
  ASSERT_TRUE(outcome.exited) << "the start ended on signal " << outcome.signal << ": " << outcome.report;
  EXPECT_NE(outcome.report.find("ui showApp\n"), std::string::npos) << outcome.report;
  EXPECT_NE(outcome.report.find("lock 1\n"), std::string::npos) << outcome.report;
  // A link to a preferences file of the dark theme was not read.
  EXPECT_NE(outcome.report.find("theme " + std::to_string(static_cast<int>(AppThemeVariant::system))),
            std::string::npos)
      << outcome.report;
  EXPECT_LT(outcome.maxRssKb, 512 * 1024);

  EXPECT_EQ(folder.elsewhereContents(), before);
  EXPECT_FALSE(fs::exists(folder.absentTarget()));
  EXPECT_EQ(entryType(file), c.typeAfter);
  const auto aside = firstWithPrefix(support, std::string(c.file) + ".damaged-");
  EXPECT_EQ(aside.empty() ? "none" : entryType(aside), c.asideType);
  if (std::string(c.file) == "preferences.json") {
    // Written anew, one line per entry: nothing of the hostile file's size.
    EXPECT_LT(fs::file_size(file), 1024u);
  } else if (std::string(c.typeAfter) == "file") {
    EXPECT_EQ(fs::file_size(file), sizeBefore) << "the lock file is never written";
  }
}

// What a start leaves: a set-aside preferences file keeps the hostile shape
// (a link or FIFO is moved as it is) and a new regular file takes its place.
// The instance lock never replaces what is there: a lock it cannot take on a
// regular file lets the app run as the owner, as when the lock file cannot
// be made.
INSTANTIATE_TEST_SUITE_P(Files, HostileStartTest,
                         ::testing::Values(StartCase{"preferences.json", HostileShape::fifo, "file", "fifo"},
                                           StartCase{"preferences.json", HostileShape::folder, "file", "folder"},
                                           StartCase{"preferences.json", HostileShape::linkElsewhere, "file", "link"},
                                           StartCase{"preferences.json", HostileShape::danglingLink, "file", "link"},
                                           StartCase{"preferences.json", HostileShape::socket, "file", "socket"},
                                           StartCase{"preferences.json", HostileShape::empty, "file", "file"},
                                           StartCase{"preferences.json", HostileShape::huge, "file", "file"},
                                           StartCase{"preferences.json", HostileShape::deepNesting, "file", "file"},
                                           StartCase{"preferences.json", HostileShape::middleNesting, "file", "file"},
                                           StartCase{"preferences.json", HostileShape::invalidUtf8, "file", "file"},
                                           StartCase{"preferences.json", HostileShape::nulThenGarbage, "file", "file"},
                                           StartCase{"instance.lock", HostileShape::fifo, "fifo", "none"},
                                           StartCase{"instance.lock", HostileShape::folder, "folder", "none"},
                                           StartCase{"instance.lock", HostileShape::linkElsewhere, "link", "none"},
                                           StartCase{"instance.lock", HostileShape::danglingLink, "link", "none"},
                                           StartCase{"instance.lock", HostileShape::socket, "socket", "none"},
                                           StartCase{"instance.lock", HostileShape::empty, "file", "none"},
                                           StartCase{"instance.lock", HostileShape::huge, "file", "none"},
                                           StartCase{"instance.lock", HostileShape::deepNesting, "file", "none"},
                                           StartCase{"instance.lock", HostileShape::invalidUtf8, "file", "none"},
                                           StartCase{"instance.lock", HostileShape::nulThenGarbage, "file", "none"}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.file) + "_" + shapeName(info.param.shape);
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace lumarex::testing
