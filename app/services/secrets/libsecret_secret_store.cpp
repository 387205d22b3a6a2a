#include "services/secrets/libsecret_secret_store.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/async.hpp"
#include "core/async_queue.hpp"
#include "core/log.hpp"
#include "engine/glib_handles.hpp"

namespace lumarex {
namespace {

using Kind = SecretStoreError::Kind;
using ServiceRef = glib::Object<SecretService>;
using ItemRef = glib::Object<SecretItem>;
using Value = glib::Owned<SecretValue, secret_value_unref>;

const SecretSchema& schema() {
  static const SecretSchema kSchema = {LibsecretSecretStore::kSchemaName,
                                       SECRET_SCHEMA_NONE,
                                       {{LibsecretSecretStore::kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {LibsecretSecretStore::kInstallAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return kSchema;
}

// The attributes an item of `owner` under `key` carries; with no owner id,
// the key alone (which a search also matches on every owner's items).
glib::HashTable attributesFor(const std::string& key, const SecretOwner& owner) {
  if (owner.installId.empty())
    return glib::HashTable(
        secret_attributes_build(&schema(), LibsecretSecretStore::kKeyAttribute, key.c_str(), nullptr));
  return glib::HashTable(secret_attributes_build(&schema(), LibsecretSecretStore::kKeyAttribute, key.c_str(),
                                                 LibsecretSecretStore::kInstallAttribute, owner.installId.c_str(),
                                                 nullptr));
}

// The install attribute of an item; none for an item written before items
// carried one.
std::optional<std::string> installOf(SecretItem* item) {
  glib::HashTable attributes(secret_item_get_attributes(item));
  if (!attributes) return std::nullopt;
  const auto* value =
      static_cast<const gchar*>(g_hash_table_lookup(attributes.get(), LibsecretSecretStore::kInstallAttribute));
  if (!value) return std::nullopt;
  return std::string(value);
}

// The kind of a failure as libsecret or GDBus reports it.
Kind kindOf(const GError* error) {
  if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) return Kind::locked;
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT) return Kind::timedOut;
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        return Kind::noService;
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_NO_REPLY:
        return Kind::timedOut;
      default:
        break;
    }
  }
  return Kind::other;
}

[[noreturn]] void fail(const glib::Error& error) {
  throw SecretStoreError(kindOf(error.get()), error->message);
}

// One GIO-style asynchronous call, awaited; answers its GAsyncResult for the
// matching _finish function. The call gets a GCancellable of its own: a
// coroutine destroyed while waiting cancels it, and the callback, which GIO
// always makes, then finds nobody to resume.
class AsyncCall {
 public:
  using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

  explicit AsyncCall(Start start) : start_(std::move(start)) {}
  AsyncCall(const AsyncCall&) = delete;
  AsyncCall& operator=(const AsyncCall&) = delete;
  ~AsyncCall() {
    if (state_ && !state_->answered) {
      state_->abandoned = true;
      g_cancellable_cancel(state_->cancellable.get());
    }
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    state_ = std::make_shared<State>();
    state_->cancellable = glib::Object<GCancellable>(g_cancellable_new());
    state_->waiting = waiting;
    start_(state_->cancellable.get(), &AsyncCall::done, new std::shared_ptr<State>(state_));
  }
  glib::Object<GAsyncResult> await_resume() { return std::move(state_->result); }

 private:
  struct State {
    glib::Object<GCancellable> cancellable;
    glib::Object<GAsyncResult> result;
    std::coroutine_handle<> waiting;
    bool answered = false;
    bool abandoned = false;
  };

  static void done(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
    State& state = **holder;
    if (state.abandoned) return;
    state.answered = true;
    state.result = glib::retain(result);
    state.waiting.resume();
  }

