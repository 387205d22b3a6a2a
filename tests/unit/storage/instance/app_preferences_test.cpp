// The instance pieces wired together as the composition root wires them: the
// app's preferences store under the XDG data directory, the install marker
// over it, and the write refusal of a process that did not get the instance
// lock. In a binary of its own because GLib reads the XDG data directory
// once per process.
#include "storage/instance/app_preferences.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/async.hpp"
#include "core/files.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "storage/instance/install_marker.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

TEST(AppPreferences, ASecondProcessReadsButNeverWrites) {
  char pattern[] = "/tmp/lumarex-app-prefs-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  const auto support = applicationSupportDirectory();
  ASSERT_EQ(support, root / "data" / "app.lumarex.linux");
  const auto file = support / "preferences.json";
  files::ensurePrivateDirectory(support);
  files::writeAtomically(file, R"({"lumarex.installed": true, "settings.theme": "dark"})");

  // Another process owns the library.
  const auto helper = fs::read_symlink("/proc/self/exe").parent_path() / "instance_lock_child";
  std::string program = helper.string();
  std::string folder = support.string();
  char* argv[] = {program.data(), folder.data(), nullptr};
  GPid pid = 0;
  int in = -1, out = -1;
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &in,
                                       &out, nullptr, nullptr));
  char first[5] = {};
  ASSERT_EQ(::read(out, first, 4), 4);
  ASSERT_STREQ(first, "held");

  AppInstanceLock lock;
  AppPreferences appPreferences(support, lock);
  InstallMarker marker([&appPreferences] { return appPreferences.open(); });
  AppBoxOpener boxes(lock);

  // Start-up order: the install marker, then the lock.
  EXPECT_FALSE(runUntilComplete(marker.isFreshInstall()));
  EXPECT_FALSE(runUntilComplete(lock.acquire(support)));
  auto preferences = runUntilComplete(appPreferences.open());
  EXPECT_EQ(preferences->getString("settings.theme"), "dark");
  EXPECT_FALSE(runUntilComplete(preferences->set("settings.theme", std::string("light"))));
  EXPECT_TRUE(runUntilComplete(preferences->remove("absent")));
  EXPECT_EQ(files::readAll(file), R"({"lumarex.installed": true, "settings.theme": "dark"})");
  EXPECT_EQ(runUntilComplete(appPreferences.open()), preferences);
  boxes.rootAt(support);
  EXPECT_THROW(runUntilComplete(boxes.open("albums")), InstanceStateError);

  ::close(in);
  ::close(out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  fs::remove_all(root);
}

}  // namespace
}  // namespace lumarex
