// The album view's hand-off of viewer results and its bulk actions on the
// selection, over the real listing model and a library whose outcomes the
// test decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_albums_provider.hpp"
#include "fakes/fake_settings.hpp"
#include "providers/album_listing_model.hpp"
#include "ui/screens/album/album_route_changes.hpp"
#include "ui/screens/album/media_selection_actions.hpp"

namespace lumarex::ui {
namespace {

using namespace std::chrono;
using testing::FakeAlbumsProvider;
using testing::FakeSettings;
using Items = std::vector<AlbumMediaItem>;

// Everything that differs between items comes from n: item("a", 2) is f2.jpg with 102 bytes,
// modified at 1002 ms. No two items of an album tie in name, size or time.
AlbumMediaItem item(const std::string& albumId, int n) {
  AlbumMediaItem media;
  media.albumId = albumId;
  media.relativePath = "f" + std::to_string(n) + ".jpg";
  media.fileName = media.relativePath;
  media.id = albumMediaItemId(albumId, media.relativePath);
  media.path = "/albums/" + albumId + "/" + media.relativePath;
  media.sizeBytes = 100 + n;
  media.modifiedAt = localtime::Moment(milliseconds(1000 + n));
  return media;
}

Items items(const std::string& albumId, int count) {
  Items made;
  for (int i = 0; i < count; ++i) made.push_back(item(albumId, i));
  return made;
}

// The defaults give an album that is not shared and can be edited. The title is what the move and
// copy messages name.
Album album(const std::string& id, const std::string& title, bool shared = false, bool canEditMedia = true) {
  Album a;
  a.id = id;
  a.title = title;
  a.itemCount = 5;
  a.directoryPath = "/albums/" + id;
  a.shared = shared;
  a.canEditMedia = canEditMedia;
  return a;
}

// Of a list of values or of a shared order.
template <class List>
std::set<std::string> idsOf(const List& list) {
  // A set drops order and repeats, so comparisons made with it are about membership only.
  std::set<std::string> ids;
  for (const auto& m : list) ids.insert(m.id);
  return ids;
}

// The library's side of the bulk actions: outcomes chosen by the test.
class FakeSelectionLibrary final : public MediaSelectionLibrary {
 public:
  std::vector<Album> albumList;
  std::set<std::string> readOnlyAlbums;
  // Items whose operation fails.
  std::set<std::string> failing;
  // Makes deletes, moves and copies throw after their first progress report, as if the work broke
  // off partway.
  bool throws = false;
  std::map<std::string, std::vector<std::string>> storedTags;
  std::vector<std::string> definedTags;
  int tagUpdates = 0;
  // Target ids of moves and copies, noted before the outcome is decided, so a thrown operation is
  // recorded too.
  std::vector<std::string> targets;
  // The stored tags answer only after the loop turns once.
  bool tagsWait = false;
  // Where the defined tags are asked for, when given.
  int* definedTagsAsked = nullptr;

  bool isReadOnlyAlbum(const std::string& albumId) const override { return readOnlyAlbums.contains(albumId); }
  std::vector<Album> albums() const override { return albumList; }
  // Searches albumList, so an id missing there gives nullopt; the vanished-target row relies on
  // that.
  std::optional<Album> albumById(const std::string& albumId) const override {
    for (const auto& a : albumList)
      if (a.id == albumId) return a;
    return std::nullopt;
  }
  Task<MediaBulkOutcome> deleteMediaItems(Items list, Progress onProgress) override {
    return outcome(std::move(list), std::move(onProgress));
  }
  Task<MediaBulkOutcome> moveMediaItemsToAlbum(Items list, Progress onProgress, std::string targetId) override {
    targets.push_back(targetId);
    return outcome(std::move(list), std::move(onProgress));
  }
  Task<MediaBulkOutcome> copyMediaItemsToAlbum(Items list, Progress onProgress, std::string targetId) override {
    targets.push_back(targetId);
    return outcome(std::move(list), std::move(onProgress));
  }
  Task<std::map<std::string, std::vector<std::string>>> loadStoredTags(std::vector<std::string>) override {
    // Like the app's library, nothing of this object is touched after the
    // wait: a test may destroy it meanwhile.
    auto answer = storedTags;
    // Suspends here only when asked to; this is the gap in which a test can close the view.
    if (tagsWait) co_await yieldToLoop();
    co_return answer;
  }
  Task<std::vector<std::string>> getAllDefinedTags() override {
    // Counts through a pointer into the test, because the count is read after the library itself
    // has been destroyed.
    if (definedTagsAsked != nullptr) ++*definedTagsAsked;
    co_return definedTags;
  }
  // Ignores the tags and returns the items as they came. Tests see only that an update was asked
  // for, and the stored tags stay the same.
  Task<Items> updateMediaItemsTags(Items list, std::vector<std::string>, std::vector<std::string>) override {
    ++tagUpdates;
    co_return list;
  }

