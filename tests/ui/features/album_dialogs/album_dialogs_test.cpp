/*
 * Opens the album dialogs over the app root and checks what they show, when their buttons can be
 * pressed and what their tasks answer. A test builds an album, hands the dialog's task to Asked,
 * which starts it at once, and then drives the widgets by name with clicks and keys. Asked holds
 * an answer only after the task ends, so a wait for done() comes before answer() is read. Text
 * goes in through type(), which needs the entry to hold the focus; field() waits for that.
 */
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "ui/features/album_dialogs/album_actions_dialog.hpp"
#include "ui/features/album_dialogs/album_delete_dialog.hpp"
#include "ui/features/album_dialogs/album_details_dialog.hpp"
#include "ui/features/album_dialogs/album_dialogs_fixture.hpp"
#include "ui/features/album_dialogs/album_rename_dialog.hpp"
#include "ui/features/album_dialogs/create_empty_album_dialog.hpp"

namespace lumarex::testing {
namespace {

TEST_F(AlbumDialogsTest, TheActionsSheetAnswersTheChosenRowAndShowsOnlyWhatTheRoleAllows) {
  // Tags in the title show whether it is set as plain text: read as markup, the label's text would
  // lose them.
  Album viewer = albumNamed("Shared <b>with</b> me");
  viewer.shared = true;
  viewer.canEditMedia = false;
  viewer.canManageShare = false;
  Asked<std::optional<SidebarAlbumMenuAction>> viewed(ui::showAlbumActionsDialog(key_, viewer, false));
  ASSERT_TRUE(pumpUntil([&] { return find("album-actions-dialog") != nullptr; }));
  std::string shown;
  forEachLabel(*find("album-actions-dialog"), shown);
  EXPECT_TRUE(shown.starts_with("Shared <b>with</b> me")) << "the title is plain text: " << shown;
  for (const char* absent : {"album-action-rename", "album-action-share", "album-action-delete"})
    EXPECT_EQ(find(absent), nullptr) << absent;
  clickWhenReady("album-action-hide");
  ASSERT_TRUE(pumpUntil([&] { return viewed.done(); }));
  EXPECT_EQ(viewed.answer(), SidebarAlbumMenuAction::toggleHidden);

  Album own = albumNamed("Summer");
  own.isPinned = true;
  Asked<std::optional<SidebarAlbumMenuAction>> owned(ui::showAlbumActionsDialog(key_, own, true));
  ASSERT_TRUE(pumpUntil([&] { return find("album-action-delete") != nullptr; }));
  checkLooks("album-actions");
  clickWhenReady("album-actions-close");
  ASSERT_TRUE(pumpUntil([&] { return owned.done(); }));
  // Closing is an answer as well: the outer optional in Asked is filled and the inner one is
  // empty, so done() is true with no action chosen.
  EXPECT_EQ(owned.answer(), std::nullopt);
}

TEST_F(AlbumDialogsTest, RenameAnswersTheTrimmedNameAndNeverABlankOne) {
  Asked<std::optional<std::string>> asked(ui::showAlbumRenameDialog(key_, albumNamed("Trip")));
  Gtk::Entry& entry = field("album-rename-field");
  EXPECT_EQ(entry.get_text(), "Trip");
  EXPECT_TRUE(sensitive("album-rename-save"));
  checkLooks("album-rename");
  entry.set_text("");
  type(entry, "   ");
  EXPECT_FALSE(sensitive("album-rename-save"));
  key(GDK_KEY_Return);
  waitForFrame();
  EXPECT_FALSE(asked.done()) << "Enter on a blank name answers nothing";
  // The field now holds three leading spaces, this text and two trailing ones. Only the ends are
  // trimmed; the dots and the slash come back as typed.
  type(entry, "../Road trip  ");
  EXPECT_TRUE(sensitive("album-rename-save"));
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_EQ(asked.answer(), "../Road trip");
}

TEST_F(AlbumDialogsTest, DeleteIsEnabledOnlyByTheExactTitle) {
  Asked<std::optional<bool>> asked(ui::showAlbumDeleteDialog(key_, albumNamed("Summer Trip"), false));
  Gtk::Entry& entry = field("album-delete-field");
  EXPECT_EQ(text("album-delete-prompt"), "Type Summer Trip exactly to delete this album.");
  EXPECT_EQ(text("album-delete-warning"), "This will delete the files from storage.");
  EXPECT_FALSE(sensitive("album-delete-confirm"));
  type(entry, "summer trip");
  EXPECT_FALSE(sensitive("album-delete-confirm")) << "other capitals";
  entry.set_text("");
  type(entry, "Summer Trip ");
  EXPECT_FALSE(sensitive("album-delete-confirm")) << "a trailing space";
  // Removing the trailing space leaves the exact title, the only one of the three texts that
  // enables the button.
  key(GDK_KEY_BackSpace);
  ASSERT_TRUE(pumpUntil([&] { return sensitive("album-delete-confirm"); }));
  checkLooks("album-delete");
  // The button is enabled by now, so Enter is ignored on its own account and not because the title
  // is wrong.
  key(GDK_KEY_Return);
  waitForFrame();
  EXPECT_FALSE(asked.done()) << "Enter does nothing special";
  clickWhenReady("album-delete-confirm");
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_EQ(asked.answer(), true);

  Asked<std::optional<bool>> kept(ui::showAlbumDeleteDialog(key_, albumNamed("Linked"), true));
  ASSERT_TRUE(pumpUntil([&] { return find("album-delete-warning") != nullptr; }));
  EXPECT_EQ(text("album-delete-warning"),
            "The folder and its files stay where they are. Lumarex only stops showing this album.");
  checkLooks("album-delete-keeps-folder");
  clickWhenReady("album-delete-cancel");
  ASSERT_TRUE(pumpUntil([&] { return kept.done(); }));
  EXPECT_EQ(kept.answer(), false);
}

TEST_F(AlbumDialogsTest, DetailsShowCountsDatesAndSize) {
  Album empty = albumNamed("Empty");
  // The wrapper turns the end of the dialog into a value Asked can hold. It captures nothing and
  // takes its arguments by value, since the lambda object is gone after this statement while the
  // coroutine keeps running with its own copies.
  Asked<bool> shown([](ui::NavigatorKey key, Album album) -> Task<bool> {
    co_await ui::showAlbumDetailsDialog(key, album);
    co_return true;
  }(key_, empty));
  ASSERT_TRUE(pumpUntil([&] { return find("album-details-dialog") != nullptr; }));
  EXPECT_EQ(text("album-details-last-added"), "No media yet");
  EXPECT_EQ(text("album-details-storage"), "0 B");
  EXPECT_EQ(text("album-details-photos"), "0");
  clickWhenReady("BaseDialog close");
  ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));

