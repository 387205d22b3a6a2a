// The signed-in session against the loopback service: the sign-in shapes,
// the library takeover, checking the token, the pending sign-out and the
// sign-out modes, with the local-data cleanup recorded.
#include "providers/auth_provider.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/task_scope.hpp"
#include "core/testing/manual_time.hpp"
#include "fakes/held_token_store.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "models/record_type_error.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "providers/account/edit_profile_form.hpp"
#include "providers/app_lock_provider.hpp"
#include "screen_logic/account/proof_of_work.hpp"
#include "service/replies.hpp"
#include "services/session/preferences_session_token_store.hpp"
#include "support/recording_local_data.hpp"
#include "support/wait.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultKind;
using test_service::InjectedFault;
using test_service::Reply;
using test_service::SeededAccount;

// Accounts are seeded without naming a password, so this has to equal the one SeededAccount gives
// by default or the password sign-ins here fail.
constexpr const char* kPassword = "correct horse battery";

// The preferences store as the token store sees it, with a keyring that can
// be locked: reads then fail the way a locked keyring's do.
// `hidesToken` answers "nothing stored" the way a keyring locked since its
// start does.
class LockableTokenStore final : public PreferencesSessionTokenStore {
 public:
  using PreferencesSessionTokenStore::PreferencesSessionTokenStore;
  // Both flags act on read() alone; writes and removals go to the base class unchanged. When both
  // are set, locked wins, because it is tested first.
  bool locked = false;
  bool hidesToken = false;
  int unlocks = 0;
  Task<std::optional<std::string>> read() override {
    // Thrown inside a coroutine, so the error reaches whoever awaits the read and not the code
    // that merely calls read().
    if (locked) throw SessionStoreLocked();
    if (hidesToken) co_return std::nullopt;
    co_return co_await PreferencesSessionTokenStore::read();
  }
  // Counts the request and leaves locked and hidesToken as they are. A test that wants the retry
  // to succeed has to clear the flag itself.
  Task<void> unlockKeyring() override {
    ++unlocks;
    co_return;
  }
};

// Holds one provider over the loopback service, with a clock moved by hand, preferences in memory
// and a recorder for the local cleanup. makeProvider() can build more providers on the same
// stores, which is how the tests play a restart of the app.
class AuthProviderTest : public ServiceClientTest {
 protected:
  // The order matters: source() copies the preferences pointer at the moment it is called, so the
  // preferences must exist before the token store is made, and the provider needs the store and
  // the repository.
  void SetUp() override {
    ServiceClientTest::SetUp();
    preferences = std::make_shared<MemoryPreferencesStore>();
    tokenStore = std::make_unique<LockableTokenStore>(source());
    repository = std::make_unique<AuthRepository>(api());
    provider = makeProvider(*repository, api());
  }

  // The provider goes before the base fixture, whose api() it was built on.
  void TearDown() override {
    provider.reset();
    ServiceClientTest::TearDown();
  }

  PreferencesSource source() {
    return [store = preferences]() -> Task<std::shared_ptr<PreferencesStore>> { co_return store; };
  }

  // The new provider shares the token store, preferences and clock with the ones made before it.
  // Its callbacks point back to the fixture, so it must not outlive the test.
  std::unique_ptr<AuthProvider> makeProvider(AuthRepository& repo, ApiClient& client) {
    auto made = std::make_unique<AuthProvider>(AuthProviderServices{repo, client, *tokenStore, source(), time});
    made->setLocalDataDelegate(localData.delegate());
    // Notes what was asked and answers with takeoverAnswer as it stands at that moment, so a test
    // can change the answer between two sign-ins of the same provider.
    made->setConfirmLibraryTakeover(
        [this](AuthUser incoming, std::int64_t retained, bool leftBySessionEnd) -> Task<std::optional<bool>> {
          questions.push_back({incoming.email, retained, leftBySessionEnd});
          co_return takeoverAnswer;
        });
    // One counter serves all providers made here. It restarts at zero for the new one, but a
    // change in an older provider that is still alive adds to it too.
    notifications = 0;
    made->signal_changed().connect([this] { ++notifications; });
    return made;
  }

  // An account with a retained library of another account on the device.
  void retainLibraryOf(std::int64_t userId, bool leftBySessionEnd = false) {
    // The retained library is written to the preferences and then loaded, so the provider learns
    // of it the way it would at a start and not through a setter.
    runUntilComplete(preferences->set(AuthProvider::kRetainedUserPreference, userId));
    runUntilComplete(preferences->set(AuthProvider::kLeftBySessionEndPreference, leftBySessionEnd));
    runUntilComplete(provider->loadCached());
  }

  test_service::Account account(const std::string& email, bool verified = true, bool twoStep = false) {
    return service().state().createAccount(SeededAccount{.email = email, .verified = verified, .twoStep = twoStep});
  }

  // Signs in and then empties the recorder and the counter, so a test's expectations cover what
  // follows the sign-in. A failed ASSERT here leaves this helper but not the test that called it.
  void signIn(const std::string& email) {
    const auto result = runUntilComplete(provider->login("linux", email, kPassword));
    ASSERT_TRUE(result.session);
    localData.steps.clear();
    notifications = 0;
  }

  std::optional<std::string> preference(const std::string& key) { return preferences->getString(key); }

  // One takeover question as the user would see it: who is signing in, whose library is on the
  // device, and whether that library was left by a session the service ended.
  struct Question {
    std::string email;
    std::int64_t retained;
    bool leftBySessionEnd;
    bool operator==(const Question&) const = default;
  };

  ManualTime time;
  std::shared_ptr<MemoryPreferencesStore> preferences;
  std::unique_ptr<LockableTokenStore> tokenStore;
  std::unique_ptr<AuthRepository> repository;
  RecordingLocalData localData;
  std::vector<Question> questions;
  // Refuses by default, so a test that meets a question it did not plan for fails its sign-in. An
  // empty value means the question was closed without an answer.
  std::optional<bool> takeoverAnswer = false;
  int notifications = 0;
  // Declared last, so even without TearDown() it would be destroyed before the stores, repository
  // and clock it works with.
  std::unique_ptr<AuthProvider> provider;
};

