#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/single_flight.hpp"
#include "core/started_task.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "core/timers.hpp"
#include "models/account/auth_records.hpp"
#include "models/account/session_change.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "services/account/auth_repository.hpp"
#include "services/account/two_factor_repository.hpp"
#include "services/session/auth_session_local_data_delegate.hpp"
#include "services/session/session_token_store.hpp"

namespace lumarex {

struct ProfileSavePlan;

struct AuthProviderServices {
  AuthRepository& repository;
  // The 2-step challenge goes over the same client as the repository.
  ApiClient& client;
  SessionTokenStore& tokenStore;
  PreferencesSource preferences;
  Timers& timers;
};

// The signed-in session: the token and the account, every way in and out of
// it, a server sign-out that still has to go out, and what happens to the
// local library when the account changes. Lives on the UI thread; every
// answer is checked against the token it was asked for, so an answer that
// belongs to an earlier session is dropped. Every request that changes the
// session runs in the provider's own scope: a screen that waits for it may
// close without cutting it short.
class AuthProvider final : public SignedInFacts, public AppLockSession {
 public:
  // (incoming user, retained user id, left by a session end) → only true
  // lets a sign-in take over the retained library.
  using ConfirmLibraryTakeover =
      std::function<Task<std::optional<bool>>(AuthUser incoming, std::int64_t retainedUserId, bool leftBySessionEnd)>;
  // True absorbs a 401 (the app lock deals with it).
  using OnUnauthorized = std::function<Task<std::optional<bool>>()>;
  using OnUnconfirmedSignOut = std::function<Task<void>(std::string token)>;

  static constexpr const char* kUserPreference = "auth.user";
  static constexpr const char* kServerEndedEmailPreference = "auth.sessionEndedByServerEmail";
  static constexpr const char* kRetainedUserPreference = "auth.libraryRetainedForUserId";
  static constexpr const char* kLeftBySessionEndPreference = "auth.libraryLeftBySessionEnd";
  static constexpr Timers::Duration kUnconfirmedSignOutLimit{5000};

  explicit AuthProvider(AuthProviderServices services);
  ~AuthProvider() override;

  void setLocalDataDelegate(AuthSessionLocalDataDelegate delegate) { delegate_ = std::move(delegate); }
  void setConfirmLibraryTakeover(ConfirmLibraryTakeover hook) { confirmLibraryTakeover_ = std::move(hook); }
  void setOnUnauthorized(OnUnauthorized hook) { onUnauthorized_ = std::move(hook); }
  // A 401 answer is offered to the lock first (the lock may be showing over
  // an expired session); unless it takes the answer over, the session ends.
  // The lock must outlive the provider.
  void offerUnauthorizedTo(AppLockProvider& lock);
  void setOnUnconfirmedSignOut(OnUnconfirmedSignOut hook) { onUnconfirmedSignOut_ = std::move(hook); }

  const std::optional<std::string>& token() const { return token_; }
  const std::optional<AuthUser>& user() const { return user_; }
  bool keyringLocked() const { return keyringLocked_; }
  const std::optional<std::string>& sessionEndedByServerEmail() const { return sessionEndedByServerEmail_; }
  const std::optional<std::int64_t>& libraryRetainedForUserId() const { return libraryRetainedForUserId_; }
  bool libraryLeftBySessionEnd() const { return libraryLeftBySessionEnd_; }
  bool isAuthenticated() const { return token_.has_value() && user_.has_value(); }
  bool needsEmailVerification() const { return isAuthenticated() && !user_->emailVerifiedAt; }

  bool signedIn() const override { return isAuthenticated(); }
  std::optional<std::string> email() const override;
  std::optional<std::string> displayName() const override;
  std::optional<std::string> avatarUrl() const override;
  std::optional<std::string> serverEndedSessionEmail() const override { return sessionEndedByServerEmail_; }

  // Loading and checking. `loadCached` starts the read of the stored token
  // and does not wait for it: the keyring may be slow or wait on its unlock
  // prompt. Its answer is taken whenever it lands, unless a sign-in or
  // sign-out came first; until then a cached account counts as locked.
  Task<void> loadCached();
  // Whether the read that `loadCached` started is still with the store (and
  // its answer will be taken).
  bool readingStoredToken() const;
  // Answers once that read has ended (at once when it has); one waiter at a
  // time.
  Task<void> storedTokenRead();
  Task<void> readStoredToken();
  Task<void> validateToken();
  Task<bool> retrySessionStore();
  Task<void> retryPendingLogout();

  // Signing in; a result that carries a session is applied before it is
  // answered.
  Task<AuthLoginResult> login(std::string deviceName, std::string email, std::string password);
  Task<AuthLoginResult> loginWithCode(std::string code, std::string deviceName, std::string email);
  Task<AuthLoginResult> confirmRegistration(std::string code, std::string deviceName, std::string email);
  Task<AuthLoginResult> signInWithProvider(std::optional<std::string> authorizationCode, std::string deviceName,
                                           std::string idToken, std::optional<std::string> name, std::string nonce,
                                           std::string provider);
  Task<void> completeSecondStep(std::string challengeToken, std::string code);
  // Asks about a retained library before anything is sent.
  Task<RegistrationCodeSent> registerAccount(std::string challenge, std::uint64_t counter, std::string deviceName,
                                             std::string email, std::string name, std::string password,
                                             std::string passwordConfirmation);

