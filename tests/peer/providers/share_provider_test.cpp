// The sharing state holder against the loopback service with a real
// session: loading and following the session, refreshes whose session
// changed while they ran, the submitting flag over overlapping calls, and
// the sync run an acceptance starts.
#include "providers/share_provider.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/main_context.hpp"
#include "peer/providers/signed_in_service_test.hpp"
#include "service/sync_state.hpp"
#include "services/sharing/share_repository.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultKind;
using test_service::InjectedFault;

// What lastError() holds after a signed-out operation. The exception itself is checked against
// ShareProvider::kAuthenticationRequired instead.
constexpr const char* kSignedOutError = "Bad state: Authentication is required for shared album actions.";

// What the provider asked of the sync engine.
struct SyncRuns {
  // In the order the runs began; a run that then fails is listed too.
  std::vector<std::string> reasons;
  bool fail = false;
};

// The reason is taken by value so that it lives in the coroutine's frame until the body runs. Only
// the address of the runs is kept, so they must outlive the task.
Task<void> recordRun(SyncRuns* runs, std::string reason) {
  runs->reasons.push_back(std::move(reason));
  if (runs->fail) throw std::runtime_error("the run failed");
  co_return;
}

class ShareProviderTest : public SignedInServiceTest {
 protected:
  void SetUp() override {
    SignedInServiceTest::SetUp();
    ownerToken = service().state().createSignedInAccount(
        test_service::SeededAccount{.email = "olga@example.org", .name = "Olga"});
    // createSignedInAccount gives back the token, while putAlbum files albums under the account's
    // id, so the id is looked up by email.
    const std::int64_t ownerId = service().state().with(
        [](test_service::ServiceData& data) { return data.accountByEmail("olga@example.org")->id; });
    service().state().with([&](test_service::ServiceData& data) {
      // Written straight into the service's state, so no request is logged. The id "trip" gets the
      // title "Album trip", which the invitation later shows.
      for (const char* id : {"trip", "party", "hike"}) {
        test_service::SyncAlbumRow row;
        row.clientAlbumId = id;
        row.title = std::string("Album ") + id;
        data.area<test_service::SyncState>().putAlbum(ownerId, row, data.now());
      }
      return 0;
    });
    repository = std::make_unique<ShareRepository>(api());
    provider = std::make_unique<ShareProvider>(*auth, *repository,
                                               [runs = &runs](std::string reason) { return recordRun(runs, reason); });
    // Counts from construction on, so notifications sent before load() are seen as well.
    provider->signal_changed().connect([this] { ++notifications; });
  }
  void TearDown() override {
    // The provider was built on the base fixture's auth, so it goes before the base is torn down.
    provider.reset();
    SignedInServiceTest::TearDown();
  }