TEST_F(AuthProviderTest, PasswordSignInAppliesAndPersistsTheSession) {
  const auto ana = account("ana@example.org");
  const auto result = runUntilComplete(provider->login("linux", "ana@example.org", kPassword));
  ASSERT_TRUE(result.session);
  EXPECT_TRUE(provider->isAuthenticated());
  EXPECT_FALSE(provider->needsEmailVerification());
  EXPECT_EQ(provider->user()->id, ana.id);
  EXPECT_EQ(preference(SessionTokenStore::kTokenPreference), result.session->token);
  // Compares the stored user as a decoded value and not as text, so the order of the JSON keys
  // does not matter.
  EXPECT_EQ(AuthUser::fromJson(nlohmann::ordered_json::parse(*preference(AuthProvider::kUserPreference))),
            result.session->user);
  // Token and user are both stored, yet listeners hear of one change for the whole sign-in.
  EXPECT_EQ(notifications, 1);
  // Nothing retained, keyring open: the album records are forgotten.
  EXPECT_EQ(localData.steps, joined(cacheSteps(), {"albums:none", "thumbnails"}));

  // A restart reads the same session back.
  auto again = makeProvider(*repository, api());
  runUntilComplete(again->loadCached());
  EXPECT_EQ(again->token(), result.session->token);
  EXPECT_EQ(again->user(), result.session->user);
}

TEST_F(AuthProviderTest, AScreenThatStopsWaitingLeavesTheSignInToFinish) {
  const auto ana = account("ana@example.org");
  // A parked request is held by the service until release() is called with this number. While
  // waiting for it to arrive, the loop below keeps turning the main context, since the client
  // needs that context to send the request at all.
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "POST", "/auth/login"));
  {
    // The sign-in screen waits for the answer and goes before it comes.
    TaskScope screen;
    // Leaving the block destroys the scope while the request is still parked. That drops the
    // screen's wait, and the rest of the test shows that the sign-in itself was not cancelled with
    // it.
    screen.start(provider->login("linux", "ana@example.org", kPassword));
    while (!service().faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  }
  service().faults().release(parked);
  // Done once the session is stored and announced.
  ASSERT_TRUE(waitFor([&] { return notifications == 1; }));
  EXPECT_TRUE(provider->isAuthenticated());
  EXPECT_EQ(provider->user()->id, ana.id);
  // Compared with the provider's own token because the result of login() went away with the scope.
  EXPECT_EQ(preference(SessionTokenStore::kTokenPreference), provider->token());
  EXPECT_TRUE(preference(AuthProvider::kUserPreference));
  EXPECT_EQ(localData.steps, joined(cacheSteps(), {"albums:none", "thumbnails"}));
}

TEST_F(AuthProviderTest, ADialogThatStopsWaitingLeavesTheWholeProfileSaveToFinish) {
  account("ana@example.org");
  signIn("ana@example.org");
  // Parks the first of the two calls a save makes. When the dialog goes, the photo upload has not
  // begun, so the provider has to carry on to it without the dialog.
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "PATCH", "/auth/me"));
  {
    // The profile dialog waits for the new name and goes before it is stored.
    TaskScope dialog;
    dialog.start(provider->saveProfile(ProfileSavePlan{
        .name = "Ana B", .photo = PreparedAvatarPhoto{.bytes = "photo bytes", .fileName = "avatar.jpg"}}));
    while (!service().faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  }
  // After the release two changes are awaited, one for the name and one for the photo. Stopping at
  // the first would check the avatar before it was uploaded.
  service().faults().release(parked);
  // The photo still follows the name, and both are stored here.
  ASSERT_TRUE(waitFor([&] { return notifications == 2; }));
  EXPECT_EQ(service().log().count("POST /auth/me/avatar"), 1u);
  EXPECT_EQ(provider->displayName(), "Ana B");
  ASSERT_TRUE(provider->user()->avatarUrl);
  // Reads the result on the service's side as well. The callback returns copies, so nothing points
  // into the service's data once with() has returned.
  const auto stored = service().state().with([](auto& data) {
    const test_service::Account* ana = data.accountByEmail("ana@example.org");
    return std::pair(ana->name, ana->avatar ? ana->avatar->bytes : std::string());
  });
  EXPECT_EQ(stored, std::pair(std::string("Ana B"), std::string("photo bytes")));
  EXPECT_NE(preference(AuthProvider::kUserPreference)->find("Ana B"), std::string::npos);
}

TEST_F(AuthProviderTest, EmailedCodeAndSecondStepShapes) {
  // An unverified account gets no session from its password. The answer asks for an emailed code
  // instead, and the test takes that code from the mail the service recorded.
  account("new@example.org", /*verified=*/false);
  const auto first = runUntilComplete(provider->login("linux", "new@example.org", kPassword));
  EXPECT_TRUE(first.requiresEmailCode);
  EXPECT_FALSE(provider->isAuthenticated());
  const auto mail = service().state().lastMail("new@example.org", "login_code");
  ASSERT_TRUE(mail);
  const auto second = runUntilComplete(provider->loginWithCode(mail->code, "linux", "new@example.org"));
  ASSERT_TRUE(second.session);
  EXPECT_TRUE(provider->isAuthenticated());

  // The library is not kept, so no retained account remains. Otherwise the next account would
  // raise the takeover question, and the fixture refuses that by default.
  runUntilComplete(provider->logout(/*keepLocalLibrary=*/false));
  account("two@example.org", true, /*twoStep=*/true);
  const auto challenged = runUntilComplete(provider->login("linux", "two@example.org", kPassword));
  ASSERT_TRUE(challenged.requiresSecondStep());
  EXPECT_FALSE(provider->isAuthenticated());
  // The second step needs the challenge token from the first answer together with the code that is
  // current for this account. The session begins here and not at the password.
  runUntilComplete(
      provider->completeSecondStep(*challenged.challengeToken, service().state().currentTotp("two@example.org")));
  EXPECT_EQ(provider->email(), "two@example.org");
}

