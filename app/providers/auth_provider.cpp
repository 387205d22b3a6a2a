/*
 * Holds the signed-in account and its token, and carries them through start, sign-in, checking and
 * sign-out. The state lives in memory, in the token store and in the preferences; applySession and
 * clearSession are the places where a session is replaced or dropped, and both raise
 * sessionChanges_ so that a slow keyring read from the start cannot overwrite newer state. An
 * account without a token counts as locked, not as signed out. Calls that wait on the service
 * remember the token they asked with and discard the answer if it has changed since. A sign-out
 * the service did not confirm is stored and sent again later.
 */
#include "providers/auth_provider.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/log.hpp"
#include "core/started_task.hpp"
#include "providers/account/edit_profile_form.hpp"
#include "services/api/api_exception.hpp"

namespace lumarex {

namespace {

// The service may be down or busy, or never heard the request: the sign-out
// has to go out again later. Any other answer means the token is dead already.
bool worthRetrying(const std::optional<int>& status) {
  // No status, 429, 500 and 503 give true; 401 and 404 give false.
  return !status || *status == 429 || *status >= 500;
}

constexpr const char* kSignInFailed = "Sign-in failed";
constexpr const char* kAccountUpdateFailed = "Updating the account failed";
constexpr const char* kSignOutFailed = "Signing out failed";

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

AuthProvider::AuthProvider(AuthProviderServices services)
    : repository_(services.repository),
      twoFactor_(services.client),
      tokenStore_(services.tokenStore),
      preferences_(std::move(services.preferences)),
      timers_(services.timers) {}

AuthProvider::~AuthProvider() = default;

// Answers from the cached account, so it also works while the keyring is locked and token_ is
// empty.
std::optional<std::string> AuthProvider::email() const {
  if (!user_) return std::nullopt;
  return user_->email;
}

std::optional<std::string> AuthProvider::displayName() const {
  if (!user_) return std::nullopt;
  return user_->name;
}

std::optional<std::string> AuthProvider::avatarUrl() const {
  if (!user_) return std::nullopt;
  return user_->avatarUrl;
}

// --- Loading and checking ---------------------------------------------------

Task<void> AuthProvider::loadCached() {
  const auto preferences = co_await preferences_();
  libraryRetainedForUserId_ = preferences->getInt(kRetainedUserPreference);
  // The flag only has meaning together with a retained account, so a stray stored flag without an
  // id reads as false.
  libraryLeftBySessionEnd_ =
      libraryRetainedForUserId_.has_value() && preferences->getBool(kLeftBySessionEndPreference).value_or(false);
  sessionEndedByServerEmail_ = preferences->getString(kServerEndedEmailPreference);
  // Reset first, so that a missing or damaged cached copy leaves no account from an earlier load.
  user_.reset();
  if (const auto cached = preferences->getString(kUserPreference); cached && !cached->empty()) {
    try {
      user_ = AuthUser::fromJson(nlohmann::ordered_json::parse(*cached));
    } catch (const std::exception&) {
      // Written only by this provider; a damaged copy is as good as none.
      log::warning("The cached signed-in account could not be read; it is ignored");
    }
  }
  // The cached account first: it tells whether a token is expected. A
  // store that answers at once (no keyring) is taken now; a keyring that is
  // slow, or waits on its unlock prompt, never holds the start up.
  startReadSession_ = sessionChanges_;
  startReadLate_ = false;
  validateWhenRead_ = false;
  // Set before the read starts, because readAtStart may run to its end inside emplace and clears
  // the flag itself.
  startReadOut_ = true;
  startRead_.emplace(readAtStart());
  if (startRead_->finished()) {
    // A store that cannot be read at all fails the start, as it always did.
    startRead_->take();
  } else {
    // From here on the read reports for itself: readAtStart logs a failure instead of throwing it,
    // and notifies the listeners when the answer comes.
    startReadLate_ = true;
    token_.reset();
    // Until the keyring answers, a cached account shows as locked; with no cached account there is
    // nothing to unlock.
    keyringLocked_ = user_.has_value();
  }
  notifyListeners();
}

// True only while the start's read is unanswered and no session has been applied or cleared since
// it began. After such a change its answer will be thrown away, so nobody should wait for it.
bool AuthProvider::readingStoredToken() const {
  return startReadOut_ && sessionChanges_ == startReadSession_;
}

Task<void> AuthProvider::storedTokenRead() {
  if (startRead_) co_await startRead_->ended();
}

Task<void> AuthProvider::readAtStart() {
  StoredTokenRead read;
  std::exception_ptr failure;
  try {
    read = co_await readFromStore();
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared on every path, also when the result is discarded below, so that readingStoredToken
  // does not stay true.
  startReadOut_ = false;
  // A sign-in or sign-out while the keyring was silent is newer than what
  // the keyring held.
  if (sessionChanges_ != startReadSession_) co_return;
  if (failure) {
    // While loadCached is still on the stack, the error goes out through its take(). Later nobody
    // takes the result, so the error is logged and handled below.
    if (!startReadLate_) std::rethrow_exception(failure);
    log::failure("Reading the stored session failed", failure);
    // Not told: never proof that the session is gone.
    read = StoredTokenRead{.token = std::nullopt, .locked = user_.has_value()};
  }
  takeStoredToken(std::move(read));
  // When the store answered at once, loadCached notifies the listeners itself.
  if (!startReadLate_) co_return;
  if (token_) {
    log::message("The keyring gave the session token after the start");
  } else if (keyringLocked_) {
    log::message("The keyring did not give the session token; the session counts as locked");
  }
  notifyListeners();
  // The check after the first frame found no token yet: it is this one.
  if (token_ && std::exchange(validateWhenRead_, false)) {
    // Started as its own task, so that the start's read ends without waiting for the service.
    tasks_.start(validateTokenNow(), "Checking the session failed");
  }
}

Task<void> AuthProvider::readStoredToken() {
  takeStoredToken(co_await readFromStore());
}

// Reads without touching token_ or keyringLocked_, so that readAtStart can still drop the result
// if the session has changed. It needs user_ to be loaded already, since a missing token means
// "locked" only when an account is known.
Task<AuthProvider::StoredTokenRead> AuthProvider::readFromStore() {
  StoredTokenRead read;
  try {
    read.token = nonEmptyToken(co_await tokenStore_.read());
  } catch (const SessionStoreLocked&) {
    read.locked = true;
  }
  // A signed-in account whose token the keyring does not give: the keyring
  // is not telling (locked, or another keyring in its place), never proof
  // that the session is gone.
  if (!read.token && !read.locked && user_) {
    log::message("The keyring holds no session token for the signed-in account; treating it as locked");
    read.locked = true;
  }
  co_return read;
}

// Sets the token and the lock flag together with no wait between them, so no other code sees one
// without the other.
void AuthProvider::takeStoredToken(StoredTokenRead read) {
  token_ = std::move(read.token);
  keyringLocked_ = read.locked;
}

Task<void> AuthProvider::validateToken() {
  return tasks_.run(validateTokenNow(), "Checking the session failed");
}

Task<void> AuthProvider::validateTokenNow() {
  // Runs beside the check and also without a token, because the stored sign-out belongs to an
  // earlier session.
  tasks_.start(retryPendingLogoutNow(), "Pending sign-out failed");
  if (!token_) {
    // The token may still arrive from the keyring. The flag makes readAtStart run this check then,
    // instead of losing it.
    if (readingStoredToken()) validateWhenRead_ = true;
    co_return;
  }
  // A copy, because token_ can be replaced or cleared during the waits below.
  const std::string asked = *token_;
  std::optional<ApiException> failure;
  try {
    AuthUser fresh = co_await repository_.fetchCurrentUser(asked);
    // A sign-in or sign-out happened meanwhile; this profile belongs to the old token and must not
    // be stored under the new session.
    if (token_ != asked) co_return;
    user_ = std::move(fresh);
    co_await persistCurrentState();
    notifyListeners();
    co_return;
  } catch (const ApiException& error) {
    // Kept for after the handler, since C++ does not allow co_await inside a catch block. Errors
    // of other types pass on to the caller and leave the session in place.
    failure = error;
  }
  if (token_ != asked) co_return;
  const auto status = failure->statusCode();
  if (status == 401 || status == 403) {
    if (status == 401 && onUnauthorized_) {
      // The hook is asked before anything is cleared. Only a definite true keeps the session;
      // false and no answer both go on to the checks below.
      const std::optional<bool> absorbed = co_await onUnauthorized_();
      if (absorbed == true) co_return;
    }
    const auto& payload = failure->payload();
    // An unconfirmed address also comes as a refusal, but the token is still good, so the session
    // stays and the user can confirm.
    if (payload && payload->is_object() && payload->value("code", nlohmann::ordered_json()) == "email_unverified") {
      notifyListeners();
      co_return;
    }
    co_await endSessionForService();
    co_return;
  }
  // Any other status, such as 503, or none at all says nothing about the token. The session stays
  // as it was.
  notifyListeners();
}

Task<bool> AuthProvider::retrySessionStore() {
  return tasks_.run(retrySessionStoreNow(), "Reading the stored session again failed");
}

Task<bool> AuthProvider::retrySessionStoreNow() {
  if (readingStoredToken()) {
    // The start's read is still with the keyring: its answer, not a second
    // call beside it. Keyring calls take turns; this one runs to its end.
    co_await startRead_->ended();
    // With a token from the start's read no unlock prompt is needed. Without one, the explicit
    // unlock below follows.
    if (token_) co_return user_.has_value();
  }
  // The user asked: the keyring may show its unlock prompt now.
  co_await tokenStore_.unlockKeyring();
  co_await readStoredToken();
  notifyListeners();
  if (!token_) co_return false;
  // Not awaited: the caller learns at once that the session is readable, and a refusal by the
  // service arrives later through the listeners.
  tasks_.start(validateTokenNow(), "Checking the session failed");
  co_return user_.has_value();
}

Task<void> AuthProvider::retryPendingLogout() {
  return tasks_.run(retryPendingLogoutNow(), "Pending sign-out failed");
}

Task<void> AuthProvider::retryPendingLogoutNow() {
  co_await pendingLogout_.run([this] { return sendPendingLogout(); });
}

Task<void> AuthProvider::sendPendingLogout() {
  // Takes the token out of the store; it goes back only if the request has to be repeated.
  const auto pending = nonEmptyToken(co_await tokenStore_.takePendingLogout());
  if (!pending) co_return;
  bool again = false;
  try {
    co_await repository_.logout(*pending);
  } catch (const ApiException& error) {
    again = worthRetrying(error.statusCode());
  } catch (const std::exception&) {
    again = true;
  }
  // Saved outside the handlers, where co_await is allowed. After a 503 the token is stored again,
  // after a 401 it is dropped.
  if (again) co_await tokenStore_.savePendingLogout(*pending);
}

// --- Signing in -------------------------------------------------------------

LocalLibraryDisposition AuthProvider::dispositionForIncoming(std::int64_t incomingUserId) const {
  // The account this session already holds (signed in, or locked in the
  // keyring): its library is already the one on this device.
  if (user_ && user_->id == incomingUserId && (keyringLocked_ || token_)) return LocalLibraryDisposition::keep;
  // No other account has a claim on the library. With 7 retained, the checks below give keep for
  // an incoming 7 and wipe for an incoming 9.
  if (!libraryRetainedForUserId_) return LocalLibraryDisposition::forget;
  if (*libraryRetainedForUserId_ == incomingUserId) return LocalLibraryDisposition::keep;
  return LocalLibraryDisposition::wipe;
}

Task<void> AuthProvider::applySession(AuthSession session, AuthSessionTransition transition) {
  const LocalLibraryDisposition disposition = dispositionForIncoming(session.user.id);
  if (disposition == LocalLibraryDisposition::wipe &&
      !(transition == AuthSessionTransition::registration && registrationTakeoverConfirmed_)) {
    std::optional<bool> answer;
    if (confirmLibraryTakeover_) {
      answer = co_await confirmLibraryTakeover_(session.user, *libraryRetainedForUserId_, libraryLeftBySessionEnd_);
    }
    // No handler, no answer and a refusal all count as no, so a library is never wiped without a
    // clear yes. The session just granted is signed out again, and the current state has not been
    // touched yet.
    if (answer != true) {
      try {
        co_await repository_.logout(session.token);
      } catch (const std::exception&) {
        // The new session dies with its token's expiry anyway.
      }
      throw SignInCancelledException();
    }
  }
  // The delegate prepares the local library before any session field changes. If it throws, the
  // previous token and account are still in place.
  if (delegate_) co_await delegate_->beforeAuthenticatedSessionApplied(transition, disposition);
  registrationTakeoverConfirmed_ = false;
  // Marks the start's keyring read as outdated, so that a late answer cannot replace the token set
  // below.
  ++sessionChanges_;
  co_await setServerEndedSessionEmail(std::nullopt);
  token_ = std::move(session.token);
  user_ = std::move(session.user);
  keyringLocked_ = false;
  co_await persistCurrentState();
  // Comes after the new session is stored: if storing fails, the record of whose library this is
  // remains.
  co_await rememberRetainedLibrary(std::nullopt);
  notifyListeners();
  tasks_.start(retryPendingLogoutNow(), "Pending sign-out failed");
}

// Shared end of the sign-in calls: waits for the service's answer and applies the session it
// carries. An answer without a session changes nothing here and goes back to the caller, who may
// have to continue with completeSecondStep.
Task<AuthLoginResult> AuthProvider::applyAnswer(Task<AuthLoginResult> answer, AuthSessionTransition transition) {
  AuthLoginResult result = co_await std::move(answer);
  // Passes a copy, because the result with its session is still returned to the caller.
  if (result.session) co_await applySession(*result.session, transition);
  co_return result;
}

Task<AuthLoginResult> AuthProvider::login(std::string deviceName, std::string email, std::string password) {
  return tasks_.run(applyAnswer(repository_.login(std::move(deviceName), std::move(email), std::move(password)),
                                AuthSessionTransition::login),
                    kSignInFailed);
}

Task<AuthLoginResult> AuthProvider::loginWithCode(std::string code, std::string deviceName, std::string email) {
  return tasks_.run(applyAnswer(repository_.loginWithCode(std::move(code), std::move(deviceName), std::move(email)),
                                AuthSessionTransition::loginWithCode),
                    kSignInFailed);
}

Task<AuthLoginResult> AuthProvider::confirmRegistration(std::string code, std::string deviceName, std::string email) {
  return tasks_.run(
      applyAnswer(repository_.confirmRegistration(std::move(code), std::move(deviceName), std::move(email)),
                  AuthSessionTransition::registration),
      kSignInFailed);
}

Task<AuthLoginResult> AuthProvider::signInWithProvider(std::optional<std::string> authorizationCode,
                                                       std::string deviceName, std::string idToken,
                                                       std::optional<std::string> name, std::string nonce,
                                                       std::string provider) {
  return tasks_.run(applyAnswer(repository_.signInWithProvider(std::move(authorizationCode), std::move(deviceName),
                                                               std::move(idToken), std::move(name), std::move(nonce),
                                                               std::move(provider)),
                                AuthSessionTransition::login),
                    kSignInFailed);
}

Task<void> AuthProvider::completeSecondStep(std::string challengeToken, std::string code) {
  return tasks_.run(completeSecondStepNow(std::move(challengeToken), std::move(code)),
                    "The second sign-in step failed");
}

Task<void> AuthProvider::completeSecondStepNow(std::string challengeToken, std::string code) {
  // A failed challenge throws here, before any session state changes.
  AuthSession session = co_await twoFactor_.completeChallenge(std::move(challengeToken), std::move(code));
  co_await applySession(std::move(session), AuthSessionTransition::login);
}

Task<RegistrationCodeSent> AuthProvider::registerAccount(std::string challenge, std::uint64_t counter,
                                                         std::string deviceName, std::string email, std::string name,
                                                         std::string password, std::string passwordConfirmation) {
  return tasks_.run(registerAccountNow(std::move(challenge), counter, std::move(deviceName), std::move(email),
                                       std::move(name), std::move(password), std::move(passwordConfirmation)),
                    "Registration failed");
}

Task<RegistrationCodeSent> AuthProvider::registerAccountNow(std::string challenge, std::uint64_t counter,
                                                            std::string deviceName, std::string email, std::string name,
                                                            std::string password, std::string passwordConfirmation) {
  // Asks before the account is created, so that a refusal leaves no new account behind. Any
  // retained library raises the question, since a new account can never be its owner.
  if (libraryRetainedForUserId_ && !registrationTakeoverConfirmed_) {
    // The account does not exist yet: the question shows what was entered.
    AuthUser provisional{.id = 0, .name = name, .email = email};
    std::optional<bool> answer;
    if (confirmLibraryTakeover_) {
      answer = co_await confirmLibraryTakeover_(provisional, *libraryRetainedForUserId_, libraryLeftBySessionEnd_);
    }
    if (answer != true) throw SignInCancelledException();
    // Remembered for confirmRegistration, whose applySession then wipes without asking a second
    // time. A repeated registration skips the question too, while an ordinary login still asks.
    // The next applied session clears the flag.
    registrationTakeoverConfirmed_ = true;
  }
  co_return co_await repository_.registerAccount(std::move(challenge), counter, std::move(deviceName), std::move(email),
                                                 std::move(name), std::move(password), std::move(passwordConfirmation));
}

Task<RegistrationChallenge> AuthProvider::fetchRegistrationChallenge() {
  co_return co_await repository_.fetchRegistrationChallenge();
}

Task<void> AuthProvider::requestLoginCode(std::string email) {
  return tasks_.run(repository_.requestLoginCode(std::move(email)), "Sending a code failed");
}

Task<void> AuthProvider::resendRegistrationCode(std::string email) {
  return tasks_.run(repository_.resendRegistrationCode(std::move(email)), "Sending a code failed");
}

Task<void> AuthProvider::requestPasswordReset(std::string email) {
  return tasks_.run(repository_.requestPasswordReset(std::move(email)), "Asking for a reset mail failed");
}

Task<void> AuthProvider::resetPassword(std::optional<std::string> code, std::string email, std::string password,
                                       std::string passwordConfirmation, std::string token) {
  return tasks_.run(repository_.resetPassword(std::move(code), std::move(email), std::move(password),
                                              std::move(passwordConfirmation), std::move(token)),
                    "Setting a new password failed");
}

// --- The signed-in account ----------------------------------------------------

Task<RegistrationCodeSent> AuthProvider::requestEmailVerification() {
  return tasks_.run(requestEmailVerificationNow(), "Sending a confirmation code failed");
}

Task<RegistrationCodeSent> AuthProvider::requestEmailVerificationNow() {
  // Throws, unlike applyProfile, because the caller expects a result and there is none to give
  // without a session.
  if (!token_ || token_->empty()) throw ApiException("Not signed in.", 401);
  co_return co_await repository_.requestEmailVerification(*token_);
}

// Common path of the account changes: makes the call with the current token, then stores and
// announces the account it returns. Without a token it returns quietly and call is never run. The
// callable is taken by value, so the values its lambda captured live in this coroutine until the
// request is over.
Task<void> AuthProvider::applyProfile(std::function<Task<AuthUser>(std::string token)> call) {
  if (!token_ || token_->empty()) co_return;
  const std::string asked = *token_;
  AuthUser answer = co_await call(asked);
  // The session changed while the request ran; writing this account would mix it with another
  // sign-in.
  if (token_ != asked) co_return;
  user_ = std::move(answer);
  co_await persistCurrentState();
  notifyListeners();
}

Task<void> AuthProvider::confirmEmailVerification(std::string code) {
  return tasks_.run(applyProfile([this, code = std::move(code)](std::string token) {
                      return repository_.confirmEmailVerification(std::move(token), code);
                    }),
                    kAccountUpdateFailed);
}

Task<void> AuthProvider::updateProfile(std::string name) {
  return tasks_.run(applyProfile([this, name = std::move(name)](std::string token) {
                      return repository_.updateProfile(name, std::move(token));
                    }),
                    kAccountUpdateFailed);
}

Task<void> AuthProvider::uploadAvatar(std::string bytes, std::string fileName) {
  return tasks_.run(applyProfile([this, bytes = std::move(bytes), fileName = std::move(fileName)](std::string token) {
                      return repository_.uploadAvatar(bytes, fileName, std::move(token));
                    }),
                    kAccountUpdateFailed);
}

Task<void> AuthProvider::removeAvatar() {
  return tasks_.run(applyProfile([this](std::string token) { return repository_.removeAvatar(std::move(token)); }),
                    kAccountUpdateFailed);
}

Task<void> AuthProvider::saveProfile(ProfileSavePlan plan) {
  return tasks_.run(saveProfileNow(std::move(plan)), kAccountUpdateFailed);
}

Task<void> AuthProvider::saveProfileNow(ProfileSavePlan plan) {
  // Each step is sent and stored by itself, one after the other. If the photo step fails, the new
  // name is already saved and stays.
  if (plan.name) {
    co_await applyProfile(
        [this, name = *plan.name](std::string token) { return repository_.updateProfile(name, std::move(token)); });
  }
  // A new photo wins over removePhoto: with both set, only the upload is sent.
  if (plan.photo) {
    co_await applyProfile([this, photo = *plan.photo](std::string token) {
      return repository_.uploadAvatar(photo.bytes, photo.fileName, std::move(token));
    });
  } else if (plan.removePhoto) {
    co_await applyProfile([this](std::string token) { return repository_.removeAvatar(std::move(token)); });
  }
}

// --- Ending the session -------------------------------------------------------

Task<void> AuthProvider::logout(bool keepLocalLibrary, bool) {
  // Taken now, because clearSession resets user_. Keeping the library of account 7 retains id 7;
  // when it is not kept, no id is retained and the library is wiped.
  const std::optional<std::int64_t> userId = user_ ? std::optional(user_->id) : std::nullopt;
  return tasks_.run(signOut(keepLocalLibrary ? userId : std::nullopt,
                            keepLocalLibrary ? LocalLibraryDisposition::keep : LocalLibraryDisposition::wipe),
                    kSignOutFailed);
}

void AuthProvider::offerUnauthorizedTo(AppLockProvider& lock) {
  // Captures the lock by reference, so it must outlive every use of this hook.
  onUnauthorized_ = [&lock]() -> Task<std::optional<bool>> { co_return co_await lock.handleUnauthorized(); };
}

Task<void> AuthProvider::signOutOverAppLock() {
  // Retains no id, so the next sign-in finds no earlier owner and gets the disposition forget
  // rather than a takeover question.
  return tasks_.run(signOut(std::nullopt, LocalLibraryDisposition::discardPrivate), kSignOutFailed);
}

Task<void> AuthProvider::signOut(std::optional<std::int64_t> retainedUserId, LocalLibraryDisposition disposition) {
  // The service is told first, with a copy of the token, because clearSession below removes the
  // stored one.
  if (const auto token = token_; token && !token->empty()) co_await endSessionOnServer(*token);
  co_await clearSession();
  // Held back until the listeners have been told: the session is already gone, and the screens
  // must show that even if the bookkeeping fails.
  std::exception_ptr failure;
  try {
    co_await setServerEndedSessionEmail(std::nullopt);
    co_await rememberRetainedLibrary(retainedUserId);
    if (delegate_) co_await delegate_->afterSessionCleared(AuthSessionTransition::logout, disposition);
  } catch (...) {
    failure = std::current_exception();
  }
  notifyListeners();
  if (failure) std::rethrow_exception(failure);
}

Task<void> AuthProvider::sessionEndedByService() {
  return tasks_.run(sessionEndedByServiceNow(), "Ending the session failed");
}

Task<void> AuthProvider::sessionEndedByServiceNow() {
  // An account without a token, as with a locked keyring, is still a session to end; only when
  // both are missing is there nothing to do.
  if (!token_ && !user_) co_return;
  co_await endSessionForService();
}

// Ends the session without a logout request, since the service itself has ended it. The library is
// kept for the same account, and the email is remembered so that the sign-out can be explained
// until it is acknowledged or another session starts.
Task<void> AuthProvider::endSessionForService() {
  // Id and email must be read before clearSession resets user_.
  const std::optional<std::int64_t> userId = user_ ? std::optional(user_->id) : std::nullopt;
  const std::optional<std::string> email = user_ ? nonEmpty(user_->email) : std::nullopt;
  co_await clearSession();
  std::exception_ptr failure;
  try {
    co_await setServerEndedSessionEmail(email);
    // The true marks the library as left by a session end, not by the user's own sign-out; the
    // takeover question receives this flag.
    co_await rememberRetainedLibrary(userId, true);
    if (delegate_) {
      co_await delegate_->afterSessionCleared(AuthSessionTransition::logout, LocalLibraryDisposition::keep);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  notifyListeners();
  if (failure) std::rethrow_exception(failure);
}

Task<void> AuthProvider::acknowledgeServerSignOut() {
  return tasks_.run(acknowledgeServerSignOutNow(), "Forgetting the ended session failed");
}

Task<void> AuthProvider::acknowledgeServerSignOutNow() {
  // Nothing to acknowledge, so there is no write and no notification.
  if (!sessionEndedByServerEmail_) co_return;
  co_await setServerEndedSessionEmail(std::nullopt);
  notifyListeners();
}

Task<void> AuthProvider::endSessionOnServer(std::string token) {
  bool queue = false;
  try {
    co_await repository_.logout(token);
  } catch (const ApiException& error) {
    queue = worthRetrying(error.statusCode());
  } catch (const std::exception&) {
    queue = true;
  }
  // The service confirmed the sign-out or refused the token for good; no later attempt is needed.
  if (!queue) co_return;
  std::exception_ptr failure;
  try {
    co_await tokenStore_.savePendingLogout(token);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only logged: a store that cannot save the token must not keep the user signed in.
  if (failure) log::failure("Remembering the sign-out for later failed", failure);
  co_await beforeUnconfirmedSignOut(std::move(token));
}

Task<void> AuthProvider::beforeUnconfirmedSignOut(std::string token) {
  if (!onUnconfirmedSignOut_) co_return;
  std::exception_ptr failure;
  try {
    StartedTask<void> work(onUnconfirmedSignOut_(std::move(token)));
    // Past the limit the work is dropped: the sign-out does not wait for it.
    if (co_await work.finishedWithin(timers_, kUnconfirmedSignOutLimit)) work.take();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log::failure("Stopping deliveries for the signed-out session failed", failure);
}

Task<void> AuthProvider::clearSession() {
  // Counter and memory change before the first wait, so code that runs meanwhile already sees a
  // signed-out state, and pending answers no longer match the token.
  ++sessionChanges_;
  token_.reset();
  user_.reset();
  co_await tokenStore_.clear();
  const auto preferences = co_await preferences_();
  // The token can also sit in the preferences, so it is removed there in addition to clearing the
  // store.
  co_await preferences->remove(SessionTokenStore::kTokenPreference);
  co_await preferences->remove(kUserPreference);
}

// Writes what is present and removes nothing; dropping stored values is the task of clearSession.
Task<void> AuthProvider::persistCurrentState() {
  if (token_) co_await tokenStore_.write(*token_);
  if (user_) {
    const auto preferences = co_await preferences_();
    co_await preferences->set(kUserPreference, user_->toJson().dump());
  }
}

Task<void> AuthProvider::rememberRetainedLibrary(std::optional<std::int64_t> userId, bool leftBySessionEnd) {
  libraryRetainedForUserId_ = userId;
  // Without an account the flag is forced to false, which keeps the same rule that loadCached
  // applies when reading.
  libraryLeftBySessionEnd_ = userId.has_value() && leftBySessionEnd;
  const auto preferences = co_await preferences_();
  if (userId) {
    // Both values go out in one call because they are only meaningful as a pair.
    co_await preferences->setMany(
        {{kRetainedUserPreference, *userId}, {kLeftBySessionEndPreference, libraryLeftBySessionEnd_}});
  } else {
    co_await preferences->remove(kRetainedUserPreference);
    co_await preferences->remove(kLeftBySessionEndPreference);
  }
}

Task<void> AuthProvider::setServerEndedSessionEmail(std::optional<std::string> email) {
  // Memory changes before the stored copy, so a reader during the wait already gets the new value.
  sessionEndedByServerEmail_ = email;
  const auto preferences = co_await preferences_();
  if (email) {
    co_await preferences->set(kServerEndedEmailPreference, *email);
  } else {
    co_await preferences->remove(kServerEndedEmailPreference);
  }
}

}  // namespace lumarex
