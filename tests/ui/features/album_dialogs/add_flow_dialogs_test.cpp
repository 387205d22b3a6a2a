/*
 * Drives the two dialogs that start adding content: one picks what to add, the other picks where
 * imported files go. Each is opened inside an Asked, which runs the dialog's task while the test
 * clicks, and whose answer may be read only once done() is true. The fixture's helpers work on the
 * album dropdown as a pair: offered() opens the menu and leaves it open, and pick() then clicks an
 * entry by its index.
 */
#include <gtest/gtest.h>

#include "fakes/fake_settings.hpp"
#include "ui/features/album_dialogs/add_content_dialog.hpp"
#include "ui/features/album_dialogs/album_dialogs_fixture.hpp"
#include "ui/features/album_dialogs/import_files_target_dialog.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::testing {
namespace {

using Selection = ImportFilesTargetSelection;

class AddFlowDialogsTest : public AlbumDialogsTest {
 protected:
  // The dropdown's entries as its open menu lists them.
  std::vector<std::string> offered() {
    auto* dropdown = dynamic_cast<ui::DropdownField*>(find("import-target-album"));
    EXPECT_NE(dropdown, nullptr);
    if (dropdown == nullptr) return {};
    clickWhenReady("import-target-album");
    EXPECT_TRUE(pumpUntil([&] { return dropdown->isOpen() && !dropdown->menuEntries().empty(); }));
    std::vector<std::string> labels;
    for (Gtk::Button* entry : dropdown->menuEntries()) {
      std::string label;
      forEachLabel(*entry, label);
      labels.push_back(label);
    }
    return labels;
  }
  // The index must be below the count offered() returned. A failed assertion in here leaves only
  // this helper, and the calling test goes on.
  void pick(std::size_t index) {
    auto* dropdown = dynamic_cast<ui::DropdownField*>(find("import-target-album"));
    ASSERT_TRUE(dropdown->isOpen());
    click(*dropdown->menuEntries()[index]);
    ASSERT_TRUE(pumpUntil([&] { return !dropdown->isOpen(); }));
  }
  void focusByClick(Gtk::Entry& entry) {
    // An entry that has just been shown needs a frame to get its place before a click can land on
    // it.
    waitForFrame();
    click(entry);
    ASSERT_TRUE(pumpUntil([&] { return entry.has_focus(); }));
  }
  // A name that is not found reads as hidden, so a dialog may either remove the widget or just
  // hide it.
  bool visible(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->is_visible() && widget->get_mapped();
  }
};

TEST_F(AddFlowDialogsTest, CreateEmptyAlbumFollowsTheAlbumsFolderAndTheOthersAnswer) {
  FakeSettings settings;
  Asked<std::optional<AddLibraryAction>> asked(ui::showAddContentDialog(key_, *settings));
  ASSERT_TRUE(pumpUntil([&] { return find("add-option-create-empty") != nullptr; }));
  EXPECT_EQ(find("add-option-capture-photo"), nullptr);
  auto* create = find("add-option-create-empty");
  std::string label;
  forEachLabel(*create, label);
  EXPECT_NE(label.find("Empty albums need a default albums folder on this device."), std::string::npos) << label;
  checkLooks("add-content-no-folder");
  clickWhenReady("add-option-create-empty");
  waitForFrame();
  EXPECT_FALSE(asked.done()) << "a disabled row does not react";

  // The dialog follows a change of the albums folder while it is open.
  runUntilComplete(settings->setDefaultAlbumsFolderPath(library.albumsFolder()));
  // forEachLabel appends, so the old text has to go before the row is read again. The pointer
  // found before the change is still used, which relies on the dialog updating its row in place.
  label.clear();
  forEachLabel(*create, label);
  EXPECT_NE(label.find("add media later"), std::string::npos) << label;
  checkLooks("add-content");
  clickWhenReady("add-option-create-empty");
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_EQ(asked.answer(), AddLibraryAction::createEmptyAlbum);

  Asked<std::optional<AddLibraryAction>> files(ui::showAddContentDialog(key_, *settings));
  clickWhenReady("add-option-import-files");
  ASSERT_TRUE(pumpUntil([&] { return files.done(); }));
  EXPECT_EQ(files.answer(), AddLibraryAction::importFilesToAlbum);
}

TEST_F(AddFlowDialogsTest, ImportTargetOffersWritableAlbumsByTitleAndAnswersOneOfTheTwo) {
  // This title would sort first, so if a read-only album slipped through the filter, it would show
  // right after the create entry.
  Album viewer = albumNamed("Aardvark shared");
  viewer.shared = true;
  viewer.canEditMedia = false;
  const std::vector<Album> albums{albumNamed("beach"), viewer, albumNamed("city"), albumNamed("Alps")};
  Asked<std::optional<Selection>> asked(ui::showImportFilesTargetDialog(key_, albums));
  ASSERT_TRUE(pumpUntil([&] { return find("import-target-dialog") != nullptr; }));
  EXPECT_FALSE(visible("import-target-name")) << "an album is chosen at first";
  EXPECT_EQ(offered(), (std::vector<std::string>{"Create new album", "Alps", "beach", "city"}));
  pick(0);
  ASSERT_TRUE(pumpUntil([&] { return visible("import-target-name"); }));
  auto* name = findAs<Gtk::Entry>("import-target-name");
  focusByClick(*name);
  // Spaces alone make the field non-empty, so the error shows that the name is trimmed before it
  // is judged.
  type(*name, "   ");
  clickWhenReady("import-target-select");
  ASSERT_TRUE(pumpUntil([&] { return visible("import-target-error"); }));
  EXPECT_EQ(text("import-target-error"), "Enter a name for the new album.");
  checkLooks("import-target-error");
  focusByClick(*name);
  type(*name, "x");
  EXPECT_TRUE(visible("import-target-error")) << "typing keeps the error";
  key(GDK_KEY_Return);
  waitForFrame();
  EXPECT_FALSE(asked.done()) << "Enter does not submit";
  // Choosing an existing album clears the error and answers its id alone.
  offered();
  // The list returned above is not needed, only the open menu. Index 2 is beach, since the create
  // entry is 0 and Alps is 1; the text left in the name field must not reach the answer.
  pick(2);
  EXPECT_FALSE(visible("import-target-error"));
  EXPECT_FALSE(visible("import-target-name"));
  clickWhenReady("import-target-select");
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_EQ(asked.answer(), (Selection{.albumId = "id-beach", .newAlbumTitle = std::nullopt}));
}

TEST_F(AddFlowDialogsTest, ImportTargetWithoutWritableAlbumsStartsOnANewOne) {
  Album viewer = albumNamed("Theirs");
  viewer.shared = true;
  viewer.canEditMedia = false;
  Asked<std::optional<Selection>> asked(ui::showImportFilesTargetDialog(key_, {viewer}));
  // No pick is needed here: the only album is read-only, so the name field shows at once.
  ASSERT_TRUE(pumpUntil([&] { return visible("import-target-name"); }));
  checkLooks("import-target-new");
  auto* name = findAs<Gtk::Entry>("import-target-name");
  focusByClick(*name);
  type(*name, "  New trip ");
  clickWhenReady("import-target-select");
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }));
  EXPECT_EQ(asked.answer(), (Selection{.albumId = std::nullopt, .newAlbumTitle = "New trip"}));
}

}  // namespace
}  // namespace lumarex::testing
