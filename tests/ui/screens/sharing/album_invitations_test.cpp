// The album invitations tile and dialog on a real app root over the loopback
// service: the tile's subtitles, the dialog's cases while a refresh is held,
// the buttons while an answer runs, and the message and sync run after one.
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_neighbours.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/share_provider.hpp"
#include "service/fault_table.hpp"
#include "service/sync_state.hpp"
#include "services/sharing/share_repository.hpp"
#include "ui/screens/account/account_view.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/sharing/invitations/account_album_invitations_dialog.hpp"
#include "ui/screens/sharing/invitations/account_invitations_tile.hpp"
#include "ui/toolkit/snack_bar.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultKind;
using test_service::InjectedFault;

const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

// Collects the reasons given for the sync runs that the share provider asks for, in order. An
// empty list proves that an answer started none.
struct RunsAsked {
  std::vector<std::string> reasons;
};

// Stands in for the app's sync run: it notes the reason, then fails. Tests that expect a success
// message thereby also prove that a failing run does not spoil the answer before it.
Task<void> failingRun(RunsAsked* runs, std::string reason) {
  runs->reasons.push_back(std::move(reason));
  throw std::runtime_error("the run failed");
  // Not reached, but its presence makes the function a coroutine. The exception therefore travels
  // through the Task to whoever awaits it instead of leaving the call itself.
  co_return;
}

class AlbumInvitationsTest : public SecurityFixture {
 protected:
  // Prepares the other side of the sharing: a second account that owns three albums, written
  // straight into the service's state. The signed-in user of the tests is the one being invited.
  void SetUp() override {
    SecurityFixture::SetUp();
    // A failed assertion in the base set-up returns just from there, and the lines below would
    // then use a service that may not exist.
    if (HasFatalFailure()) return;
    ownerToken = service->state().createSignedInAccount(
        test_service::SeededAccount{.email = "olga@example.org", .name = "Olga Ionescu"});
    service->state().with([](test_service::ServiceData& data) {
      const std::int64_t owner = data.accountByEmail("olga@example.org")->id;
      const std::pair<const char*, const char*> albums[] = {
          {"trip", "Summer trip to the seaside with the whole family"}, {"party", "Party"}, {"hike", "Hike"}};
      // The ids double as the album names that invite() takes. The long title of "trip" gives the
      // cards and the message bar something to wrap.
      for (const auto& [id, title] : albums) {
        test_service::SyncAlbumRow row;
        row.clientAlbumId = id;
        row.title = title;
        data.area<test_service::SyncState>().putAlbum(owner, row, data.now());
      }
      return 0;
    });
    repository = std::make_unique<ShareRepository>(*api);
    // The run callback gets a pointer to the fixture's record, which is declared before the
    // provider and so outlives it.
    shares = std::make_unique<ShareProvider>(*auth, *repository,
                                             [runs = &runs](std::string reason) { return failingRun(runs, reason); });
  }
  // The screens go with the root in the fixture's tear-down, before the
  // holder they read.
  void TearDown() override {
    SecurityFixture::TearDown();
    shares.reset();
  }

