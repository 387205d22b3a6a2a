/*
 * Serves the colour-scheme setting on a real D-Bus connection from a thread that runs its own GLib
 * main loop. The constructor returns only after that thread has tried to connect, export the
 * object and claim the portal's name, so the outcome is settled by then. Method calls are answered
 * on the serving thread while setValue runs on the caller's, and `mutex_` guards the one value
 * they share. The destructor joins the thread before it releases what the thread was using.
 */
#include "fakes/fake_settings_portal.hpp"

#include <filesystem>
#include <future>
#include <stdexcept>

namespace lumarex::testing {
namespace {

// Read and ReadOne have the same signature, two strings in and a variant out, so one handler can
// unpack both.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "</interface></node>";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

}  // namespace

// Returns the first socket whose name starts with "dbus-": a socket dbus-x1 in /tmp/run gives
// "unix:path=/tmp/run/dbus-x1". Without a match the result is empty, which the portal's
// constructor takes as this process's session bus.
std::string busAddressIn(const std::string& runDir) {
  for (const auto& entry : std::filesystem::directory_iterator(runDir)) {
    if (entry.is_socket() && entry.path().filename().string().rfind("dbus-", 0) == 0)
      return "unix:path=" + entry.path().string();
  }
  return {};
}

FakeSettingsPortal::FakeSettingsPortal(const std::string& busAddress, std::uint32_t scheme)
    : FakeSettingsPortal(busAddress, g_variant_new_uint32(scheme)) {}

// Sinking takes over a floating value or adds a reference to an owned one, so the destructor's
// unref balances either case.
FakeSettingsPortal::FakeSettingsPortal(const std::string& requestedAddress, GVariant* value)
    : value_(g_variant_ref_sink(value)) {
  std::string busAddress = requestedAddress;
  if (busAddress.empty()) {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    busAddress = address ? address : "";
    g_free(address);
  }
  node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The thread makes this context its default before it connects, so calls to the object
  // registered there are dispatched by `loop_` and not by the test's own loop.
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<void> started;
  auto startedFuture = started.get_future();
  // `started` is borrowed from the constructor's frame, which stays in place because the
  // constructor waits for it below.
  thread_ = std::thread([this, busAddress, &started] {
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ =
        g_dbus_connection_new_for_address_sync(busAddress.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    if (connection_) {
      static const GDBusInterfaceVTable vtable{&FakeSettingsPortal::onMethod, nullptr, nullptr, {}};
      // The object is exported before the name is requested, so a client that sees the name appear
      // can already call it.
      g_dbus_connection_register_object(connection_, kPath, node_->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply) {
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        // With flag 4 a name that is already taken is answered at once with 3 (exists) instead of
        // queueing, which leaves `owned_` false.
        owned_ = answer == 1;  // primary owner
        g_variant_unref(reply);
      }
    } else {
      g_clear_error(&error);
    }
    // Reached on failure too; otherwise the constructor would wait forever. A failed connection
    // shows as a null `connection_` and ready() being false.
    started.set_value();
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
  startedFuture.wait();
}

FakeSettingsPortal::~FakeSettingsPortal() {
  g_main_loop_quit(loop_);
  thread_.join();
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
  g_dbus_node_info_unref(node_);
  g_variant_unref(value_);
}

// Hands out a reference of its own, so the value outlives a setValue that swaps it meanwhile; the
// caller must unref it.
GVariant* FakeSettingsPortal::value() const {
  std::lock_guard lock(mutex_);
  return g_variant_ref(value_);
}

void FakeSettingsPortal::onMethod(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<FakeSettingsPortal*>(data);
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  // "&s" borrows the strings from `parameters`, so they are not freed here.
  g_variant_get(parameters, "(&s&s)", &ns, &key);
  if (g_strcmp0(ns, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = self->value();
  // Read answers the value wrapped once more, as the portal does.
  GVariant* answer = g_strcmp0(method, "Read") == 0 ? g_variant_new_variant(value) : value;
  // For scheme 1, ReadOne sends (<uint32 1>) and Read sends (<<uint32 1>>). The reply holds its
  // own reference, so the one from value() is dropped afterwards.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", answer));
  g_variant_unref(value);
}

void FakeSettingsPortal::setScheme(std::uint32_t scheme) {
  setValue(g_variant_new_uint32(scheme));
}

void FakeSettingsPortal::setValue(GVariant* value) {
  g_variant_ref_sink(value);
  {
    std::lock_guard lock(mutex_);
    // After the swap `value` is the old one, released outside the lock.
    std::swap(value_, value);
  }
  g_variant_unref(value);
  if (!connection_) return;
  GVariant* current = this->value();
  // The null destination broadcasts the signal to every subscriber on the bus.
  g_dbus_connection_emit_signal(connection_, nullptr, kPath, kInterface, "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", current), nullptr);
  g_variant_unref(current);
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

}  // namespace lumarex::testing