 private:
  // Shared by delete, move and copy. An exception thrown here reaches whoever awaits the task.
  // Otherwise the items are split by the failing ids, each half keeping its order, and progress is
  // reported again with the full count.
  Task<MediaBulkOutcome> outcome(Items list, Progress onProgress) {
    // Part of the work is done before the failure.
    if (onProgress) onProgress(1, list.size());
    if (throws) throw std::runtime_error("disk gone");
    MediaBulkOutcome result;
    for (auto& m : list) (failing.contains(m.id) ? result.failed : result.succeeded).push_back(std::move(m));
    if (onProgress) onProgress(list.size(), list.size());
    co_return result;
  }
};

// Each test starts with album "a" fully listed with five items, nothing selected, and "b" (Beach)
// as the target the chooser answers with.
class AlbumViewActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = std::make_unique<AlbumListingModel>(
        AlbumListingModel::Services{
            .library = listing_,
            .settings = *settings_,
            .afterFrame = [this](std::function<void()> action) { frame_.push_back(std::move(action)); },
        },
        album("a", "Holiday"), 1400);
    // Lets the model's pending work run before the scan is handed its items.
    settle();
    listing_.scan("a").push(items("a", 5));
    listing_.scan("a").finish();
    // The model defers work to the next frame through its hook, so turning the loop alone would
    // not complete the listing.
    drainFrames();
    ASSERT_TRUE(model_->listingComplete());
    library_.albumList = {album("a", "Holiday"), album("b", "Beach")};
  }
  // The model goes first, and the loop then runs what it left behind while the fixture's other
  // members still exist.
  void TearDown() override {
    model_.reset();
    settle();
  }

  // Turns the loop without blocking until nothing is ready any more.
  void settle() {
    while (iterateCurrentContext(false)) {
    }
  }
  // Frame actions may queue loop work or further frames, so both are drained in turn. The limit of
  // 100 rounds keeps an action that queues itself again from hanging the test.
  void drainFrames() {
    settle();
    for (int i = 0; i < 100 && !frame_.empty(); ++i) {
      // Swapped out first, so actions added meanwhile belong to the next round.
      auto due = std::exchange(frame_, {});
      for (auto& action : due) action();
      settle();
    }
  }

  // Works by toggling, so it expects that nothing is selected yet.
  void selectAll() {
    model_->beginSelection();
    for (const auto& m : *model_->listing()) model_->toggleItemSelection(m.id);
  }

  // Walks the sorted items instead of the selected ids, so the result is in display order; the
  // common tags take their order from the first item.
  Items selected() const {
    Items out;
    for (const auto& m : *model_->sortedItems())
      if (model_->selectedIds().contains(m.id)) out.push_back(m);
    return out;
  }

