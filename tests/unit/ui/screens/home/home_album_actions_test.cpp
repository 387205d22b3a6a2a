// The home screen's album actions and add flow over the real library and the
// real settings store: each action's guard, its dialog's answer and the one
// message it ends with, with the dialogs and pickers scripted.
#include "ui/screens/home/home_album_actions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_neighbours.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/temp_library.hpp"
#include "repositories/albums/album_storage_errors.hpp"

namespace lumarex::testing {
namespace {

using home::HomeAlbumActions;
using home::HomeViewState;
using home::PickedMediaFile;

// Gives the same table to the actions under test and to the expected messages, so an expectation
// written with en() survives a change of wording, while one written as a literal pins the wording
// too.
const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

// Makes the parent folders first, because an ofstream does not create them and would fail without
// a word. The content is no image; the import test still counts such files as album items.
void writeFile(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "not really a picture";
}

// The dialogs answer from what the test set; every dialog opened is recorded.
struct ScriptedPorts {
  // An unset answer stands for a dialog that was dismissed, which differs from an answer of blank
  // text.
  std::optional<std::string> renameAnswer;
  bool deleteAnswer = true;
  std::optional<std::string> newAlbumName;
  std::optional<ImportFilesTargetSelection> target;
  // Unset means the picker was cancelled. A list whose entries have no usable path is another
  // case: the user did choose something, so the action has to report a failure.
  std::optional<std::vector<PickedMediaFile>> files;
  std::optional<std::string> folder;
  bool storageAllowsSharing = true;

  // One text per dialog in the order they opened, starting with a word for its kind, so a test can
  // check both which dialogs came and in what order.
  std::vector<std::string> opened;
  std::vector<std::string> messages;
  int cacheClears = 0;

  // The lambdas hold a pointer to this object and read the answers when they run, so a test may
  // change an answer between two actions. The object must therefore stay in place while the ports
  // are in use. As the coroutine lambdas keep their captures in the function object and not in the
  // coroutine frame, the ports must also outlive a running task.
  home::HomeAlbumActionPorts ports() {
    home::HomeAlbumActionPorts p;
    // The in-place flag becomes part of the recorded text: "delete Outer in place" against a plain
    // "delete Garden".
    p.confirmDelete = [this](Album album, bool inPlace) -> Task<bool> {
      opened.push_back("delete " + album.title + (inPlace ? " in place" : ""));
      co_return deleteAnswer;
    };
    p.renameDialog = [this](Album album) -> Task<std::optional<std::string>> {
      opened.push_back("rename " + album.title);
      co_return renameAnswer;
    };
    p.createEmptyAlbumDialog = [this]() -> Task<std::optional<std::string>> {
      opened.push_back("create");
      co_return newAlbumName;
    };
    // Records how many albums were offered rather than their names, so the two albums from SetUp
    // give "target of 2".
    p.importTargetDialog = [this](std::vector<Album> albums) -> Task<std::optional<ImportFilesTargetSelection>> {
      opened.push_back("target of " + std::to_string(albums.size()));
      co_return target;
    };
    p.pickFolder = [this](std::string title) -> Task<std::optional<std::string>> {
      opened.push_back("folder " + title);
      co_return folder;
    };
    p.pickMediaFiles =
        [this](std::vector<std::string> extensions) -> Task<std::optional<std::vector<PickedMediaFile>>> {
      opened.push_back("files of " + std::to_string(extensions.size()) + " types");
      co_return files;
    };
    p.clearImportPickerCache = [this]() -> Task<void> {
      ++cacheClears;
      co_return;
    };
    // Records nothing in the opened list, so a share that goes through leaves just its share
    // dialog there.
    p.ensureStorageAllowsSharing = [this](Album) -> Task<bool> { co_return storageAllowsSharing; };
    p.shareDialog = [this](Album album) -> Task<void> {
      opened.push_back("share " + album.title);
      co_return;
    };
    p.shareLinkDialog = [this](std::string) -> Task<void> {
      opened.push_back("share link");
      co_return;
    };
    // A plain call without an answer to wait for. Icon, title and message are joined into one
    // text, such as "info lock Share: " followed by the message, so one comparison checks the
    // three together.
    p.showInfoDialog = [this](std::string icon, std::string message, std::string title) {
      opened.push_back("info " + icon + " " + title + ": " + message);
    };
    p.showMessage = [this](std::string text) { messages.push_back(std::move(text)); };
    return p;
  }
};

// Keeps a temporary library with the albums Holiday and Garden, one file in each, next to fakes
// for settings, session and app lock. A test calls actions() to get the object under test, scripts
// the answers in script_, runs an action to its end and then reads script_, state_ and the
// library.
class HomeAlbumActionsTest : public ::testing::Test {
 protected:
  // The files must be on disk before the reload, since the reload is what turns the folders into
  // albums.
  void SetUp() override {
    writeFile(library_.albumsFolder() + "/Holiday/a.jpg");
    writeFile(library_.albumsFolder() + "/Garden/b.jpg");
    runUntilComplete(library_.albumsState->reload());
  }