  Album full = albumNamed("Full");
  full.itemCount = 3;
  full.imageCount = 2;
  full.videoCount = 1;
  // 1536 / 1024 = 1.5, so the size is shown in KB with one decimal.
  full.storageBytes = 1536;
  full.createdAt = RecordTime::local(localtime::fromLocal({2025, 3, 4, 14, 5}));
  full.updatedAt = RecordTime::local(localtime::fromLocal({2026, 7, 8, 9, 10}));
  Asked<bool> again([](ui::NavigatorKey key, Album album) -> Task<bool> {
    co_await ui::showAlbumDetailsDialog(key, album);
    co_return true;
  }(key_, full));
  ASSERT_TRUE(pumpUntil([&] { return find("album-details-dialog") != nullptr; }));
  EXPECT_EQ(text("album-details-storage"), "1.5 KB");
  EXPECT_EQ(text("album-details-videos"), "1");
  EXPECT_NE(text("album-details-created").find("2025"), std::string::npos) << text("album-details-created");
  EXPECT_NE(text("album-details-last-added").find("2026"), std::string::npos);
  checkLooks("album-details");
  clickWhenReady("BaseDialog close");
  ASSERT_TRUE(pumpUntil([&] { return again.done(); }));
}

TEST_F(AlbumDialogsTest, CreateEmptyAlbumAsksForANameUntilOneIsGiven) {
  Asked<std::optional<std::string>> asked(ui::showCreateEmptyAlbumDialog(key_));
  Gtk::Entry& entry = field("create-album-field");
  type(entry, "  ");
  clickWhenReady("create-album-save");
  ASSERT_TRUE(pumpUntil([&] { return find("create-album-error") && find("create-album-error")->get_visible(); }));
  EXPECT_EQ(text("create-album-error"), "Enter a name for the new album.");
  EXPECT_FALSE(asked.done());
  checkLooks("create-album-error");
  // The click on save may have moved the focus, which type() needs. Focusing an entry can select
  // its text, and type() puts the cursor at the end so that the new letter is added and does not
  // replace the rest.
  entry.grab_focus();
  type(entry, "x");
  EXPECT_FALSE(find("create-album-error")->get_visible()) << "the first edit clears the error";
  type(entry, " ");
  // The field holds two spaces, x and a space; Enter submits here and the answer is trimmed to x.
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_EQ(asked.answer(), "x");
}

}  // namespace
}  // namespace lumarex::testing