  // Sends the invitation as the owner, straight through the repository, and waits for the
  // service's reply. The provider under test learns of it at its next load or refresh. The
  // returned id is part of the card's widget names.
  std::string invite(const char* album, AlbumShareRole role = AlbumShareRole::collaborator) {
    const auto sent = runUntilComplete(repository->inviteAlbum(album, kEmail, role, ownerToken));
    return sent.invitationId;
  }
  // Clears the request log after loading, so that dialogRefreshed() counts the dialog's own
  // request and not this one.
  void load() {
    runUntilComplete(shares->load());
    service->log().clear();
  }
  void showTile() {
    showPage([this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto tile = std::make_unique<ui::AccountInvitationsTile>(root_->localeScope(), key_, *shares);
      tile->set_name("account-invitations");
      // Keeps the tile at its natural height at the top of the page instead of stretching it over
      // the window.
      tile->set_valign(Gtk::ALIGN_START);
      return tile;
    });
  }
  std::string subtitle() {
    auto* tile = wait<ui::AccountInvitationsTile>("account-invitations");
    return tile ? std::string(tile->subtitle().get_text()) : std::string("<no tile>");
  }
  // The dialog over a blank page.
  std::unique_ptr<RunningFlow> showDialog() {
    // Returns the running flow to the caller, which has to hold on to it for as long as the test
    // works with the dialog.
    showPage([](ui::Route&) { return makePage("blank"); });
    auto shown = std::make_unique<RunningFlow>(ui::AccountAlbumInvitationsDialog::show(key_, *shares));
    EXPECT_NE(wait<Gtk::Widget>("AccountAlbumInvitationsDialog"), nullptr);
    return shown;
  }
  // Until the refresh the dialog started has ended.
  bool dialogRefreshed() {
    // Needs both conditions. Not loading is also true before the refresh has begun, and the logged
    // request may still be waiting for its reply to be processed.
    return pumpUntil([&] { return service->log().count("GET /shares/invitations") > 0 && !shares->loading(); });
  }
  // Makes the service hold the reply to an invitations refresh, so that the state in between can
  // be looked at. The id it returns is needed to release the request or remove the fault.
  int parkInvitationsRefresh() {
    const int parked = service->faults().add(InjectedFault::of(FaultKind::park, "GET", "/shares/invitations"));
    return parked;
  }
  void waitForParked(int count = 1) {
    // Asks in steps of one millisecond, because a single long wait would block the main loop,
    // which has to turn for the client to get on with its request.
    ASSERT_TRUE(pumpUntil([&] { return service->faults().waitForParked(count, std::chrono::milliseconds(1)); }));
  }
  // Waits for the widget to be laid out, then clicks it.
  void tap(const std::string& name) {
    // Checked again after the extra frame, as the layout may have changed in between and a click
    // would then miss.
    ASSERT_TRUE(pumpUntil([&] { return laidOut(name); })) << name;
    waitForFrame();
    ASSERT_TRUE(laidOut(name)) << name;
    click(*find(name));
  }
  // GTK gives a widget a size of 1 by 1 until its first allocation, so a height above 1 shows that
  // it has really been laid out.
  bool laidOut(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->get_mapped() && widget->get_allocated_height() > 1;
  }
  bool shown(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->get_mapped();
  }
  // Empty when there is no messenger or no current message, so it can be polled from the start.
  std::string messageBar() {
    const ui::SnackBar* bar = key_.messenger() ? key_.messenger()->current() : nullptr;
    return bar ? bar->text : std::string();
  }

  std::string ownerToken;
  RunsAsked runs;
  std::unique_ptr<ShareRepository> repository;
  // Declared last, so it is destroyed before the repository and the record of runs it works with.
  // TearDown() normally resets it earlier, once the screens are gone.
  std::unique_ptr<ShareProvider> shares;
};

TEST_F(AlbumInvitationsTest, TheTileSaysHowManyArePendingOrThatTheyAreChecked) {
  signIn();
  load();
  showTile();
  EXPECT_EQ(subtitle(), en().accountInvitationsSubtitleEmpty());

  // Sent after the load, so the tile goes on saying that nothing is pending until the refresh
  // brings the invitation in.
  const std::string first = invite("trip");
  const int parked = parkInvitationsRefresh();
  auto refresh = shares->refreshPendingInvitations();
  // Started without waiting for it to end, since its request is parked and the test has to look at
  // the tile meanwhile.
  refresh.start();
  waitForParked();
  EXPECT_TRUE(pumpUntil([&] { return subtitle() == en().accountInvitationsLoadingSubtitle(); }));
  // Removed as well as released, because the test refreshes again further down and that request
  // must go through.
  service->faults().remove(parked);
  service->faults().release(parked);
  ASSERT_TRUE(pumpUntil([&] { return refresh.done(); }));
  EXPECT_EQ(subtitle(), "1 pending album invitation");

  invite("party");
  // Invitations as a viewer count like those as a collaborator: the one from before plus these two
  // make 3.
  invite("hike", AlbumShareRole::viewer);
  runUntilComplete(shares->refreshPendingInvitations());
  EXPECT_EQ(subtitle(), "3 pending album invitations");
  // No refresh follows, so the German text must come from the tile reacting to the change of
  // language with the count it already has.
  root_->localeScope().setLocale("de");
  EXPECT_TRUE(pumpUntil([&] { return subtitle() == lookupAppLocalizations("de").accountInvitationsSubtitleCount(3); }));
}