  // Builds the actions for the items selected at this moment, with prompts that answer at once
  // from the fixture's fields. Later changes to the selection do not reach the object, so a test
  // that changes it has to build another.
  std::shared_ptr<MediaSelectionActions> actions() {
    MediaSelectionPrompts prompts;
    prompts.confirmDelete = [this](std::size_t count) -> Task<bool> {
      // Set only when the dialog is asked for, so an empty value proves that no confirmation was
      // shown.
      confirmAsked_ = count;
      co_return true;
    };
    prompts.chooseTarget = [this](std::vector<Album>, std::string, bool) -> Task<std::optional<std::string>> {
      co_return target_;
    };
    prompts.editTags = [this](std::vector<std::string> current,
                              std::vector<std::string>) -> Task<std::optional<std::vector<std::string>>> {
      shownTags_ = current;
      // Without a choice from the test the current tags come back, like a dialog confirmed without
      // an edit.
      co_return chosenTags_ ? chosenTags_ : std::optional(current);
    };
    prompts.runWithProgress = [this](std::string title, std::size_t total,
                                     MediaSelectionPrompts::BulkOperation operation) -> Task<MediaBulkOutcome> {
      progressTitle_ = title;
      progressTotal_ = total;
      // The operation gets a progress callback that does nothing; the tests check the announced
      // total instead.
      co_return co_await operation([](std::size_t, std::size_t) {});
    };
    // The token is tested before the model is asked, so once the guard is revoked the callback no
    // longer touches model_.
    auto token = guard_.token();
    return std::make_shared<MediaSelectionActions>(MediaSelectionActions::Inputs{
        .library = library_,
        .prompts = std::move(prompts),
        .texts = texts_,
        .shown = [this, token] { return token && model_->shown(); },
        .items = selected(),
        .onItemsChanged = [this](const Items& changed) { model_->replaceListedItems(changed); },
        .onItemsRemoved = [this](const Items& removed) { model_->removeListedItems(removed); },
        .showMessage = [this](std::string text) { messages_.push_back(std::move(text)); },
    });
  }

  // The header's run of a delete or a move/copy.
  void runChange(std::function<Task<void>(MediaSelectionActions&)> operation) {
    // The lambda shares ownership, which keeps the actions alive for as long as the run needs
    // them. Messages from the actions and from the run both land in messages_, so a size of one
    // proves that the user is told exactly once.
    auto made = actions();
    runUntilComplete(runSelectionChange(
        guard_.token(), *model_, [made, operation] { return operation(*made); },
        [this](std::string text) { messages_.push_back(std::move(text)); }, texts_));
    settle();
  }

  FakeAlbumsProvider listing_;
  FakeSettings settings_;
  std::deque<std::function<void()>> frame_;
  std::unique_ptr<AlbumListingModel> model_;
  FakeSelectionLibrary library_;
  const AppLocalizations& texts_ = lookupAppLocalizations("en");
  LifeGuard guard_;
  std::vector<std::string> messages_;
  std::optional<std::size_t> confirmAsked_;
  std::optional<std::string> target_ = "b";
  std::optional<std::vector<std::string>> chosenTags_;
  std::vector<std::string> shownTags_;
  std::string progressTitle_;
  std::size_t progressTotal_ = 0;
};

// --- Viewer results. ---

TEST_F(AlbumViewActionsTest, AResultRemovesTwoAndReplacesOneInPlace) {
  const Items passed = model_->sortedItems()->toVector();
  model_->beginSelection();
  model_->toggleItemSelection(passed[1].id);
  // Items 1 and 3 are left out and so count as removed. Item 1 was selected just before, which
  // checks that the selection loses it too.
  Items result = {passed[0], passed[2], passed[4]};
  result[1].isFavorite = true;
  const std::size_t scans = listing_.scanCount("a");
  // The last argument says whether the viewer wrote a new file; with false the model is only
  // edited in place.
  applyRouteResult(*model_, passed, result, false);
  ASSERT_EQ(model_->listing()->size(), 3u);
  EXPECT_EQ(idsOf(*model_->listing()), idsOf(result));
  for (const auto& m : *model_->listing()) EXPECT_EQ(m.isFavorite, m.id == passed[2].id) << m.id;
  EXPECT_TRUE(model_->selectedIds().empty()) << "a removed item leaves the selection";
  EXPECT_EQ(listing_.scanCount("a"), scans) << "no new file, no reload";
}

TEST_F(AlbumViewActionsTest, ANewFileWrittenByAnEditReloadsTheAlbum) {
  const Items passed = model_->sortedItems()->toVector();
  const std::size_t scans = listing_.scanCount("a");
  // The same items go in and come back, so the flag alone causes the reload.
  applyRouteResult(*model_, passed, passed, true);
  EXPECT_EQ(listing_.scanCount("a"), scans + 1);
  EXPECT_EQ(model_->listing()->size(), 5u) << "the shown items stay while the album loads";
}

