/*
 * Drives media exports and the choice of a target album through a real temporary library, with
 * picker answers queued in advance. An export runs as a coroutine inside Running, while the test
 * pumps the UI, clicks dialogs by widget name and then reads back files, messages and released
 * folders. Quick exports use the platform's writers; the slow ones swap in a writer whose pace
 * hangs on manual time, so that the test decides when each file ends. The last tests check which
 * albums a copy or move may go to, first as a plain list and then in the dialog. Answers must be
 * queued before the export that takes them is started.
 */
#include "ui/features/media_actions/media_export_flow.hpp"

#include <gtest/gtest.h>

#include "services/export/export_files.hpp"
#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/features/media_actions/media_transfer_target_dialog.hpp"

namespace lumarex::testing {
namespace {

using ui::MediaExportFlow;

// An empty path makes an item whose file is not on this device; the export tests use that to have
// items left out.
AlbumMediaItem itemAt(const std::string& path, const std::string& fileName) {
  AlbumMediaItem item;
  item.id = "a::" + fileName;
  item.albumId = "a";
  item.path = path;
  item.relativePath = fileName;
  item.fileName = fileName;
  return item;
}

// Runs a task on the loop to its end, pumping the UI between.
class Running {
 public:
  // The task starts at once, so whatever it needs, such as picker answers, must be ready before a
  // Running is made. Code that waits for done() has to keep pumping, since nothing here blocks.
  explicit Running(Task<void> task) : task_(drive(std::move(task), done_)) { task_.start(); }
  bool done() const { return *done_; }

 private:
  // Static and with parameters by value, so the coroutine frame owns the task and its own share of
  // the flag and never reads the Running object.
  static Task<void> drive(Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
  }
  // Must stay declared above task_: members are initialised in declaration order, and the
  // initialiser of task_ passes this flag to drive().
  std::shared_ptr<bool> done_ = std::make_shared<bool>(false);
  Task<void> task_;
};

class MediaExportFlowTest : public MediaActionsTest {
 protected:
  // The folder release is replaced whatever writers are passed in, so a test with slow writers
  // also records releases instead of making them.
  MediaExportFlow flow(ui::MediaExportWriters writers = ui::MediaExportWriters::platform()) {
    writers.releaseFolder = [this](const std::string& folder) { released.push_back(folder); };
    return MediaExportFlow(
        context(), [this](std::string m) { messages.push_back(std::move(m)); }, std::move(writers));
  }
  // For exports that need no clicks on the way. A timeout fails the test but only returns from
  // this helper, so the caller's later checks still run.
  void finish(Task<void> task) {
    Running running(std::move(task));
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }, 10s));
  }

  std::vector<std::string> released;
};

// Parts with a count of zero are dropped, except that \"0 files exported\" stays when files were
// already there.
TEST(MediaExportResultMessage, JoinsTheNonEmptyParts) {
  const auto& en = lookupAppLocalizations(Language::en);
  struct Case {
    LibraryExportProgress progress;
    int leftOut;
    std::string expected;
  };
  // The five numbers are processed, total, exported, already there and failed. With 3 of 3 failed
  // and nothing exported the text blames the folder; with 1 exported and 2 failed the folder
  // evidently works, so the text says those 2 could not be read.
  const Case cases[] = {
      {{2, 2, 2, 0, 0}, 1, "2 files exported · 1 item left out: its file is not on this device"},
      {{1, 1, 0, 1, 0}, 0, "0 files exported · 1 was already there"},
      {{3, 3, 0, 0, 3},
       2,
       "Lumarex could not write to that folder. · 2 items left out: their files are not on this device"},
      {{3, 3, 1, 0, 2}, 0, "1 file exported · 2 could not be read"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MediaExportFlow::resultMessage(en, {c.progress, c.leftOut}), c.expected);
  }
}

