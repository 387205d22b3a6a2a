// Deleting the account against the loopback service: the whole road from
// the request to keeping the account, what each call sends, a refused code,
// one call at a time, and what a sign-out forgets, also while a call runs.
#include "providers/account_deletion_provider.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async.hpp"
#include "core/main_context.hpp"
#include "core/task_scope.hpp"
#include "peer/providers/signed_in_service_test.hpp"
#include "service/replies.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultKind;
using test_service::InjectedFault;
using State = AccountDeletionState;

constexpr const char* kRefused = "The code is invalid or has expired.";

class AccountDeletionProviderTest : public SignedInServiceTest {
 protected:
  void SetUp() override {
    SignedInServiceTest::SetUp();
    repository = std::make_unique<AccountRepository>(api());
    provider = std::make_unique<AccountDeletionProvider>(*repository, *auth);
    // Each change signal counts, so tests can tell a call that changed something from one that was
    // turned away.
    provider->signal_changed().connect([this] { ++notifications; });
  }
  void TearDown() override {
    // The provider works on the repository and the session it was given, so it goes before the
    // base class takes its own parts down.
    provider.reset();
    SignedInServiceTest::TearDown();
  }

  // Hides the base's signIn() to zero the counter afterwards, so signals caused by signing in do
  // not count in a test.
  void signIn() {
    SignedInServiceTest::signIn();
    notifications = 0;
  }
  // Empty when no such mail was sent; tests assert that it is not before using it, since a blank
  // code would not be sent at all.
  std::string mailedCode() {
    const auto mail = service().state().lastMail(kEmail, "account_deletion");
    return mail ? mail->code : std::string();
  }
  // Answers none both without a status and for a status that says none, so tests that care about
  // the difference check status() itself.
  State state() { return provider->status() ? provider->status()->state : State::none; }

  std::unique_ptr<AccountRepository> repository;
  std::unique_ptr<AccountDeletionProvider> provider;
  int notifications = 0;
};

TEST_F(AccountDeletionProviderTest, FromTheRequestToKeepingTheAccount) {
  signIn();
  EXPECT_TRUE(drive(provider->load()));
  EXPECT_EQ(state(), State::none);
  EXPECT_EQ(provider->status()->graceDays, 7);
  // One signal when the call starts and the provider turns busy, one when it ends.
  EXPECT_EQ(notifications, 2);
  // The status is fetched once per session.
  EXPECT_FALSE(drive(provider->load()));
  EXPECT_EQ(count("GET /account/deletion"), 1u);

  ASSERT_TRUE(drive(provider->requestDeletion()));
  const auto request = service().log().calls("POST /account/deletion");
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(request.back().body), nlohmann::json::object());
  EXPECT_EQ(request.back().header("Authorization"), "Bearer " + *auth->token());
  EXPECT_EQ(state(), State::pendingConfirmation);
  EXPECT_TRUE(provider->status()->codeExpiresAt);

  // A refused code is kept, trimmed, and named the service's way.
  EXPECT_FALSE(drive(provider->confirm(" 000000 ")));
  EXPECT_EQ(provider->error(), std::optional<std::string>(kRefused));
  EXPECT_EQ(provider->failedCode(), std::optional<std::string>("000000"));
  // The code asked about is trimmed as well, but has to match as a whole: a beginning such as
  // "00000" is not the refused code.
  EXPECT_TRUE(provider->codeWasRefused("000000 "));
  EXPECT_FALSE(provider->codeWasRefused("00000"));
  EXPECT_EQ(state(), State::pendingConfirmation);
  EXPECT_FALSE(provider->busy());

  const std::string code = mailedCode();
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(drive(provider->confirm("  " + code + "\t")));
  // The blanks and the tab around the code are gone from what was sent.
  EXPECT_EQ(nlohmann::json::parse(service().log().calls("POST /account/deletion/confirm").back().body),
            (nlohmann::json{{"code", code}}));
  EXPECT_EQ(state(), State::scheduled);
  EXPECT_TRUE(provider->status()->scheduledFor);
  // A successful confirmation clears the refused code along with the error.
  EXPECT_FALSE(provider->failedCode());
  EXPECT_FALSE(provider->codeWasRefused("000000"));
  EXPECT_FALSE(provider->error());

  // Asking again while scheduled: the service's message, no refused code.
  EXPECT_FALSE(drive(provider->requestDeletion()));
  EXPECT_EQ(provider->error(), std::optional<std::string>("The account is already scheduled for deletion."));
  // Only confirm() marks a code as refused; another failed call leaves a message alone.
  EXPECT_FALSE(provider->failedCode());
  EXPECT_EQ(state(), State::scheduled);

  ASSERT_TRUE(drive(provider->cancel()));
  EXPECT_EQ(count("DELETE /account/deletion"), 1u);
  EXPECT_EQ(state(), State::none);
  EXPECT_FALSE(provider->error());
}