TEST_F(AuthProviderTest, SessionWithoutTokenTypeAppliesNothing) {
  // This client gets its answers from script() and not from the service's own accounts, which
  // allows a reply the real routes would not give.
  AuthRepository scripted(scriptedApi());
  auto overScript = makeProvider(scripted, scriptedApi());
  // The reply has a token and a user but no token type. Decoding fails before anything is applied,
  // so no token is kept or stored and no cleanup runs, even though a usable token was in the body.
  script(Reply{200,
               "application/json",
               R"({"data":{"token":"tok-no-type-1234","user":{"id":3,"name":"A","email":"a@b.c"}}})",
               {}});
  EXPECT_THROW(runUntilComplete(overScript->login("linux", "a@b.c", kPassword)), RecordTypeError);
  EXPECT_FALSE(overScript->token());
  EXPECT_TRUE(localData.steps.empty());
  EXPECT_FALSE(preference(SessionTokenStore::kTokenPreference));
}

TEST_F(AuthProviderTest, RefusedTakeoverRevokesTheNewTokenAndChangesNothing) {
  account("ana@example.org");
  // 999 is not the id of the account signing in, and that difference is what raises the question.
  retainLibraryOf(999, /*leftBySessionEnd=*/true);
  takeoverAnswer = false;
  EXPECT_THROW(runUntilComplete(provider->login("linux", "ana@example.org", kPassword)), SignInCancelledException);
  EXPECT_EQ(questions, (std::vector<Question>{{"ana@example.org", 999, true}}));
  // With a password sign-in the question comes after the service has issued a token. Refusing must
  // therefore send one sign-out for that new token, or a session nobody uses would stay open.
  const auto logouts = service().log().calls("POST /auth/logout");
  ASSERT_EQ(logouts.size(), 1u);
  // "Bearer " is seven characters long, so substr(7) leaves the bare token.
  const std::string revoked = logouts[0].header("Authorization")->substr(7);
  EXPECT_EQ(service().state().with([&](auto& data) { return data.sessionByToken(revoked) == nullptr; }), true);
  EXPECT_FALSE(provider->token());
  // The refusal leaves the retained library and its mark as they were, so the next attempt asks
  // the same question again.
  EXPECT_EQ(provider->libraryRetainedForUserId(), 999);
  EXPECT_TRUE(provider->libraryLeftBySessionEnd());
  EXPECT_TRUE(localData.steps.empty());
  EXPECT_FALSE(preference(SessionTokenStore::kTokenPreference));

  // No answer at all counts as a refusal too.
  takeoverAnswer = std::nullopt;
  EXPECT_THROW(runUntilComplete(provider->login("linux", "ana@example.org", kPassword)), SignInCancelledException);

  // Agreed: the old library goes with its files.
  takeoverAnswer = true;
  runUntilComplete(provider->login("linux", "ana@example.org", kPassword));
  EXPECT_TRUE(provider->isAuthenticated());
  EXPECT_FALSE(provider->libraryRetainedForUserId());
  EXPECT_FALSE(preferences->getInt(AuthProvider::kRetainedUserPreference));
  // Sign-in clears the caches first and then removes the old library, in this order. With nothing
  // retained the list ends in albums:none and thumbnails instead, with no reset.
  EXPECT_EQ(localData.steps, joined(cacheSteps(), {"suspend", "albums:owned", "thumbnails", "reset", "derived"}));
}

// When the retained id is the id of the account signing in, the library is its own. No question is
// asked, the caches are cleared and the albums stay; the retained mark goes, since the library has
// its owner back.
TEST_F(AuthProviderTest, RetainedAccountSignsInWithoutAQuestion) {
  const auto ana = account("ana@example.org");
  retainLibraryOf(ana.id);
  runUntilComplete(provider->login("linux", "ana@example.org", kPassword));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(localData.steps, cacheSteps());
  EXPECT_FALSE(provider->libraryRetainedForUserId());
}

TEST_F(AuthProviderTest, RegistrationAsksOnceBeforeSending) {
  // Set before the challenge is fetched, because the challenge carries its difficulty to the
  // solver.
  service().state().with([](test_service::ServiceData& data) { data.knobs.workDifficulty = 4; });
  retainLibraryOf(999);
  std::vector<std::size_t> registrationsSentWhenAsked;
  // Takes the place of the fixture's callback and notes how many registrations had been sent when
  // the question came. The incoming id is 0 because the account does not exist yet; only the email
  // is known.
  provider->setConfirmLibraryTakeover([&](AuthUser incoming, std::int64_t, bool) -> Task<std::optional<bool>> {
    EXPECT_EQ(incoming.id, 0);
    EXPECT_EQ(incoming.email, "new@example.org");
    registrationsSentWhenAsked.push_back(service().log().count("POST /auth/register"));
    co_return takeoverAnswer;
  });
  const auto challenge = runUntilComplete(provider->fetchRegistrationChallenge());
  const auto counter =
      runUntilComplete(solveRegistrationChallenge(challenge.challenge, static_cast<int>(challenge.difficulty)));
  // Each call makes a new task from the same challenge and counter. They can be used twice because
  // the refused attempt sends nothing to the service.
  auto sendRegistration = [&] {
    return provider->registerAccount(challenge.challenge, counter, "linux", "new@example.org", "New", "a long password",
                                     "a long password");
  };
  takeoverAnswer = false;
  EXPECT_THROW(runUntilComplete(sendRegistration()), SignInCancelledException);
  // Unlike a refused password sign-in, there is no token to revoke here: the question came first
  // and the request was not sent.
  EXPECT_EQ(service().log().count("POST /auth/register"), 0u);

  takeoverAnswer = true;
  runUntilComplete(sendRegistration());
  // Two attempts, two questions, and both times the count was 0. A 1 would mean the question came
  // after the request.
  EXPECT_EQ(registrationsSentWhenAsked, (std::vector<std::size_t>{0, 0}));
  const auto mail = service().state().lastMail("new@example.org", "registration");
  ASSERT_TRUE(mail);
  runUntilComplete(provider->confirmRegistration(mail->code, "linux", "new@example.org"));
  // Still two: the agreement given while registering also covers the confirmation, which signs in
  // the account and removes the old library without asking again.
  EXPECT_EQ(registrationsSentWhenAsked.size(), 2u);
  EXPECT_TRUE(provider->isAuthenticated());
  EXPECT_EQ(localData.steps, joined(cacheSteps(), {"suspend", "albums:owned", "thumbnails", "reset", "derived"}));
}

