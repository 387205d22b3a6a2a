/*
 * Reads the active connections from NetworkManager over D-Bus and reports changes in their kinds.
 * Each question is a `DBusCall` awaited by a coroutine: one fetches the list of active
 * connections, then one per connection fetches its properties. `Shared` holds the bus, the
 * listener and the last reading, and running coroutines share its ownership, so it can outlive the
 * public object. After `subscribe`, a base reading is taken first, then signals trigger `refresh`,
 * which calls the listener when the list differs.
 */
#include "services/network/network_manager_connectivity.hpp"

#include <gio/gio.h>

#include <coroutine>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/async.hpp"
#include "core/log.hpp"
#include "engine/glib_handles.hpp"

namespace lumarex {
namespace {

constexpr const char* kName = "org.freedesktop.NetworkManager";
constexpr const char* kPath = "/org/freedesktop/NetworkManager";
constexpr const char* kManager = "org.freedesktop.NetworkManager";
constexpr const char* kActive = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr int kCallTimeoutMs = 5000;
constexpr guint32 kActivated = 2;

using glib::Variant;
using BusRef = glib::Object<GDBusConnection>;

// One asynchronous method call, awaited; its reply, or a runtime_error with
// the D-Bus error's text. A coroutine destroyed while waiting drops the reply.
class DBusCall {
 public:
  // Sinking takes over the floating reference that g_variant_new returns, so callers pass a new
  // variant and don't release it. `replyType` is kept as a bare pointer and must outlive the call;
  // the callers here pass literals.
  DBusCall(GDBusConnection* bus, std::string path, std::string interface, std::string method, GVariant* arguments,
           const char* replyType)
      : bus_(glib::retain(bus)),
        path_(std::move(path)),
        interface_(std::move(interface)),
        method_(std::move(method)),
        arguments_(g_variant_ref_sink(arguments)),
        replyType_(replyType) {}
  DBusCall(const DBusCall&) = delete;
  DBusCall& operator=(const DBusCall&) = delete;
  ~DBusCall() {
    // The D-Bus call itself goes on; the flag keeps `done` from resuming a coroutine handle that
    // no longer exists.
    if (state_) state_->abandoned = true;
  }

  bool await_ready() const noexcept { return false; }
  // The callback gets its own heap-allocated shared_ptr, so the state is still there for the reply
  // even when this object is gone. With NO_AUTO_START the call does not launch NetworkManager; it
  // fails when the service is not running.
  void await_suspend(std::coroutine_handle<> waiting) {
    state_ = std::make_shared<State>();
    state_->waiting = waiting;
    g_dbus_connection_call(bus_.get(), kName, path_.c_str(), interface_.c_str(), method_.c_str(), arguments_.get(),
                           G_VARIANT_TYPE(replyType_), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
                           &DBusCall::done, new std::shared_ptr<State>(state_));
  }
  // Moves the reply out, so a call is awaited once.
  Variant await_resume() {
    if (!state_->reply) throw std::runtime_error(state_->error);
    return std::move(state_->reply);
  }

 private:
  struct State {
    Variant reply;
    std::string error;
    std::coroutine_handle<> waiting;
    bool abandoned = false;
  };

  // Runs when the reply or the error has arrived. `holder` keeps the state alive until the end of
  // the function, because resuming the coroutine may destroy the `DBusCall` and its reference.
  static void done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> holder(static_cast<std::shared_ptr<State>*>(data));
    auto& state = **holder;
    glib::Error error;
    state.reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (error) state.error = error->message;
    if (!state.abandoned) state.waiting.resume();
  }