TEST_F(AccountDeletionProviderTest, ABlankCodeIsNotSentAndChangesNothing) {
  signIn();
  ASSERT_TRUE(drive(provider->requestDeletion()));
  ASSERT_FALSE(drive(provider->confirm("000000")));
  // Counter and log are cleared after the refused code has been set up, so the zeros below speak
  // for the blank codes only.
  notifications = 0;
  service().log().clear();
  // The last entry is a no-break space and an em space: trimming has to know Unicode blanks, not
  // just the ASCII ones.
  for (const char* code : {"", "   ", " \t\n ", "\u00a0\u2003"}) {
    EXPECT_FALSE(drive(provider->confirm(code))) << '"' << code << '"';
  }
  EXPECT_TRUE(service().log().entries().empty());
  EXPECT_EQ(notifications, 0);
  // The last refused code still stands.
  EXPECT_EQ(provider->failedCode(), std::optional<std::string>("000000"));
}

TEST_F(AccountDeletionProviderTest, WithoutASessionNothingIsSent) {
  // No signIn() here, so each call has to turn back before it sends or signals anything.
  EXPECT_FALSE(drive(provider->load()));
  EXPECT_FALSE(drive(provider->requestDeletion()));
  EXPECT_FALSE(drive(provider->confirm("123456")));
  EXPECT_FALSE(drive(provider->cancel()));
  EXPECT_TRUE(service().log().entries().empty());
  EXPECT_EQ(notifications, 0);
  EXPECT_FALSE(provider->status());
}

TEST_F(AccountDeletionProviderTest, ACallStartedWhileAnotherRunsAnswersFalseAtOnce) {
  signIn();
  // Parking holds the request at the service, which keeps the call in flight until release().
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "GET", "/account/deletion"));
  auto loading = provider->load();
  // start() only begins the call. The loop has to keep turning this thread's main context, or the
  // request would never reach the service; it does so without blocking, to look for the parked
  // request in between.
  loading.start();
  while (!service().faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  EXPECT_TRUE(provider->busy());
  EXPECT_EQ(notifications, 1);

  EXPECT_FALSE(drive(provider->requestDeletion()));
  EXPECT_FALSE(drive(provider->cancel()));
  // A call that is turned away signals nothing; the one signal is the load's start.
  EXPECT_EQ(notifications, 1);

  service().faults().release(parked);
  while (!loading.done()) iterateCurrentContext(true);
  EXPECT_TRUE(loading.result());
  EXPECT_FALSE(provider->busy());
  EXPECT_EQ(notifications, 2);
  // Counted after the load has ended, which shows that the refused calls were dropped and not
  // queued for later.
  EXPECT_EQ(count("POST /account/deletion"), 0u);
  EXPECT_EQ(count("DELETE /account/deletion"), 0u);
}

