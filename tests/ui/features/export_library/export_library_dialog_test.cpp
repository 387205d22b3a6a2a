// The library export dialog on a real navigator, over real files.
#include "ui/features/export_library/export_library_dialog.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/async_queue.hpp"
#include "core/files.hpp"
#include "ui/support/looks.hpp"
#include "ui/support/ui_test.hpp"
#include "ui/toolkit/app_root.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

// Wraps the queue's awaitable in a Task, which `runUntilComplete()` can run. The returned Turn
// keeps the queue taken for as long as the caller holds it.
Task<AsyncQueue::Turn> takeTurn(AsyncQueue& queue) {
  co_return co_await queue.acquire();
}

// Runs the dialog with fake services around real files: `library/` holds the sources and `out/` is
// the folder picked. The fakes count their calls and record the folders released, so a test can
// tell which steps ran. Tests fill `library_`, `titles_` and `picked_` before they press the
// export button.
class ExportLibraryDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A local array and not a pointer to a literal, because mkdtemp writes the final name over the
    // X's. The pointer it returns leads into this array, and `dir_` takes a copy.
    char pattern[] = "/tmp/lumarex-export-dialog-XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::create_directories(dir_ / "library");
    fs::create_directories(dir_ / "out");
    root_ = std::make_unique<ui::AppRoot>(key_);
    ui::RouteConfig home;
    home.name = "/home";
    // An empty page is enough: the dialog just needs a route to open over.
    home.build = [](ui::Route&) { return std::make_unique<Gtk::Box>(); };
    root_->navigator().setInitialRoute(home);
  }
  void TearDown() override {
    UiTest::TearDown();
    // The widgets go before the folder they work on, so nothing is left that could still read or
    // write there.
    root_.reset();
    fs::remove_all(dir_);
  }

  // Writes a real file and returns the matching record: `item("a", "1.jpg", "one")` gives
  // `library/a/1.jpg` with the id "a::1.jpg".
  AlbumMediaItem item(const std::string& albumId, const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / "library" / albumId / name;
    fs::create_directories(path.parent_path());
    files::writeAtomically(path, bytes, 0644);
    AlbumMediaItem media;
    media.id = albumId + "::" + name;
    media.albumId = albumId;
    media.path = path.string();
    media.relativePath = name;
    media.fileName = name;
    return media;
  }

  // The functions capture the fixture and read its members when they are called, so later changes
  // to `library_` or `picked_` still count. `exportFiles` is left at its default, which does the
  // real copying.
  ui::ExportLibraryServices services() {
    ui::ExportLibraryServices s;
    s.loadAllMedia = [this]() -> Task<std::vector<AlbumMediaItem>> {
      ++loads_;
      co_return library_;
    };
    // `at()` throws for an unknown album, so each album in `library_` needs an entry in `titles_`.
    s.albumTitleOf = [this](const AlbumMediaItem& media) { return titles_.at(media.albumId); };
    s.pickFolder = [this]() -> Task<PickedPath> {
      ++picks_;
      co_return picked_;
    };
    s.releaseFolder = [this](const std::string& folder) { released_.push_back(folder); };
    return s;
  }

  void open(ui::ExportLibraryServices s) {
    show(*root_, 800, 600);
    // A new flag for each opening. The coroutine holds its own reference, so it can still set the
    // flag if the fixture has moved on.
    closed_ = std::make_shared<bool>(false);
    // The lambda captures nothing and takes everything as parameters. Parameters are kept in the
    // coroutine frame, while captures would sit in the temporary lambda, which is gone once this
    // statement ends.
    spawn([](ui::NavigatorKey key, ui::ExportLibraryServices s, std::shared_ptr<bool> closed) -> Task<void> {
      co_await ui::ExportLibraryDialog::show(key, std::move(s));
      *closed = true;
    }(key_, std::move(s), closed_));
    ASSERT_TRUE(pumpUntil([&] { return find("exportLibraryDialog") != nullptr; }));
    // Not owned by the fixture, so it must not be used once the dialog has closed. The cast gives
    // the tests access to `state()`, which a plain widget lacks.
    dialog_ = dynamic_cast<ui::ExportLibraryDialog*>(find("exportLibraryDialog"));
    ASSERT_NE(dialog_, nullptr);
    flush();
  }

  std::string message() {
    auto* label = findAs<Gtk::Label>("exportLibraryMessage");
    return label != nullptr && label->get_visible() ? std::string(label->get_text()) : std::string();
  }
  // Also true before an export has begun, so tests join it with a call count or a message to be
  // sure that the work has taken place.
  bool idle() {
    const auto& state = dialog_->state();
    return !state.loading() && !state.running();
  }
  // Maps each file's path below `out/` to its contents, so a single comparison covers names,
  // folders and bytes. Folders alone do not appear.
  std::map<std::string, std::string> exported() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "out")) {
      if (entry.is_regular_file())
        found[fs::relative(entry.path(), dir_ / "out").string()] = files::readAll(entry.path());
    }
    return found;
  }

  fs::path dir_;
  ui::NavigatorKey key_;
  std::unique_ptr<ui::AppRoot> root_;
  std::vector<AlbumMediaItem> library_;
  std::map<std::string, std::string> titles_;
  PickedPath picked_;
  int loads_ = 0;
  int picks_ = 0;
  std::vector<std::string> released_;
  std::shared_ptr<bool> closed_;
  ui::ExportLibraryDialog* dialog_ = nullptr;
};

