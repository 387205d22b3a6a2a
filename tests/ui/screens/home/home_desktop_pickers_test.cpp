// The add flow through the desktop's real file chooser (GTK's own dialog on
// this test display): a folder or files picked there reach the library, and
// a cancelled dialog changes nothing and says nothing.
#include "ui/screens/home/home_desktop_pickers.hpp"

#include <gtk/gtk.h>
#include <gtkmm/label.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_neighbours.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/temp_library.hpp"
#include "ui/support/shown_file_chooser.hpp"
#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

using home::HomeAlbumActions;

// The expected texts come from the same lookup the actions are given, so a changed wording does
// not break the tests.
const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

// Creates missing parent folders and accepts existing ones, so one folder can be filled by several
// calls. The stream is a temporary that closes at the end of its statement, so the file is
// complete on return. The contents are no real image: what the tests import must be accepted
// without decoding.
void writeFile(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "not really a picture";
}

// Each test creates an action, lets chooserOf start it and wait for the dialog, sets a selection
// if it needs one, and ends it with answer. Only then does it look at the album titles, the
// highlight and the messages.
class HomeDesktopPickersTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Holiday is the one album present before an action runs, so each test expects it beside
    // whatever was added.
    writeFile(std::filesystem::path(library_.albumsFolder()) / "Holiday/a.jpg");
    runUntilComplete(library_.albumsState->reload());
    anchor_ = std::make_unique<Gtk::Label>("home");
    show(*anchor_);
    home::HomeAlbumActionPorts ports;
    // Stands in for the question where picked files should go: no existing album, but a new one
    // titled Trip. An import that ran on after a cancelled chooser could therefore show up as a
    // Trip album.
    ports.importTargetDialog = [](std::vector<Album>) -> Task<std::optional<ImportFilesTargetSelection>> {
      co_return ImportFilesTargetSelection{.albumId = std::nullopt, .newAlbumTitle = "Trip"};
    };
    ports.showMessage = [this](std::string text) { messages_.push_back(std::move(text)); };
    // As the home route builds them: the actions hold the away time, and
    // the chooser checks it.
    home::useDesktopPickers(
        ports,
        std::make_shared<const FileOpenDialogs>([this] { return window().gobj(); }, &lock_, AwayFromAppBy::caller),
        [] { return en().importFilesDialogTitle(); });
    // The ports are moved in here, so they have to be filled in before this point.
    actions_.emplace(HomeAlbumActions::Services{.albums = *library_.albumsState,
                                                .settings = *settings_,
                                                .signedIn = session_,
                                                .appLock = &lock_,
                                                .state = state_,
                                                .ports = std::move(ports),
                                                .localizations = []() -> const AppLocalizations& { return en(); }});
  }

  // The chooser the running action opened, once it shows; the action runs
  // away from the app while it does.
  GtkFileChooser* chooserOf(Task<void>& action) {
    action.start();
    GtkFileChooserDialog* chooser = nullptr;
    // Returns null when no dialog appears in time, so callers assert on the result before using
    // it. The checks below are EXPECTs because gtest's ASSERT macros need a void function.
    if (!pumpUntil([&] { return (chooser = shownFileChooser()) != nullptr; })) return nullptr;
    EXPECT_TRUE(lock_.away()) << "the dialog opened outside the app lock's away time";
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), window().gobj());
    return GTK_FILE_CHOOSER(chooser);
  }

  void answer(Task<void>& action, GtkFileChooser* chooser, int response) {
    // Sends the response directly instead of clicking a button. The action finishes later in the
    // main loop, hence the pumping, and the away time must be over once it is done.
    gtk_dialog_response(GTK_DIALOG(chooser), response);
    ASSERT_TRUE(pumpUntil([&] { return action.done(); }, std::chrono::milliseconds(10000)));
    EXPECT_FALSE(lock_.away());
  }

  std::vector<std::string> albumTitles() {
    std::vector<std::string> titles;
    for (const auto& album : library_.albumsState->albums()) titles.push_back(album.title);
    // Sorted so that the comparisons don't depend on the order the library lists its albums in.
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  // An unknown title gives an empty string, which is also what the state reports when nothing is
  // highlighted. The tests therefore compare the titles as well, or a missing album could pass as
  // highlighted.
  std::string idOf(const std::string& title) {
    for (const auto& album : library_.albumsState->albums()) {
      if (album.title == title) return album.id;
    }
    return "";
  }

  TempLibrary library_;
  FakeSettings settings_;
  FakeSession session_;
  FakeAppLock lock_;
  home::HomeViewState state_{std::nullopt};
  std::optional<HomeAlbumActions> actions_;
  std::vector<std::string> messages_;
  // Made once GTK runs.
  std::unique_ptr<Gtk::Label> anchor_;
};

