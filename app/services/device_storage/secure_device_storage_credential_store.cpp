/*
 * Keeps a user's device-storage credentials as one JSON text in a keyring. Reads, writes and
 * clears pass through `ask`, which puts the keyring call on the shared chain by way of `inTurn`
 * and lets the caller leave after its own limit while the call keeps its turn. A removal that
 * failed is remembered as a preference, and reads and writes look at that preference before they
 * touch the keyring. The two record functions turn credentials into text and back, and wipe the
 * JSON tree they used on the way.
 */
#include "services/device_storage/secure_device_storage_credential_store.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "core/async_queue.hpp"
#include "core/log.hpp"
#include "core/own_json.hpp"
#include "core/started_task.hpp"
#include "core/task_scope.hpp"
#include "models/own_storage/secret_text.hpp"
#include "services/secrets/absent_secret_store.hpp"

namespace lumarex {

// The coroutines below hold this by reference, so the store must outlive a task it has handed out.
// Members are destroyed in reverse order: `calls` goes first, while the chain, options and
// services its tasks refer to still exist.
struct SecureDeviceStorageCredentialStore::State {
  Services services;
  Options options;
  // One keyring call at a time, in the order asked.
  AsyncQueue chain;
  // The calls on the chain, which outlive the callers that stopped waiting.
  TaskScope calls;
};

namespace {

using Store = SecureDeviceStorageCredentialStore;
using State = Store::State;
using Kind = SecretStoreError::Kind;
using Limit = std::chrono::milliseconds;

// A template because a record is built as ordered JSON but parsed as plain JSON. It goes down
// through arrays and objects and wipes string values at any depth; the member names stay.
template <typename Json>
void wipeJsonStrings(Json& value) {
  if (value.is_string()) {
    // The reference reaches the string inside the tree; wiping a copy would leave the original as
    // it was.
    wipeSecretText(value.template get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& member : value) wipeJsonStrings(member);
  }
}

// A copy of a record's text that is wiped when the last holder lets it go.
struct SecretCopy {
  std::string text;
  explicit SecretCopy(std::string value) : text(std::move(value)) {}
  // Without copies there is a single text to wipe; holders share it through a `shared_ptr`.
  SecretCopy(const SecretCopy&) = delete;
  SecretCopy& operator=(const SecretCopy&) = delete;
  ~SecretCopy() { wipeSecretText(text); }
};

// Runs the call when its turn on the chain comes, and waits for its real
// end; a call that has not ended after `endLimit` is dropped, and the chain
// goes on.
template <typename T>
Task<T> inTurn(State& state, std::function<Task<T>()> call, Limit endLimit, std::string what) {
  // The turn is a local, so it is held until this coroutine ends. `call` is invoked only after it
  // is acquired, which keeps the keyring untouched while an earlier call still runs.
  auto turn = co_await state.chain.acquire();
  StartedTask<T> running(call());
  if (!co_await running.finishedWithin(*state.services.timers, endLimit)) {
    log::debug("Keyring " + what + " of the own-storage credentials dropped: no answer");
    throw SecretStoreError(Kind::timedOut, "dropped without an answer");
  }
  co_return running.take();
}

// The call's answer within `answerLimit`; after that the caller goes on
// without it (SecretStoreError timedOut) while the call keeps its turn.
template <typename T>
Task<T> ask(State& state, std::function<Task<T>()> call, std::string what, Limit answerLimit, Limit endLimit) {
  // The caller's limit also covers the time spent queued, while `endLimit` counts from the call's
  // own start. With an answer limit of 3000 ms and an earlier call that holds the chain for 4000
  // ms, the caller gets timedOut before its call has begun.
  StartedTask<T> answer(state.calls.run(inTurn<T>(state, std::move(call), endLimit, what),
                                        "Keyring " + what + " of the own-storage credentials failed"));
  if (!co_await answer.finishedWithin(*state.services.timers, answerLimit))
    throw SecretStoreError(Kind::timedOut, "no answer within the limit");
  co_return answer.take();
}

// Needs a non-null pointer, since rethrowing a null one is undefined. A failure of another type
// gives no kind, so it compares unequal to each kind the callers test for.
std::optional<Kind> kindOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const SecretStoreError& error) {
    return error.kind();
  } catch (...) {
  }
  return std::nullopt;
}

