/*
 * Drives two sync indicators through a fake sync status and a fake session and checks which state
 * each shows, whether it takes room, and where a press leads. Both indicators are built from one
 * set of services, so a change to a fake is meant to reach both. Changes are followed by pumping
 * the main loop until the expected state or dialog appears. Together the tests fix a ranking: a
 * running sync hides a server sign-out, which in turn hides a failed run.
 */
#include "ui/features/sync_status/sync_status_indicator.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_neighbours.hpp"
#include "ui/features/album_dialogs/album_dialogs_fixture.hpp"
#include "ui/features/sync_status/spinning_sync_icon.hpp"
#include "ui/features/sync_status/sync_problem_dialog.hpp"

namespace lumarex::testing {
namespace {

using ui::SyncIndicatorState;
using ui::SyncStatusIndicator;

// A header row with the album view's indicator (no reserve) and the top
// bar's (a reserve 28 wide), over a fake sync engine and session.
class SyncStatusIndicatorTest : public AlbumDialogsTest {
 protected:
  // The page's build lambda keeps a reference to source, so it must outlive the page; the tests
  // pass fixture members. Returns void because the ASSERT macros need that.
  void mount(SyncStatusSource& source) {
    ui::RouteConfig config;
    config.name = "/indicators";
    config.build = [this, &source](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto row = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      row->set_name("indicator-row");
      row->set_valign(Gtk::ALIGN_START);
      const ui::SyncStatusIndicatorServices services{
          .key = key_,
          .sync = source,
          .signedIn = &session,
          .openServerSignOutNotice = [this] { ++signOutNotices; },
          .openCameraAlbumQuestion = [this] { ++cameraQuestions; },
      };
      // The row takes over both managed widgets when they are packed, so header and topBar are
      // only borrowed pointers, valid while the page lives.
      header = Gtk::manage(new SyncStatusIndicator(root_->localeScope(), services, false, 48));
      header->set_name("header-indicator");
      topBar = Gtk::manage(new SyncStatusIndicator(root_->localeScope(), services, true, 28));
      topBar->set_name("top-bar-indicator");
      row->pack_start(*header, false, false);
      row->pack_start(*topBar, false, false);
      // show_all reaches the indicators too, yet one with nothing to show must still end up
      // hidden, as the tests check right after mounting.
      row->show_all();
      return row;
    };
    pushed.emplace(nav().pushReplacement(config));
    // The row does not exist until the route is built, so the null check has to come before
    // get_mapped.
    ASSERT_TRUE(pumpUntil([&] { return find("indicator-row") != nullptr && find("indicator-row")->get_mapped(); }));
    // Allocated sizes are read right after mounting, so a frame has to pass first.
    waitForFrame();
  }
  // Both indicators hold a button of the same name, so the search is confined to the one given.
  // The button must exist, as the result is dereferenced at once.
  Gtk::Button& buttonOf(SyncStatusIndicator& indicator) {
    return *findAs<Gtk::Button>("sync-status-button", &indicator);
  }

