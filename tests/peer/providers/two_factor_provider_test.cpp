// The 2-step state holder against the loopback service: a set-up that the
// service took although its answer said otherwise, a sign-out while an
// answer is on its way, when a status is fetched, and the fallbacks used
// when the status cannot be read back.
#include "providers/two_factor_provider.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/async.hpp"
#include "core/async_queue.hpp"
#include "core/main_context.hpp"
#include "core/task_scope.hpp"
#include "peer/providers/signed_in_service_test.hpp"
#include "service/replies.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultKind;
using test_service::InjectedFault;
using test_service::ServiceData;

class TwoFactorProviderTest : public SignedInServiceTest {
 protected:
  void SetUp() override {
    SignedInServiceTest::SetUp();
    repository = std::make_unique<TwoFactorRepository>(api());
    // The provider works over the real session and repository, so its requests go to the loopback
    // service. Its signals are counted to show when listeners would be told.
    provider = std::make_unique<TwoFactorProvider>(*repository, *auth);
    provider->signal_changed().connect([this] { ++notifications; });
  }
  void TearDown() override {
    // The provider was given the session, which belongs to the base class, so it goes before the
    // base cleans up.
    provider.reset();
    SignedInServiceTest::TearDown();
  }

  // Changes the account's 2-step state on the service.
  template <typename F>
  void onService(F&& change) {
    service().state().with([&](ServiceData& data) {
      change(data.accountByEmail(kEmail)->twoStep);
      return 0;
    });
  }
  std::unique_ptr<TwoFactorRepository> repository;
  std::unique_ptr<TwoFactorProvider> provider;
  int notifications = 0;
};

// The service has already turned 2-step on when the confirmation arrives, so it answers with a
// conflict. The provider reads the status, finds it enabled and counts that as success. There are
// no recovery codes to show, since the answer that carried them was lost.
TEST_F(TwoFactorProviderTest, AConflictOnConfirmationWithAnEnabledStatusCountsAsSuccessWithoutCodes) {
  signIn();
  ASSERT_TRUE(drive(provider->beginEnrolment(std::string(kPassword))));
  ASSERT_TRUE(provider->enrolment());
  // The first confirmation reached the service; its answer was lost.
  onService([](test_service::TwoFactor& twoStep) {
    twoStep.enabled = true;
    twoStep.recoveryCodes = {"aaaa-bbbb", "cccc-dddd"};
  });

  EXPECT_TRUE(drive(provider->confirmEnrolment("123456")));

  // The success comes from reading the status back, not from sending the code a second time.
  EXPECT_EQ(count("POST /auth/two-factor/confirm"), 1u);
  ASSERT_TRUE(provider->status());
  EXPECT_TRUE(provider->status()->enabled);
  EXPECT_FALSE(provider->recoveryCodes());
  EXPECT_FALSE(provider->enrolment());
  EXPECT_FALSE(provider->failed());
  EXPECT_FALSE(provider->busy());
}

TEST_F(TwoFactorProviderTest, AWrongCodeOnConfirmationFailsWithTheServiceText) {
  signIn();
  ASSERT_TRUE(drive(provider->beginEnrolment(std::string(kPassword))));
  EXPECT_FALSE(drive(provider->confirmEnrolment("000000")));
  EXPECT_TRUE(provider->failed());
  EXPECT_EQ(provider->errorMessage(), std::optional<std::string>("The code is invalid."));
  // The service gave a clear refusal, so nothing is uncertain, and the enrolment stays for another
  // try with the right code.
  EXPECT_FALSE(provider->outcomeUncertain());
  EXPECT_TRUE(provider->enrolment());
}

TEST_F(TwoFactorProviderTest, TheServiceCodeConfirmsAndTheCodesAreKeptUntilShown) {
  signIn();
  ASSERT_TRUE(drive(provider->beginEnrolment(std::string(kPassword))));
  // The service works out the code itself, so the confirmation passes its real check.
  const std::string code = service().state().currentTotp(kEmail);
  ASSERT_TRUE(drive(provider->confirmEnrolment(code)));
  ASSERT_TRUE(provider->recoveryCodes());
  EXPECT_FALSE(provider->recoveryCodes()->empty());
  ASSERT_TRUE(provider->status());
  EXPECT_TRUE(provider->status()->enabled);
  // The count in the status has to match the codes just issued, as none of them has been used.
  EXPECT_EQ(provider->status()->recoveryCodesRemaining, static_cast<std::int64_t>(provider->recoveryCodes()->size()));
  // The codes stay in the provider until this call; reading them does not remove them.
  provider->clearRecoveryCodes();
  EXPECT_FALSE(provider->recoveryCodes());
}