Task<bool> clearPending(State& state) {
  auto preferences = co_await state.services.preferences();
  co_return preferences->getBool(Store::kClearPendingKey) == true;
}

// Reads the flag first and writes only on a change. "Not pending" is stored by removing the key,
// and a preference that could not be written is logged without failing the caller.
Task<void> setClearPending(State& state, bool pending) {
  auto preferences = co_await state.services.preferences();
  const bool set = preferences->getBool(Store::kClearPendingKey) == true;
  if (set == pending) co_return;
  const bool written = pending ? co_await preferences->set(Store::kClearPendingKey, true)
                               : co_await preferences->remove(Store::kClearPendingKey);
  if (!written) log::message(std::string("Own-storage preference not written: ") + Store::kClearPendingKey);
}

// The keyring calls that change the record; each settles the pending clear
// once the keyring has done it.
Task<void> removeRecord(State& state) {
  // A throw here skips the next line, so the flag survives a failed removal. Both steps run within
  // the turn on the chain, so the flag is settled even when the caller has stopped waiting.
  co_await state.services.prompting->remove(Store::kSecretKey);
  co_await setClearPending(state, false);
}

// Holding the record by `shared_ptr` keeps its text alive for a store that ends after `writeIn`
// has given up on it.
Task<void> storeRecord(State& state, std::shared_ptr<SecretCopy> record) {
  co_await state.services.prompting->store(Store::kSecretKey, record->text);
  co_await setClearPending(state, false);
}