  Start start_;
  std::shared_ptr<State> state_;
};

struct ItemList {
  GList* items = nullptr;
  ItemList() = default;
  explicit ItemList(GList* list) : items(list) {}
  ItemList(ItemList&& other) noexcept : items(std::exchange(other.items, nullptr)) {}
  ItemList& operator=(ItemList&&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
  std::vector<SecretItem*> all() const {
    std::vector<SecretItem*> out;
    for (GList* l = items; l; l = l->next) out.push_back(SECRET_ITEM(l->data));
    return out;
  }
};

std::string label(const std::string& key) {
  return "Lumarex " + key;
}

// The answer of a call that runs in its turn, for whoever still waits.
template <typename T>
struct Handoff {
  struct Empty {};
  std::conditional_t<std::is_void_v<T>, Empty, std::optional<T>> value;
  std::exception_ptr error;
  bool done = false;
  std::coroutine_handle<> waiter;
};

// Waits for a handoff; a waiter destroyed meanwhile is forgotten, so the
// call's end resumes nobody.
template <typename T>
class AwaitHandoff {
 public:
  explicit AwaitHandoff(std::shared_ptr<Handoff<T>> handoff) : handoff_(std::move(handoff)) {}
  AwaitHandoff(const AwaitHandoff&) = delete;
  AwaitHandoff& operator=(const AwaitHandoff&) = delete;
  ~AwaitHandoff() {
    if (waiting_ && handoff_->waiter == waiting_) handoff_->waiter = {};
  }
  bool await_ready() const noexcept { return handoff_->done; }
  void await_suspend(std::coroutine_handle<> waiting) {
    waiting_ = waiting;
    handoff_->waiter = waiting;
  }
  T await_resume() {
    waiting_ = {};
    if (handoff_->error) std::rethrow_exception(handoff_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*handoff_->value);
  }

 private:
  std::shared_ptr<Handoff<T>> handoff_;
  std::coroutine_handle<> waiting_;
};

}  // namespace

struct LibsecretSecretStore::Shared {
  Options options;
  ServiceRef service;
  std::optional<SecretOwner> owner;
  // One keyring call at a time.
  AsyncQueue turns;

  // Runs `work` in its turn, to its end, whether or not anyone still waits
  // for it; the caller waits for its answer.
  template <typename T>
  static Task<T> inTurn(std::shared_ptr<Shared> self, Task<T> work) {
    auto handoff = std::make_shared<Handoff<T>>();
    spawn(runTurn(self, std::move(work), handoff), "Keyring call failed");
    co_return co_await AwaitHandoff<T>(handoff);
  }

  template <typename T>
  static Task<void> runTurn(std::shared_ptr<Shared> self, Task<T> work, std::shared_ptr<Handoff<T>> out) {
    auto turn = co_await self->turns.acquire();
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
      } else {
        out->value.emplace(co_await std::move(work));
      }
    } catch (...) {
      out->error = std::current_exception();
    }
    turn.release();
    out->done = true;
    if (auto waiter = std::exchange(out->waiter, {})) waiter.resume();
  }

