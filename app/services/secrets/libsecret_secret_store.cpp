#include "services/secrets/libsecret_secret_store.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <coroutine>
#include <functional>
#include <utility>
#include <vector>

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

glib::HashTable attributesFor(const std::string& key) {
  return glib::HashTable(secret_attributes_build(&schema(), LibsecretSecretStore::kKeyAttribute, key.c_str(), nullptr));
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

}  // namespace

struct LibsecretSecretStore::Shared {
  Options options;
  ServiceRef service;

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

  static Task<ItemList> search(std::shared_ptr<Shared> self, std::string key, bool loadSecrets) {
    ServiceRef service = co_await service_(self);
    int flags = SECRET_SEARCH_ALL;
    if (loadSecrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
    if (self->options.prompt) flags |= SECRET_SEARCH_UNLOCK;
    glib::HashTable attributes = attributesFor(key);
    SecretService* proxy = service.get();
    GHashTable* table = attributes.get();
    auto result = co_await AsyncCall([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_service_search(proxy, &schema(), table, static_cast<SecretSearchFlags>(flags), cancel, done, data);
    });
    glib::Error error;
    ItemList items(secret_service_search_finish(proxy, result.get(), error.out()));
    if (error) fail(error);
    co_return items;
  }

  static Task<std::optional<std::string>> lookup(std::shared_ptr<Shared> self, std::string key) {
    ItemList items = co_await search(self, key, true);
    bool locked = false;
    for (SecretItem* item : items.all()) {
      if (secret_item_get_locked(item)) {
        locked = true;
        continue;
      }
      Value value(secret_item_get_secret(item));
      if (!value) continue;
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      co_return std::string(bytes, length);
    }
    if (locked) throw SecretStoreError(Kind::locked, "the item is locked");
    if (items.items) throw SecretStoreError(Kind::other, "the item's secret could not be read");
    co_return std::nullopt;
  }

  static Task<void> store(std::shared_ptr<Shared> self, std::string key, std::string value) {
    ServiceRef service = co_await service_(self);
    SecretService* proxy = service.get();
    glib::HashTable attributes = attributesFor(key);
    GHashTable* table = attributes.get();
    Value held(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    SecretValue* secret = held.get();
    const std::string name = label(key);
    glib::Error error;
    if (self->options.prompt) {
      // libsecret unlocks (or creates) the default collection through the
      // keyring's prompt when it has to.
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
    auto found = co_await AsyncCall([&](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
      secret_collection_for_alias(proxy, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancel, done, data);
    });
    glib::Object<SecretCollection> collection(secret_collection_for_alias_finish(found.get(), error.out()));
    if (error) fail(error);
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

  static Task<void> remove(std::shared_ptr<Shared> self, std::string key) {
    ItemList items = co_await search(self, key, false);
    for (SecretItem* item : items.all()) {
      if (secret_item_get_locked(item)) throw SecretStoreError(Kind::locked, "the item is locked");
    }
    for (SecretItem* item : items.all()) {
      auto result = co_await AsyncCall([item](GCancellable* cancel, GAsyncReadyCallback done, gpointer data) {
        secret_item_delete(item, cancel, done, data);
      });
      glib::Error error;
      secret_item_delete_finish(item, result.get(), error.out());
      if (error) fail(error);
    }
  }
};

LibsecretSecretStore::LibsecretSecretStore(Options options) : shared_(std::make_shared<Shared>()) {
  shared_->options = options;
}

LibsecretSecretStore::~LibsecretSecretStore() = default;

Task<std::optional<std::string>> LibsecretSecretStore::lookup(std::string key) {
  return Shared::lookup(shared_, std::move(key));
}

Task<void> LibsecretSecretStore::store(std::string key, std::string value) {
  return Shared::store(shared_, std::move(key), std::move(value));
}

Task<void> LibsecretSecretStore::remove(std::string key) {
  return Shared::remove(shared_, std::move(key));
}

}  // namespace lumarex
