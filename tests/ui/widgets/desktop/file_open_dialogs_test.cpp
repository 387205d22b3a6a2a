/*
 * Checks the dialogs that open files and folders, with real GTK choosers on a display. A test
 * starts a pick as a task, waits for the chooser, selects files and responds through GTK, then
 * compares the task's result with the files the fixture made. Because choosers load folders in the
 * background, selections are polled for before answering. The last two tests cover the app lock: a
 * chooser given a lock that is not away must fail with an exception and show nothing.
 */
#include "ui/widgets/desktop/file_open_dialogs.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fakes/fake_neighbours.hpp"
#include "support/wait.hpp"
#include "ui/support/shown_file_chooser.hpp"

namespace lumarex {
namespace {

using testing::selectedFileCount;
using testing::selectedFilePath;
using testing::shownFileChooser;
using testing::waitFor;

// Whether the chooser's current filter lets a file of this name through.
bool passes(GtkFileChooser* chooser, const char* name) {
  GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
  // Without a filter the chooser lists everything.
  if (filter == nullptr) return true;
  GtkFileFilterInfo info{};
  // `contains` tells the filter which fields are filled in; a field not named here would be
  // ignored.
  info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
  info.filename = name;
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

// The extensions are in lower case only; matching other spellings is left to the pattern built
// from them.
const FileTypeFilter kPictures{.name = "Pictures", .extensions = {"jpg", "heic", "3gp"}};

struct PatternCase {
  const char* extension;
  const char* pattern;
};

// Glob patterns are case-sensitive, so each letter becomes a pair in brackets while a digit stays
// as it is: "m4v" turns into *.[mM]4[vV].
TEST(AnyCasePattern, MatchesLettersInEitherCaseAndKeepsDigits) {
  const PatternCase cases[] = {
      {"jpg", "*.[jJ][pP][gG]"},
      {"3gp", "*.3[gG][pP]"},
      {"m4v", "*.[mM]4[vV]"},
  };
  for (const auto& c : cases) EXPECT_EQ(anyCasePattern(c.extension), c.pattern) << c.extension;
}

class FileOpenDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The dialog records chosen files as recently used; keep that out of the
    // user's own list.
    static char data[] = "/tmp/lumarex-open-dialogs-data-XXXXXX";
    // Set before GTK starts, because GLib looks the data folder up once and keeps it.
    // TearDownTestSuite reads the path back from the environment to delete it.
    g_setenv("XDG_DATA_HOME", mkdtemp(data), true);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(g_getenv("XDG_DATA_HOME")); }
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-open-dialogs-XXXXXX";
    dir_ = mkdtemp(pattern);
    // Three files that match `kPictures` in mixed case, and one that the filter must keep out.
    for (const char* name : {"a.jpg", "B.HEIC", "clip.3GP", "notes.txt"}) std::ofstream(dir_ / name) << "x";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window_);
  }
  void TearDown() override {
    gtk_widget_destroy(window_);
    std::filesystem::remove_all(dir_);
  }

  // Gives null when no chooser appears in time, so callers assert on the result before using it.
  GtkFileChooser* waitForChooser() {
    GtkFileChooserDialog* chooser = nullptr;
    if (!waitFor([&] { return (chooser = shownFileChooser()) != nullptr; })) return nullptr;
    return GTK_FILE_CHOOSER(chooser);
  }

  std::filesystem::path dir_;
  GtkWidget* window_ = nullptr;
  testing::FakeAppLock lock_;
};