TEST_F(AlbumViewActionsTest, AResultAfterTheViewClosedChangesNothing) {
  const Items passed = model_->sortedItems()->toVector();
  const std::size_t scans = listing_.scanCount("a");
  model_->close();
  // On an open view the empty result would remove all five items and the flag would start a scan;
  // after close() neither happens.
  applyRouteResult(*model_, passed, {}, true);
  EXPECT_EQ(model_->listing()->size(), 5u);
  EXPECT_EQ(listing_.scanCount("a"), scans);
}

// f0 to f3 were passed, and f3, f9 and f0 come back. The missing f1 and f2 are removed in the
// order they were passed, the unknown f9 is dropped, and f0 came back unchanged, so only f3 with
// its new tag counts as changed.
TEST(AlbumRouteChanges, ItemsNeverPassedAreIgnoredAndOrderIsKept) {
  const Items passed = items("a", 4);
  Items result = {passed[3], item("a", 9), passed[0]};
  result[0].tags = {"sea"};
  const AlbumRouteChanges changes = albumRouteChanges(passed, result);
  ASSERT_EQ(changes.removed.size(), 2u);
  EXPECT_EQ(changes.removed[0].id, passed[1].id);
  EXPECT_EQ(changes.removed[1].id, passed[2].id);
  ASSERT_EQ(changes.changed.size(), 1u);
  EXPECT_EQ(changes.changed[0].id, passed[3].id);
}

// No start id opens the first item. An id that is no longer listed gives nullopt instead of
// falling back to the first, and so does an empty list.
TEST(ViewerStartIndex, OpensAtTheItemOrNotAtAll) {
  const Items sorted = items("a", 3);
  EXPECT_EQ(viewerStartIndex(sorted, std::nullopt), 0u);
  EXPECT_EQ(viewerStartIndex(sorted, sorted[2].id), 2u);
  EXPECT_EQ(viewerStartIndex(sorted, std::string("a::gone.jpg")), std::nullopt) << "a start id no longer listed";
  EXPECT_EQ(viewerStartIndex({}, std::nullopt), std::nullopt);
}

// --- Bulk actions on the selection. ---

enum class Operation { remove, move, copy };

// One bulk action on all five items. failing is how many of them, from the front of the sorted
// list, the library refuses; listed, selected and selectionMode describe the model afterwards.
struct BulkCase {
  std::string name;
  Operation operation;
  int failing = 0;
  std::optional<std::string> target = "b";
  std::string message;
  std::size_t listed = 0;
  std::size_t selected = 0;
  bool selectionMode = true;
};

void PrintTo(const BulkCase& c, std::ostream* os) {
  *os << c.name;
}

class BulkActionTable : public AlbumViewActionsTest, public ::testing::WithParamInterface<BulkCase> {};

TEST_P(BulkActionTable, EndsInOneMessageWithTheFailedItemsStillSelected) {
  const BulkCase& c = GetParam();
  selectAll();
  const Items all = model_->sortedItems()->toVector();
  for (int i = 0; i < c.failing; ++i) library_.failing.insert(all[static_cast<std::size_t>(i)].id);
  target_ = c.target;
  // Copy leaves the switch and uses the return below it, so the lambda returns a task on every
  // path.
  runChange([&c](MediaSelectionActions& actions) {
    switch (c.operation) {
      case Operation::remove:
        return actions.deleteItems();
      case Operation::move:
        return actions.transfer(MediaTransferAction::move);
      case Operation::copy:
        break;
    }
    return actions.transfer(MediaTransferAction::copy);
  });
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], c.message);
  EXPECT_EQ(model_->listing()->size(), c.listed);
  EXPECT_EQ(model_->selectedIds().size(), c.selected);
  EXPECT_EQ(model_->selectionMode(), c.selectionMode);
  // The progress total is the whole selection, including the items that then fail.
  EXPECT_EQ(progressTotal_, 5u);
}