  Task<RegistrationChallenge> fetchRegistrationChallenge();
  Task<void> requestLoginCode(std::string email);
  Task<void> resendRegistrationCode(std::string email);
  Task<void> requestPasswordReset(std::string email);
  Task<void> resetPassword(std::optional<std::string> code, std::string email, std::string password,
                           std::string passwordConfirmation, std::string token);

  // The signed-in account.
  Task<RegistrationCodeSent> requestEmailVerification();
  Task<void> confirmEmailVerification(std::string code);
  Task<void> updateProfile(std::string name);
  Task<void> uploadAvatar(std::string bytes, std::string fileName);
  Task<void> removeAvatar();
  // One save of the profile, in the plan's order; it finishes also when the
  // screen that asked stops waiting.
  Task<void> saveProfile(ProfileSavePlan plan);

  // Ending the session. `localOnlyMedia` does not change the outcome here:
  // the library stays exactly when `keepLocalLibrary` is true.
  Task<void> logout(bool keepLocalLibrary, bool localOnlyMedia = false);
  Task<void> signOutOverAppLock() override;
  // The service reports that this device's session was ended elsewhere:
  // the session goes, the library stays for whoever signs in next, the
  // notice is shown. Nothing is deleted.
  Task<void> sessionEndedByService();
  Task<void> acknowledgeServerSignOut();

  LocalLibraryDisposition dispositionForIncoming(std::int64_t incomingUserId) const;

 private:
  // What one read of the token store gave.
  struct StoredTokenRead {
    std::optional<std::string> token;
    bool locked = false;
  };
  Task<StoredTokenRead> readFromStore();
  void takeStoredToken(StoredTokenRead read);
  Task<void> readAtStart();
  // The bodies of the public requests of the same names.
  Task<void> validateTokenNow();
  Task<bool> retrySessionStoreNow();
  Task<void> retryPendingLogoutNow();
  Task<void> completeSecondStepNow(std::string challengeToken, std::string code);
  Task<RegistrationCodeSent> registerAccountNow(std::string challenge, std::uint64_t counter, std::string deviceName,
                                                std::string email, std::string name, std::string password,
                                                std::string passwordConfirmation);
  Task<RegistrationCodeSent> requestEmailVerificationNow();
  Task<void> sessionEndedByServiceNow();
  Task<void> acknowledgeServerSignOutNow();
  Task<void> saveProfileNow(ProfileSavePlan plan);
  Task<void> applySession(AuthSession session, AuthSessionTransition transition);
  // Applies the session a sign-in's answer carries before handing it on.
  Task<AuthLoginResult> applyAnswer(Task<AuthLoginResult> answer, AuthSessionTransition transition);
  Task<void> endSessionOnServer(std::string token);
  Task<void> beforeUnconfirmedSignOut(std::string token);
  Task<void> sendPendingLogout();
  Task<void> applyProfile(std::function<Task<AuthUser>(std::string token)> call);
  Task<void> endSessionForService();
  Task<void> signOut(std::optional<std::int64_t> retainedUserId, LocalLibraryDisposition disposition);
  Task<void> clearSession();
  Task<void> persistCurrentState();
  Task<void> rememberRetainedLibrary(std::optional<std::int64_t> userId, bool leftBySessionEnd = false);
  Task<void> setServerEndedSessionEmail(std::optional<std::string> email);

  AuthRepository& repository_;
  TwoFactorRepository twoFactor_;
  SessionTokenStore& tokenStore_;
  PreferencesSource preferences_;
  Timers& timers_;

  std::optional<AuthSessionLocalDataDelegate> delegate_;
  ConfirmLibraryTakeover confirmLibraryTakeover_;
  OnUnauthorized onUnauthorized_;
  OnUnconfirmedSignOut onUnconfirmedSignOut_;

  std::optional<std::string> token_;
  std::optional<AuthUser> user_;
  bool keyringLocked_ = false;
  std::optional<std::string> sessionEndedByServerEmail_;
  std::optional<std::int64_t> libraryRetainedForUserId_;
  bool libraryLeftBySessionEnd_ = false;
  bool registrationTakeoverConfirmed_ = false;
  SingleFlight pendingLogout_;
  // Counts the sessions applied and cleared, so that the start's read can
  // tell that its answer is out of date.
  std::uint64_t sessionChanges_ = 0;
  std::uint64_t startReadSession_ = 0;
  // The start's read is with the store; it ended after `loadCached` had
  // returned.
  bool startReadOut_ = false;
  bool startReadLate_ = false;
  // The check after the first frame came while the token was still being
  // read: it runs once the token lands.
  bool validateWhenRead_ = false;
  // The read goes (and with it the keyring call it waits on) before
  // anything it writes to.
  std::optional<StartedTask<void>> startRead_;
  // Last: the requests go before anything they read or write, and before
  // the start's read that one of them may wait on.
  TaskScope tasks_;
};

}  // namespace lumarex