// With no retained library, a newly registered account takes over what is on the device and not
// one cleanup step runs. A password sign-in in the same state does clear the caches and the album
// records.
TEST_F(AuthProviderTest, BrandNewAccountAdoptsTheLibraryUnchanged) {
  service().state().with([](test_service::ServiceData& data) { data.knobs.workDifficulty = 4; });
  const auto challenge = runUntilComplete(provider->fetchRegistrationChallenge());
  const auto counter =
      runUntilComplete(solveRegistrationChallenge(challenge.challenge, static_cast<int>(challenge.difficulty)));
  runUntilComplete(provider->registerAccount(challenge.challenge, counter, "linux", "new@example.org", "New",
                                             "a long password", "a long password"));
  const auto mail = service().state().lastMail("new@example.org", "registration");
  ASSERT_TRUE(mail);
  runUntilComplete(provider->confirmRegistration(mail->code, "linux", "new@example.org"));
  EXPECT_TRUE(provider->isAuthenticated());
  EXPECT_TRUE(questions.empty());
  EXPECT_TRUE(localData.steps.empty());
}

TEST_F(AuthProviderTest, LockedKeyringAndTheCachedUserSignsInAgain) {
  const auto ana = account("ana@example.org");
  signIn("ana@example.org");
  tokenStore->locked = true;
  // Now the preferences name two accounts: ana as the cached user and 999 as the owner of a
  // retained library. The sign-in below has to go by the cached user.
  runUntilComplete(preferences->set(AuthProvider::kRetainedUserPreference, std::int64_t{999}));
  auto restarted = makeProvider(*repository, api());
  runUntilComplete(restarted->loadCached());
  // A cached user without a readable token counts as locked. The user is still known, but the
  // session is not authenticated.
  EXPECT_TRUE(restarted->keyringLocked());
  EXPECT_FALSE(restarted->token());
  ASSERT_TRUE(restarted->user());
  EXPECT_FALSE(restarted->isAuthenticated());
  // The retry reports false because the store is still locked after the unlock request.
  EXPECT_FALSE(runUntilComplete(restarted->retrySessionStore()));

  tokenStore->locked = false;
  runUntilComplete(restarted->login("linux", "ana@example.org", kPassword));
  EXPECT_TRUE(questions.empty());
  // Only the caches are cleared: ana is the cached user, so neither the question nor the removal
  // of albums applies, although 999 was stored as retained.
  EXPECT_EQ(localData.steps, cacheSteps());
  EXPECT_EQ(restarted->user()->id, ana.id);
  EXPECT_FALSE(restarted->keyringLocked());
}

// A signed-in account whose token the keyring does not give (a keyring
// locked since its start shows no items) is a locked keyring, not a
// sign-out: nothing is cleared, and the user's retry asks the keyring to
// unlock before reading again.
TEST_F(AuthProviderTest, ATokenTheKeyringHidesIsLockedNotSignedOut) {
  account("ana@example.org");
  signIn("ana@example.org");
  const auto token = provider->token();
  // The read now succeeds with an empty answer. It is the cached user beside it that tells this
  // apart from a device where nobody is signed in.
  tokenStore->hidesToken = true;
  auto restarted = makeProvider(*repository, api());
  localData.steps.clear();
  runUntilComplete(restarted->loadCached());
  EXPECT_TRUE(restarted->keyringLocked());
  EXPECT_FALSE(restarted->token());
  EXPECT_TRUE(restarted->user());
  EXPECT_TRUE(localData.steps.empty());
  EXPECT_TRUE(preference(AuthProvider::kUserPreference));
  EXPECT_EQ(tokenStore->unlocks, 0) << "reading never prompts";

  // Cleared before the retry, because unlockKeyring() here counts the request without opening
  // anything.
  tokenStore->hidesToken = false;
  EXPECT_TRUE(runUntilComplete(restarted->retrySessionStore()));
  EXPECT_EQ(tokenStore->unlocks, 1);
  EXPECT_EQ(restarted->token(), token);
  EXPECT_FALSE(restarted->keyringLocked());
}

// A keyring that is slow, or waits on its unlock prompt, never holds the
// start: the cached account counts as locked while the read is out, and
// the token is taken when it lands, checked once with the service (the
// start's check having come first).
TEST_F(AuthProviderTest, TheStartDoesNotWaitForTheKeyringAndTakesItsLateToken) {
  account("ana@example.org");
  signIn("ana@example.org");
  const auto token = provider->token();
  // Another store over the same preferences, so the token from the sign-in above is there to be
  // read, but the answer is held back until answer() is called.
  HeldTokenStore keyring(source());
  keyring.holding = true;
  // Built directly because makeProvider() would pass the fixture's token store. It has no takeover
  // callback and no cleanup recorder, and it needs its own change counter.
  AuthProvider restarted({*repository, api(), keyring, source(), time});
  int changes = 0;
  restarted.signal_changed().connect([&] { ++changes; });
  auto loading = restarted.loadCached();
  loading.start();
  // Runs what is ready and stops instead of blocking. If the load did wait for the keyring, the
  // next check would fail at once and the test would not hang.
  while (g_main_context_iteration(nullptr, false)) {
  }
  ASSERT_TRUE(loading.done()) << "the start goes on while the keyring is silent";
  EXPECT_TRUE(restarted.readingStoredToken());
  EXPECT_TRUE(restarted.keyringLocked()) << "a token is expected and not there yet";
  EXPECT_FALSE(restarted.token());
  EXPECT_TRUE(restarted.user());
  EXPECT_EQ(changes, 1);
  // The check after the first frame, before the token.
  runUntilComplete(restarted.validateToken());
  // Taken after the check without a token, so the later comparison is about the check the late
  // token causes and nothing before it.
  const auto checksBefore = service().log().count("GET /auth/me");

  // The token is in place when answer() returns, since the expectations below follow without
  // another turn of the main context.
  keyring.answer();
  EXPECT_FALSE(restarted.readingStoredToken());
  EXPECT_EQ(restarted.token(), token);
  EXPECT_FALSE(restarted.keyringLocked());
  EXPECT_TRUE(restarted.isAuthenticated());
  EXPECT_EQ(changes, 2);
  // The provider starts this check by itself, so the test has to wait for the request to show up
  // in the log.
  ASSERT_TRUE(waitFor([&] { return service().log().count("GET /auth/me") == checksBefore + 1; }));
  EXPECT_EQ(keyring.reads, 1);
  EXPECT_EQ(keyring.unlocks, 0) << "reading never prompts";
}

