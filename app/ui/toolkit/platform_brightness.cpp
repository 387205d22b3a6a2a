#include "ui/toolkit/platform_brightness.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <coroutine>
#include <memory>

namespace lumarex::ui {

namespace {

// One asynchronous GIO call, resumed on the loop the coroutine waits on.
struct PortalCall {
  GVariant* reply = nullptr;
  bool done = false;
  std::coroutine_handle<> waiter;
  ~PortalCall() {
    if (reply) g_variant_unref(reply);
  }
};

struct PortalAwaiter {
  std::shared_ptr<PortalCall> call;
  bool await_ready() const noexcept { return call->done; }
  void await_suspend(std::coroutine_handle<> h) { call->waiter = h; }
  void await_resume() const noexcept {}
  ~PortalAwaiter() {
    if (call && !call->done) call->waiter = {};
  }
};

void onReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<PortalCall>*>(data);
  std::shared_ptr<PortalCall> call = *holder;
  delete holder;
  call->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  call->done = true;
  if (auto h = std::exchange(call->waiter, {})) h.resume();
}

struct BusCall {
  GDBusConnection* bus = nullptr;
  bool done = false;
  std::coroutine_handle<> waiter;
  ~BusCall() {
    if (bus) g_object_unref(bus);
  }
};

struct BusAwaiter {
  std::shared_ptr<BusCall> call;
  bool await_ready() const noexcept { return call->done; }
  void await_suspend(std::coroutine_handle<> h) { call->waiter = h; }
  void await_resume() const noexcept {}
  ~BusAwaiter() {
    if (call && !call->done) call->waiter = {};
  }
};

void onBus(GObject*, GAsyncResult* result, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<BusCall>*>(data);
  std::shared_ptr<BusCall> call = *holder;
  delete holder;
  call->bus = g_bus_get_finish(result, nullptr);
  call->done = true;
  if (auto h = std::exchange(call->waiter, {})) h.resume();
}

}  // namespace

Task<std::optional<std::uint32_t>> readPortalColorScheme(std::chrono::milliseconds timeout) {
  // Without a session bus address GIO would try to start one; there is none to ask.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) co_return std::nullopt;
  auto bus = std::make_shared<BusCall>();
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, new std::shared_ptr<BusCall>(bus));
  BusAwaiter busAwaiter{bus};
  co_await busAwaiter;
  if (bus->bus == nullptr) co_return std::nullopt;

  auto call = std::make_shared<PortalCall>();
  g_dbus_connection_call(bus->bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                         "org.freedesktop.portal.Settings", "Read",
                         g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(timeout.count()), nullptr, onReply,
                         new std::shared_ptr<PortalCall>(call));
  PortalAwaiter callAwaiter{call};
  co_await callAwaiter;
  if (call->reply == nullptr) co_return std::nullopt;

  GVariant* value = nullptr;
  g_variant_get(call->reply, "(v)", &value);
  // Older portals wrap the value in one more variant.
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  std::optional<std::uint32_t> scheme;
  if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(value);
  if (value != nullptr) g_variant_unref(value);
  co_return scheme;
}

std::string gtkThemeName() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return {};
  gchar* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

PlatformBrightness::PlatformBrightness()
    : PlatformBrightness([] { return readPortalColorScheme(std::chrono::milliseconds(500)); }, gtkThemeName) {}

PlatformBrightness::PlatformBrightness(PortalReader portal, ThemeNameReader themeName)
    : portal_(std::move(portal)), themeName_(std::move(themeName)) {}

PlatformBrightness::~PlatformBrightness() {
  if (bus_ != nullptr) {
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
  if (settings_ != nullptr && themeHandler_ != 0) g_signal_handler_disconnect(settings_, themeHandler_);
}

Brightness PlatformBrightness::decide(std::optional<std::uint32_t> portalScheme, const std::string& themeName) {
  if (portalScheme == 1u) return Brightness::dark;
  if (portalScheme == 2u) return Brightness::light;
  std::string lower = themeName;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("dark") != std::string::npos ? Brightness::dark : Brightness::light;
}

Task<Brightness> PlatformBrightness::refresh() {
  std::weak_ptr<bool> alive = alive_;
  std::optional<std::uint32_t> scheme;
  if (portal_) scheme = co_await portal_();
  if (alive.expired()) co_return decide(scheme, {});
  portalScheme_ = scheme;
  recompute();
  co_return value_;
}

void PlatformBrightness::recompute() {
  const Brightness next = decide(portalScheme_, themeName_ ? themeName_() : std::string());
  if (next != value_) {
    value_ = next;
    changed_.emit(next);
  }
}

void PlatformBrightness::onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                          GVariant* parameters, void* self) {
  auto* brightness = static_cast<PlatformBrightness*>(self);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(value);
      g_variant_unref(value);
      value = inner;
    }
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
      brightness->portalScheme_ = g_variant_get_uint32(value);
    else
      brightness->portalScheme_.reset();
    brightness->recompute();
  }
  if (value != nullptr) g_variant_unref(value);
}

void PlatformBrightness::onThemeName(void*, void*, void* self) {
  static_cast<PlatformBrightness*>(self)->recompute();
}

Task<void> PlatformBrightness::watch() {
  if (settings_ == nullptr) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      settings_ = settings;
      themeHandler_ = g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(onThemeName), this);
    }
  }
  if (bus_ != nullptr || g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) co_return;
  std::weak_ptr<bool> alive = alive_;
  auto bus = std::make_shared<BusCall>();
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, new std::shared_ptr<BusCall>(bus));
  BusAwaiter busAwaiter{bus};
  co_await busAwaiter;
  if (alive.expired() || bus->bus == nullptr || bus_ != nullptr) co_return;
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus->bus));
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings", "SettingChanged",
      "/org/freedesktop/portal/desktop", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      reinterpret_cast<GDBusSignalCallback>(onSettingChanged), this, nullptr);
}

}  // namespace lumarex::ui