TEST_F(AlbumInvitationsTest, TheMenuListsTheTileFirstWhileSignedIn) {
  signIn();
  invite("trip");
  load();
  FakeSyncStatus sync;
  ui::AccountViewHooks hooks;
  hooks.invitationsTile = [this]() -> ui::AccountMenuTile* {
    // Managed, so the container that takes the tile in also owns it and the hook can return a
    // plain pointer.
    return Gtk::manage(new ui::AccountInvitationsTile(root_->localeScope(), key_, *shares));
  };
  showPage([&](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<ui::AccountView>(ui::AccountViewServices{
        .key = key_, .auth = *auth, .scope = root_->localeScope(), .sync = sync, .routes = {}, .hooks = hooks});
  });
  auto* menu = wait<Gtk::Box>("account-menu");
  ASSERT_NE(menu, nullptr);
  auto children = menu->get_children();
  // With at least one other entry in the menu, being first says something about the order.
  ASSERT_GE(children.size(), 2u);
  EXPECT_EQ(children[0]->get_name(), "account-invitations");
  EXPECT_EQ(subtitle(), "1 pending album invitation");
  checkLooks("account-menu-invitations");

  // Tapping it opens the dialog.
  tap("account-invitations");
  EXPECT_NE(wait<Gtk::Widget>("AccountAlbumInvitationsDialog"), nullptr);
}

TEST_F(AlbumInvitationsTest, LoadedInvitationsShowAtOnceWhileTheRefreshRuns) {
  signIn();
  const std::string trip = invite("trip");
  const std::string party = invite("party", AlbumShareRole::viewer);
  load();
  // Parked before the dialog opens, so the cards seen below can come from the earlier load alone.
  const int parked = parkInvitationsRefresh();
  auto dialog = showDialog();
  waitForParked();
  EXPECT_TRUE(shares->loading());
  ASSERT_TRUE(shown("invitation-" + trip));
  EXPECT_TRUE(shown("invitation-" + party));
  // The progress display is for a dialog with nothing to show; with cards at hand the refresh runs
  // unseen.
  EXPECT_FALSE(shown("invitations-loading"));
  EXPECT_EQ(wait<Gtk::Label>("invitation-" + trip + "-from")->get_text(), "Invited by Olga Ionescu");
  EXPECT_EQ(wait<Gtk::Label>("invitation-" + trip + "-role")->get_text(), "Collaborator");
  EXPECT_EQ(wait<Gtk::Label>("invitation-" + party + "-role")->get_text(), "Viewer");
  // The buttons share the card's width equally.
  auto* decline = wait<Gtk::Widget>("invitation-" + trip + "-decline");
  auto* accept = wait<Gtk::Widget>("invitation-" + trip + "-accept");
  EXPECT_EQ(decline->get_allocated_width(), accept->get_allocated_width());
  checkLooks("invitations-cards");
  // The parked request is let go and its end awaited, so that no refresh is left hanging when the
  // tear-down begins.
  service->faults().release(parked);
  ASSERT_TRUE(pumpUntil([&] { return !shares->loading(); }));
}

TEST_F(AlbumInvitationsTest, WithNothingLoadedTheRefreshShowsProgressThenTheEmptyState) {
  signIn();
  load();
  const int parked = parkInvitationsRefresh();
  auto dialog = showDialog();
  waitForParked();
  ASSERT_TRUE(pumpUntil([&] { return laidOut("invitations-loading"); }));
  waitForFrame();
  // Compared with the dialog's own constant, so a change of the height there needs no change in
  // the test.
  EXPECT_EQ(find("invitations-loading")->get_allocated_height(), ui::AccountAlbumInvitationsDialog::kLoadingHeight);
  service->faults().release(parked);
  ASSERT_TRUE(pumpUntil([&] { return laidOut("invitations-empty"); }));
  waitForFrame();
  EXPECT_EQ(find("invitations-empty")->get_allocated_height(), ui::AccountAlbumInvitationsDialog::kEmptyHeight);
  EXPECT_FALSE(shown("invitations-load-failed"));
  checkLooks("invitations-empty");
}