// "Try again" while the start's read is out waits for that read to its end
// instead of calling the keyring beside it; a keyring still locked then is
// asked to unlock and read again.
TEST_F(AuthProviderTest, ARetryWhileTheStartReadsWaitsForThatRead) {
  account("ana@example.org");
  signIn("ana@example.org");
  const auto token = provider->token();
  HeldTokenStore keyring(source());
  keyring.holding = true;
  AuthProvider restarted({*repository, api(), keyring, source(), time});
  runUntilComplete(restarted.loadCached());
  // The load has finished while its read is still open. Without this the retry below would have no
  // read to wait for.
  ASSERT_TRUE(keyring.waiting());

  auto retry = restarted.retrySessionStore();
  retry.start();
  while (g_main_context_iteration(nullptr, false)) {
  }
  EXPECT_FALSE(retry.done());
  EXPECT_EQ(keyring.reads, 1) << "no second read beside the first";
  EXPECT_EQ(keyring.unlocks, 0) << "no unlock beside the read";

  // The read ends locked: only now the retry unlocks and reads, once.
  keyring.holding = false;
  // Holding is already off, so the retry's own read ends at once, this time with a locked keyring.
  // The counts follow from that: one unlock, and reads goes from 1 to 2.
  keyring.locked = true;
  keyring.answer();
  ASSERT_TRUE(waitFor([&] { return retry.done(); }));
  EXPECT_FALSE(retry.result());
  EXPECT_EQ(keyring.unlocks, 1);
  EXPECT_EQ(keyring.reads, 2);
  EXPECT_TRUE(restarted.keyringLocked());

  // A retry during a start read that gives the token answers with it.
  HeldTokenStore late(source());
  late.holding = true;
  AuthProvider again({*repository, api(), late, source(), time});
  runUntilComplete(again.loadCached());
  // Started while the read of this start is open and answered right after, so the retry finds the
  // token without a call of its own: reads stays at 1 and unlocks at 0.
  auto second = again.retrySessionStore();
  second.start();
  late.answer();
  ASSERT_TRUE(waitFor([&] { return second.done(); }));
  EXPECT_TRUE(second.result());
  EXPECT_EQ(again.token(), token);
  EXPECT_EQ(late.reads, 1);
  EXPECT_EQ(late.unlocks, 0);
}

// A sign-in or sign-out while the keyring is silent is newer than what the
// keyring held: the late answer is dropped.
TEST_F(AuthProviderTest, ASessionChangeWhileTheKeyringIsSilentWinsOverItsLateAnswer) {
  account("ana@example.org");
  signIn("ana@example.org");
  const auto old = provider->token();
  for (const bool signsIn : {true, false}) {
    SCOPED_TRACE(signsIn ? "signed in again" : "signed out");
    // The round before may have changed the stored token, so the old one is put back as what the
    // silent keyring will answer with.
    runUntilComplete(preferences->set(SessionTokenStore::kTokenPreference, *old));
    HeldTokenStore keyring(source());
    keyring.holding = true;
    AuthProvider restarted({*repository, api(), keyring, source(), time});
    restarted.setLocalDataDelegate(localData.delegate());
    runUntilComplete(restarted.loadCached());
    ASSERT_TRUE(keyring.waiting());
    if (signsIn) {
      runUntilComplete(restarted.login("linux", "ana@example.org", kPassword));
    } else {
      runUntilComplete(restarted.logout(true));
    }
    // Taken before the late answer and compared after it. For a sign-in this is the new token, for
    // a sign-out it is empty; in both cases the old token must not come back.
    const auto now = restarted.token();
    // The change of session ends the wait for the stored token right away, before the keyring has
    // answered.
    EXPECT_FALSE(restarted.readingStoredToken());
    keyring.answer();
    EXPECT_EQ(restarted.token(), now);
    EXPECT_NE(restarted.token(), old);
    EXPECT_EQ(restarted.isAuthenticated(), signsIn);
  }
}

// The sign-in screen may still be open when the keyring's late token
// lands: signing in there again as the same account keeps its library.
TEST_F(AuthProviderTest, SigningInAgainAfterTheLateTokenKeepsTheLibrary) {
  const auto ana = account("ana@example.org");
  signIn("ana@example.org");
  HeldTokenStore keyring(source());
  keyring.holding = true;
  runUntilComplete(preferences->set(SessionTokenStore::kTokenPreference, *provider->token()));
  AuthProvider restarted({*repository, api(), keyring, source(), time});
  restarted.setLocalDataDelegate(localData.delegate());
  runUntilComplete(restarted.loadCached());
  ASSERT_TRUE(keyring.waiting());
  // From here the restarted provider is signed in as ana through the late token, while the sign-in
  // screen could still send her password.
  keyring.answer();
  ASSERT_TRUE(restarted.isAuthenticated());
  localData.steps.clear();

  runUntilComplete(restarted.login("linux", "ana@example.org", kPassword));
  EXPECT_TRUE(questions.empty());
  // A first sign-in with nothing retained adds albums:none and thumbnails to these steps. The same
  // account signing in again leaves the album records alone.
  EXPECT_EQ(localData.steps, cacheSteps());
  EXPECT_EQ(restarted.user()->id, ana.id);
}