  // Olga invites the signed-in account to one of her albums.
  std::string invite(const char* album) {
    // Olga's token is passed explicitly, so this works whether or not the test account is signed
    // in.
    const auto sent = drive(repository->inviteAlbum(album, kEmail, AlbumShareRole::collaborator, ownerToken));
    // Drops the invite's own request; counts taken afterwards cover only what came after it.
    service().log().clear();
    return sent.invitationId;
  }
  // Zeroes the counter so that a test doesn't count the notifications of the sign-in itself.
  void signIn() {
    SignedInServiceTest::signIn();
    notifications = 0;
  }
  // Alternates a wait of up to 10 ms on the service with a non-blocking turn of the main context.
  // The client's requests advance on that context, so one long wait here would keep them from ever
  // reaching the park.
  void waitForParked(int count) {
    while (!service().faults().waitForParked(count, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  }
  // For a task the test has already started: turns the main context, sleeping between events,
  // until the task is done.
  template <typename T>
  void finish(Task<T>& task) {
    while (!task.done()) iterateCurrentContext(true);
  }

  std::string ownerToken;
  // The provider's callback holds this member's address.
  SyncRuns runs;
  std::unique_ptr<ShareRepository> repository;
  std::unique_ptr<ShareProvider> provider;
  int notifications = 0;
};

TEST_F(ShareProviderTest, LoadWhileSignedOutClearsAndNotifiesOnce) {
  drive(provider->load());
  EXPECT_TRUE(provider->loaded());
  EXPECT_EQ(provider->pendingInvitationCount(), 0u);
  EXPECT_FALSE(provider->loading());
  EXPECT_EQ(notifications, 1);
  // The set-up goes through the service's state, so an empty log means load() sent nothing.
  EXPECT_TRUE(service().log().entries().empty());
}

TEST_F(ShareProviderTest, TheSessionIsIgnoredUntilLoadThenFollowed) {
  // A sign-in before the load: the provider neither fetches nor notifies.
  SignedInServiceTest::signIn();
  // The base signIn() was called directly because the fixture's own would zero this counter and
  // hide a notification.
  EXPECT_EQ(notifications, 0);
  EXPECT_FALSE(provider->loading());
  invite("trip");
  EXPECT_EQ(count("GET /shares/invitations"), 0u);

  drive(provider->load());
  ASSERT_EQ(provider->pendingInvitationCount(), 1u);
  EXPECT_EQ(provider->pendingInvitations()[0].albumTitle, "Album trip");
  EXPECT_EQ(provider->pendingInvitations()[0].inviterName, "Olga");
  EXPECT_FALSE(provider->loading());

  runUntilComplete(auth->logout(/*keepLocalLibrary=*/true));
  // Nothing was called on the provider since the load; the logout alone emptied the list.
  EXPECT_EQ(provider->pendingInvitationCount(), 0u);
  EXPECT_FALSE(provider->loading());

  // Signing in again refetches on its own.
  signIn();
  while (provider->loading() || provider->pendingInvitationCount() == 0) iterateCurrentContext(true);
  EXPECT_EQ(provider->pendingInvitationCount(), 1u);
}

TEST_F(ShareProviderTest, ARefreshWhoseSessionEndedLeavesNothingBehind) {
  signIn();
  invite("trip");
  drive(provider->load());
  ASSERT_EQ(provider->pendingInvitationCount(), 1u);

  // Added after the first load, which has to get through to fill the list.
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "GET", "/shares/invitations"));
  auto refresh = provider->refreshPendingInvitations();
  refresh.start();
  waitForParked(1);
  EXPECT_TRUE(provider->loading());

  runUntilComplete(auth->logout(/*keepLocalLibrary=*/true));
  EXPECT_EQ(provider->pendingInvitationCount(), 0u);
  EXPECT_FALSE(provider->loading());
  // Taken after the logout, whose own notifications are allowed; from here on the late answer must
  // add none.
  const int afterSignOut = notifications;

  service().faults().release(parked);
  finish(refresh);
  EXPECT_EQ(provider->pendingInvitationCount(), 0u);
  EXPECT_FALSE(provider->loading());
  EXPECT_FALSE(provider->lastError());
  EXPECT_EQ(notifications, afterSignOut);
}

TEST_F(ShareProviderTest, AFailedRefreshKeepsTheListAndRecordsTheError) {
  signIn();
  // A failure before the first successful refresh leaves no invitations.
  service().faults().add(InjectedFault::failWith("GET", "/shares/invitations", 500).forCalls(1));
  // The one-call fault matches only the GET, so sending this invite doesn't use it up and load()
  // meets it.
  invite("trip");
  drive(provider->load());
  EXPECT_EQ(provider->pendingInvitationCount(), 0u);
  EXPECT_EQ(provider->lastError(), "Injected failure.");
  EXPECT_FALSE(provider->loading());

  // The fault is spent, so this refresh succeeds, and success also clears the recorded error.
  drive(provider->refreshPendingInvitations());
  EXPECT_EQ(provider->pendingInvitationCount(), 1u);
  EXPECT_FALSE(provider->lastError());

  service().faults().add(InjectedFault::failWith("GET", "/shares/invitations", 503).forCalls(1));
  drive(provider->refreshPendingInvitations());
  EXPECT_EQ(provider->pendingInvitationCount(), 1u);
  EXPECT_EQ(provider->lastError(), "Injected failure.");
}

TEST_F(ShareProviderTest, AcceptingStartsOneSyncRunAndSucceedsWhenTheRunFails) {
  signIn();
  const std::string id = invite("trip");
  drive(provider->load());
  runs.fail = true;

  const auto accepted = drive(provider->acceptInvitation(id));
  EXPECT_EQ(accepted.invitationId, id);
  // The run was started, not waited for; let it have its turn.
  while (runs.reasons.empty()) iterateCurrentContext(true);
  // Compares the whole list, so a second run or another reason would fail here.
  EXPECT_EQ(runs.reasons, std::vector<std::string>{ShareProvider::kAcceptSyncReason});
  EXPECT_EQ(provider->pendingInvitationCount(), 0u);
  EXPECT_FALSE(provider->submitting());
  // The exception thrown in the run reaches neither the acceptance nor lastError().
  EXPECT_FALSE(provider->lastError());
  EXPECT_EQ(service().log().count("POST /shares/invitations/" + id + "/accept"), 1u);
}