// The confirmation is held at the service, the user signs out, and only then does the answer come.
// It belongs to a session that is gone, so nothing of it may appear in the provider.
TEST_F(TwoFactorProviderTest, ASignOutWhileAConfirmationIsOnItsWayLeavesTheProviderEmpty) {
  signIn();
  // Loading first gives the provider a status and a set loadAttempted, so the checks at the end
  // show that both were cleared and not merely never set.
  drive(provider->load());
  ASSERT_TRUE(drive(provider->beginEnrolment(std::string(kPassword))));
  const std::string code = service().state().currentTotp(kEmail);
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "POST", "/auth/two-factor/confirm"));
  auto confirming = provider->confirmEnrolment(code);
  // Started by hand and not driven to its end, so that the test can sign out while the request
  // waits.
  confirming.start();
  while (!service().faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  EXPECT_TRUE(provider->busy());

  // The sign-out has to be complete before the answer is released; the other way round the
  // confirmation could simply succeed.
  runUntilComplete(auth->logout(/*keepLocalLibrary=*/true));
  service().faults().release(parked);
  while (!confirming.done()) iterateCurrentContext(true);

  // The operation answers false, yet failed() stays false: a sign-out is not an error to show.
  EXPECT_FALSE(confirming.result());
  EXPECT_FALSE(provider->status());
  EXPECT_FALSE(provider->enrolment());
  EXPECT_FALSE(provider->recoveryCodes());
  EXPECT_FALSE(provider->busy());
  EXPECT_FALSE(provider->failed());
  EXPECT_FALSE(provider->loadAttempted());
}

TEST_F(TwoFactorProviderTest, AScreenThatStopsWaitingLeavesTheConfirmationToFinish) {
  signIn();
  ASSERT_TRUE(drive(provider->beginEnrolment(std::string(kPassword))));
  const std::string code = service().state().currentTotp(kEmail);
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "POST", "/auth/two-factor/confirm"));
  {
    // The set-up dialog waits for the answer and closes before it comes.
    TaskScope dialog;
    // The task in the scope only waits for the provider. When the scope ends with the block, that
    // wait ends too, but the confirmation itself has to go on.
    dialog.start([&]() -> Task<void> { co_await provider->confirmEnrolment(code); }());
    while (!service().faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
    EXPECT_TRUE(provider->busy());
  }
  service().faults().release(parked);
  // Done once the status was read back after the codes came.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waiting for not busy alone is not enough, since the status is read back after the codes. The
  // deadline turns a hang into failed checks.
  while ((provider->busy() || !provider->status()) && std::chrono::steady_clock::now() < deadline)
    iterateCurrentContext(false);

  EXPECT_FALSE(provider->busy());
  ASSERT_TRUE(provider->status());
  EXPECT_TRUE(provider->status()->enabled);
  // The codes are still there although the dialog that asked for them has closed, so they can be
  // shown later.
  EXPECT_TRUE(provider->recoveryCodes());
  EXPECT_FALSE(provider->enrolment());
  EXPECT_FALSE(provider->failed());
}

