/*
 * Runs the export dialogs against real GTK file choosers, so it needs a display. Each test starts
 * a pick as a task, waits until the chooser is on screen, answers it through GTK calls in the
 * user's place and then reads the task's result. The fixture supplies a parent window, a temporary
 * folder and a fake app lock, which must be away while a chooser is open and back once it is
 * answered.
 */
#include "ui/widgets/desktop/export_dialogs.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/async.hpp"
#include "fakes/fake_neighbours.hpp"
#include "support/wait.hpp"
#include "ui/support/shown_file_chooser.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;

using testing::shownFileChooser;
using testing::waitFor;

class ExportDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The dialog records chosen files as recently used; keep that out of the
    // user's own list.
    static char data[] = "/tmp/lumarex-dialogs-data-XXXXXX";
    // Has to come before GTK starts, as GLib remembers the data folder after its first use.
    // mkdtemp writes the final name into the array, which therefore cannot be a literal.
    g_setenv("XDG_DATA_HOME", mkdtemp(data), true);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(g_getenv("XDG_DATA_HOME")); }
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-dialogs-XXXXXX";
    dir_ = mkdtemp(pattern);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window_);
  }
  void TearDown() override {
    // GTK itself holds a reference to a toplevel window, so it stays until it is destroyed
    // explicitly.
    gtk_widget_destroy(window_);
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  GtkWidget* window_ = nullptr;
  testing::FakeAppLock lock_;
};

TEST_F(ExportDialogsTest, TheSaveDialogProposesTheNameAndGivesTheChosenPath) {
  ExportDialogs dialogs([this] { return GTK_WINDOW(window_); }, &lock_);
  auto pickers = dialogs.pickers();
  auto task = pickers.pickSaveFile(std::string("jpg"), "IMG_1.jpg");
  task.start();
  GtkFileChooserDialog* chooser = nullptr;
  ASSERT_TRUE(waitFor([&] { return (chooser = shownFileChooser()) != nullptr; }));
  EXPECT_TRUE(lock_.away()) << "a file chooser opened outside the app lock's away time";
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(chooser)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(window_));
  // The caller owns the returned string, hence the g_free below.
  char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(name, "IMG_1.jpg");
  g_free(name);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir_.c_str());
  // Answer once the dialog has settled in the folder; a change of folder
  // drops a check of the name that is still under way.
  ASSERT_TRUE(waitFor([&] {
    // Can be null while the dialog has no folder yet, so it is tested before the comparison.
    char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    bool there = folder && dir_ == folder;
    g_free(folder);
    return there;
  }));
  // The body is empty because the call does the work; the loop ends when nothing more is pending.
  while (iterateCurrentContext(false)) {
  }
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(waitFor([&] { return task.done(); }));
  EXPECT_FALSE(lock_.away());
  EXPECT_EQ(task.result(), (dir_ / "IMG_1.jpg").string());
  // Waited for separately, since the chooser may disappear slightly after the task is done.
  EXPECT_TRUE(waitFor([] { return shownFileChooser() == nullptr; }));
}

TEST_F(ExportDialogsTest, CancellingTheFolderDialogGivesNone) {
  ExportDialogs dialogs([this] { return GTK_WINDOW(window_); }, &lock_);
  auto task = dialogs.pickFolder();
  task.start();
  GtkFileChooserDialog* chooser = nullptr;
  ASSERT_TRUE(waitFor([&] { return (chooser = shownFileChooser()) != nullptr; }));
  EXPECT_TRUE(lock_.away()) << "a file chooser opened outside the app lock's away time";
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(waitFor([&] { return task.done(); }));
  EXPECT_FALSE(lock_.away());
  EXPECT_EQ(task.result(), std::nullopt);
}

TEST_F(ExportDialogsTest, ADialogOutlivesAnAbandonedWait) {
  // Neither a parent window nor a lock is given; the dialog has to open without them.
  ExportDialogs dialogs([] { return nullptr; }, nullptr);
  {
    // The block destroys the task while its chooser is still open. The chooser must stay, and the
    // later answer must close it although nobody waits for the result.
    auto task = dialogs.pickFolder();
    task.start();
    ASSERT_TRUE(waitFor([] { return shownFileChooser() != nullptr; }));
  }
  auto* chooser = shownFileChooser();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(waitFor([] { return shownFileChooser() == nullptr; }));
}

}  // namespace
}  // namespace lumarex
