// The app library's entry over a fake host, as the runner calls it: what a
// start leaves in the process, the runner's view and the log.
#include "app_process.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "engine/testing/fake_host.hpp"
#include "support/log_capture.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/animation.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

std::size_t linesWith(const LogCapture& log, const std::string& fragment) {
  return std::count_if(log.lines().begin(), log.lines().end(),
                       [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
}

class AppProcessTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ui::animations::setEnabled(false);
    support_ = applicationSupportDirectory();
    files::ensurePrivateDirectory(support_);
  }
  void TearDown() override {
    fs::remove_all(support_);
    ui::animations::setEnabled(true);
    UiTest::TearDown();
  }

  fs::path support_;
};

// Settings that cannot be read end the start: the failure app is the root,
// the error is logged once, and the process keeps the lock and its objects.
TEST_F(AppProcessTest, AFailedStartIsLoggedOnceAndKeepsTheLock) {
  files::writeAtomically(support_ / "preferences.json",
                         R"({"lumarex.installed": true, "settings.library_setup_completed": "yes"})");
  engine::FakeHost host;
  LogCapture log;
  std::unique_ptr<AppProcess> process;
  ASSERT_EQ(enterApp(host.table(), process), 0);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(engine::AppHost::current(), &process->host());

  ASSERT_TRUE(pumpUntil([&] { return host.rootWidget() != nullptr; }));
  flush();
  EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(host.rootWidget())), "startup-failure-app");
  EXPECT_EQ(linesWith(log, "Start-up failed"), 1u);
  EXPECT_TRUE(log.contains("settings.library_setup_completed"));
  EXPECT_TRUE(process->root().instanceLock.acquired());
  EXPECT_NE(process->root().desktop.settings, nullptr);

  // The runner calls the entry once; a second call changes nothing.
  AppProcess* first = process.get();
  EXPECT_EQ(enterApp(host.table(), process), 1);
  EXPECT_EQ(process.get(), first);
  EXPECT_EQ(linesWith(log, "The app could not start: the app was started twice"), 1u);

  process.reset();
  EXPECT_EQ(engine::AppHost::current(), nullptr) << "a process that ends leaves no host behind";
}

// A table the app cannot use: the entry answers 1 with one line and leaves
// nothing behind; the current host stays the one that was.
TEST_F(AppProcessTest, AnUnusableTableIsRefusedWithOneLine) {
  struct Case {
    const char* name;
    std::function<void(LumarexHostTable&)> spoil;
    bool missing;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"missing", {}, true, "The app could not start: no host table"},
      {"other version", [](LumarexHostTable& t) { ++t.abi_version; }, false,
       "The app could not start: the host table is of another version"},
      {"too short", [](LumarexHostTable& t) { t.table_size = sizeof(LumarexHostTable) - 1; }, false,
       "The app could not start: the host table is of another version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::FakeHost host;
    LumarexHostTable table = *host.table();
    if (c.spoil) c.spoil(table);
    LogCapture log;
    std::unique_ptr<AppProcess> process;
    EXPECT_EQ(enterApp(c.missing ? nullptr : &table, process), 1);
    EXPECT_EQ(process, nullptr);
    EXPECT_EQ(engine::AppHost::current(), &host.appHost());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], c.line);
    EXPECT_FALSE(fs::exists(support_ / "instance.lock"));
  }
}

}  // namespace
}  // namespace lumarex::testing