// Four exports of one source in a row, each relying on the files the one before it left behind.
TEST_F(MediaExportFlowTest, ASaveNameWithoutExtensionGetsTheSourcesAndNeverOverwrites) {
  const auto source = write(library.home + "/src/IMG 1.jpg", "new!");
  write(outside + "/holiday.jpg", "old!");  // same length, other bytes
  // The dialog could only ask about \"holiday\", not about \"holiday.jpg\", which exists. Since
  // the extension is added afterwards, the user never agreed to replace that file, and the copy
  // goes to \"holiday (2).jpg\".
  pickers.answerSave(outside + "/holiday");
  auto exporter = flow();
  finish(exporter.exportItem(itemAt(source, "IMG 1.jpg")));
  EXPECT_EQ(pickers.calls(), std::vector<std::string>{"save IMG 1.jpg"});
  // Both contents are four bytes long, so comparing sizes alone would take the old file for the
  // new one and report it as already there.
  EXPECT_EQ(read(outside + "/holiday.jpg"), "old!");
  EXPECT_EQ(read(outside + "/holiday (2).jpg"), "new!");
  EXPECT_EQ(messages, std::vector<std::string>{"1 file exported"});

  // The same file again: equal content is there already.
  pickers.answerSave(outside + "/holiday");
  // holiday.jpg still differs, but holiday (2).jpg now holds the same bytes, so the search for a
  // free name ends there and no third file appears.
  finish(exporter.exportItem(itemAt(source, "IMG 1.jpg")));
  EXPECT_EQ(messages.back(), "1 was already there");
  EXPECT_FALSE(std::filesystem::exists(outside + "/holiday (3).jpg"));

  // A name the user confirmed in the dialog (which asked first) is replaced.
  pickers.answerSave(outside + "/holiday.jpg");
  finish(exporter.exportItem(itemAt(source, "IMG 1.jpg")));
  EXPECT_EQ(read(outside + "/holiday.jpg"), "new!");

  // Never onto the file itself.
  pickers.answerSave(source);
  // Replacing is allowed for a confirmed name, so without this refusal the source would be opened
  // as its own target. The content check shows it is untouched.
  finish(exporter.exportItem(itemAt(source, "IMG 1.jpg")));
  EXPECT_EQ(messages.back(), "That is the file you are exporting. Choose another name or folder.");
  EXPECT_EQ(read(source), "new!");
}

// Both the albums folder itself and a folder below it count as inside the library.
TEST_F(MediaExportFlowTest, FoldersInsideTheLibraryAreRefusedAndReleasedUntilOneIsOutside) {
  const auto source = write(library.home + "/src/a.jpg", "a");
  const auto inside = library.albumsFolder() + "/Trips";
  std::filesystem::create_directories(inside);
  // The answers are taken in this order, one for each time the flow asks for a folder.
  pickers.answerFolder(library.albumsFolder());
  pickers.answerFolder(inside);
  pickers.answerFolder(outside);
  auto exporter = flow();
  // Not finish(), because the export waits in the refusal dialog until the test clicks.
  Running running(exporter.exportItems({itemAt(source, "a.jpg")}));
  // One pick has happened before the first refusal, so the count of picker calls reaches 2 after
  // the first confirm and 3 after the second.
  for (int refusal = 0; refusal < 2; ++refusal) {
    ASSERT_TRUE(pumpUntil([&] { return find("export-folder-in-library-confirm") != nullptr; }, 10s));
    if (refusal == 0) checkLooks("export-folder-in-library");
    clickWhenReady("export-folder-in-library-confirm");
    // The next pick follows the choice.
    ASSERT_TRUE(pumpUntil([&] { return pickers.calls().size() == static_cast<std::size_t>(refusal) + 2; }));
  }
  ASSERT_TRUE(pumpUntil([&] { return running.done(); }, 10s));
  // Each picked folder is released, the refused ones too, in the order they were picked.
  EXPECT_EQ(released, (std::vector<std::string>{library.albumsFolder(), inside, outside}));
  EXPECT_EQ(read(outside + "/a.jpg"), "a");
  EXPECT_EQ(messages, std::vector<std::string>{"1 file exported"});

  // Cancel in the refusal ends the export with nothing written.
  pickers.answerFolder(inside);
  Running cancelled(exporter.exportItems({itemAt(source, "a.jpg")}));
  ASSERT_TRUE(pumpUntil([&] { return find("export-folder-in-library-cancel") != nullptr; }, 10s));
  clickWhenReady("export-folder-in-library-cancel");
  ASSERT_TRUE(pumpUntil([&] { return cancelled.done(); }, 10s));
  EXPECT_EQ(released.back(), inside);
  // Still the one message of the first export: cancelling adds none.
  EXPECT_EQ(messages.size(), 1u);
}

