/*
 * Keeps the lock's record as JSON in the keyring, with counters, an enabled flag and at need a
 * whole copy in the preferences, and reconciles the two. Reading takes the keyring text, else the
 * copy, and raises the counters to the mirrors when those are higher; the enabled flag then
 * decides whether a missing or unusable record means no lock or an error. Writing saves the
 * counters first, then the record, then the flag. Each public operation except the flag query runs
 * as a free coroutine holding its own shared pointer to the state.
 */
#include "services/app_lock/secure_app_lock_store.hpp"

#include <stdexcept>
#include <utility>

#include "core/log.hpp"
#include "core/own_json.hpp"
#include "core/started_task.hpp"

namespace lumarex {

struct SecureAppLockStore::State {
  Services services;
  Options options;
  bool freshInstallChecked = false;
};

namespace {

using State = SecureAppLockStore::State;
using Store = SecureAppLockStore;

// One keyring call under the two-step limit; running out of time fails it
// like any other keyring failure, and gives the call up.
template <typename T>
Task<T> keyringCall(std::shared_ptr<State> state, Task<T> call) {
  // Started once and kept across both waits: the second wait continues the same call instead of
  // asking the keyring again. With the default options it gives up after 3 + 120 = 123 seconds.
  StartedTask<T> pending(std::move(call));
  Timers& timers = *state->services.timers;
  if (!co_await pending.finishedWithin(timers, state->options.firstWait)) {
    log::debug("Keyring slow to answer the app lock; still waiting");
    if (!co_await pending.finishedWithin(timers, state->options.laterWait))
      throw SecretStoreError(SecretStoreError::Kind::timedOut, "no answer about the app lock");
  }
  co_return pending.take();
}

struct SecretText {
  std::optional<std::string> text;
  // Whether the keyring call failed, which can be true even when `text` was filled from the
  // fallback copy.
  bool failed = false;
};

// The keyring copy, else the fallback copy in the preferences.
Task<SecretText> storedText(std::shared_ptr<State> state, const PreferencesStore& preferences) {
  SecretText out;
  try {
    out.text = co_await keyringCall(state, state->services.secrets->lookup(Store::kSecretKey));
  } catch (...) {
    log::failure("App lock record not read from the keyring", std::current_exception());
    out.failed = true;
  }
  if (!out.text) out.text = preferences.getString(Store::kFallbackKey);
  co_return out;
}

Task<void> reload(PreferencesStore& preferences) {
  try {
    co_await preferences.reload();
  } catch (...) {
    log::failure("Preferences not read again for the app lock", std::current_exception());
  }
}

Task<void> deleteSecure(std::shared_ptr<State> state) {
  try {
    co_await keyringCall(state, state->services.secrets->remove(Store::kSecretKey));
  } catch (...) {
    log::failure("App lock record not removed from the keyring", std::current_exception());
  }
}

// A change that answers false is logged and the sequence goes on; an exception from it still
// reaches the caller.
Task<void> note(Task<bool> change, const char* what) {
  if (!co_await std::move(change)) log::message(std::string("App lock preference not written: ") + what);
}

Task<void> clearIn(std::shared_ptr<State> state) {
  auto preferences = co_await state->services.preferences();
  // The flag goes first. Were the record deleted while the flag still stood, a read at that point
  // would throw AppLockUnreadable; without the flag, a missing record simply reads as no lock.
  co_await note(preferences->remove(Store::kEnabledKey), Store::kEnabledKey);
  co_await deleteSecure(state);
  co_await note(preferences->remove(Store::kFallbackKey), Store::kFallbackKey);
  co_await note(preferences->remove(Store::kFailuresKey), Store::kFailuresKey);
  co_await note(preferences->remove(Store::kWaitUntilKey), Store::kWaitUntilKey);
}

Task<AppLockState> readIn(std::shared_ptr<State> state) {
  if (!state->freshInstallChecked) {
    // Set before the question is awaited, so a second read that starts meanwhile does not clear
    // the stores as well.
    state->freshInstallChecked = true;
    if (co_await state->services.isFreshInstall()) {
      // A record an earlier installation left in the keyring.
      co_await clearIn(state);
      co_return AppLockState();
    }
  }
  auto preferences = co_await state->services.preferences();
  const bool enabled = preferences->getBool(Store::kEnabledKey) == true;
  SecretText stored = co_await storedText(state, *preferences);
  if (!stored.text || stored.text->empty()) {
    if (!enabled) co_return AppLockState();
    if (stored.failed) throw AppLockUnreadable();
    // The lock is on and no record answered: a keyring that does not show
    // its items (locked, or not the one that holds them) looks just like
    // this, so the record is unreadable, never gone.
    if (!stored.text) {
      log::message("The keyring holds no app lock record while the lock is on");
      throw AppLockUnreadable();
    }
    throw AppLockLost();
  }
  auto parsed = parseOwnJson(*stored.text);
  if (!parsed || !parsed->is_object()) {
    // Text that is not a JSON object reads as no lock when the flag is off, but must not pass for
    // that while the lock is on.
    if (enabled) throw AppLockUnreadable();
    co_return AppLockState();
  }
  AppLockState record = AppLockState::fromJson(*parsed);
  if (enabled && !record.hasLock()) throw AppLockLost();
  co_return withMirroredCounters(std::move(record), *preferences);
}

Task<AppLockCounters> readCountersIn(std::shared_ptr<State> state) {
  auto preferences = co_await state->services.preferences();
  co_await reload(*preferences);
  SecretText stored = co_await storedText(state, *preferences);
  bool failed = stored.failed;
  AppLockState record;
  const bool hasText = stored.text && !stored.text->empty();
  if (hasText) {
    auto parsed = parseOwnJson(*stored.text);
    if (parsed && parsed->is_object()) {
      record = AppLockState::fromJson(*parsed);
    } else {
      failed = true;
    }
  }
  // Without a usable record, the default one is filled from the mirrors, so wrong PINs counted
  // earlier still show.
  record = withMirroredCounters(std::move(record), *preferences);
  AppLockCounters counters;
  // Removal is reported only when the keyring answered, no text was found and the flag is not
  // true. A failed call or unparseable text proves nothing, so it does not count as removal.
  counters.removed = !failed && !hasText && preferences->getBool(Store::kEnabledKey) != true;
  counters.failures = record.failures;
  counters.waitUntil = record.waitUntil;
  co_return counters;
}

// Writes the text to the keyring and reads it back.
Task<bool> keepsInKeyring(std::shared_ptr<State> state, std::string text) {
  try {
    co_await keyringCall(state, state->services.secrets->store(Store::kSecretKey, text));
    // The store call's success alone is not enough: writeIn drops the preferences copy only after
    // the keyring returns this same text.
    auto back = co_await keyringCall(state, state->services.secrets->lookup(Store::kSecretKey));
    if (back == text) co_return true;
    log::message("App lock record read back from the keyring differs; keeping a copy in the preferences");
  } catch (...) {
    log::failure("App lock record not written to the keyring; keeping a copy in the preferences",
                 std::current_exception());
  }
  co_return false;
}

Task<void> writeIn(std::shared_ptr<State> state, AppLockState record, bool resetCounters) {
  auto preferences = co_await state->services.preferences();
  if (!resetCounters) {
    co_await reload(*preferences);
    // For example, a record with 3 failures written while the mirror holds 5 is stored with 5.
    // Done before the text is made, so the record and the mirrors are given the same counters.
    record = withMirroredCounters(std::move(record), *preferences);
  }
  const std::string text = record.toJson().dump();
  co_await note(preferences->set(Store::kFailuresKey, record.failures), Store::kFailuresKey);
  if (record.waitUntil) {
    co_await note(preferences->set(Store::kWaitUntilKey, formatAppLockInstant(*record.waitUntil)),
                  Store::kWaitUntilKey);
  } else {
    co_await note(preferences->remove(Store::kWaitUntilKey), Store::kWaitUntilKey);
  }
  if (co_await keepsInKeyring(state, text)) {
    co_await note(preferences->remove(Store::kFallbackKey), Store::kFallbackKey);
  } else {
    co_await note(preferences->set(Store::kFallbackKey, text), Store::kFallbackKey);
  }
  // Comes after the attempts to save the record, so a newly enabled lock is not announced before
  // there is a record to read.
  co_await note(preferences->set(Store::kEnabledKey, record.hasLock()), Store::kEnabledKey);
}

Task<void> unlockIn(std::shared_ptr<State> state) {
  try {
    co_await keyringCall(state, state->services.secrets->unlock());
  } catch (...) {
    log::failure("Keyring not unlocked for the app lock", std::current_exception());
  }
}

}  // namespace

// Either value can only rise. A missing count mirror is taken as 0, and a record without a wait
// takes the mirrored one whatever its time.
AppLockState withMirroredCounters(AppLockState record, const PreferencesStore& preferences) {
  const std::int64_t mirrorCount = preferences.getInt(Store::kFailuresKey).value_or(0);
  std::optional<AppLockInstant> mirrorWait;
  if (auto text = preferences.getString(Store::kWaitUntilKey)) mirrorWait = parseAppLockInstant(*text);
  if (mirrorCount > record.failures) record.failures = mirrorCount;
  if (mirrorWait && (!record.waitUntil || *mirrorWait > *record.waitUntil)) record.waitUntil = mirrorWait;
  return record;
}

SecureAppLockStore::SecureAppLockStore(Services services, Options options) : state_(std::make_shared<State>()) {
  if (!services.secrets || !services.preferences || !services.isFreshInstall || !services.timers)
    throw std::invalid_argument("SecureAppLockStore needs all of its services");
  state_->services = std::move(services);
  state_->options = options;
}

Task<AppLockState> SecureAppLockStore::read() {
  return readIn(state_);
}

Task<AppLockCounters> SecureAppLockStore::readCounters() {
  return readCountersIn(state_);
}

Task<void> SecureAppLockStore::write(AppLockState record, bool resetCounters) {
  return writeIn(state_, std::move(record), resetCounters);
}

Task<void> SecureAppLockStore::clear() {
  return clearIn(state_);
}

Task<bool> SecureAppLockStore::lockedAtLastWrite() {
  auto preferences = co_await state_->services.preferences();
  // An absent flag counts as not locked, since only a stored true compares equal.
  co_return preferences->getBool(Store::kEnabledKey) == true;
}

Task<void> SecureAppLockStore::unlockKeyring() {
  return unlockIn(state_);
}

}  // namespace lumarex