// The id is text where a number belongs. The load does not pass the decoding error on: it ends
// normally with no user and still announces one change.
TEST_F(AuthProviderTest, UndecodableCachedUserCountsAsAbsent) {
  runUntilComplete(preferences->set(AuthProvider::kUserPreference, std::string(R"({"id":"seven"})")));
  runUntilComplete(provider->loadCached());
  EXPECT_FALSE(provider->user());
  EXPECT_EQ(notifications, 1);
}

// One answer of GET /auth/me, and what the session looks like after it.
struct ValidateCase {
  const char* name;
  Reply reply;
  std::optional<bool> absorbs;  // the app lock's answer to a 401
  bool signedIn;
  // Changes announced by the check alone; the counter is reset after the load.
  int notified;
  // Whether the 401 callback ran at all. The 403 cases expect it not to, even the one that ends
  // the session.
  bool unauthorizedAsked;
};

TEST_F(AuthProviderTest, ValidateTokenPerAnswer) {
  const auto json = [](int status, const std::string& body) { return Reply{status, "application/json", body, {}}; };
  // A 401 ends the session unless the callback absorbs it, and then nothing is announced. A 403
  // ends it too, except with the code email_unverified. A 500 says nothing about the token, so the
  // session stays. For answers other than 401 the absorbs value has no effect.
  const std::vector<ValidateCase> cases = {
      {"401 absorbed", json(401, R"({"message":"Unauthenticated."})"), true, true, 0, true},
      {"401 not absorbed", json(401, R"({"message":"Unauthenticated."})"), false, false, 1, true},
      {"403 unverified", json(403, R"({"message":"Verify.","code":"email_unverified"})"), false, true, 1, false},
      {"403 other", json(403, R"({"message":"Forbidden."})"), false, false, 1, false},
      {"500", json(500, R"({"message":"Oops."})"), false, true, 1, false},
      {"fresh user", json(200, R"({"data":{"id":5,"name":"Renamed","email":"e@x.org"}})"), false, true, 1, false},
  };
  AuthRepository scripted(scriptedApi());
  for (const auto& each : cases) {
    // Stored anew for each case, since a case that ended the session has removed both the token
    // and the user.
    runUntilComplete(preferences->set(SessionTokenStore::kTokenPreference, std::string("tok-validate-123456")));
    runUntilComplete(preferences->set(AuthProvider::kUserPreference,
                                      AuthUser{.id = 5, .name = "Eve", .email = "e@x.org"}.toJson().dump()));
    auto checked = makeProvider(scripted, scriptedApi());
    bool asked = false;
    checked->setOnUnauthorized([&, absorbs = each.absorbs]() -> Task<std::optional<bool>> {
      asked = true;
      co_return absorbs;
    });
    runUntilComplete(checked->loadCached());
    // Reset after the load, so the numbers and steps below belong to the check alone.
    notifications = 0;
    localData.steps.clear();
    script(each.reply);
    runUntilComplete(checked->validateToken());
    EXPECT_EQ(checked->isAuthenticated(), each.signedIn) << each.name;
    EXPECT_EQ(notifications, each.notified) << each.name;
    EXPECT_EQ(asked, each.unauthorizedAsked) << each.name;
    if (each.signedIn) {
      EXPECT_TRUE(localData.steps.empty()) << each.name;
      EXPECT_FALSE(checked->sessionEndedByServerEmail()) << each.name;
    } else {
      // Ended by the service: the library stays for whoever comes next.
      EXPECT_EQ(localData.steps, joined({"suspend"}, cacheSteps())) << each.name;
      EXPECT_EQ(checked->sessionEndedByServerEmail(), "e@x.org") << each.name;
      EXPECT_EQ(preference(AuthProvider::kServerEndedEmailPreference), "e@x.org") << each.name;
      // 5 is the id of the cached user, which becomes the owner of the retained library when the
      // service ends the session.
      EXPECT_EQ(checked->libraryRetainedForUserId(), 5) << each.name;
      EXPECT_TRUE(checked->libraryLeftBySessionEnd()) << each.name;
      EXPECT_FALSE(preference(SessionTokenStore::kTokenPreference)) << each.name;
      // The email of the ended session stays in the preferences until this call removes it.
      runUntilComplete(checked->acknowledgeServerSignOut());
      EXPECT_FALSE(preference(AuthProvider::kServerEndedEmailPreference)) << each.name;
    }
  }
}

TEST_F(AuthProviderTest, ValidateTokenKeepsTheSessionWithoutAnAnswer) {
  account("ana@example.org");
  signIn("ana@example.org");
  // The connection is dropped without any status. That proves nothing about the token, so the
  // session stays and one change is announced, as after a 500.
  service().faults().add(InjectedFault::of(FaultKind::drop, "GET", "/auth/me"));
  runUntilComplete(provider->validateToken());
  EXPECT_TRUE(provider->isAuthenticated());
  EXPECT_EQ(notifications, 1);
}