// With nothing to write, asking for a folder would be pointless, so the picker must not be called.
// The message also has no \"0 files exported\" part.
TEST_F(MediaExportFlowTest, ItemsWithoutAFileAreLeftOutWithoutAPicker) {
  auto exporter = flow();
  finish(exporter.exportItems({itemAt("", "a.jpg"), itemAt("", "b.jpg")}));
  EXPECT_TRUE(pickers.calls().empty());
  EXPECT_EQ(messages, std::vector<std::string>{"2 items left out: their files are not on this device"});
}

// Three files, each held until the test lets it go on manual time.
class SlowExportTest : public MediaExportFlowTest {
 protected:
  // Has to be longer than MediaExportFlow::kProgressDelay, or the first file would end before the
  // progress dialog is due and the step sizes below would turn negative.
  static constexpr auto kPerFile = std::chrono::milliseconds(1000);

  ui::MediaExportWriters slowWriters() {
    auto writers = ui::MediaExportWriters::platform();
    // The coroutine reads its captured pointer through the function object, so that object must
    // outlive the run. The tests declare the exporter before Running, which is therefore destroyed
    // first.
    writers.exportFiles =
        [this](std::vector<ExportItem> items, std::string folder, std::function<bool()> isCancelled,
               std::function<void(const LibraryExportProgress&)> onProgress) -> Task<MediaExportOutcome> {
      auto plan = planMediaExport(items);
      LibraryExportProgress p{0, static_cast<int>(plan.items.size()), 0, 0, 0};
      for (const auto& item : plan.items) {
        // Asked only between files, so a cancel lets the file under way finish and stops the next
        // one.
        if (isCancelled()) break;
        co_await delay(time, kPerFile);
        const bool written = copyExportFileSafely(item.path, folder + "/" + item.fileName);
        ++p.processed;
        (written ? p.exported : p.skipped)++;
        onProgress(p);
      }
      co_return MediaExportOutcome{p, plan.leftOut};
    };
    return writers;
  }

  std::vector<AlbumMediaItem> threeItems() {
    std::vector<AlbumMediaItem> items;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
      items.push_back(itemAt(write(library.home + "/src/" + name, name), name));
    return items;
  }
};

// Manual time is never advanced here, so the progress timer cannot fire; the check on pending
// timers shows that the flow took it back when the export ended.
TEST_F(SlowExportTest, AQuickExportShowsNoProgressDialog) {
  pickers.answerFolder(outside);
  auto exporter = flow();
  Running running(exporter.exportItems(threeItems()));
  ASSERT_TRUE(pumpUntil([&] { return running.done(); }, 10s));
  EXPECT_EQ(find("export-progress-dialog"), nullptr);
  EXPECT_EQ(time.pendingTimers(), 0u) << "the progress timer is cancelled";
  EXPECT_EQ(messages, std::vector<std::string>{"3 files exported"});
}