  // Builds the view state first because the actions work on that very object, which is how a test
  // sees the highlight through state_. Call it once per test and before touching state_: a second
  // call would replace the state under the earlier actions. The optional id is the album that is
  // already open at the start.
  HomeAlbumActions& actions(std::optional<std::string> initialAlbumId = std::nullopt) {
    state_.emplace(std::move(initialAlbumId));
    actions_.emplace(HomeAlbumActions::Services{.albums = *library_.albumsState,
                                                .settings = *settings_,
                                                .signedIn = session_,
                                                .appLock = &lock_,
                                                .state = *state_,
                                                .ports = script_.ports(),
                                                .localizations = []() -> const AppLocalizations& { return en(); }});
    return *actions_;
  }

  // Returns a copy that does not follow later changes, so tests look the album up again after an
  // action. A missing title throws, which fails the test with the title in the message.
  Album album(const std::string& title) {
    for (const auto& a : library_.albumsState->albums()) {
      if (a.title == title) return a;
    }
    throw std::runtime_error("no album " + title);
  }
  // For checks where the album may rightly be gone, as album() would throw there.
  bool hasAlbum(const std::string& title) {
    for (const auto& a : library_.albumsState->albums()) {
      if (a.title == title) return true;
    }
    return false;
  }
  // Changes the copy alone and leaves the library's own album as it was, so a refusal shows that
  // the guard judges the album it was handed.
  static Album viewOnlyShared(const Album& album) {
    return album.copyWith({.canEditMedia = false, .canManageShare = false, .shared = true});
  }