TEST_F(ExportLibraryDialogTest, AnEmptyLibraryNeverAsksForAFolder) {
  open(services());
  click(*find("exportLibraryChooseFolderAction"));
  // The library is collected first, and the folder picker is reached only if there is something to
  // export.
  ASSERT_TRUE(pumpUntil([&] { return loads_ == 1 && idle() && !message().empty(); }));
  EXPECT_EQ(message(), "There is nothing in your library to export yet.");
  EXPECT_EQ(picks_, 0);
  EXPECT_TRUE(released_.empty());
}

// `picked_` is never set, which is how the fake picker reports a cancelled choice.
TEST_F(ExportLibraryDialogTest, ACancelledPickLeavesTheDialogIdleAndSilent) {
  library_ = {item("a", "1.jpg", "one")};
  titles_ = {{"a", "Trip"}};
  open(services());
  click(*find("exportLibraryChooseFolderAction"));
  ASSERT_TRUE(pumpUntil([&] { return picks_ == 1 && idle(); }));
  flush();
  EXPECT_EQ(message(), "");
  EXPECT_FALSE(dialog_->state().progress());
  // No folder was granted, so there is none to give back.
  EXPECT_TRUE(released_.empty());
  EXPECT_TRUE(find("exportLibraryChooseFolderAction")->get_sensitive());
  EXPECT_FALSE(*closed_);
}