TEST_F(SlowExportTest, ASlowExportShowsProgressAndEscapeStopsAfterTheCurrentFile) {
  pickers.answerFolder(outside);
  auto exporter = flow(slowWriters());
  Running running(exporter.exportItems(threeItems()));
  // The progress timer and the first file's hold.
  ASSERT_TRUE(pumpUntil([&] { return time.pendingTimers() == 2; }, 10s));
  // One millisecond short of the delay nothing may show; the next millisecond makes the dialog
  // due.
  time.advance(MediaExportFlow::kProgressDelay - std::chrono::milliseconds(1));
  EXPECT_EQ(find("export-progress-dialog"), nullptr);
  time.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(pumpUntil([&] { return find("export-progress-dialog") != nullptr; }));
  // Together with the delay already passed this adds up to exactly one kPerFile, which ends the
  // first file and starts the hold of the second.
  time.advance(kPerFile - MediaExportFlow::kProgressDelay);
  ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(outside + "/a.jpg"); }));
  auto* count = findAs<Gtk::Label>("export-progress-count");
  ASSERT_NE(count, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return count->get_text() == "1 of 3"; }));
  checkLooks("export-progress");

  key(GDK_KEY_Escape);
  flush();
  EXPECT_NE(find("export-progress-dialog"), nullptr) << "Escape does not close it at once";
  // The second file was under way: it ends, the third never starts.
  time.advance(kPerFile);
  ASSERT_TRUE(pumpUntil([&] { return running.done(); }, 10s));
  // Two holds have passed in all. The cancel is seen before the third file, so the message counts
  // 2 files, not 3.
  EXPECT_TRUE(std::filesystem::exists(outside + "/b.jpg"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/c.jpg"));
  ASSERT_TRUE(pumpUntil([&] { return find("export-progress-dialog") == nullptr; }));
  EXPECT_EQ(messages, std::vector<std::string>{"2 files exported"});
}

// Album 3 is the current one and album 4 cannot be edited, so both drop out; album 5 is shared but
// editable and stays. Case is ignored in the order: alps, Beach, zoo gives 5, 2, 1, where plain
// byte order would put Beach first.
TEST(MediaTransferTargets, WritableAlbumsButTheCurrentOneByTitle) {
  auto album = [](std::string id, std::string title, bool shared = false, bool canEdit = true) {
    Album a;
    a.id = std::move(id);
    a.title = std::move(title);
    a.shared = shared;
    a.canEditMedia = canEdit;
    return a;
  };
  const std::vector<Album> albums = {album("1", "zoo"), album("2", "Beach"), album("3", "current"),
                                     album("4", "Viewers only", true, false), album("5", "alps", true, true)};
  std::vector<std::string> ids;
  for (const auto& a : ui::MediaTransferTargetDialog::availableAlbums(albums, "3")) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "2", "1"}));
}

class MediaTransferTargetTest : public MediaActionsTest {
 protected:
  Album albumTitled(const std::string& title) {
    return runUntilComplete(library.albumsState->createEmptyAlbum(title)).album;
  }
};

TEST_F(MediaTransferTargetTest, TheOnlyWritableAlbumLeavesNothingToChoose) {
  const Album only = albumTitled("Only");
  // The outer optional is set once the dialog has answered, the inner one only if an album was
  // chosen. Cancelling thus leaves an outer value with nothing in it.
  std::optional<std::optional<std::string>> answer;
  auto ask = [&]() -> Task<void> {
    answer = co_await ui::MediaTransferTargetDialog::show(key_, library.albumsState->albums(), only.id, true);
  };
  Running running(ask());
  ASSERT_TRUE(pumpUntil([&] { return find("media-transfer-no-albums") != nullptr; }));
  // The confirm button is still there but cannot be pressed, so cancelling is the way out used
  // here.
  EXPECT_FALSE(find("media-transfer-confirm")->get_sensitive());
  checkLooks("media-transfer-no-albums");
  clickWhenReady("media-transfer-cancel");
  ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value());
}

// Nothing is picked in the list: confirming at once must answer the first album offered. That is
// \"beach\" before \"Zoo\", which again needs an order that ignores case.
TEST_F(MediaTransferTargetTest, CopyOffersTheOtherAlbumsWithTheFirstChosen) {
  const Album trips = albumTitled("Trips");
  const Album beach = albumTitled("beach");
  albumTitled("Zoo");
  std::optional<std::string> answer;
  auto ask = [&]() -> Task<void> {
    answer = co_await ui::MediaTransferTargetDialog::show(key_, library.albumsState->albums(), trips.id, false);
  };
  Running running(ask());
  ASSERT_TRUE(pumpUntil([&] { return find("media-transfer-album") != nullptr; }));
  checkLooks("media-transfer-copy");
  clickWhenReady("media-transfer-confirm");
  ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
  EXPECT_EQ(answer, beach.id);
}

}  // namespace
}  // namespace lumarex::testing