TEST_F(HomeDesktopPickersTest, AFolderPickedOnTheDesktopIsLinkedAndHighlighted) {
  const auto folder = std::filesystem::path(library_.home) / "outside" / "Spring";
  writeFile(folder / "d.jpg");
  auto action = actions_->linkExistingFolder();
  GtkFileChooser* chooser = chooserOf(action);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(chooser)), en().addExistingFolderTitle());
  // GTK loads the folder's listing asynchronously, so the selection may not hold at once.
  // Accepting before the chooser reports the folder could return another path or none.
  gtk_file_chooser_set_current_folder(chooser, folder.parent_path().c_str());
  gtk_file_chooser_select_filename(chooser, folder.c_str());
  ASSERT_TRUE(pumpUntil([&] { return selectedFilePath(chooser) == folder.string(); }));
  answer(action, chooser, GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(albumTitles(), (std::vector<std::string>{"Holiday", "Spring"}));
  EXPECT_EQ(state_.highlightedAlbumId(), idOf("Spring"));
  EXPECT_EQ(messages_, std::vector<std::string>{en().folderLinkedMessage("Spring")});
}

TEST_F(HomeDesktopPickersTest, CancellingTheFolderOrTheFileDialogChangesNothing) {
  auto folder = actions_->importFolder();
  GtkFileChooser* chooser = chooserOf(folder);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(chooser)), en().importFolderTitle());
  answer(folder, chooser, GTK_RESPONSE_CANCEL);

  auto files = actions_->importFilesToAlbum();
  chooser = chooserOf(files);
  ASSERT_NE(chooser, nullptr);
  // GTK sends this response when a dialog's window is closed, so the second round covers dismissal
  // without the Cancel button.
  answer(files, chooser, GTK_RESPONSE_DELETE_EVENT);

  EXPECT_EQ(albumTitles(), std::vector<std::string>{"Holiday"});
  EXPECT_EQ(state_.highlightedAlbumId(), "");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(HomeDesktopPickersTest, FilesOfTheImportTypesPickedOnTheDesktopFillANewAlbum) {
  const auto picked = std::filesystem::path(library_.home) / "picked";
  // The upper-case extension checks that the filter ignores case, and the text file that it leaves
  // other types out.
  for (const char* name : {"x.jpg", "y.JPG", "z.mp4", "notes.txt"}) writeFile(picked / name);
  auto action = actions_->importFilesToAlbum();
  GtkFileChooser* chooser = chooserOf(action);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(chooser)), en().importFilesDialogTitle());
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
  ASSERT_NE(filter, nullptr);
  // The first 15 characters are exactly "jpg, jpeg, png,", so the types listed after them can
  // change freely.
  EXPECT_EQ(std::string(gtk_file_filter_get_name(filter)).substr(0, 15), "jpg, jpeg, png,");
  gtk_file_chooser_set_current_folder(chooser, picked.c_str());
  // Everything the dialog lists: the filter keeps the text file out.
  ASSERT_TRUE(pumpUntil([&] {
    // Selecting is repeated on every pass because files still loading are missed by an earlier
    // one. The count settles at 3: x.jpg, y.JPG and z.mp4.
    gtk_file_chooser_select_all(chooser);
    return selectedFileCount(chooser) == 3;
  }));
  answer(action, chooser, GTK_RESPONSE_ACCEPT);
  EXPECT_EQ(albumTitles(), (std::vector<std::string>{"Holiday", "Trip"}));
  EXPECT_EQ(state_.highlightedAlbumId(), idOf("Trip"));
  EXPECT_EQ(messages_, std::vector<std::string>{en().filesImportedMessage(3, "Trip")});
}

}  // namespace
}  // namespace lumarex::testing