// Deletes and moves take the succeeded items out of the listing and leave the failed ones
// selected: with five items and two failures, two stay listed and selected. Selection mode ends
// when a move empties the selection, while a copy keeps both listing and selection. When nothing
// could be deleted there is a message of its own instead of a count of zero, and a target no
// longer among the albums is named by its id.
INSTANTIATE_TEST_SUITE_P(
    Cases, BulkActionTable,
    ::testing::Values(
        BulkCase{.name = "FiveDeletesTwoFail",
                 .operation = Operation::remove,
                 .failing = 2,
                 .message = "Deleted 3 items. 2 files could not be moved to the trash and were left where they are.",
                 .listed = 2,
                 .selected = 2},
        BulkCase{.name = "NoDeleteSucceeds",
                 .operation = Operation::remove,
                 .failing = 5,
                 .message = "Lumarex could not delete this file right now.",
                 .listed = 5,
                 .selected = 5},
        BulkCase{.name = "MovingAllEndsSelection",
                 .operation = Operation::move,
                 .message = "Moved 5 items to Beach.",
                 .listed = 0,
                 .selected = 0,
                 .selectionMode = false},
        BulkCase{.name = "CopyingKeepsSelection",
                 .operation = Operation::copy,
                 .message = "Copied 5 items to Beach.",
                 .listed = 5,
                 .selected = 5},
        BulkCase{.name = "MoveWithOneFailure",
                 .operation = Operation::move,
                 .failing = 1,
                 .message = "Moved 4 items to Beach. 1 item could not be changed.",
                 .listed = 1,
                 .selected = 1},
        BulkCase{.name = "VanishedTargetNamedById",
                 .operation = Operation::move,
                 .target = "gone",
                 .message = "Moved 5 items to gone.",
                 .listed = 0,
                 .selected = 0,
                 .selectionMode = false}),
    [](const ::testing::TestParamInfo<BulkCase>& info) { return info.param.name; });

TEST_F(AlbumViewActionsTest, AThrownMoveIsToldAndTheListingLoadsAgain) {
  selectAll();
  library_.throws = true;
  const std::size_t scans = listing_.scanCount("a");
  // The exception carries no outcome, so nothing tells which items already moved. The album is
  // scanned again instead of being edited in place.
  runChange([](MediaSelectionActions& actions) { return actions.transfer(MediaTransferAction::move); });
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Lumarex could not complete that storage action right now.");
  EXPECT_EQ(listing_.scanCount("a"), scans + 1) << "the listing is read from the disk again";
  EXPECT_EQ(model_->listing()->size(), 5u) << "shown items stay until the load ends";
  EXPECT_TRUE(model_->selectionMode());
  // Two files had already left the album before the failure.
  Items left = items("a", 5);
  // Cuts f0 to f4 down to f0 to f2, which is what the new scan reports. The selection of five has
  // to shrink with it.
  left.resize(3);
  listing_.scan("a").push(left);
  listing_.scan("a").finish();
  drainFrames();
  ASSERT_TRUE(model_->listingComplete());
  EXPECT_EQ(model_->listing()->size(), 3u);
  EXPECT_EQ(model_->selectedIds(), idsOf(left)) << "only ids still listed stay selected";
}

TEST_F(AlbumViewActionsTest, AThrowAfterTheViewClosedSaysNothing) {
  selectAll();
  library_.throws = true;
  auto made = actions();
  // A guard of its own, so only the token given to the run dies. guard_ stays valid, and the
  // actions still regard the view as shown.
  LifeGuard view;
  LifeToken token = view.token();
  Task<void> run = runSelectionChange(
      token, *model_, [made] { return made->deleteItems(); },
      [this](std::string text) { messages_.push_back(std::move(text)); }, texts_);
  // Revoked before the loop drives the run to its end, so the failure is handled with a dead
  // token.
  view.revoke();
  runUntilComplete(std::move(run));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AlbumViewActionsTest, AViewOnlyAlbumRefusesDeleteAndMoveButCopies) {
  selectAll();
  library_.readOnlyAlbums = {"a"};
  // The album the items come from is the view-only one. Delete and move would change it, while the
  // copy at the end only writes to "b".
  runChange([](MediaSelectionActions& actions) { return actions.deleteItems(); });
  runChange([](MediaSelectionActions& actions) { return actions.transfer(MediaTransferAction::move); });
  EXPECT_FALSE(confirmAsked_) << "refused before any dialog";
  // The move was refused before the library was called.
  EXPECT_TRUE(library_.targets.empty());
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], "This shared album is view only on this account.");
  EXPECT_EQ(messages_[1], "This shared album is view only on this account.");
  messages_.clear();
  runChange([](MediaSelectionActions& actions) { return actions.transfer(MediaTransferAction::copy); });
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Copied 5 items to Beach.");
}