// The app lock as the session sees it: records when it was offered a 401
// and whether the session was still signed in at that moment.
class RecordingAppLock final : public AppLockProvider {
 public:
  // Keeps a reference to the session, which must outlive this object.
  explicit RecordingAppLock(const AuthProvider& session) : session_(session) {}
  // The answers from here to forgetPin() are fixed and just fill the interface; the tested part is
  // handleUnauthorized().
  bool enabled() const override { return true; }
  bool locked() const override { return true; }
  std::optional<AppLockInstant> waitUntil() const override { return std::nullopt; }
  int attemptsBeforeWait() const override { return 5; }
  int attemptsBeforeSignOut() const override { return 10; }
  int pinLength() const override { return 6; }
  Task<PinCheckOutcome> checkPin(std::string) override { co_return PinCheckOutcome::unavailable; }
  Task<PinCheckOutcome> unlockWithPin(std::string) override { co_return PinCheckOutcome::unavailable; }
  Task<void> enable(std::string, bool) override { co_return; }
  Task<PinCheckOutcome> changePin(std::string, std::string) override { co_return PinCheckOutcome::unavailable; }
  Task<PinCheckOutcome> disableWithPin(std::string) override { co_return PinCheckOutcome::unavailable; }
  Task<PinCheckOutcome> setLockAfter(std::chrono::microseconds, std::optional<std::string>) override {
    co_return PinCheckOutcome::unavailable;
  }
  bool lockAfterNeedsPin(std::chrono::microseconds) const override { return false; }
  Task<void> forgetPin() override { co_return; }
  Task<bool> handleUnauthorized() override {
    // Read before the provider gets the answer, so true means the sign-out had not happened when
    // the lock was asked.
    signedInWhenOffered.push_back(session_.isAuthenticated());
    co_return takesItOver;
  }

  bool takesItOver = false;
  std::vector<bool> signedInWhenOffered;

 private:
  const AuthProvider& session_;
};

TEST_F(AuthProviderTest, UnauthorizedAnswerReachesTheAppLockBeforeTheSignOut) {
  account("ana@example.org");
  RecordingAppLock lock(*provider);
  provider->offerUnauthorizedTo(lock);
  // The first round ends the session and leaves ana's library retained; signing in as ana again
  // raises no question. The second round expects no ended-session email, so it also shows that a
  // sign-in clears the one the first round set.
  for (const bool takesItOver : {false, true}) {
    signIn("ana@example.org");
    lock.takesItOver = takesItOver;
    lock.signedInWhenOffered.clear();
    service().faults().add(InjectedFault::failWith("GET", "/auth/me", 401));
    runUntilComplete(provider->validateToken());
    EXPECT_EQ(lock.signedInWhenOffered, std::vector<bool>{true}) << takesItOver;
    EXPECT_EQ(provider->isAuthenticated(), takesItOver);
    EXPECT_EQ(provider->sessionEndedByServerEmail(),
              takesItOver ? std::nullopt : std::optional<std::string>("ana@example.org"));
    // Taking over the 401 leaves local data untouched. Otherwise work is suspended first and the
    // caches are cleared after that.
    EXPECT_EQ(localData.steps, takesItOver ? std::vector<std::string>{} : joined({"suspend"}, cacheSteps()));
    service().faults().clear();
  }
}

TEST_F(AuthProviderTest, AnswerForAnEarlierTokenIsDropped) {
  account("ana@example.org");
  signIn("ana@example.org");
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "GET", "/auth/me"));
  // Started by hand and not awaited, so the test can sign out while the answer is parked at the
  // service.
  auto checking = provider->validateToken();
  checking.start();
  while (!service().faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  runUntilComplete(provider->logout(/*keepLocalLibrary=*/true));
  // Reset after the sign-out has announced itself, so a count above zero would come from the late
  // answer.
  notifications = 0;
  service().faults().release(parked);
  while (!checking.done()) iterateCurrentContext(true);
  checking.result();
  // The released answer still describes ana, but it was asked with a token the provider no longer
  // holds. Applying it would bring the user back after the sign-out.
  EXPECT_FALSE(provider->user());
  EXPECT_FALSE(provider->token());
  EXPECT_EQ(notifications, 0);
}

// The service has already ended this session, so no sign-out request is sent. The library stays on
// the device, marked with its owner and with how it was left.
TEST_F(AuthProviderTest, SessionEndedByServiceDeletesNothing) {
  const auto ana = account("ana@example.org");
  signIn("ana@example.org");
  runUntilComplete(provider->sessionEndedByService());
  EXPECT_FALSE(provider->isAuthenticated());
  EXPECT_EQ(provider->serverEndedSessionEmail(), "ana@example.org");
  EXPECT_EQ(provider->libraryRetainedForUserId(), ana.id);
  EXPECT_TRUE(provider->libraryLeftBySessionEnd());
  EXPECT_EQ(localData.steps, joined({"suspend"}, cacheSteps()));
  EXPECT_EQ(service().log().count("POST /auth/logout"), 0u);
}

struct SignOutCase {
  const char* name;
  bool overAppLock;
  // Passed to logout() and also the expectation for the retained id. For the sign-out over the app
  // lock it is not passed and just says that nothing is retained.
  bool keep;
  std::vector<std::string> steps;
};

TEST_F(AuthProviderTest, SignOutModes) {
  const auto ana = account("ana@example.org");
  // All three begin with suspend and the cache steps. A sign-out that does not keep the library
  // then suspends again and removes albums, thumbnails and the rest. The albums step differs:
  // owned for an ordinary sign-out, private over the app lock.
  const std::vector<SignOutCase> cases = {
      {"keeping", false, true, joined({"suspend"}, cacheSteps())},
      {"not keeping", false, false,
       joined(joined({"suspend"}, cacheSteps()), {"suspend", "albums:owned", "thumbnails", "reset", "derived"})},
      {"over the app lock", true, false,
       joined(joined({"suspend"}, cacheSteps()), {"suspend", "albums:private", "thumbnails", "reset", "derived"})},
  };
  for (const auto& each : cases) {
    signIn("ana@example.org");
    // Copied before the sign-out, because the check against the service at the end needs the token
    // after the provider has dropped it.
    const std::string token = *provider->token();
    runUntilComplete(each.overAppLock ? provider->signOutOverAppLock() : provider->logout(each.keep, true));
    EXPECT_FALSE(provider->isAuthenticated()) << each.name;
    EXPECT_EQ(localData.steps, each.steps) << each.name;
    EXPECT_EQ(notifications, 1) << each.name;
    EXPECT_EQ(provider->libraryRetainedForUserId(), each.keep ? std::optional(ana.id) : std::nullopt) << each.name;
    // False even when the library is kept: this mark is for sessions the service ended, not for a
    // sign-out the user asked for.
    EXPECT_FALSE(provider->libraryLeftBySessionEnd()) << each.name;
    EXPECT_FALSE(preference(SessionTokenStore::kTokenPreference)) << each.name;
    EXPECT_FALSE(preference(AuthProvider::kUserPreference)) << each.name;
    EXPECT_EQ(service().state().with([&](auto& data) { return data.sessionByToken(token) == nullptr; }), true)
        << each.name;
  }
}

