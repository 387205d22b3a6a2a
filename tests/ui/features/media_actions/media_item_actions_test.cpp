/*
 * Runs the actions offered for a single media item against real album folders: copy, move, delete,
 * favourite and cover. Each test builds an action object whose callbacks write into the fixture,
 * starts an action as a coroutine, answers its dialogs by clicks and then compares the recorded
 * calls with the files on disk. Items come either from a library album or from a folder outside
 * it, and the two differ in what a copy or move means for the host. The host's life token is
 * shared through the context, so revoking it in a test cuts the callbacks off.
 */
#include "ui/features/media_actions/media_item_actions.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/features/media_actions/media_actions_fixture.hpp"
#include "ui/features/media_actions/media_actions_service.hpp"
#include "ui/features/media_actions/media_item_actions_dialog.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;
using ui::MediaItemActions;
using ui::MediaItemMenuAction;
using ui::MediaTransferAction;

class MediaItemActionsTest : public MediaActionsTest {
 protected:
  // The base set-up has already loaded the albums, before these files exist. Without the reload
  // neither album would be found by title.
  void SetUp() override {
    MediaActionsTest::SetUp();
    write(library.albumsFolder() + "/Trip/a.jpg", "a");
    write(library.albumsFolder() + "/Party/seed.jpg", "seed");
    runUntilComplete(library.albumsState->reload());
    trip = albumTitled("Trip");
    party = albumTitled("Party");
  }

  Album albumTitled(const std::string& title) {
    for (const Album& album : library.albumsState->albums())
      if (album.title == title) return album;
    // A function that returns a value cannot use ASSERT, so the failure is recorded and an empty
    // album returned.
    ADD_FAILURE() << "no album " << title;
    return {};
  }
  AlbumMediaItem itemOf(const Album& album, const std::string& fileName) {
    for (auto& item : runUntilComplete(library.albums->loadAlbumMedia(album.id)))
      if (item.fileName == fileName) return item;
    ADD_FAILURE() << "no " << fileName;
    return {};
  }

  // Each callback only records, so a test sees exactly what a host would have been told. Removal
  // texts and plain messages share one list, which keeps them in the order they came.
  MediaItemActions actionsFor(AlbumMediaItem item, bool openedFromOutside = false) {
    MediaItemActions actions{.context = context(), .item = std::move(item)};
    // The parameter hides the member of the same name, hence the explicit this.
    actions.onItemChanged = [this](AlbumMediaItem changed) { this->changed.push_back(std::move(changed)); };
    actions.onItemRemoved = [this](AlbumMediaItem gone, std::string text) {
      removed.push_back(gone.fileName);
      messages.push_back(std::move(text));
    };
    actions.showMessage = [this](std::string text) { messages.push_back(std::move(text)); };
    actions.beginHold = [this] { ++holdsBegun; };
    actions.endHold = [this] { ++holdsEnded; };
    actions.openedFromOutside = openedFromOutside;
    return actions;
  }