TEST_F(TwoFactorProviderTest, CodesShownAfterTheScreenWentAreForgottenWhenTheirDialogCloses) {
  signIn();
  ASSERT_TRUE(drive(provider->beginEnrolment(std::string(kPassword))));
  ASSERT_TRUE(drive(provider->confirmEnrolment(service().state().currentTotp(kEmail))));
  ASSERT_TRUE(provider->recoveryCodes());
  // Copied, because the provider forgets its own codes before the test ends.
  const std::vector<std::string> issued = *provider->recoveryCodes();
  // The codes' dialog stays open until the test lets it close.
  AsyncQueue dialog;
  // The test takes the queue's only turn, so the dialog function below, which asks for the next
  // one, stays open until open.release().
  AsyncQueue::Turn open = runUntilComplete([&]() -> Task<AsyncQueue::Turn> { co_return co_await dialog.acquire(); }());
  std::vector<std::vector<std::string>> shown;
  const TwoFactorProvider::ShowCodes showDialog = [&](std::vector<std::string> codes) -> Task<void> {
    shown.push_back(std::move(codes));
    const AsyncQueue::Turn closed = co_await dialog.acquire();
  };
  {
    // The screen that asked goes while the dialog is open.
    TaskScope screen;
    screen.start(provider->showRecoveryCodes(showDialog));
    // Starting the task already runs it as far as the dialog's wait, so the codes have been handed
    // over without driving the loop.
    ASSERT_EQ(shown, std::vector<std::vector<std::string>>{issued});
  }
  // The screen is gone but its dialog is still open, so the codes must not be forgotten yet.
  EXPECT_TRUE(provider->recoveryCodes());
  open.release();
  // The forgetting runs on after the dialog closes, although the task that asked for it went with
  // the screen.
  ASSERT_TRUE(waitFor([&] { return !provider->recoveryCodes(); }));
  // Once forgotten, there is nothing left to show.
  runUntilComplete(provider->showRecoveryCodes(showDialog));
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(TwoFactorProviderTest, LoadWithoutForceFetchesOnlyWhileNoStatusIsKnown) {
  signIn();
  // Just the first fetch fails, so the provider has tried to load but knows no status. A failed
  // try must not keep a plain load from fetching again.
  service().faults().add(InjectedFault::failWith("GET", "/auth/two-factor", 500).forCalls(1));
  drive(provider->load());
  EXPECT_TRUE(provider->loadAttempted());
  EXPECT_TRUE(provider->failed());
  EXPECT_FALSE(provider->status());

  struct Step {
    bool force;
    // The total number of fetches, with the failed one included. The steps give 2 for the first
    // success, still 2 as the status is known, 3 for the forced load, and 3 again.
    std::size_t fetchesAfter;
  };
  // No status yet: a plain load fetches; then only a forced one does.
  for (const Step step : {Step{false, 2}, Step{false, 2}, Step{true, 3}, Step{false, 3}}) {
    drive(provider->load(step.force));
    EXPECT_EQ(count("GET /auth/two-factor"), step.fetchesAfter) << "force " << step.force;
    EXPECT_TRUE(provider->status());
  }
}

TEST_F(TwoFactorProviderTest, ARegenerateAnswerWithoutCodesFallsBackToNoneRemaining) {
  signIn(/*twoStep=*/true);
  drive(provider->load());
  ASSERT_TRUE(provider->status() && provider->status()->enabled);
  // The count has to start above zero, or the fallback to 0 below would prove nothing.
  ASSERT_GT(provider->status()->recoveryCodesRemaining, 0);
  // An answer that carries no "recoveryCodes", and no status to read back.
  service().faults().add(InjectedFault::failWith("POST", "/auth/two-factor/recovery-codes", 200));
  // The codes were replaced, but neither the answer nor the status says how many there are. The
  // provider keeps the status as enabled and sets the remaining count to 0 instead of leaving the
  // old number.
  service().faults().add(InjectedFault::failWith("GET", "/auth/two-factor", 503));

  EXPECT_TRUE(drive(provider->regenerateRecoveryCodes("123456")));

  ASSERT_TRUE(provider->status());
  EXPECT_TRUE(provider->status()->enabled);
  EXPECT_EQ(provider->status()->recoveryCodesRemaining, 0);
}

struct SuggestionCase {
  const char* name;
  // A pointer to the member function, so that one test body covers both operations; it is called
  // as (holder.*operation)().
  Task<bool> (TwoFactorProvider::*operation)();
  const char* call;
};
// Without this GoogleTest would print the raw bytes of the struct, which hold addresses that
// differ from run to run.
void PrintTo(const SuggestionCase& c, std::ostream* os) {
  *os << c.name;
}

class SuggestionAnswers : public TwoFactorProviderTest, public ::testing::WithParamInterface<SuggestionCase> {};

TEST_P(SuggestionAnswers, KeepTheStatusAndClearTheSuggestionWhenTheReFetchFails) {
  signIn();
  // A status the service would only give across two answers: on, with codes,
  // a removal pending and a suggestion; every call gets it.
  TwoFactorRepository scripted(scriptedApi());
  // A second provider works over the scripted answers, while the fixture's own provider takes no
  // part in the checks.
  TwoFactorProvider holder(scripted, *auth);
  script(test_service::dataReply(nlohmann::ordered_json{{"enabled", true},
                                                        {"recoveryCodesRemaining", 7},
                                                        {"removalScheduledFor", "2025-12-13T13:05:00Z"},
                                                        {"suggestEnabling", true},
                                                        {"suggestionIsReminder", true}}));
  drive(holder.load());
  ASSERT_TRUE(holder.status());
  const TwoFactorStatus before = *holder.status();
  // The values to be kept and the one to be cleared must be there before the operation, or the
  // checks afterwards would pass on an empty status.
  ASSERT_TRUE(before.suggestEnabling && before.removalScheduledFor && before.enabled);
  // Added after the load, so only the fetch that follows the operation fails. The provider must
  // then adjust the status it has.
  service().faults().add(InjectedFault::failWith("GET", "/script/api/auth/two-factor", 500));

  EXPECT_TRUE(drive((holder.*GetParam().operation)()));

  EXPECT_EQ(service().log().count(GetParam().call), 1u);
  ASSERT_TRUE(holder.status());
  EXPECT_TRUE(holder.status()->enabled);
  EXPECT_EQ(holder.status()->recoveryCodesRemaining, 7);
  EXPECT_EQ(holder.status()->removalScheduledFor, before.removalScheduledFor);
  // Both suggestion flags go, while the count of 7 and the planned removal stay as they were.
  EXPECT_FALSE(holder.status()->suggestEnabling);
  EXPECT_FALSE(holder.status()->suggestionIsReminder);
}

INSTANTIATE_TEST_SUITE_P(TwoFactorProviderTest, SuggestionAnswers,
                         ::testing::Values(SuggestionCase{"remindLater", &TwoFactorProvider::remindLater,
                                                          "POST /script/api/auth/two-factor/remind-later"},
                                           SuggestionCase{"stopReminders", &TwoFactorProvider::stopReminders,
                                                          "POST /script/api/auth/two-factor/stop-reminders"}),
                         [](const auto& info) { return std::string(info.param.name); });

// No test user signs in here, so the provider has no token. Each operation must stop before it
// sends anything, without an error and without telling listeners.
TEST_F(TwoFactorProviderTest, WithoutATokenEveryOperationAnswersFalseAndSendsNothing) {
  using Operation = std::function<Task<bool>()>;
  const std::vector<Operation> operations = {
      [this] { return provider->beginEnrolment(); }, [this] { return provider->confirmEnrolment("1"); },
      [this] { return provider->disable("1"); },     [this] { return provider->regenerateRecoveryCodes("1"); },
      [this] { return provider->cancelRemoval(); },  [this] { return provider->remindLater(); },
      [this] { return provider->stopReminders(); },
  };
  for (const auto& operation : operations) EXPECT_FALSE(drive(operation()));
  drive(provider->load());
  // The load counts as attempted even though nothing was fetched, so a screen need not go on
  // waiting for it.
  EXPECT_TRUE(provider->loadAttempted());
  EXPECT_FALSE(provider->failed());
  EXPECT_FALSE(provider->busy());
  EXPECT_EQ(notifications, 0);
  EXPECT_TRUE(service().log().entries().empty());
}

// Without a password the set-up is refused and password mode goes on. A wrong password gives the
// service's text, and the right one ends password mode and leaves an enrolment, which cancelling
// then removes.
TEST_F(TwoFactorProviderTest, ThePasswordRequestSwitchesToPasswordModeAndAWrongOneShowsTheServiceText) {
  signIn();
  EXPECT_FALSE(drive(provider->beginEnrolment()));
  EXPECT_TRUE(provider->passwordRequired());
  EXPECT_FALSE(drive(provider->beginEnrolment(std::string("wrong"))));
  EXPECT_EQ(provider->errorMessage(), std::optional<std::string>("The password is incorrect."));
  EXPECT_TRUE(drive(provider->beginEnrolment(std::string(kPassword))));
  EXPECT_FALSE(provider->passwordRequired());
  EXPECT_TRUE(provider->enrolment());
  provider->cancelEnrolment();
  EXPECT_FALSE(provider->enrolment());
}

}  // namespace
}  // namespace lumarex::testing