// Keyring failures end here as a log entry and perhaps the flag, not as an exception. After a
// timeout the removal may still succeed on the chain, and `removeRecord` then takes the flag off
// again.
Task<void> clearIn(State& state) {
  std::exception_ptr failure;
  try {
    co_await ask<void>(
        state, [&state] { return removeRecord(state); }, "removal", state.options.answerLimit, state.options.endLimit);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Without a keyring service a later attempt has nothing to wait for, so no removal is left
  // pending.
  if (kindOf(failure) == Kind::noService) {
    log::failure("Own-storage credentials not removed", failure);
    co_return;
  }
  // Whatever the keyring holds stays unread until the removal succeeds.
  log::failure("Own-storage credentials not removed yet; the removal stays pending", failure);
  co_await setClearPending(state, true);
}

Task<std::optional<std::string>> lookup(State& state, Limit answerLimit) {
  return ask<std::optional<std::string>>(
      state, [&state] { return state.services.quiet->lookup(Store::kSecretKey); }, "read", answerLimit,
      state.options.endLimit);
}

Task<SavedDeviceStorageCredentials> readIn(State& state, std::int64_t userId, KeyringPrompt prompt) {
  if (co_await clearPending(state)) {
    // What the keyring still holds is the last session's: it goes first.
    state.calls.start(clearIn(state), "Pending removal of the own-storage credentials failed");
    // Answered without waiting for the removal just started: the answer is none whether or not it
    // succeeds.
    co_return SavedDeviceStorageCredentials::none();
  }
  std::optional<std::string> text;
  std::exception_ptr failure;
  try {
    text = co_await lookup(state, state.options.answerLimit);
  } catch (...) {
    failure = std::current_exception();
  }
  // Unlocking helps only against a locked keyring. A timeout or a missing service goes straight to
  // the answers below, without a prompt.
  if (failure && prompt == KeyringPrompt::allowed && kindOf(failure) == Kind::locked) {
    failure = nullptr;
    try {
      // The chain's limit is raised to at least the unlock limit. With 120000 ms for the user and
      // 30000 ms for an ordinary call, `inTurn` would otherwise drop the unlock after 30 s with
      // the prompt still open.
      const Limit unlockLimit = state.options.unlockLimit;
      co_await ask<void>(
          state, [&state] { return state.services.prompting->unlock(); }, "unlock", unlockLimit,
          std::max(unlockLimit, state.options.endLimit));
      // A second and last try. If it fails too, its failure replaces the first one and decides the
      // answer.
      text = co_await lookup(state, state.options.answerLimit);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    // No service means nothing can be saved here, which is the same as none. Other failures,
    // timeouts included, are reported as a locked keyring, so the caller can tell them from a user
    // without credentials.
    if (kindOf(failure) == Kind::noService) co_return SavedDeviceStorageCredentials::none();
    log::failure("Own-storage credentials not read: keyring locked", failure);
    co_return SavedDeviceStorageCredentials::lockedKeyring();
  }
  if (!text) co_return SavedDeviceStorageCredentials::none();
  auto credentials = readDeviceStorageCredentialsRecord(*text, userId);
  // The credentials own their strings by now; wiping before the parse would destroy what the view
  // reads.
  wipeSecretText(text);
  if (!credentials) co_return SavedDeviceStorageCredentials::none();
  co_return SavedDeviceStorageCredentials::found(std::move(*credentials));
}

// The pending removal is started but not awaited: it enters the chain before the store, so it
// cannot delete the new record. Unlike a clear, a write that fails throws to its caller.
Task<void> writeIn(State& state, DeviceStorageCredentials credentials, std::int64_t userId) {
  // A removal still pending goes first, on the same chain.
  if (co_await clearPending(state))
    state.calls.start(clearIn(state), "Pending removal of the own-storage credentials failed");
  std::exception_ptr failure;
  try {
    // Built inside the `try`, because `dump` throws on text that is not valid UTF-8 and that
    // should reach the caller as the same exception as a keyring failure.
    auto record = std::make_shared<SecretCopy>(deviceStorageCredentialsRecord(credentials, userId));
    co_await ask<void>(
        state, [&state, record] { return storeRecord(state, record); }, "write", state.options.answerLimit,
        state.options.endLimit);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  log::failure("Own-storage credentials not written to the keyring", failure);
  // Only a write still waiting on the chain may land after this answer.
  throw DeviceStorageKeystoreUnavailableException(kindOf(failure) == Kind::timedOut);
}

// Text, or absent, or null; a member of another type spoils the record.
std::optional<std::optional<std::string>> optionalText(const nlohmann::json& record, const char* name) {
  const auto it = record.find(name);
  if (it == record.end() || it->is_null()) return std::optional<std::string>();
  // The outer optional is empty for a wrong type, the inner one for no value: a password of 5
  // spoils the record, a password of null is merely absent.
  if (!it->is_string()) return std::nullopt;
  return std::optional<std::string>(it->get<std::string>());
}

bool isUser(const nlohmann::json& value, std::int64_t userId) {
  if (value.is_number_integer()) return value.get<std::int64_t>() == userId;
  if (value.is_number_unsigned())
    return userId >= 0 && value.get<std::uint64_t>() == static_cast<std::uint64_t>(userId);
  if (value.is_number_float()) {
    // Accepts an id stored as 42.0 for user 42. Doubles skip integers above 2^53, so the value is
    // also cast back: for user 9007199254740993 a stored 9007199254740992.0 compares equal as a
    // double, but the cast gives ...992 and it is refused. The 9.0e18 bound comes before the cast
    // because a double beyond the int64 range has no defined conversion.
    const double number = value.get<double>();
    return std::isfinite(number) && number == static_cast<double>(userId) && std::abs(number) < 9.0e18 &&
           static_cast<std::int64_t>(number) == userId;
  }
  return false;
}

}  // namespace

std::string deviceStorageCredentialsRecord(const DeviceStorageCredentials& credentials, std::int64_t userId) {
  using Json = nlohmann::ordered_json;
  Json record = Json::object();
  record["userId"] = userId;
  record["kind"] = std::string(StorageKindWire::name(credentials.kind));
  record["baseUrl"] = credentials.baseUrl;
  record["username"] = credentials.username;
  record["password"] = credentials.password;
  record["privateKey"] = credentials.privateKey ? Json(*credentials.privateKey) : Json(nullptr);
  record["hostKeyFingerprint"] = credentials.hostKeyFingerprint ? Json(*credentials.hostKeyFingerprint) : Json(nullptr);
  std::string text;
  // The tree holds its own copies of the password and the key, so it is wiped both when `dump`
  // throws and when it succeeds.
  try {
    text = record.dump();
  } catch (...) {
    wipeJsonStrings(record);
    throw;
  }
  wipeJsonStrings(record);
  return text;
}

std::optional<DeviceStorageCredentials> readDeviceStorageCredentialsRecord(std::string_view text, std::int64_t userId) {
  auto parsed = parseOwnJson(text);
  if (!parsed) return std::nullopt;
  // Declared after `parsed`, so it is destroyed before it, and the tree is wiped on each return
  // below.
  struct Wiped {
    nlohmann::json& value;
    ~Wiped() { wipeJsonStrings(value); }
  } wiped{*parsed};
  const nlohmann::json& record = *parsed;
  if (!record.is_object()) return std::nullopt;
  const auto user = record.find("userId");
  if (user == record.end() || !isUser(*user, userId)) return std::nullopt;
  const auto kindText = optionalText(record, "kind");
  if (!kindText || !*kindText) return std::nullopt;
  const auto kind = StorageKindWire::fromName(**kindText);
  if (!kind || *kind == StorageKind::s3) return std::nullopt;
  auto baseUrl = optionalText(record, "baseUrl");
  auto username = optionalText(record, "username");
  auto password = optionalText(record, "password");
  auto privateKey = optionalText(record, "privateKey");
  auto fingerprint = optionalText(record, "hostKeyFingerprint");
  // Only a wrong type is refused here. Absent texts become empty strings, and `isComplete` decides
  // whether this kind can do without them.
  if (!baseUrl || !username || !password || !privateKey || !fingerprint) return std::nullopt;
  DeviceStorageCredentials credentials(*kind, baseUrl->value_or(""), username->value_or(""), password->value_or(""),
                                       std::move(*privateKey), std::move(*fingerprint));
  // `value_or` copied the password, so this local still holds it; the key was moved on instead.
  wipeSecretText(*password);
  if (!credentials.isComplete()) return std::nullopt;
  return credentials;
}

SecureDeviceStorageCredentialStore::SecureDeviceStorageCredentialStore(Services services, Options options)
    : state_(std::make_unique<State>()) {
  // Checked before the move below, which would leave the pointers empty. Later code uses these
  // services without testing them.
  if (!services.quiet || !services.prompting || !services.preferences || !services.timers)
    throw std::invalid_argument("SecureDeviceStorageCredentialStore needs all of its services");
  state_->services = std::move(services);
  state_->options = options;
}

// Defined here because destroying the `unique_ptr` needs the complete `State`, which the header
// only declares.
SecureDeviceStorageCredentialStore::~SecureDeviceStorageCredentialStore() = default;

Task<SavedDeviceStorageCredentials> SecureDeviceStorageCredentialStore::read(std::int64_t userId,
                                                                             KeyringPrompt prompt) {
  return readIn(*state_, userId, prompt);
}

Task<void> SecureDeviceStorageCredentialStore::write(DeviceStorageCredentials credentials, std::int64_t userId) {
  return writeIn(*state_, std::move(credentials), userId);
}

Task<void> SecureDeviceStorageCredentialStore::clear() {
  return clearIn(*state_);
}

// Waits for the removal to finish or be left pending again, whereas a read or write starts it and
// goes on.
Task<void> SecureDeviceStorageCredentialStore::resumePendingClear() {
  if (co_await clearPending(*state_)) co_await clearIn(*state_);
}

// A missing keyring is replaced by an absent store, since the constructor refuses null.
// Preferences and timers have no such substitute and make it throw.
std::unique_ptr<SecureDeviceStorageCredentialStore> createPlatformDeviceStorageCredentialStore(
    PlatformDeviceStorageCredentialStoreServices services) {
  SecureDeviceStorageCredentialStore::Services store;
  store.quiet = services.quietKeyring ? services.quietKeyring : std::make_shared<AbsentSecretStore>();
  store.prompting = services.promptingKeyring ? services.promptingKeyring : std::make_shared<AbsentSecretStore>();
  store.preferences = std::move(services.preferences);
  store.timers = services.timers;
  return std::make_unique<SecureDeviceStorageCredentialStore>(std::move(store));
}

}  // namespace lumarex