  // Walks the widget tree with its own stack. It compares the text a label displays, from which
  // markup is already gone, so a name such as \"<b>&x.jpg\" matches only if it was shown
  // literally.
  static bool showsText(Gtk::Widget* root, const std::string& text) {
    std::vector<Gtk::Widget*> stack{root};
    while (!stack.empty()) {
      Gtk::Widget* w = stack.back();
      stack.pop_back();
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && label->get_text() == text) return true;
      if (auto* container = dynamic_cast<Gtk::Container*>(w))
        for (Gtk::Widget* child : container->get_children()) stack.push_back(child);
    }
    return false;
  }

  // Runs a transfer: the target dialog opens, the album titled `title` is
  // chosen and confirmed.
  void transferTo(MediaItemActions& actions, MediaTransferAction action, const std::string& title) {
    bool done = false;
    // The coroutine refers to locals of this helper, which is why the helper waits for done before
    // it returns.
    auto run = [&]() -> Task<void> {
      co_await actions.transfer(action);
      done = true;
    };
    Task<void> task = run();
    task.start();
    ASSERT_TRUE(pumpUntil([&] { return find("media-transfer-album") != nullptr; }));
    auto* field = dynamic_cast<ui::DropdownField*>(find("media-transfer-album"));
    ASSERT_NE(field, nullptr);
    // The dialog opens with an album chosen already, and if that is the wanted one the menu is
    // left alone. Otherwise the entry is found by its text and clicked.
    if (!showsText(field, title)) {
      clickWhenReady("media-transfer-album");
      ASSERT_TRUE(pumpUntil([&] { return field->isOpen() && field->menu()->get_mapped(); }));
      Gtk::Button* entry = nullptr;
      for (Gtk::Button* candidate : field->menuEntries())
        if (showsText(candidate, title)) entry = candidate;
      ASSERT_NE(entry, nullptr) << "no entry " << title;
      // The entry must be on screen and have been through two frames before the click, as in
      // clickWhenReady(), which finds widgets by name and so cannot be used for an entry found by
      // text.
      ASSERT_TRUE(pumpUntil([&] { return entry->get_mapped(); }));
      waitForFrame();
      waitForFrame();
      click(*entry);
      // The menu has to be gone and the field has to show the new title, or the confirm below
      // could still answer the earlier choice.
      ASSERT_TRUE(pumpUntil([&] { return !field->isOpen() && showsText(field, title); }));
    }
    clickWhenReady("media-transfer-confirm");
    ASSERT_TRUE(pumpUntil([&] { return done; }, 10s));
  }

  Album trip, party;
  std::vector<AlbumMediaItem> changed;
  std::vector<std::string> removed;
  int holdsBegun = 0;
  int holdsEnded = 0;
};

TEST(MediaItemActionsSheet, OffersWhatAppliesToTheItem) {
  using A = MediaItemMenuAction;
  AlbumMediaItem picture;
  picture.path = "/albums/Trip/a.jpg";
  picture.fileName = "a.jpg";
  AlbumMediaItem video = picture;
  video.type = AlbumMediaType::video;
  AlbumMediaItem absent = picture;
  // Stands for an item whose file is not on this device.
  absent.path.clear();
  struct Case {
    const char* name;
    AlbumMediaItem item;
    bool readOnly;
    std::vector<A> expected;
  };
  // Each case differs from the first in one respect. A read-only album loses move and delete,
  // which would change it; a video loses cover and wallpaper; without a path, export and wallpaper
  // go, as they need the file, while the cover stays. The order of the entries is checked too.
  const Case cases[] = {
      {"picture",
       picture,
       false,
       {A::toggleFavorite, A::move, A::copy, A::exportItem, A::manageTags, A::toggleAlbumCover, A::setAsWallpaper,
        A::showInfo, A::deleteItem}},
      {"read-only album",
       picture,
       true,
       {A::toggleFavorite, A::copy, A::exportItem, A::manageTags, A::toggleAlbumCover, A::setAsWallpaper, A::showInfo}},
      {"video",
       video,
       false,
       {A::toggleFavorite, A::move, A::copy, A::exportItem, A::manageTags, A::showInfo, A::deleteItem}},
      {"no path",
       absent,
       false,
       {A::toggleFavorite, A::move, A::copy, A::manageTags, A::toggleAlbumCover, A::showInfo, A::deleteItem}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::MediaItemActionsDialog::entriesFor(c.item, c.readOnly), c.expected);
  }
}

TEST_F(MediaItemActionsTest, TheSheetShowsTheItemsEntriesAndAnswersTheChoice) {
  AlbumMediaItem item = itemOf(trip, "a.jpg");
  // Only the item handed to the sheet is renamed; the file on disk keeps its name.
  item.fileName = "<b>&x.jpg";  // shown as it is, never as markup
  std::optional<MediaItemMenuAction> chosen;
  bool done = false;
  auto run = [&]() -> Task<void> {
    chosen = co_await ui::MediaItemActionsDialog::show(key_, item, false, false);
    done = true;
  };
  Task<void> task = run();
  task.start();
  ASSERT_TRUE(pumpUntil([&] { return find("media-actions-dialog") != nullptr; }));
  checkLooks("media-actions-sheet");
  const bool titled = showsText(find("media-actions-dialog"), "<b>&x.jpg");
  EXPECT_TRUE(titled);
  clickWhenReady("media-action showInfo");
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  // The sheet only answers which entry was chosen; carrying it out is left to the caller.
  EXPECT_EQ(chosen, MediaItemMenuAction::showInfo);
}