TEST_F(ShareProviderTest, AFailedFollowUpRefreshDoesNotFailTheAnswer) {
  signIn();
  const std::string id = invite("trip");
  drive(provider->load());
  // Armed after the load, so the refresh that follows the decline is the call that takes it.
  service().faults().add(InjectedFault::failWith("GET", "/shares/invitations", 500).forCalls(1));
  const auto declined = drive(provider->declineInvitation(id));
  EXPECT_EQ(declined.invitationId, id);
  EXPECT_FALSE(provider->lastError());
  // Declining, unlike accepting, starts no sync run.
  EXPECT_TRUE(runs.reasons.empty());
}

TEST_F(ShareProviderTest, SignedOutOperationsFailWithTheStateError) {
  drive(provider->load());
  try {
    drive(provider->acceptInvitation("inv_1"));
    // Without this line the test would pass if nothing was thrown.
    ADD_FAILURE() << "accepted while signed out";
  } catch (const SharingStateError& error) {
    EXPECT_STREQ(error.what(), ShareProvider::kAuthenticationRequired);
  }
  EXPECT_EQ(provider->lastError(), kSignedOutError);
  EXPECT_FALSE(provider->submitting());
  EXPECT_THROW(drive(provider->fetchAlbumAccess("trip")), SharingStateError);
  // Both operations were refused before any request went out.
  EXPECT_TRUE(service().log().entries().empty());
  EXPECT_TRUE(runs.reasons.empty());
}

TEST_F(ShareProviderTest, FailuresKeepTheServiceMessage) {
  signIn();
  drive(provider->load());
  try {
    drive(provider->declineInvitation("inv_unknown"));
    ADD_FAILURE() << "declined";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.statusCode(), 404);
  }
  // The caller gets the exception, and the service's own text stays in lastError().
  EXPECT_EQ(provider->lastError(), "No such invitation.");
  EXPECT_FALSE(provider->submitting());
}

TEST_F(ShareProviderTest, FetchingAlbumAccessChangesNoField) {
  signIn();
  drive(provider->load());
  service().faults().add(InjectedFault::failWith("GET", "/shares/invitations", 500).forCalls(1));
  drive(provider->refreshPendingInvitations());
  const auto error = provider->lastError();
  // An error must exist first; otherwise the comparison below could hold between two empty values.
  ASSERT_TRUE(error);
  const int before = notifications;
  EXPECT_THROW(drive(provider->fetchAlbumAccess("not-mine")), ApiException);
  EXPECT_EQ(provider->lastError(), error);
  EXPECT_FALSE(provider->submitting());
  EXPECT_FALSE(provider->loading());
  EXPECT_EQ(notifications, before);
}

TEST_F(ShareProviderTest, OverlappingOperationsBothRunAndTheFirstToEndClearsTheFlag) {
  signIn();
  const std::string first = invite("trip");
  const std::string second = invite("party");
  drive(provider->load());
  ASSERT_EQ(provider->pendingInvitationCount(), 2u);

  const int parkAccept =
      service().faults().add(InjectedFault::of(FaultKind::park, "POST", "/shares/invitations/*/accept"));
  const int parkDecline =
      service().faults().add(InjectedFault::of(FaultKind::park, "POST", "/shares/invitations/*/decline"));
  auto accepting = provider->acceptInvitation(first);
  auto declining = provider->declineInvitation(second);
  accepting.start();
  declining.start();
  // Both requests being held at once proves that the operations overlap.
  waitForParked(2);
  EXPECT_TRUE(provider->submitting());

  // The decline is let go first although the acceptance started first, so the order of ending
  // decides.
  service().faults().release(parkDecline);
  finish(declining);
  // The acceptance is still parked here, so the flag doesn't count the operations under way.
  EXPECT_FALSE(provider->submitting());
  // Of the two invitations, the decline's refresh leaves only "trip".
  EXPECT_EQ(provider->pendingInvitationCount(), 1u);

  service().faults().release(parkAccept);
  finish(accepting);
  EXPECT_EQ(accepting.result().invitationId, first);
  EXPECT_FALSE(provider->submitting());
  EXPECT_EQ(provider->pendingInvitationCount(), 0u);
  while (runs.reasons.empty()) iterateCurrentContext(true);
  // One run for two answers: it belongs to the acceptance.
  EXPECT_EQ(runs.reasons.size(), 1u);
}

}  // namespace
}  // namespace lumarex::testing