TEST_F(AlbumViewActionsTest, UnchangedTagsChangeNothingAndSayNothing) {
  selectAll();
  // Every item has the same two tags, so both are common, and the editor hands them back
  // unchanged.
  for (const auto& m : *model_->listing()) library_.storedTags[m.id] = {"sea", "sun"};
  auto made = actions();
  runUntilComplete(made->manageTags());
  EXPECT_EQ(shownTags_, (std::vector<std::string>{"sea", "sun"}));
  EXPECT_EQ(library_.tagUpdates, 0);
  EXPECT_TRUE(messages_.empty());
  // Dropping "sea" is a real change now. The fake stored nothing, so the second run starts from
  // the same two tags, and one library call covers all five items.
  chosenTags_ = std::vector<std::string>{"sun"};
  runUntilComplete(actions()->manageTags());
  EXPECT_EQ(library_.tagUpdates, 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Updated tags on 5 items.");
  EXPECT_TRUE(model_->selectionMode()) << "tag edits never end selection mode";
}

// The view closes while the stored tags are read; the library was the
// view's own and went with it, so it is asked nothing more (the sanitizer
// build sees any touch).
TEST_F(AlbumViewActionsTest, AViewClosedWhileTagsAreReadLeavesItsLibraryAlone) {
  selectAll();
  // Lives outside the library, so it can still be read after the library is gone.
  int definedTagsAsked = 0;
  auto library = std::make_unique<FakeSelectionLibrary>();
  library->tagsWait = true;
  library->definedTagsAsked = &definedTagsAsked;
  auto view = std::make_unique<LifeGuard>();
  // Prompts and change callbacks stay empty because the run has to stop before it needs any of
  // them. The texts and the message sink belong to the fixture and outlive the view.
  auto made = std::make_shared<MediaSelectionActions>(MediaSelectionActions::Inputs{
      .library = *library,
      .prompts = {},
      .texts = texts_,
      .shown = [token = view->token()] { return token.alive(); },
      .items = selected(),
      .onItemsChanged = {},
      .onItemsRemoved = {},
      .showMessage = [this](std::string text) { messages_.push_back(std::move(text)); },
  });
  bool done = false;
  // The lambda captures nothing and takes what it needs as parameters. The closure is a temporary
  // that dies with this statement, while the coroutine is still suspended; its parameters live in
  // the coroutine itself. done is a local of the test, which stays until the loop below has
  // finished.
  spawn([](std::shared_ptr<MediaSelectionActions> actions, bool& finished) -> Task<void> {
    co_await actions->manageTags();
    finished = true;
  }(made, done));
  ASSERT_FALSE(done);
  // The guard and then the library go while the run is suspended in loadStoredTags. When it
  // resumes it has to check the token before it asks the library for the defined tags.
  view.reset();
  library.reset();
  while (!done) iterateCurrentContext(true);
  EXPECT_EQ(definedTagsAsked, 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AlbumViewActionsTest, CommonTagsKeepTheFirstItemsOrder) {
  selectAll();
  const Items all = selected();
  std::map<std::string, std::vector<std::string>> stored;
  for (const auto& m : all) stored[m.id] = {"c", "a", "b"};
  stored[all[0].id] = {"b", "x", "c", "a"};
  stored[all[3].id] = {"a", "b"};
  // The first item has b, x, c, a. No other item has x, and the fourth lacks c, so b and a remain
  // in the first item's order, although the others list a before b.
  EXPECT_EQ(actions()->commonTags(stored), (std::vector<std::string>{"b", "a"}));
  // An item absent from the map counts as having no tags, which leaves nothing in common.
  stored.erase(all[4].id);
  EXPECT_TRUE(actions()->commonTags(stored).empty()) << "an item without stored tags has none";
}

}  // namespace
}  // namespace lumarex::ui