TEST_F(AuthProviderTest, FailedCleanupStillNotifiesAndReachesTheCaller) {
  account("ana@example.org");
  signIn("ana@example.org");
  // Set after the sign-in, so the failure falls on the sign-out's cleanup.
  localData.failing = {"albums"};
  provider->setLocalDataDelegate(localData.delegate());
  // The cleanup error reaches the caller, but it does not stop the sign-out: the session is gone
  // and listeners have been told once.
  EXPECT_THROW(runUntilComplete(provider->logout(false)), std::runtime_error);
  EXPECT_FALSE(provider->isAuthenticated());
  EXPECT_EQ(notifications, 1);
}

TEST_F(AuthProviderTest, UnsentSignOutIsQueuedAndItsDeliveriesStopWithinTheLimit) {
  account("ana@example.org");
  signIn("ana@example.org");
  const std::string token = *provider->token();
  // A 503 leaves it open whether the session ended, so the token has to be queued for a later try.
  service().faults().add(InjectedFault::failWith("POST", "/auth/logout", 503));
  std::vector<std::string> stopped;
  // Never finishes on its own: the sign-out goes on after the limit.
  GLibTimers realTimers;
  // Waits an hour on real timers, while the provider's limit runs on the manual clock. The
  // sign-out can therefore go on only because its limit passed, not because this finished.
  provider->setOnUnconfirmedSignOut([&](std::string which) -> Task<void> {
    stopped.push_back(which);
    co_await delay(realTimers, std::chrono::hours(1));
  });
  auto signingOut = provider->logout(true);
  signingOut.start();
  while (stopped.empty()) iterateCurrentContext(true);
  // Still waiting for the callback at this point, since no manual time has passed.
  EXPECT_FALSE(signingOut.done());
  // Moving the clock by exactly the limit is enough to end the wait.
  time.advance(AuthProvider::kUnconfirmedSignOutLimit);
  while (!signingOut.done()) iterateCurrentContext(true);
  signingOut.result();
  EXPECT_EQ(stopped, std::vector<std::string>{token});
  EXPECT_FALSE(provider->token());
  // The token has left the session but is stored as a pending sign-out, where retryPendingLogout()
  // can pick it up.
  EXPECT_EQ(preference(SessionTokenStore::kPendingLogoutPreference), token);
}

struct PendingCase {
  int status;
  // Whether the queued token is still stored after one retry.
  bool kept;
};

TEST_F(AuthProviderTest, PendingSignOutKeptOrDroppedByAnswer) {
  // 503 and 429 mean the request was not dealt with, so the token is kept for another try. A 401
  // means the service does not accept the token any more, so there is nothing left to sign out.
  for (const auto& each : {PendingCase{503, true}, PendingCase{429, true}, PendingCase{401, false}}) {
    // Removes the answer set for the previous status, so each case meets its own.
    service().faults().clear();
    service().faults().add(InjectedFault::failWith("POST", "/auth/logout", each.status));
    runUntilComplete(tokenStore->savePendingLogout("tok-pending-123456"));
    runUntilComplete(provider->retryPendingLogout());
    EXPECT_EQ(preference(SessionTokenStore::kPendingLogoutPreference).has_value(), each.kept) << each.status;
  }
}

TEST_F(AuthProviderTest, OnePendingSignOutAtATime) {
  // A token the service knows but this provider has not signed in with, like one left over from an
  // earlier session.
  const std::string token = service().state().createSignedInAccount(SeededAccount{.email = "old@example.org"});
  runUntilComplete(tokenStore->savePendingLogout(token));
  // Holds the first request open, so the second retry starts while the first is still under way.
  const int parked = service().faults().add(InjectedFault::of(FaultKind::park, "POST", "/auth/logout"));
  auto first = provider->retryPendingLogout();
  auto second = provider->retryPendingLogout();
  first.start();
  second.start();
  while (!service().faults().waitForParked(1, std::chrono::milliseconds(10))) iterateCurrentContext(false);
  service().faults().release(parked);
  while (!first.done() || !second.done()) iterateCurrentContext(true);
  first.result();
  second.result();
  // Both retries finish, yet the service saw one request: the second did not send the same token
  // again.
  EXPECT_EQ(service().log().count("POST /auth/logout"), 1u);
  EXPECT_FALSE(preference(SessionTokenStore::kPendingLogoutPreference));
  EXPECT_EQ(service().state().with([&](auto& data) { return data.sessionByToken(token) == nullptr; }), true);
}

TEST_F(AuthProviderTest, AccountCallsNeedASessionAndDropLateAnswers) {
  // Caught by hand so the message and the status can both be checked. ADD_FAILURE covers the case
  // where nothing is thrown.
  try {
    runUntilComplete(provider->requestEmailVerification());
    ADD_FAILURE() << "sent without a session";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.message(), "Not signed in.");
    EXPECT_EQ(error.statusCode(), 401);
  }
  // The 401 above was made on the client's side: with no session the request is not sent at all.
  EXPECT_TRUE(service().log().entries().empty());
  // Without a session this call ends quietly and sends nothing, where requestEmailVerification()
  // throws.
  runUntilComplete(provider->updateProfile("Nobody"));
  EXPECT_TRUE(service().log().entries().empty());

  account("ana@example.org");
  signIn("ana@example.org");
  runUntilComplete(provider->updateProfile("Ana B"));
  EXPECT_EQ(provider->displayName(), "Ana B");
  EXPECT_EQ(notifications, 1);
  // The new name is written to the cached user too, so the next start shows it before the service
  // has been asked.
  EXPECT_NE(preference(AuthProvider::kUserPreference)->find("Ana B"), std::string::npos);
}

}  // namespace
}  // namespace lumarex::testing
