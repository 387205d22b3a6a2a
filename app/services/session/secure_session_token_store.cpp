#include "services/session/secure_session_token_store.hpp"

#include <stdexcept>
#include <utility>

#include "core/log.hpp"
#include "core/started_task.hpp"

namespace lumarex {

// Every operation runs over this shared state, so an operation still waiting
// on the keyring when the store goes finishes against live objects.
struct SecureSessionTokenStore::State {
  Services services;
  Options options;
  bool keepsInFile = false;
  bool firstReadDone = false;
  // Why the last write-and-read-back did not keep the token.
  std::string lastKeepFailure;

  void switchToFile(const std::string& why) {
    if (!keepsInFile) log::message("Keyring unusable; the session token is kept in a private file: " + why);
    keepsInFile = true;
  }
};

namespace {

using State = SecureSessionTokenStore::State;

// A failure of the keyring that means "locked or silent", not "broken". A
// D-Bus time-out is the same silence, seen from the bus.
bool meansLocked(const SecretStoreError& error) {
  return error.kind() == SecretStoreError::Kind::locked || error.kind() == SecretStoreError::Kind::timedOut;
}

// The keyring wait: the first wait, then the later one for the same answer;
// no answer by then, or a locked keyring, is SessionStoreLocked. Other
// failures pass through unchanged.
template <typename T>
Task<T> keyringWait(std::shared_ptr<State> state, Task<T> call) {
  StartedTask<T> pending(std::move(call));
  Timers& timers = *state->services.timers;
  if (!co_await pending.finishedWithin(timers, state->options.firstWait)) {
    log::debug("Keyring slow to answer; still waiting");
    if (!co_await pending.finishedWithin(timers, state->options.laterWait)) {
      log::message("Keyring did not answer; treating it as locked");
      throw SessionStoreLocked();
    }
  }
  try {
    co_return pending.take();
  } catch (const SecretStoreError& error) {
    if (meansLocked(error)) throw SessionStoreLocked();
    throw;
  }
}

// One keyring operation with a single limit; running out of time fails it.
template <typename T>
Task<T> shortStep(std::shared_ptr<State> state, Task<T> call) {
  StartedTask<T> pending(std::move(call));
  if (!co_await pending.finishedWithin(*state->services.timers, state->options.shortStep))
    throw std::runtime_error("the keyring did not answer in time");
  co_return pending.take();
}

SecretStore& secrets(const std::shared_ptr<State>& state) {
  return *state->services.secrets;
}

// Writes the token into the keyring and reads it back; on false,
// `lastKeepFailure` says why.
Task<bool> keeps(std::shared_ptr<State> state, std::string token) {
  try {
    co_await keyringWait(state, secrets(state).store(SecureSessionTokenStore::kTokenSecret, token));
    auto back = co_await keyringWait(state, secrets(state).lookup(SecureSessionTokenStore::kTokenSecret));
    if (back == token) co_return true;
    state->lastKeepFailure = "the token read back differs";
    co_return false;
  } catch (const SessionStoreLocked&) {
    throw;
  } catch (...) {
    state->lastKeepFailure = log::describe(std::current_exception());
    log::failure("Keyring write of the session token failed", std::current_exception());
    co_return false;
  }
}

Task<void> clearIn(std::shared_ptr<State> state) {
  try {
    co_await shortStep(state, secrets(state).remove(SecureSessionTokenStore::kTokenSecret));
  } catch (...) {
    log::failure("Keyring removal of the session token failed", std::current_exception());
  }
  co_await state->services.fallback->clear();
}

Task<void> savePendingIn(std::shared_ptr<State> state, std::string token) {
  if (!state->keepsInFile) {
    try {
      co_await shortStep(state, secrets(state).store(SecureSessionTokenStore::kPendingLogoutSecret, token));
      co_return;
    } catch (...) {
      log::failure("Keyring write of the pending sign-out failed", std::current_exception());
    }
  }
  co_await state->services.fallback->savePendingLogout(std::move(token));
}

// A token an earlier fallback left behind, to be signed out later unless a
// sign-out is already waiting: in the keyring, or in the preference where a
// failed keyring step put it (replacing that one would lose it).
Task<void> revokeLater(std::shared_ptr<State> state, std::string token) {
  std::optional<std::string> pending;
  try {
    pending = co_await keyringWait(state, secrets(state).lookup(SecureSessionTokenStore::kPendingLogoutSecret));
  } catch (...) {
    co_return;
  }
  if (nonEmptyToken(pending)) co_return;
  auto preferences = co_await state->services.preferences();
  if (nonEmptyToken(preferences->getString(SessionTokenStore::kPendingLogoutPreference))) co_return;
  co_await savePendingIn(state, std::move(token));
}

Task<std::optional<std::string>> readIn(std::shared_ptr<State> state) {
  auto& fallback = *state->services.fallback;
  if (state->keepsInFile) co_return co_await fallback.read();
  if (!state->firstReadDone) {
    state->firstReadDone = true;
    if (co_await state->services.isFreshInstall()) {
      // A token left in the keyring by an earlier installation.
      co_await clearIn(state);
      co_return std::nullopt;
    }
  }
  std::optional<std::string> kept;
  try {
    kept = nonEmptyToken(co_await keyringWait(state, secrets(state).lookup(SecureSessionTokenStore::kTokenSecret)));
  } catch (const SessionStoreLocked&) {
    throw;
  } catch (...) {
    state->switchToFile(log::describe(std::current_exception()));
  }
  if (state->keepsInFile) co_return co_await fallback.read();
  auto inFile = co_await fallback.read();
  if (kept) {
    if (inFile) {
      co_await fallback.clear();
      if (*inFile != *kept) co_await revokeLater(state, *inFile);
    }
    co_return kept;
  }
  if (inFile) {
    try {
      if (co_await keeps(state, *inFile)) {
        co_await fallback.clear();
      } else {
        state->switchToFile(state->lastKeepFailure);
      }
    } catch (const SessionStoreLocked&) {
      // Moved on a later start, when the keyring opens.
    }
  }
  co_return inFile;
}

Task<void> writeIn(std::shared_ptr<State> state, std::string token) {
  if (!state->keepsInFile) {
    try {
      if (co_await keeps(state, token)) {
        co_await state->services.fallback->clear();
        co_return;
      }
    } catch (const SessionStoreLocked&) {
      log::message("Keyring locked; the session token is not stored");
      co_return;
    }
    state->switchToFile(state->lastKeepFailure);
  }
  co_await state->services.fallback->write(std::move(token));
}

Task<void> unlockIn(std::shared_ptr<State> state) {
  if (state->keepsInFile) co_return;
  try {
    co_await keyringWait(state, secrets(state).unlock());
  } catch (...) {
    log::failure("Keyring not unlocked for the session", std::current_exception());
  }
}

Task<std::optional<std::string>> takePendingIn(std::shared_ptr<State> state) {
  std::optional<std::string> fromKeyring;
  if (!state->keepsInFile) {
    try {
      fromKeyring = co_await shortStep(state, secrets(state).lookup(SecureSessionTokenStore::kPendingLogoutSecret));
      if (fromKeyring) co_await shortStep(state, secrets(state).remove(SecureSessionTokenStore::kPendingLogoutSecret));
    } catch (...) {
      log::failure("Keyring read of the pending sign-out failed", std::current_exception());
      fromKeyring.reset();
    }
  }
  auto fromPreference = co_await state->services.fallback->takePendingLogout();
  if (auto token = nonEmptyToken(std::move(fromKeyring))) co_return token;
  co_return fromPreference;
}

}  // namespace

SecureSessionTokenStore::SecureSessionTokenStore(Services services, Options options)
    : state_(std::make_shared<State>()) {
  if (!services.secrets || !services.fallback || !services.preferences || !services.isFreshInstall || !services.timers)
    throw std::invalid_argument("SecureSessionTokenStore needs all of its services");
  state_->services = std::move(services);
  state_->options = options;
}

bool SecureSessionTokenStore::keepsInFile() const {
  return state_->keepsInFile;
}

Task<std::optional<std::string>> SecureSessionTokenStore::read() {
  return readIn(state_);
}

Task<void> SecureSessionTokenStore::write(std::string token) {
  return writeIn(state_, std::move(token));
}

Task<void> SecureSessionTokenStore::clear() {
  return clearIn(state_);
}

Task<void> SecureSessionTokenStore::savePendingLogout(std::string token) {
  return savePendingIn(state_, std::move(token));
}

Task<std::optional<std::string>> SecureSessionTokenStore::takePendingLogout() {
  return takePendingIn(state_);
}

Task<void> SecureSessionTokenStore::unlockKeyring() {
  return unlockIn(state_);
}

}  // namespace lumarex