  // The order matters on teardown: members are destroyed from last to first, so the actions go
  // before the state, the script, the fakes and the library they refer to.
  TempLibrary library_;
  FakeSettings settings_;
  FakeSession session_;
  FakeAppLock lock_;
  ScriptedPorts script_;
  std::optional<HomeViewState> state_;
  std::optional<HomeAlbumActions> actions_;
};

// Covers two reasons to refuse a rename, a shared album without edit rights and a linked folder.
// Both must answer with a message before the rename dialog opens.
TEST_F(HomeAlbumActionsTest, RenameGuardsOpenNoDialog) {
  auto& act = actions();
  runUntilComplete(act.renameAlbum(viewOnlyShared(album("Holiday"))));
  EXPECT_EQ(script_.messages, std::vector<std::string>{en().sharedAlbumReadOnlyMessage()});

  const std::string outside = library_.home + "/outside/Linked";
  writeFile(outside + "/c.jpg");
  runUntilComplete(act.linkExistingFolder());  // cancelled: no folder scripted
  script_.folder = outside;
  runUntilComplete(act.linkExistingFolder());
  // The refusal for the shared album is still in the list, so it is emptied to leave the linked
  // folder's message alone in the next check.
  script_.messages.clear();
  runUntilComplete(act.renameAlbum(album("Linked")));
  EXPECT_EQ(script_.messages, std::vector<std::string>{en().linkedFolderRenameUnavailableMessage()});
  // The folder dialogs of the linking are recorded too, so the list is not empty. With position 0,
  // rfind can match at the start of the text alone, which makes this a prefix test.
  for (const auto& opened : script_.opened) EXPECT_EQ(opened.rfind("rename", 0), std::string::npos) << opened;
}

TEST_F(HomeAlbumActionsTest, RenameToBlankDoesNothingAndARealNameHighlights) {
  auto& act = actions();
  // Three spaces are an answer, not a dismissal, so this reaches the check for a blank name after
  // the dialog. The album keeps its title and no message appears.
  script_.renameAnswer = "   ";
  runUntilComplete(act.renameAlbum(album("Garden")));
  EXPECT_TRUE(script_.messages.empty());
  EXPECT_TRUE(hasAlbum("Garden"));

  script_.renameAnswer = "Backyard";
  runUntilComplete(act.renameAlbum(album("Garden")));
  ASSERT_TRUE(hasAlbum("Backyard"));
  // The id is looked up under the new title, so the highlight has to be on the renamed album.
  EXPECT_EQ(state_->highlightedAlbumId(), album("Backyard").id);
  EXPECT_EQ(script_.messages, std::vector<std::string>{"Renamed the album to Backyard."});
}

// One way of having Holiday open, one album to delete, and what must be left of the open album and
// the highlight afterwards.
struct DeleteCase {
  // Becomes the end of the test's name, where GoogleTest accepts letters, digits and underscores
  // but no spaces.
  std::string name;
  bool openedFromGrid;  // else opened at start, without a highlight
  bool deleteTheOpenOne;
  bool expectOpen;
  bool expectHighlight;
};
// GoogleTest finds this by argument lookup and prints the case by name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const DeleteCase& c, std::ostream* os) {
  *os << c.name;
}

class HomeAlbumDeleteTest : public HomeAlbumActionsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(HomeAlbumDeleteTest, ClosesOnlyTheDeletedAlbum) {
  const auto& c = GetParam();
  const std::string holiday = album("Holiday").id;
  auto& act = actions(c.openedFromGrid ? std::nullopt : std::optional(holiday));
  // Opening from the grid also highlights the album, which the AnotherAlbum case relies on when it
  // expects the highlight to be still there.
  if (c.openedFromGrid) state_->openGridAlbum(holiday, TileRect{0, 0, 10, 10});
  // A copy taken before the delete, so its title can still be used for the message and for the
  // check that the album is gone.
  const Album victim = album(c.deleteTheOpenOne ? "Holiday" : "Garden");
  runUntilComplete(act.deleteAlbum(victim));
  EXPECT_EQ(script_.messages, std::vector<std::string>{en().albumDeletedMessage(victim.title)});
  EXPECT_FALSE(hasAlbum(victim.title));
  EXPECT_EQ(state_->openAlbumId().has_value(), c.expectOpen);
  // Compares with Holiday's id, whichever album was deleted. In AnotherAlbum Garden goes, so
  // Holiday must stay both open and highlighted; in the other two cases Holiday itself goes and
  // neither may remain.
  EXPECT_EQ(state_->highlightedAlbumId() == holiday, c.expectHighlight);
}

INSTANTIATE_TEST_SUITE_P(Cases, HomeAlbumDeleteTest,
                         ::testing::Values(DeleteCase{"HighlightedOpenAlbum", true, true, false, false},
                                           DeleteCase{"AnotherAlbum", true, false, true, true},
                                           DeleteCase{"OpenedAtStartWithoutHighlight", false, true, false, false}),
                         [](const auto& info) { return info.param.name; });

// The two ways of not deleting differ in what the user sees: a refusal opens no dialog and gives
// the reason, while a declined question opens the dialog and then stays silent.
TEST_F(HomeAlbumActionsTest, DeleteRefusedOrDeclinedChangesNothing) {
  auto& act = actions();
  runUntilComplete(act.deleteAlbum(viewOnlyShared(album("Holiday"))));
  EXPECT_TRUE(script_.opened.empty());
  EXPECT_EQ(script_.messages, std::vector<std::string>{en().sharedAlbumDeleteOwnerOnlyMessage()});
  script_.messages.clear();
  script_.deleteAnswer = false;
  runUntilComplete(act.deleteAlbum(album("Holiday")));
  EXPECT_EQ(script_.opened, std::vector<std::string>{"delete Holiday"});
  EXPECT_TRUE(script_.messages.empty());
  EXPECT_TRUE(hasAlbum("Holiday"));
}

// An album whose folder holds another album's folder keeps its files on
// delete; the question says so before the delete.
TEST_F(HomeAlbumActionsTest, TheDeleteQuestionSaysTheFilesStayWhenTheDeleteKeepsThem) {
  writeFile(library_.albumsFolder() + "/Outer/o.jpg");
  writeFile(library_.albumsFolder() + "/Outer/Inner/c.jpg");
  runUntilComplete(library_.albumsState->reload());
  // Starts from a copy of Outer so that the remaining fields hold plausible values, then gives it
  // an id, title and folder of its own. The id has to differ, or the list would hold two albums
  // with the same one.
  Album inner = album("Outer");
  inner.id = "inner";
  inner.title = "Inner";
  inner.directoryPath = library_.albumsFolder() + "/Outer/Inner";
  // Registers Inner as an album in its own right, which is what makes Outer's folder hold another
  // album's folder. The lambda refers to the local variable inner, which is sound because the task
  // is run to its end inside this statement.
  runUntilComplete(
      library_.albums->mutateAlbums([&](std::vector<Album> albums) -> Task<std::optional<std::vector<Album>>> {
        albums.push_back(inner);
        co_return albums;
      }));
  auto& act = actions();
  runUntilComplete(act.deleteAlbum(album("Outer")));
  // Garden holds no other album and serves as the counterpart: its question has no "in place", and
  // its file is really removed.
  runUntilComplete(act.deleteAlbum(album("Garden")));
  EXPECT_EQ(script_.opened, (std::vector<std::string>{"delete Outer in place", "delete Garden"}));
  EXPECT_TRUE(std::filesystem::exists(library_.albumsFolder() + "/Outer/Inner/c.jpg"));
  EXPECT_FALSE(std::filesystem::exists(library_.albumsFolder() + "/Garden/b.jpg"));
}

// Account and ownership are varied apart: the signed-out cases use an owned album and the
// not-owner cases a signed-in account, so each refusal has a single cause.
struct ShareCase {
  std::string name;
  bool signedIn;
  bool owner;
  bool link;
  // The one dialog expected, in the form ScriptedPorts records it: a refusal's info text or the
  // share dialog itself.
  std::string opened;
};
void PrintTo(const ShareCase& c, std::ostream* os) {
  *os << c.name;
}

class HomeAlbumShareTest : public HomeAlbumActionsTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(HomeAlbumShareTest, NeedsAnAccountAndTheOwner) {
  const auto& c = GetParam();
  auto& act = actions();
  // Signs in after the actions were built, so they have to ask the session when the share starts
  // and not remember an earlier answer.
  if (c.signedIn) session_.signIn({.email = "ada@example.com", .name = "Ada"});
  Album target = c.owner ? album("Holiday") : viewOnlyShared(album("Holiday"));
  runUntilComplete(c.link ? act.shareAlbumLink(target) : act.shareAlbum(target));
  EXPECT_EQ(script_.opened, std::vector<std::string>{c.opened});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HomeAlbumShareTest,
    ::testing::Values(
        ShareCase{"SignedOut", false, true, false, "info lock Share: " + en().shareAlbumRequiresAccountMessage()},
        ShareCase{"SignedOutLink", false, true, true,
                  "info lock Share as link: " + en().shareAlbumRequiresAccountMessage()},
        ShareCase{"NotOwner", true, false, false, "info lock Share: " + en().sharedAlbumShareOwnerOnlyMessage()},
        // A stale menu must not reach the link dialog of an album the
        // account does not own.
        ShareCase{"NotOwnerLink", true, false, true,
                  "info lock Share as link: " + en().sharedAlbumShareOwnerOnlyMessage()},
        ShareCase{"Owner", true, true, false, "share Holiday"}, ShareCase{"OwnerLink", true, true, true, "share link"}),
    [](const auto& info) { return info.param.name; });

TEST_F(HomeAlbumActionsTest, ImportingThreeFilesIntoANewAlbum) {
  auto& act = actions();
  std::vector<PickedMediaFile> files;
  for (const char* name : {"x.jpg", "y.jpg", "z.jpg"}) {
    writeFile(library_.home + "/picked/" + name);
    files.push_back({name, library_.home + "/picked/" + name});
  }
  // A picked entry without a local path. It is skipped and not counted, so four picked entries
  // give three items and the message says 3 files.
  files.push_back({"cloud.jpg", std::nullopt});
  // No album id together with a title asks for a new album; the next test gives an id instead to
  // import into an existing one.
  script_.target = ImportFilesTargetSelection{.albumId = std::nullopt, .newAlbumTitle = "Trip"};
  script_.files = files;
  runUntilComplete(act.importFilesToAlbum());
  ASSERT_TRUE(hasAlbum("Trip"));
  EXPECT_EQ(album("Trip").itemCount, 3);
  EXPECT_EQ(state_->highlightedAlbumId(), album("Trip").id);
  EXPECT_EQ(script_.messages, std::vector<std::string>{"Added 3 files to Trip."});
  // The target dialog comes before the file picker and is offered Holiday and Garden, as Trip does
  // not exist yet. The 18 is the number of file extensions passed to the picker, so a change to
  // that list has to be followed here.
  EXPECT_EQ(script_.opened, (std::vector<std::string>{"target of 2", "files of 18 types"}));
  // The import registers with the app lock once, and the picker's cache is cleared once for the
  // whole import, not once for each file.
  EXPECT_EQ(lock_.awayActions, 1);
  EXPECT_EQ(script_.cacheClears, 1);
}

// Three attempts that bring nothing in. Dismissing either dialog ends without a message, whereas a
// choice in which no file can be used ends with the failure message.
TEST_F(HomeAlbumActionsTest, ImportStopsQuietlyOrSaysWhyNothingCameIn) {
  auto& act = actions();
  runUntilComplete(act.importFilesToAlbum());  // target dialog dismissed
  EXPECT_EQ(script_.opened, std::vector<std::string>{"target of 2"});
  script_.target = ImportFilesTargetSelection{.albumId = album("Holiday").id};
  runUntilComplete(act.importFilesToAlbum());  // file dialog cancelled
  EXPECT_TRUE(script_.messages.empty());
  // A missing path and an empty path are both unusable, so nothing is left to import and the album
  // is not highlighted.
  script_.files = std::vector<PickedMediaFile>{{"cloud.jpg", std::nullopt}, {"empty.jpg", ""}};
  runUntilComplete(act.importFilesToAlbum());
  EXPECT_EQ(script_.messages, std::vector<std::string>{en().storageOperationFailedMessage()});
  EXPECT_EQ(state_->highlightedAlbumId(), "");
}

TEST_F(HomeAlbumActionsTest, FoldersAreImportedOrRefusedWhenTheyOverlapTheLibrary) {
  auto& act = actions();
  // A folder holding the library's albums.
  script_.folder = library_.home;
  runUntilComplete(act.linkExistingFolder());
  EXPECT_EQ(script_.messages, std::vector<std::string>{en().folderOverlapsLibraryMessage()});
  // The folder dialog is recorded although the folder was refused, because the overlap can be
  // judged only once a folder is chosen.
  EXPECT_EQ(script_.opened, std::vector<std::string>{"folder Add existing folder"});

  script_.messages.clear();
  const std::string outside = library_.home + "/outside/Spring";
  writeFile(outside + "/d.jpg");
  script_.folder = outside;
  runUntilComplete(act.importFolder());
  ASSERT_TRUE(hasAlbum("Spring"));
  // The new album takes its title from the last part of the folder's path, here Spring.
  EXPECT_EQ(state_->highlightedAlbumId(), album("Spring").id);
  EXPECT_EQ(script_.messages, std::vector<std::string>{en().folderImportedMessage("Spring")});
  // One for each folder dialog, including the one whose folder was refused.
  EXPECT_EQ(lock_.awayActions, 2);
}

TEST_F(HomeAlbumActionsTest, EmptyAlbumsFavoritesAndPins) {
  auto& act = actions();
  script_.newAlbumName = "  ";
  runUntilComplete(act.createEmptyAlbum());
  EXPECT_TRUE(script_.messages.empty());
  script_.newAlbumName = "Later";
  runUntilComplete(act.createEmptyAlbum());
  ASSERT_TRUE(hasAlbum("Later"));
  EXPECT_EQ(state_->highlightedAlbumId(), album("Later").id);
  // Looks Garden up again for each toggle, so the second call gets the album as the first one left
  // it and turns the favorite off again.
  runUntilComplete(act.toggleFavorite(album("Garden")));
  runUntilComplete(act.toggleFavorite(album("Garden")));
  runUntilComplete(act.togglePinned(album("Garden")));
  runUntilComplete(act.toggleAlbumHidden(album("Garden")));
  EXPECT_TRUE(settings_->isAlbumHidden(album("Garden").id));
  // Nothing was cleared on the way, so the list also proves that the blank name and the hiding
  // said nothing: five actions after the blank one leave four messages.
  EXPECT_EQ(script_.messages,
            (std::vector<std::string>{"Created empty album Later.", "Added Garden to favorites.",
                                      "Removed Garden from favorites.", "Pinned Garden to the top."}));
}

// The message depends on the type of the stored exception. The texts "no root" and "disk" must not
// reach the user, and an error of another type falls back to the general message.
TEST(HomeStorageFailureTest, UnsupportedOperationsHaveTheirOwnMessage) {
  EXPECT_EQ(home::storageFailureMessage(en(), std::make_exception_ptr(StorageUnsupportedError("no root"))),
            "This action is not available on this device.");
  EXPECT_EQ(home::storageFailureMessage(en(), std::make_exception_ptr(std::runtime_error("disk"))),
            en().storageOperationFailedMessage());
}

}  // namespace
}  // namespace lumarex::testing
