/*
 * Stores the session token and the pending logout as two texts in the preferences store, under
 * separate keys. Saving and removing go through two static helpers that turn a false result from
 * the store into an exception, while reading turns an empty text into none. The operations work on
 * copies of the source and key, so they do not reach back into the object once they have
 * suspended.
 */
#include "services/session/preferences_session_token_store.hpp"

#include <stdexcept>
#include <utility>

namespace lumarex {

PreferencesSessionTokenStore::PreferencesSessionTokenStore(PreferencesSource preferences, std::string tokenKey,
                                                           std::string pendingKey)
    : preferences_(std::move(preferences)), tokenKey_(std::move(tokenKey)), pendingKey_(std::move(pendingKey)) {}

Task<void> PreferencesSessionTokenStore::set(PreferencesSource preferences, std::string key, std::string value) {
  auto store = co_await preferences();
  // The key is passed without a move because the error message still needs it.
  if (!co_await store->set(key, std::move(value)))
    throw std::runtime_error("the preferences file could not be written (" + key + ")");
}

Task<void> PreferencesSessionTokenStore::remove(PreferencesSource preferences, std::string key) {
  auto store = co_await preferences();
  if (!co_await store->remove(key)) throw std::runtime_error("the preferences file could not be written (" + key + ")");
}

Task<std::optional<std::string>> PreferencesSessionTokenStore::read() {
  // These copies live in the coroutine's frame, so nothing after the first suspension depends on
  // members.
  PreferencesSource preferences = preferences_;
  std::string key = tokenKey_;
  auto store = co_await preferences();
  co_return nonEmptyToken(store->getString(key));
}

Task<void> PreferencesSessionTokenStore::write(std::string token) {
  // No coroutine of its own: the helper's by-value parameters already hold copies of the members.
  return set(preferences_, tokenKey_, std::move(token));
}

Task<void> PreferencesSessionTokenStore::clear() {
  return remove(preferences_, tokenKey_);
}

Task<void> PreferencesSessionTokenStore::savePendingLogout(std::string token) {
  return set(preferences_, pendingKey_, std::move(token));
}

Task<std::optional<std::string>> PreferencesSessionTokenStore::takePendingLogout() {
  PreferencesSource preferences = preferences_;
  std::string key = pendingKey_;
  auto store = co_await preferences();
  auto pending = store->getString(key);
  // An entry holding an empty text is removed too, though the caller gets none. The removal comes
  // before the return, so if it throws, no token is handed out that might still be stored and be
  // taken twice.
  if (store->contains(key)) co_await remove(preferences, key);
  co_return nonEmptyToken(std::move(pending));
}

}  // namespace lumarex