TEST_F(FileOpenDialogsTest, SeveralFilesPassTheFilterInAnyCaseAndComeBackWithTheirPaths) {
  FileOpenDialogs dialogs([this] { return GTK_WINDOW(window_); }, &lock_);
  auto task = dialogs.pickFiles("Import", kPictures);
  task.start();
  GtkFileChooser* chooser = waitForChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(lock_.away()) << "a file chooser opened outside the app lock's away time";
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(window_));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Import");
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  ASSERT_NE(gtk_file_chooser_get_filter(chooser), nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(gtk_file_chooser_get_filter(chooser)), "Pictures");
  // "x.Jpg" does not exist in the folder; passes() judges the name alone.
  for (const char* name : {"a.jpg", "B.HEIC", "clip.3GP", "x.Jpg"}) EXPECT_TRUE(passes(chooser, name)) << name;
  // "jpg" lacks the dot that the pattern demands, and "a.jpg.txt" has the extension in the middle,
  // whereas the pattern must match to the end.
  for (const char* name : {"notes.txt", "jpg", "a.jpg.txt"}) EXPECT_FALSE(passes(chooser, name)) << name;

  gtk_file_chooser_set_current_folder(chooser, dir_.c_str());
  // Everything the dialog lists: the filter keeps the text file out.
  ASSERT_TRUE(waitFor([&] {
    // Repeated on every poll, as the folder loads in the background and one early call would
    // select only what is listed by then. Three is the four files less notes.txt.
    gtk_file_chooser_select_all(chooser);
    return selectedFileCount(chooser) == 3;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(waitFor([&] { return task.done(); }));
  EXPECT_FALSE(lock_.away());
  auto result = task.result();
  ASSERT_TRUE(result.has_value());
  std::vector<ChosenFile> expected{{"B.HEIC", (dir_ / "B.HEIC").string()},
                                   {"a.jpg", (dir_ / "a.jpg").string()},
                                   {"clip.3GP", (dir_ / "clip.3GP").string()}};
  auto chosen = *result;
  // The order of the selection is not part of the check, so both sides are put in byte order,
  // where the capital "B" comes before "a" and "c".
  std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(chosen, expected);
}

TEST_F(FileOpenDialogsTest, OneFileComesBackAsItsPathAndACancelAsNone) {
  // No lock is given here, so the dialogs have to work without one.
  FileOpenDialogs dialogs([this] { return GTK_WINDOW(window_); }, nullptr);
  auto picked = dialogs.pickFile("Photo", kPictures);
  picked.start();
  GtkFileChooser* chooser = waitForChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
  EXPECT_FALSE(passes(chooser, "notes.txt"));
  gtk_file_chooser_set_current_folder(chooser, dir_.c_str());
  gtk_file_chooser_select_filename(chooser, (dir_ / "clip.3GP").c_str());
  // The selection takes effect only once the folder is loaded; answering earlier could return no
  // file.
  ASSERT_TRUE(waitFor([&] { return selectedFileCount(chooser) == 1; }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(waitFor([&] { return picked.done(); }));
  EXPECT_EQ(picked.result(), (dir_ / "clip.3GP").string());
  // The first chooser must be gone before the next pick, or waitForChooser() could return the old
  // one.
  ASSERT_TRUE(waitFor([] { return shownFileChooser() == nullptr; }));

  auto cancelled = dialogs.pickFiles("Import", kPictures);
  cancelled.start();
  chooser = waitForChooser();
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(waitFor([&] { return cancelled.done(); }));
  EXPECT_EQ(cancelled.result(), std::nullopt);
}

TEST_F(FileOpenDialogsTest, TheFolderDialogCarriesItsTitleAndGivesTheFolder) {
  FileOpenDialogs dialogs([this] { return GTK_WINDOW(window_); }, &lock_);
  auto task = dialogs.pickFolder("Add existing folder");
  task.start();
  GtkFileChooser* chooser = waitForChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(lock_.away());
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Add existing folder");
  // The chooser is placed in the parent folder so that the test's own folder can be selected as an
  // entry in it.
  gtk_file_chooser_set_current_folder(chooser, dir_.parent_path().c_str());
  gtk_file_chooser_select_filename(chooser, dir_.c_str());
  ASSERT_TRUE(waitFor([&] { return selectedFilePath(chooser) == dir_.string(); }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(waitFor([&] { return task.done(); }));
  EXPECT_FALSE(lock_.away());
  EXPECT_EQ(task.result(), dir_.string());
}

// Dialogs whose caller runs them away from the app: a chooser opened
// outside that time is refused before anything shows, so a test that opens
// one without the hold fails; inside it, the chooser opens.
TEST_F(FileOpenDialogsTest, AChooserOutsideTheAppLocksAwayTimeIsRefused) {
  // With `caller`, the dialogs do not take the lock away themselves; whoever opens them must
  // already hold it away.
  FileOpenDialogs dialogs([this] { return GTK_WINDOW(window_); }, &lock_, AwayFromAppBy::caller);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    // The lambda takes its inputs as parameters because it is itself a temporary: a coroutine
    // keeps its parameters in its frame, while captures would vanish with the lambda. `d` refers
    // to `dialogs`, which outlives the task.
    Task<void> open = [](const FileOpenDialogs& d, int which) -> Task<void> {
      if (which == 0) co_await d.pickFolder("Add existing folder");
      if (which == 1) co_await d.pickFile("Photo", kPictures);
      if (which == 2) co_await d.pickFiles("Import", kPictures);
    }(dialogs, kind);
    open.start();
    ASSERT_TRUE(waitFor([&] { return open.done(); }));
    // A refusal still completes the task; the exception is stored and appears when the result is
    // read.
    EXPECT_THROW(open.result(), ChooserOutsideAwayTime);
    EXPECT_EQ(shownFileChooser(), nullptr);
  }
  // Confirms that none of the three kinds started an away time of its own.
  EXPECT_EQ(lock_.awayActions, 0);

  // The same dialogs as above, now opened inside an away time, so this chooser has to appear.
  auto held = whileAwayFromApp(&lock_, [&]() -> Task<void> { co_await dialogs.pickFolder("Add existing folder"); });
  held.start();
  GtkFileChooser* chooser = waitForChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(lock_.away());
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(waitFor([&] { return held.done(); }));
  // Would rethrow if the pick had been refused; a cancelled dialog is not an error.
  held.result();
  EXPECT_FALSE(lock_.away());
}

// Every chooser, whoever opens it, checks the away time of the lock it is
// given.
TEST_F(FileOpenDialogsTest, TheChooserChecksTheLockItIsGiven) {
  // A second lock, separate from the fixture's and never put away.
  testing::FakeAppLock other;
  Task<void> open = [](GtkWindow* parent, const AppLockAccess& lock) -> Task<void> {
    // Uses the awaiter directly, without FileOpenDialogs, to show that the check sits in the
    // chooser step itself and applies to the lock passed in.
    co_await NativeChooserAwaiter(newNativeChooser(parent, GTK_FILE_CHOOSER_ACTION_OPEN), &lock);
  }(GTK_WINDOW(window_), other);
  open.start();
  ASSERT_TRUE(waitFor([&] { return open.done(); }));
  EXPECT_THROW(open.result(), ChooserOutsideAwayTime);
  EXPECT_EQ(shownFileChooser(), nullptr);
}

}  // namespace
}  // namespace lumarex