  FakeSyncStatus sync;
  NoSyncEngine noEngine;
  FakeSession session;
  // Each counter belongs to one callback, so a test can tell which way a press went.
  int signOutNotices = 0;
  int cameraQuestions = 0;
  SyncStatusIndicator* header = nullptr;
  SyncStatusIndicator* topBar = nullptr;
  std::optional<PendingResult> pushed;
};

TEST_F(SyncStatusIndicatorTest, WithoutASyncEngineNothingShowsAndNoRoomIsTaken) {
  mount(noEngine);
  EXPECT_FALSE(header->get_visible());
  EXPECT_FALSE(topBar->get_visible()) << "no room kept without a sync engine";
}

TEST_F(SyncStatusIndicatorTest, FollowsTheRunTheFailureAndTheSignOut) {
  mount(sync);
  EXPECT_FALSE(header->get_visible()) << "nothing at all when all is well";
  // The same quiet status gives two results: the header disappears while the top bar keeps its 28
  // pixels, so its neighbours do not shift when a sync starts.
  EXPECT_EQ(topBar->get_allocated_width(), 28);

  // A run, an old failure and a sign-out are all present at once; syncing must win over the other
  // two.
  sync.set({.inProgress = true, .lastErrorKind = SyncUiErrorKind::connection});
  session.setServerEndedSessionEmail("a@example.com");
  ASSERT_TRUE(pumpUntil([&] { return header->state() == SyncIndicatorState::syncing; }));
  auto* spinner = findAs<ui::SpinningSyncIcon>("spinning-sync-icon", header);
  ASSERT_NE(spinner, nullptr);
  // animating() alone could hold before the first step; a turn above zero proves that the icon has
  // moved.
  ASSERT_TRUE(pumpUntil([&] { return spinner->animating() && spinner->turn() > 0; }));
  EXPECT_FALSE(buttonOf(*header).is_sensitive()) << "nothing to press while syncing";
  EXPECT_EQ(buttonOf(*header).get_tooltip_text(), "Syncing…");
  checkLooks("sync-indicator-syncing");

  // The run ends: the sign-out wins over the failed run.
  sync.set({.inProgress = false, .lastErrorKind = SyncUiErrorKind::connection});
  ASSERT_TRUE(pumpUntil([&] { return header->state() == SyncIndicatorState::serverSignedOut; }));
  EXPECT_EQ(findAs<ui::SpinningSyncIcon>("spinning-sync-icon", header), nullptr) << "the animation ends with the run";
  EXPECT_EQ(buttonOf(*header).get_tooltip_text(), "Signed out: not backing up");
  clickWhenReady("header-indicator");
  ASSERT_TRUE(pumpUntil([&] { return signOutNotices == 1; }));
  EXPECT_EQ(find("sync-problem-dialog"), nullptr);

  // The connection failure is still in the fake's status, so removing the sign-out alone must
  // bring it back.
  session.setServerEndedSessionEmail(std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return header->state() == SyncIndicatorState::problem; }));
  EXPECT_EQ(buttonOf(*topBar).get_tooltip_text(), "Sync problem");
  checkLooks("sync-indicator-problem");
}

TEST_F(SyncStatusIndicatorTest, TheProblemDialogFollowsTheEngineAndRetries) {
  // Set before mounting: the indicator has to read the status it starts with, not only later
  // changes.
  sync.set({.lastErrorKind = SyncUiErrorKind::quota, .pendingDownloads = 3});
  mount(sync);
  click(buttonOf(*header));
  ASSERT_TRUE(pumpUntil([&] { return find("sync-problem-dialog") != nullptr; }));
  EXPECT_EQ(text("sync-problem-message"),
            "Your cloud storage is full. Free up space or upgrade your plan to keep syncing.");
  EXPECT_EQ(text("sync-problem-pending"), "Waiting to receive: 3");
  // The parked line is in the dialog but hidden, since the status names nothing parked.
  EXPECT_FALSE(find("sync-problem-parked")->get_visible());
  EXPECT_TRUE(find("sync-problem-retry")->get_visible());
  checkLooks("sync-problem");

  // A later clean run clears the error while the dialog is open.
  sync.set({});
  ASSERT_TRUE(
      pumpUntil([&] { return text("sync-problem-message") == "Your data could not be synced. Please try again."; }));
  // The fresh status has no pending downloads, so the line that showed 3 is hidden.
  EXPECT_FALSE(find("sync-problem-pending")->get_visible());
  clickWhenReady("sync-problem-retry");
  ASSERT_TRUE(pumpUntil([&] { return find("sync-problem-dialog") == nullptr; }));
  // Comparing the whole list shows that retry asked for one sync and that opening the dialog asked
  // for none.
  EXPECT_EQ(sync.syncReasons(), std::vector<std::string>{"manual-retry"});
}

TEST_F(SyncStatusIndicatorTest, AnOpenCameraAlbumQuestionIsOfferedInsteadOfRetry) {
  sync.set({.lastErrorKind = SyncUiErrorKind::cameraAlbumUnanswered, .cameraAlbumQuestionOpen = true});
  mount(sync);
  click(buttonOf(*header));
  ASSERT_TRUE(pumpUntil([&] { return find("sync-problem-dialog") != nullptr; }));
  EXPECT_TRUE(find("sync-problem-choose-camera")->get_visible());
  EXPECT_FALSE(find("sync-problem-retry")->get_visible());
  checkLooks("sync-problem-camera");
  clickWhenReady("sync-problem-choose-camera");
  ASSERT_TRUE(pumpUntil([&] { return cameraQuestions == 1 && find("sync-problem-dialog") == nullptr; }));
  // Choosing the camera album leads to the question only; no sync is requested along the way.
  EXPECT_TRUE(sync.syncReasons().empty());
}

}  // namespace
}  // namespace lumarex::testing