// A copy leaves the source in place and tells the host of no removal; a move does the opposite on
// both counts.
TEST_F(MediaItemActionsTest, CopyKeepsTheItemAndMoveRemovesIt) {
  auto copying = actionsFor(itemOf(trip, "a.jpg"));
  transferTo(copying, MediaTransferAction::copy, "Party");
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(messages, std::vector<std::string>{"Copied a.jpg to Party."});
  EXPECT_TRUE(fs::exists(library.albumsFolder() + "/Trip/a.jpg"));
  EXPECT_TRUE(fs::exists(library.albumsFolder() + "/Party/a.jpg"));
  // One hold begun and one ended: the two must stay paired for a host that is still there when the
  // action ends.
  EXPECT_EQ(holdsBegun, 1);
  EXPECT_EQ(holdsEnded, 1);

  messages.clear();
  // A second file, so that the move does not meet the a.jpg just copied to Party. The reload lets
  // the library list it.
  write(library.albumsFolder() + "/Trip/b.jpg", "b");
  runUntilComplete(library.albumsState->reload());
  auto moving = actionsFor(itemOf(trip, "b.jpg"));
  transferTo(moving, MediaTransferAction::move, "Party");
  EXPECT_EQ(removed, std::vector<std::string>{"b.jpg"});
  EXPECT_EQ(messages, std::vector<std::string>{"Moved b.jpg to Party."});
  EXPECT_FALSE(fs::exists(library.albumsFolder() + "/Trip/b.jpg"));
  EXPECT_TRUE(fs::exists(library.albumsFolder() + "/Party/b.jpg"));
}

// The item belongs to no album, so openedFromOutside decides how it is treated.
TEST_F(MediaItemActionsTest, AnOutsideItemLeavesTheHostAndAMoveDeletesItsSource) {
  AlbumMediaItem outsideItem;
  outsideItem.id = "outside";
  outsideItem.path = write(outside + "/shot.jpg", "shot");
  outsideItem.fileName = "shot.jpg";
  auto copying = actionsFor(outsideItem, true);
  // Having no known album must not make the item read-only, or it could not be moved.
  EXPECT_FALSE(copying.isReadOnly());
  transferTo(copying, MediaTransferAction::copy, "Party");
  // Unlike a copy within the library, this one reports the item as removed, although its file
  // stays where it was.
  EXPECT_EQ(removed, std::vector<std::string>{"shot.jpg"});
  EXPECT_EQ(messages, std::vector<std::string>{"Copied shot.jpg to Party."});
  EXPECT_TRUE(fs::exists(outsideItem.path));
  EXPECT_EQ(read(library.albumsFolder() + "/Party/shot.jpg"), "shot");

  // The same file is used again, now towards Trip, since Party already holds a shot.jpg from the
  // copy.
  auto moving = actionsFor(outsideItem, true);
  transferTo(moving, MediaTransferAction::move, "Trip");
  EXPECT_EQ(messages.back(), "Moved shot.jpg to Trip.");
  EXPECT_EQ(read(library.albumsFolder() + "/Trip/shot.jpg"), "shot");
  EXPECT_FALSE(fs::exists(outsideItem.path)) << "the source goes once the library holds the copy";
}

TEST_F(MediaItemActionsTest, AnOutsideSourceStaysWhenTheImportFails) {
  AlbumMediaItem outsideItem;
  outsideItem.id = "outside";
  outsideItem.path = write(outside + "/shot.jpg", "shot");
  outsideItem.fileName = "shot.jpg";
  auto moving = actionsFor(outsideItem, true);
  // The album's folder became a file since the albums were listed: nothing
  // can be copied into it.
  fs::remove_all(library.albumsFolder() + "/Party");
  // The albums are not reloaded, so the dialog still offers Party and the failure comes only when
  // the file is to be copied.
  write(library.albumsFolder() + "/Party", "not a folder");
  transferTo(moving, MediaTransferAction::move, "Party");
  // A failed import must neither report a removal nor delete the source, which would then be the
  // only copy.
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(messages, std::vector<std::string>{"Lumarex could not complete that copy or move action right now."});
  EXPECT_EQ(read(outsideItem.path), "shot");
}