  // The proxy of the secret service, made on first use and kept. A failure
  // is not kept, so a service that appears later is found.
  static Task<ServiceRef> service_(std::shared_ptr<Shared> self) {
    if (self->service) co_return glib::retain(self->service.get());
    auto result = co_await AsyncCall([](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancel, done, data);
    });
    glib::Error error;
    ServiceRef service(secret_service_open_finish(result.get(), error.out()));
    if (!service) throw SecretStoreError(Kind::noService, error ? error->message : "no secret service");
    if (!self->service) self->service = glib::retain(service.get());
    co_return service;
  }

  static Task<SecretOwner> ownerOf(std::shared_ptr<Shared> self) {
    if (!self->options.owner) co_return SecretOwner{};
    if (!self->owner) {
      try {
        self->owner = co_await self->options.owner();
      } catch (const SecretStoreError&) {
        throw;
      } catch (const std::exception& error) {
        throw SecretStoreError(Kind::other, std::string("no installation id: ") + error.what());
      }
    }
    co_return *self->owner;
  }

  // The default collection, fresh from the service (its Locked property
  // read now); none when the keyring has none.
  static Task<glib::Object<SecretCollection>> defaultCollection(SecretService* proxy) {
    auto found = co_await AsyncCall([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_collection_for_alias(proxy, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancel, done, data);
    });
    glib::Error error;
    glib::Object<SecretCollection> collection(secret_collection_for_alias_finish(found.get(), error.out()));
    if (error) fail(error);
    co_return collection;
  }

  // An empty search means "nothing stored" only when the collection that
  // would hold the item is unlocked.
  static Task<void> requireUnlocked(SecretService* proxy) {
    auto collection = co_await defaultCollection(proxy);
    if (collection && secret_collection_get_locked(collection.get()))
      throw SecretStoreError(Kind::locked, "the default collection is locked");
  }

  // The items under `key` that are the owner's: its own and, when it may
  // take them over, those written before items carried an owner.
  struct Found {
    explicit Found(ItemList list) : items(std::move(list)) {}
    ItemList items;
    std::vector<SecretItem*> own;
    std::vector<SecretItem*> unmarked;
  };

  static Task<Found> search(SecretService* proxy, const std::string& key, const SecretOwner& owner, bool loadSecrets) {
    int flags = SECRET_SEARCH_ALL;
    if (loadSecrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
    // The key alone: also finds the items without an owner.
    glib::HashTable attributes = attributesFor(key, SecretOwner{});
    GHashTable* table = attributes.get();
    auto result = co_await AsyncCall([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_service_search(proxy, &schema(), table, static_cast<SecretSearchFlags>(flags), cancel, done, data);
    });
    glib::Error error;
    Found found(ItemList(secret_service_search_finish(proxy, result.get(), error.out())));
    if (error) fail(error);
    for (SecretItem* item : found.items.all()) {
      if (owner.installId.empty()) {
        found.own.push_back(item);
        continue;
      }
      const auto install = installOf(item);
      if (install == owner.installId) {
        found.own.push_back(item);
      } else if (!install && owner.adoptsUnmarked) {
        found.unmarked.push_back(item);
      }
    }
    co_return found;
  }

  struct Read {
    std::optional<std::string> value;
    bool locked = false;
    bool unreadable = false;
  };

  static Read readFirst(const std::vector<SecretItem*>& items) {
    Read out;
    for (SecretItem* item : items) {
      if (secret_item_get_locked(item)) {
        out.locked = true;
        continue;
      }
      Value value(secret_item_get_secret(item));
      if (!value) {
        out.unreadable = true;
        continue;
      }
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      out.value = std::string(bytes, length);
      return out;
    }
    return out;
  }

  static Task<std::optional<std::string>> lookup(std::shared_ptr<Shared> self, std::string key) {
    // A secret that does not come with an unlocked item is what a session
    // with a daemon that was restarted since gives: once more with a new one.
    for (int attempt = 0;; ++attempt) {
      auto answer = co_await lookupOnce(self, key);
      if (answer.readable) co_return answer.value;
      if (attempt > 0) throw SecretStoreError(Kind::other, "the item's secret could not be read");
      log::message("Keyring gave no secret for an open entry; connecting to it again");
      self->service.reset();
    }
  }

  struct Answer {
    std::optional<std::string> value;
    bool readable = true;
  };

  static Task<Answer> lookupOnce(std::shared_ptr<Shared> self, std::string key) {
    ServiceRef service = co_await service_(self);
    const SecretOwner owner = co_await ownerOf(self);
    Found found = co_await search(service.get(), key, owner, true);
    Read own = readFirst(found.own);
    if (own.value) co_return Answer{own.value};
    if (own.locked) throw SecretStoreError(Kind::locked, "the item is locked");
    if (own.unreadable) co_return Answer{std::nullopt, false};
    Read unmarked = readFirst(found.unmarked);
    if (unmarked.value) {
      co_await adopt(self, service.get(), key, owner, *unmarked.value, found.unmarked);
      co_return Answer{unmarked.value};
    }
    if (unmarked.locked) throw SecretStoreError(Kind::locked, "the item is locked");
    if (unmarked.unreadable) co_return Answer{std::nullopt, false};
    co_await requireUnlocked(service.get());
    co_return Answer{};
  }

  // Takes an item written before items carried an owner over: the value
  // under the owner's attributes, then the old item gone. A failure leaves
  // the old item for the next read.
  static Task<void> adopt(std::shared_ptr<Shared> self, SecretService* proxy, std::string key, SecretOwner owner,
                          std::string value, std::vector<SecretItem*> old) {
    try {
      co_await create(self, proxy, key, owner, value);
      co_await erase(old);
      log::message("Keyring entry " + key + " taken over by this installation");
    } catch (...) {
      log::failure("Keyring entry " + key + " not taken over", std::current_exception());
    }
  }

  static Task<void> create(std::shared_ptr<Shared> self, SecretService* proxy, const std::string& key,
                           const SecretOwner& owner, const std::string& value) {
    glib::HashTable attributes = attributesFor(key, owner);
    GHashTable* table = attributes.get();
    Value held(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    SecretValue* secret = held.get();
    const std::string name = label(key);
    glib::Error error;
    if (self->options.prompt) {
      // libsecret unlocks (or creates) the default collection through the
      // keyring's prompt when it has to: a write is the user's doing.
      auto result = co_await AsyncCall([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
        secret_service_store(proxy, &schema(), table, SECRET_COLLECTION_DEFAULT, name.c_str(), secret, cancel, done,
                             data);
      });
      secret_service_store_finish(proxy, result.get(), error.out());
      if (error) fail(error);
      co_return;
    }
    // Without a prompt: a locked default collection is reported, not offered
    // to a prompt that no one would answer.
    auto collection = co_await defaultCollection(proxy);
    if (!collection) throw SecretStoreError(Kind::other, "the keyring has no default collection");
    if (secret_collection_get_locked(collection.get()))
      throw SecretStoreError(Kind::locked, "the default collection is locked");
    SecretCollection* target = collection.get();
    auto result = co_await AsyncCall([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_item_create(target, &schema(), table, name.c_str(), secret, SECRET_ITEM_CREATE_REPLACE, cancel, done,
                         data);
    });
    ItemRef item(secret_item_create_finish(result.get(), error.out()));
    if (error) fail(error);
  }

  static Task<void> erase(std::vector<SecretItem*> items) {
    for (SecretItem* item : items) {
      if (secret_item_get_locked(item)) throw SecretStoreError(Kind::locked, "the item is locked");
    }
    for (SecretItem* item : items) {
      auto result = co_await AsyncCall([item](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
        secret_item_delete(item, cancel, done, data);
      });
      glib::Error error;
      secret_item_delete_finish(item, result.get(), error.out());
      if (error) fail(error);
    }
  }

  static Task<void> store(std::shared_ptr<Shared> self, std::string key, std::string value) {
    ServiceRef service = co_await service_(self);
    const SecretOwner owner = co_await ownerOf(self);
    co_await create(self, service.get(), key, owner, value);
  }

  static Task<void> remove(std::shared_ptr<Shared> self, std::string key) {
    ServiceRef service = co_await service_(self);
    const SecretOwner owner = co_await ownerOf(self);
    Found found = co_await search(service.get(), key, owner, false);
    std::vector<SecretItem*> items = found.own;
    items.insert(items.end(), found.unmarked.begin(), found.unmarked.end());
    // Nothing found in a locked collection may still be there.
    if (items.empty()) co_await requireUnlocked(service.get());
    co_await erase(std::move(items));
  }

  static Task<void> unlock(std::shared_ptr<Shared> self) {
    ServiceRef service = co_await service_(self);
    SecretService* proxy = service.get();
    auto collection = co_await defaultCollection(proxy);
    if (!collection || !secret_collection_get_locked(collection.get())) co_return;
    if (!self->options.prompt) throw SecretStoreError(Kind::locked, "the default collection is locked");
    GList objects{};
    objects.data = collection.get();
    GList* list = &objects;
    auto result = co_await AsyncCall([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_service_unlock(proxy, list, cancel, done, data);
    });
    glib::Error error;
    GList* unlocked = nullptr;
    const gint count = secret_service_unlock_finish(proxy, result.get(), &unlocked, error.out());
    g_list_free_full(unlocked, g_object_unref);
    if (error) fail(error);
    // A prompt that was dismissed, or could not be shown, unlocks nothing.
    if (count == 0) throw SecretStoreError(Kind::locked, "the keyring stayed locked");
  }
};

LibsecretSecretStore::LibsecretSecretStore(Options options) : shared_(std::make_shared<Shared>()) {
  shared_->options = std::move(options);
}

LibsecretSecretStore::~LibsecretSecretStore() = default;

Task<std::optional<std::string>> LibsecretSecretStore::lookup(std::string key) {
  return Shared::inTurn(shared_, Shared::lookup(shared_, std::move(key)));
}

Task<void> LibsecretSecretStore::store(std::string key, std::string value) {
  return Shared::inTurn(shared_, Shared::store(shared_, std::move(key), std::move(value)));
}

Task<void> LibsecretSecretStore::remove(std::string key) {
  return Shared::inTurn(shared_, Shared::remove(shared_, std::move(key)));
}

Task<void> LibsecretSecretStore::unlock() {
  return Shared::inTurn(shared_, Shared::unlock(shared_));
}

}  // namespace lumarex