TEST_F(AccountDeletionProviderTest, SigningOutForgetsTheStatusAndTheNextSessionLoadsAfresh) {
  signIn();
  ASSERT_TRUE(drive(provider->requestDeletion()));
  ASSERT_FALSE(drive(provider->confirm("000000")));
  ASSERT_TRUE(provider->status() && provider->error() && provider->failedCode());

  runUntilComplete(auth->logout(/*keepLocalLibrary=*/true));
  EXPECT_FALSE(provider->status());
  EXPECT_FALSE(provider->error());
  EXPECT_FALSE(provider->failedCode());

  signIn();
  EXPECT_TRUE(drive(provider->load()));
  // The first session never called load(), so this one request belongs to the second.
  EXPECT_EQ(count("GET /account/deletion"), 1u);
  // The service still waits for the code of the first session's request.
  EXPECT_EQ(state(), State::pendingConfirmation);
}

TEST_F(AccountDeletionProviderTest, AnAnswerArrivingAfterASignOutIsDropped) {
  signIn();
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "POST", "/account/deletion"));
  auto requesting = provider->requestDeletion();
  requesting.start();
  while (!service().faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);

  // The sign-out completes while the request is still parked, so the answer can only arrive in a
  // session that is over.
  runUntilComplete(auth->logout(/*keepLocalLibrary=*/true));
  service().faults().release(parked);
  while (!requesting.done()) iterateCurrentContext(true);

  // The late answer counts as no success and must not bring back a status or error for the account
  // signed out.
  EXPECT_FALSE(requesting.result());
  EXPECT_FALSE(provider->status());
  EXPECT_FALSE(provider->error());
  EXPECT_FALSE(provider->busy());
}

TEST_F(AccountDeletionProviderTest, APanelThatStopsWaitingLeavesTheConfirmationToFinish) {
  signIn();
  ASSERT_TRUE(drive(provider->requestDeletion()));
  const std::string code = mailedCode();
  ASSERT_FALSE(code.empty());
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "POST", "/account/deletion/confirm"));
  {
    // The panel waits for the answer and closes before it comes.
    TaskScope panel;
    // The scope owns this wait, and leaving the block ends it while the confirmation is still
    // parked; the provider's own call has to survive that.
    panel.start([&]() -> Task<void> { co_await provider->confirm(code); }());
    while (!service().faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
    EXPECT_TRUE(provider->busy());
  }
  service().faults().release(parked);
  // No task is left to wait on, so the test polls busy(); the deadline turns a hang into a failed
  // expectation below.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (provider->busy() && std::chrono::steady_clock::now() < deadline) iterateCurrentContext(false);

  EXPECT_FALSE(provider->busy());
  EXPECT_EQ(state(), State::scheduled);
  EXPECT_TRUE(provider->status()->scheduledFor);
  EXPECT_FALSE(provider->error());
  // Sent once: closing the panel neither withdrew the confirmation nor made it go out again.
  EXPECT_EQ(count("POST /account/deletion/confirm"), 1u);
}

TEST_F(AccountDeletionProviderTest, TheRepositoryReadsTheAnswerAsSent) {
  AccountRepository scripted(scriptedApi());
  // State names are matched exactly, so the capital P makes the state none; 14.0 is read as the
  // whole number 14, and an empty date counts as no date.
  script(test_service::dataReply(
      nlohmann::ordered_json{{"status", "Pending_confirmation"}, {"graceDays", 14.0}, {"scheduledFor", ""}}));
  const AccountDeletionStatus status = runUntilComplete(scripted.fetchDeletionStatus("tok-deletion-123456"));
  EXPECT_EQ(status.state, State::none);
  EXPECT_EQ(status.graceDays, 14);
  EXPECT_FALSE(status.scheduledFor);

  // An answer without any deletion fields gives the default status and no error.
  script(test_service::Reply{200, "application/json", R"({"message":"done"})", {}});
  EXPECT_EQ(runUntilComplete(scripted.cancelDeletion("tok-deletion-123456")), AccountDeletionStatus{});
}

}  // namespace
}  // namespace lumarex::testing