TEST_F(MediaItemActionsTest, AHostClosedWhileADialogIsOpenHearsNothing) {
  auto actions = actionsFor(itemOf(trip, "a.jpg"));
  bool done = false;
  auto run = [&]() -> Task<void> {
    co_await actions.deleteItem();
    done = true;
  };
  Task<void> task = run();
  task.start();
  ASSERT_TRUE(pumpUntil([&] { return find("media-delete-dialog-confirm") != nullptr; }));
  checkLooks("media-delete-dialog");
  // The host goes away between the question and the answer. The dialog can still be confirmed, and
  // the coroutine has to run to its end.
  hostLife.revoke();
  clickWhenReady("media-delete-dialog-confirm");
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  // The hold began before the host was gone. Afterwards no callback may be made, not even the one
  // that ends the hold, and the confirmed deletion is not carried out either.
  EXPECT_EQ(holdsBegun, 1);
  EXPECT_EQ(holdsEnded, 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(removed.empty());
  EXPECT_TRUE(fs::exists(library.albumsFolder() + "/Trip/a.jpg"));
}

// The counterpart of the test above: the same steps with the host still there do delete the file,
// so the dialog's confirm button is shown to work.
TEST_F(MediaItemActionsTest, DeleteAfterConfirmationRemovesTheItem) {
  auto actions = actionsFor(itemOf(trip, "a.jpg"));
  bool done = false;
  auto run = [&]() -> Task<void> {
    co_await actions.deleteItem();
    done = true;
  };
  Task<void> task = run();
  task.start();
  ASSERT_TRUE(pumpUntil([&] { return find("media-delete-dialog-confirm") != nullptr; }));
  clickWhenReady("media-delete-dialog-confirm");
  ASSERT_TRUE(pumpUntil([&] { return done; }, 10s));
  EXPECT_EQ(removed, std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(messages, std::vector<std::string>{"Deleted a.jpg."});
  EXPECT_FALSE(fs::exists(library.albumsFolder() + "/Trip/a.jpg"));
}

TEST_F(MediaItemActionsTest, FavouriteAndCoverGoThroughTheLibrary) {
  const AlbumMediaItem item = itemOf(trip, "a.jpg");
  auto actions = actionsFor(item);
  runUntilComplete(actions.toggleFavorite());
  ASSERT_EQ(changed.size(), 1u);
  // The host gets the updated item through onItemChanged; the test's own copy of the item is const
  // and keeps the old state.
  EXPECT_TRUE(changed[0].isFavorite);

  EXPECT_FALSE(actions.isAlbumCover());
  runUntilComplete(actions.toggleAlbumCover());
  EXPECT_EQ(messages.back(), "Album cover updated.");
  EXPECT_TRUE(actions.isAlbumCover());
  // Called on the same object as before: the action looks up the current cover each time, so the
  // second call takes back what the first one set.
  runUntilComplete(actions.toggleAlbumCover());
  EXPECT_EQ(messages.back(), "Album cover removed.");

  // An item whose album is not known does nothing.
  AlbumMediaItem stray = item;
  stray.albumId = "gone";
  const auto before = messages.size();
  // The temporary action object lives until the end of the full expression, so it is still there
  // while runUntilComplete() drives its coroutine. The message count is compared because earlier
  // messages are kept.
  runUntilComplete(actionsFor(stray).toggleAlbumCover());
  EXPECT_EQ(messages.size(), before);
}

// Both answers are false, which tells a caller that nothing was shared or edited. No app root is
// needed, so this is a plain test without the fixture.
TEST(MediaActionsServiceTest, ShareAndEditAreNotDoneHere) {
  ui::MediaActionsService service;
  EXPECT_FALSE(runUntilComplete(service.share({AlbumMediaItem{}})));
  EXPECT_FALSE(runUntilComplete(service.edit(AlbumMediaItem{})));
}

}  // namespace
}  // namespace lumarex::testing