TEST_F(AlbumInvitationsTest, AFailedRefreshShowsItsLineOnlyWithoutInvitations) {
  signIn();
  load();
  // Fails the refresh that the dialog starts on opening. The fault is cleared again before the
  // second half of the test.
  service->faults().add(InjectedFault::failWith("GET", "/shares/invitations", 500));
  auto dialog = showDialog();
  ASSERT_TRUE(pumpUntil([&] { return shown("invitations-load-failed"); }));
  // The failure line comes in addition to the empty state and does not replace it.
  EXPECT_TRUE(shown("invitations-empty"));
  EXPECT_EQ(wait<Gtk::Label>("invitations-load-failed")->get_text(), en().shareInvitationLoadFailedMessage());
  checkLooks("invitations-failed-empty");

  // With invitations held from before, a failed refresh keeps the cards.
  service->faults().clear();
  const std::string trip = invite("trip");
  // The dialog from the first half is still open, so this refresh fills it through the shared
  // provider.
  runUntilComplete(shares->refreshPendingInvitations());
  service->faults().add(InjectedFault::failWith("GET", "/shares/invitations", 500));
  runUntilComplete(shares->refreshPendingInvitations());
  // Makes sure that the second refresh really failed; without that, the missing failure line below
  // would prove nothing.
  ASSERT_TRUE(shares->lastError());
  ASSERT_TRUE(pumpUntil([&] { return shown("invitation-" + trip); }));
  EXPECT_FALSE(shown("invitations-load-failed"));
}

TEST_F(AlbumInvitationsTest, AnAcceptanceHoldsEveryButtonThenSaysSoAndSyncs) {
  signIn();
  const std::string trip = invite("trip");
  const std::string party = invite("party");
  load();
  auto dialog = showDialog();
  // The dialog's own refresh has to be over first, so that a list arriving late can't rebuild the
  // cards under the click.
  ASSERT_TRUE(dialogRefreshed());
  // The wildcard stands for the invitation id. With the answer held back, the disabled buttons can
  // be checked at leisure.
  const int parked = service->faults().add(InjectedFault::of(FaultKind::park, "POST", "/shares/invitations/*/accept"));
  tap("invitation-" + trip + "-accept");
  waitForParked();
  ASSERT_TRUE(pumpUntil([&] { return shares->submitting(); }));
  // The result is not checked, because the loop below tests the same button along with the other
  // three and names the one that fails.
  pumpUntil([&] { return !find("invitation-" + party + "-accept")->is_sensitive(); });
  for (const std::string& id : {trip, party}) {
    for (const char* part : {"-accept", "-decline"}) {
      EXPECT_FALSE(find("invitation-" + id + part)->is_sensitive()) << id << part;
    }
  }
  service->faults().release(parked);
  ASSERT_TRUE(pumpUntil(
      [&] { return messageBar() == "Added Summer trip to the seaside with the whole family to your library."; }));
  EXPECT_TRUE(pumpUntil([&] { return !shown("invitation-" + trip); }));
  // The other invitation can be answered again once the first answer is through.
  EXPECT_TRUE(find("invitation-" + party + "-accept")->is_sensitive());
  // One run for the acceptance; its failure changed nothing.
  EXPECT_EQ(runs.reasons, std::vector<std::string>{"share-accept"});
  // Exactly one request reached the service, so the click was not sent twice.
  EXPECT_EQ(service->log().count("POST /shares/invitations/" + trip + "/accept"), 1u);
}

TEST_F(AlbumInvitationsTest, DecliningAndAFailedAnswerSayWhatHappened) {
  signIn();
  const std::string trip = invite("trip");
  const std::string party = invite("party");
  load();
  auto dialog = showDialog();
  ASSERT_TRUE(dialogRefreshed());
  tap("invitation-" + party + "-decline");
  ASSERT_TRUE(pumpUntil([&] { return messageBar() == "Declined the invitation to Party."; }));
  // Declining adds nothing to the library, so it asks for no sync run.
  EXPECT_TRUE(runs.reasons.empty());

  // The owner withdrew the invitation meanwhile: the service's own message.
  runUntilComplete(repository->revokeInvitation("trip", trip, ownerToken));
  // The withdrawal went past the provider, so the card is still there. The wait is for the
  // buttons, which were held while the decline was running.
  ASSERT_TRUE(pumpUntil([&] {
    return shown("invitation-" + trip + "-accept") && find("invitation-" + trip + "-accept")->is_sensitive();
  }));
  tap("invitation-" + trip + "-accept");
  ASSERT_TRUE(pumpUntil([&] { return messageBar() == "This invitation was withdrawn."; }));
  // An acceptance that the service turned down must not start a sync run either.
  EXPECT_TRUE(runs.reasons.empty());
}

}  // namespace
}  // namespace lumarex::testing