  BusRef bus_;
  std::string path_, interface_, method_;
  Variant arguments_;
  const char* replyType_;
  std::shared_ptr<State> state_;
};

// Asks for the list of object paths, then for each object's properties in turn. One kind is added
// per activated connection, so two wired links give ethernet twice. The bus is taken by value
// because the coroutine needs its own reference across the waits.
Task<ConnectivityService::Report> readActiveConnections(BusRef bus) {
  auto reply = co_await DBusCall(bus.get(), kPath, kProperties, "Get",
                                 g_variant_new("(ss)", kManager, "ActiveConnections"), "(v)");
  Variant value(g_variant_get_child_value(reply.get(), 0));
  Variant paths(g_variant_get_variant(value.get()));
  if (!g_variant_is_of_type(paths.get(), G_VARIANT_TYPE("ao")))
    throw std::runtime_error("unexpected active connections");
  // The paths are copied out as strings so that the loop below, which suspends at each call, works
  // on plain values.
  std::vector<std::string> objects;
  for (gsize i = 0, n = g_variant_n_children(paths.get()); i < n; ++i) {
    Variant path(g_variant_get_child_value(paths.get(), i));
    objects.emplace_back(g_variant_get_string(path.get(), nullptr));
  }
  ConnectivityService::Report kinds;
  for (const auto& object : objects) {
    Variant properties;
    try {
      properties =
          co_await DBusCall(bus.get(), object, kProperties, "GetAll", g_variant_new("(s)", kActive), "(a{sv})");
    } catch (const std::runtime_error&) {
      // The connection went away between the two questions.
      continue;
    }
    Variant dict(g_variant_get_child_value(properties.get(), 0));
    // "&s" lends a pointer into `dict`, so `type` is valid only as long as `dict` lives.
    const char* type = nullptr;
    // A failed lookup leaves the variable as it is, so a connection that gives no "State" counts
    // as activated.
    guint32 state = kActivated;
    if (!g_variant_lookup(dict.get(), "Type", "&s", &type) || !type) continue;
    g_variant_lookup(dict.get(), "State", "u", &state);
    if (state != kActivated) continue;
    ConnectionKind kind;
    if (NetworkManagerConnectivity::kindOfType(type, kind)) kinds.push_back(kind);
  }
  // A report is not left empty: no usable connection is told as the single kind `none`.
  if (kinds.empty()) kinds.push_back(ConnectionKind::none);
  co_return kinds;
}

}  // namespace

// State shared by the public object and its coroutines. `last` is the reading that new ones are
// compared with, `querying` and `again` merge overlapping refreshes, and `closed` tells coroutines
// still waiting that the owner is gone.
struct NetworkManagerConnectivity::Shared {
  BusRef bus;
  std::function<void(const Report&)> onReport;
  std::optional<Report> last;
  guint signalId = 0;
  guint watchId = 0;
  bool querying = false;
  bool again = false;
  bool closed = false;