TEST_F(ExportLibraryDialogTest, ASecondExportIntoTheSameFolderSkipsEveryFile) {
  library_ = {item("a", "1.jpg", "one"), item("a", "2.jpg", "two"), item("b", "3.mp4", "three")};
  // Titles from other accounts may try to leave the folder.
  titles_ = {{"a", "Trip"}, {"b", "../../x"}};
  picked_ = (dir_ / "out").string();
  open(services());
  click(*find("exportLibraryChooseFolderAction"));
  ASSERT_TRUE(pumpUntil([&] { return picks_ == 1 && idle() && !message().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(message(), "3 files exported");
  // The slashes of "../../x" become underscores, so the title turns into the single folder name
  // ".._.._x" inside the chosen folder.
  EXPECT_EQ(exported(), (std::map<std::string, std::string>{
                            {"Trip/1.jpg", "one"}, {"Trip/2.jpg", "two"}, {".._.._x/3.mp4", "three"}}));
  EXPECT_EQ(released_, std::vector<std::string>{picked_.value()});

  click(*find("exportLibraryChooseFolderAction"));
  // The second pick has to be awaited as well, since the first run's message alone would not show
  // that another run took place.
  ASSERT_TRUE(pumpUntil([&] { return picks_ == 2 && idle() && !message().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(message(), "0 files exported · 3 were already there");
  // Still three: files that are already there are not copied again under other names.
  EXPECT_EQ(exported().size(), 3u);
  EXPECT_EQ(released_.size(), 2u);
  auto* running = findAs<Gtk::Label>("exportLibraryRunning");
  ASSERT_NE(running, nullptr);
  EXPECT_TRUE(running->get_visible());
  // Skipped files count as processed, so the line ends at 3 of 3 although nothing was exported.
  EXPECT_EQ(running->get_text(), "Exporting 3 of 3");
}

TEST_F(ExportLibraryDialogTest, EscapeWhileCopyingStopsBeforeTheNextFileAndKeepsTheDialog) {
  for (int i = 0; i < 5; ++i) library_.push_back(item("a", std::to_string(i) + ".jpg", "x"));
  titles_ = {{"a", "Trip"}};
  picked_ = (dir_ / "out").string();
  // The copy waits for the test between files.
  AsyncQueue gate;
  // The test takes the only turn before the export starts. The copy gets through its first file
  // and then stops at the gate until `held` is reset.
  std::optional<AsyncQueue::Turn> held = runUntilComplete(takeTurn(gate));
  auto s = services();
  // Copies one file per call through the real `exportLibrary()` and adds up the counts. The cancel
  // check comes before the wait at the gate, so a file already waiting there is still copied after
  // a cancel.
  s.exportFiles = [&gate](std::vector<ExportItem> items, std::string root, std::function<bool()> isCancelled,
                          std::function<void(const LibraryExportProgress&)> onProgress,
                          ExportLibraryOptions options) -> Task<LibraryExportProgress> {
    LibraryExportProgress progress;
    progress.total = static_cast<int>(items.size());
    for (const ExportItem& one : items) {
      if (isCancelled()) break;
      // The first file passes without a turn, which gives the test a finished file to see before
      // it cancels.
      if (progress.processed > 0) {
        AsyncQueue::Turn turn = co_await gate.acquire();
      }
      auto done = co_await exportLibrary({one}, root, {}, {}, options);
      progress.exported += done.exported;
      progress.skipped += done.skipped;
      progress.failed += done.failed;
      ++progress.processed;
      onProgress(progress);
    }
    co_return progress;
  };
  open(std::move(s));
  click(*find("exportLibraryChooseFolderAction"));
  // One file processed means that the copy is now held at the gate for the second.
  ASSERT_TRUE(pumpUntil([&] { return dialog_->state().progress() && dialog_->state().progress()->processed == 1; }));
  flush();
  EXPECT_TRUE(find("cancelButton")->get_visible());
  EXPECT_FALSE(find("closeAction")->get_visible());
  expectCleanLayout();

  find("cancelButton")->grab_focus();
  key(GDK_KEY_Escape);
  // While copying, Escape just asks for a stop. The export is still waiting at the gate, so the
  // dialog must remain open.
  ASSERT_TRUE(pumpUntil([&] { return dialog_->state().cancelled(); }));
  // The file under way finishes; no other starts.
  held.reset();
  ASSERT_TRUE(pumpUntil([&] { return idle() && !message().empty(); }));
  EXPECT_FALSE(*closed_);
  EXPECT_NE(find("exportLibraryDialog"), nullptr);
  EXPECT_EQ(message(), "2 files exported");
  EXPECT_EQ(exported().size(), 2u);
  // A cancelled export gives the folder back as well, and does so once.
  EXPECT_EQ(released_.size(), 1u);

  // Idle again: Escape closes.
  find("closeAction")->grab_focus();
  key(GDK_KEY_Escape);
  EXPECT_TRUE(pumpUntil([&] { return *closed_; }));
}

TEST_F(ExportLibraryDialogTest, AFailedCollectionSaysSoAndStaysUsable) {
  auto s = services();
  s.loadAllMedia = []() -> Task<std::vector<AlbumMediaItem>> {
    throw std::runtime_error("album store unreadable");
    // Never reached, but it makes the lambda a coroutine. The exception therefore comes out where
    // the dialog awaits the task and not from the call itself.
    co_return std::vector<AlbumMediaItem>{};
  };
  open(std::move(s));
  click(*find("exportLibraryChooseFolderAction"));
  ASSERT_TRUE(pumpUntil([&] { return idle() && !message().empty(); }));
  EXPECT_EQ(message(), "Lumarex could not complete that storage action right now.");
  EXPECT_TRUE(find("exportLibraryChooseFolderAction")->get_sensitive());
  // The failure comes while the library is being collected, before the picker's turn.
  EXPECT_EQ(picks_, 0);
}

TEST_F(ExportLibraryDialogTest, AClickOutsideNeverClosesIt) {
  open(services());
  clickAt(*root_, 5, 5);
  flush();
  EXPECT_FALSE(*closed_);
  EXPECT_NE(find("exportLibraryDialog"), nullptr);
}

class ExportLibraryDialogLookTest : public ExportLibraryDialogTest, public ::testing::WithParamInterface<Look> {};

// Checks and pictures the dialog twice in each look, before an export and after one, as the
// finished state adds the message and the progress line.
TEST_P(ExportLibraryDialogLookTest, ShowsWholeInEveryLook) {
  ThemedLook look(GetParam().theme());
  root_->localeScope().setLocale(GetParam().language);
  library_ = {item("a", "1.jpg", "one")};
  titles_ = {{"a", "Trip"}};
  picked_ = (dir_ / "out").string();
  open(services());
  expectCleanLayout();
  savePng(snapshot(), "export_library_idle_" + ::testing::PrintToString(GetParam()));
  click(*find("exportLibraryChooseFolderAction"));
  // Waits for any message and not a fixed text, because the wording depends on the look's
  // language.
  ASSERT_TRUE(pumpUntil([&] { return picks_ == 1 && idle() && !message().empty(); }));
  flush();
  expectCleanLayout();
  savePng(snapshot(), "export_library_done_" + ::testing::PrintToString(GetParam()));
}

// The look is also part of the picture names, so the runs do not overwrite each other's files.
INSTANTIATE_TEST_SUITE_P(Looks, ExportLibraryDialogLookTest, everyLook(), lookName);

}  // namespace
}  // namespace lumarex::testing