  // Returns a new reference to the bus, connecting on first use. `self` is a shared_ptr by value
  // so that the state survives the wait.
  static Task<BusRef> connection(std::shared_ptr<Shared> self) {
    if (self->bus) co_return glib::retain(self->bus.get());
    // The connection's type is registered here, on the loop's thread: its
    // first registration on the worker, while this thread builds another
    // D-Bus object (the keyring's), can deadlock in GLib's type system.
    g_type_ensure(G_TYPE_DBUS_CONNECTION);
    // g_bus_get_sync blocks, hence the worker. Its error is not collected; a null connection is
    // what signals failure.
    auto job = [] { return BusRef(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)); };
    BusRef bus = co_await onWorker(Lane::io, std::move(job));
    if (!bus) throw std::runtime_error("the system bus is not reachable");
    // Another reading may have connected while this one waited.
    if (!self->bus) self->bus = std::move(bus);
    co_return glib::retain(self->bus.get());
  }

  static Task<Report> check(std::shared_ptr<Shared> self) {
    auto bus = co_await connection(self);
    auto kinds = co_await readActiveConnections(std::move(bus));
    co_return kinds;
  }

  // Reads the connections again after a change, one reading at a time; a
  // change during a reading asks for one more.
  static Task<void> refresh(std::shared_ptr<Shared> self) {
    // For example, three changes during one reading set `again` three times but cause a single
    // further reading.
    if (self->querying) {
      self->again = true;
      co_return;
    }
    self->querying = true;
    do {
      self->again = false;
      try {
        auto kinds = co_await check(self);
        // The comparison includes the order of the kinds. With no base reading `last` is unset, so
        // the first successful refresh is reported.
        if (!self->closed && self->last != kinds) {
          self->last = kinds;
          if (self->onReport) self->onReport(kinds);
        }
      } catch (const std::exception& e) {
        // A failed reading leaves `last` and the listener alone; the next change tries again.
        log::debug(std::string("Network status reading failed: ") + e.what());
      }
    } while (self->again && !self->closed);
    self->querying = false;
  }

  static Task<void> start(std::shared_ptr<Shared> self) {
    BusRef bus;
    try {
      bus = co_await connection(self);
    } catch (const std::exception& e) {
      log::debug(std::string("Network status is not watched: ") + e.what());
      co_return;
    }
    // The owner may have been destroyed during the wait; subscribing now would leave registrations
    // that `close` has already passed by.
    if (self->closed) co_return;
    // The reading now is the base that later reports are compared with.
    try {
      self->last = co_await readActiveConnections(glib::retain(bus.get()));
    } catch (const std::exception&) {
    }
    if (self->closed) co_return;
    // The registrations hold weak pointers: a shared one would let the bus keep this state, and
    // the state keep the bus, alive in a cycle. Each registration owns its own copy, which `drop`
    // deletes when it ends.
    auto* weak = new std::weak_ptr<Shared>(self);
    auto drop = [](gpointer data) { delete static_cast<std::weak_ptr<Shared>*>(data); };
    self->signalId = g_dbus_connection_signal_subscribe(
        bus.get(), kName, nullptr, "PropertiesChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
          if (auto shared = static_cast<std::weak_ptr<Shared>*>(data)->lock()) spawn(refresh(shared));
        },
        weak, drop);
    // GLib also calls the appeared handler when the name already has an owner. That brings one
    // more reading after the signal subscription, which catches a change made since the base
    // reading.
    self->watchId = g_bus_watch_name_on_connection(
        bus.get(), kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
          if (auto shared = static_cast<std::weak_ptr<Shared>*>(data)->lock()) spawn(refresh(shared));
        },
        nullptr, new std::weak_ptr<Shared>(self), drop);
  }

  // Clearing the listener stops reports from a refresh still under way, and removing both
  // registrations releases their weak pointers.
  void close() {
    closed = true;
    onReport = nullptr;
    if (signalId && bus) g_dbus_connection_signal_unsubscribe(bus.get(), signalId);
    if (watchId) g_bus_unwatch_name(watchId);
    signalId = watchId = 0;
  }
};

NetworkManagerConnectivity::NetworkManagerConnectivity() : shared_(std::make_shared<Shared>()) {}

NetworkManagerConnectivity::NetworkManagerConnectivity(GDBusConnection* bus) : shared_(std::make_shared<Shared>()) {
  shared_->bus = glib::retain(bus);
}

NetworkManagerConnectivity::~NetworkManagerConnectivity() {
  shared_->close();
}

Task<ConnectivityService::Report> NetworkManagerConnectivity::check() {
  return Shared::check(shared_);
}

// Returns before anything is connected. The base reading is not passed to `onReport`; callers get
// the present state from `check`.
void NetworkManagerConnectivity::subscribe(std::function<void(const Report&)> onReport) {
  shared_->onReport = std::move(onReport);
  spawn(Shared::start(shared_), "Network status watch failed");
}

// On false `kind` is left unset, so callers must test the result first. An unlisted type still
// counts as a connection, of kind `other`.
bool NetworkManagerConnectivity::kindOfType(const std::string& type, ConnectionKind& kind) {
  if (type == "loopback") return false;
  if (type == "802-11-wireless" || type == "wifi-p2p") {
    kind = ConnectionKind::wifi;
  } else if (type == "802-3-ethernet" || type == "pppoe") {
    kind = ConnectionKind::ethernet;
  } else if (type == "gsm" || type == "cdma" || type == "wimax") {
    kind = ConnectionKind::mobile;
  } else if (type == "vpn" || type == "wireguard") {
    kind = ConnectionKind::vpn;
  } else if (type == "bluetooth") {
    kind = ConnectionKind::bluetooth;
  } else {
    kind = ConnectionKind::other;
  }
  return true;
}

}  // namespace lumarex
