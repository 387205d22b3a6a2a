/*
 * Decides whether the desktop is light or dark from the settings portal's colour scheme and the
 * GTK theme name. refresh() asks the portal once, while watch() hooks up the portal's change
 * signal and the theme's. Both paths end in recompute(), which weighs the last stored portal
 * scheme against the current theme name and emits only when the result differs. GIO's callbacks
 * are turned into awaitable calls by a small state object shared between the callback and the
 * waiting coroutine.
 */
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
  glib::Variant reply;
  bool done = false;
  std::coroutine_handle<> waiter;
};

// Lives in the frame of the waiting coroutine. If that frame is destroyed before the reply, the
// destructor clears `waiter`, so the late callback finds nothing to resume.
struct PortalAwaiter {
  std::shared_ptr<PortalCall> call;
  bool await_ready() const noexcept { return call->done; }
  void await_suspend(std::coroutine_handle<> h) { call->waiter = h; }
  void await_resume() const noexcept {}
  ~PortalAwaiter() {
    if (call && !call->done) call->waiter = {};
  }
};

// `data` is a heap-allocated shared_ptr that this callback owns and deletes, which keeps the call
// alive even when the coroutine is gone. An error or a timeout leaves `reply` empty. `done` is set
// before resuming, and the handle is taken out first so it cannot be resumed twice.
void onReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<PortalCall>*>(data);
  std::shared_ptr<PortalCall> call = *holder;
  delete holder;
  call->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  call->done = true;
  if (auto h = std::exchange(call->waiter, {})) h.resume();
}

struct BusCall {
  glib::Object<GDBusConnection> bus;
  bool done = false;
  std::coroutine_handle<> waiter;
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
  call->bus.reset(g_bus_get_finish(result, nullptr));
  call->done = true;
  if (auto h = std::exchange(call->waiter, {})) h.resume();
}

// The colour scheme in a portal value: a uint32, possibly wrapped in
// variants (older portals wrap it once more).
std::optional<std::uint32_t> colorSchemeIn(glib::Variant value) {
  // Each turn strips one wrapper: a variant holding uint32 1 becomes the plain uint32 1, which is
  // then returned. Any other inner type gives none.
  while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT))
    value = glib::Variant(g_variant_get_variant(value.get()));
  if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value.get());
  return std::nullopt;
}

}  // namespace

Task<std::optional<std::uint32_t>> readPortalColorScheme(std::chrono::milliseconds timeout) {
  // Without a session bus address GIO would try to start one; there is none to ask.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) co_return std::nullopt;
  auto bus = std::make_shared<BusCall>();
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, new std::shared_ptr<BusCall>(bus));
  BusAwaiter busAwaiter{bus};
  co_await busAwaiter;
  if (!bus->bus) co_return std::nullopt;

  auto call = std::make_shared<PortalCall>();
  // With NO_AUTO_START the bus does not launch a portal that isn't running; the call fails instead
  // and the answer is none.
  g_dbus_connection_call(bus->bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                         "org.freedesktop.portal.Settings", "Read",
                         g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(timeout.count()), nullptr, onReply,
                         new std::shared_ptr<PortalCall>(call));
  PortalAwaiter callAwaiter{call};
  co_await callAwaiter;
  if (!call->reply) co_return std::nullopt;

  glib::Variant value;
  g_variant_get(call->reply.get(), "(v)", value.out());
  co_return colorSchemeIn(std::move(value));
}

std::string gtkThemeName() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return {};
  glib::Chars name;
  g_object_get(settings, "gtk-theme-name", name.out(), nullptr);
  return glib::text(name);
}

PlatformBrightness::PlatformBrightness()
    : PlatformBrightness([] { return readPortalColorScheme(std::chrono::milliseconds(500)); }, gtkThemeName) {}

PlatformBrightness::PlatformBrightness(PortalReader portal, ThemeNameReader themeName)
    : portal_(std::move(portal)), themeName_(std::move(themeName)) {}

PlatformBrightness::~PlatformBrightness() = default;

// Only 1 and 2 settle the matter. 0, an unknown number or no answer falls through to the theme
// name, compared in lower case: "Adwaita-dark" gives dark, an empty name gives light.
Brightness PlatformBrightness::decide(std::optional<std::uint32_t> portalScheme, const std::string& themeName) {
  if (portalScheme == 1u) return Brightness::dark;
  if (portalScheme == 2u) return Brightness::light;
  std::string lower = themeName;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("dark") != std::string::npos ? Brightness::dark : Brightness::light;
}

Task<Brightness> PlatformBrightness::refresh() {
  // Taken before the wait because this object may be destroyed while the portal answers. In that
  // case no member is touched afterwards, and the result comes from the scheme alone.
  LifeToken alive = life_.token();
  std::optional<std::uint32_t> scheme;
  if (portal_) scheme = co_await portal_();
  if (!alive) co_return decide(scheme, {});
  portalScheme_ = scheme;
  recompute();
  co_return value_;
}

void PlatformBrightness::recompute() {
  const Brightness next = decide(portalScheme_, themeName_ ? themeName_() : std::string());
  if (next != value_) {
    // Stored before the signal goes out, so a handler that calls value() already sees the new
    // brightness.
    value_ = next;
    changed_.emit(next);
  }
}

void PlatformBrightness::onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                          GVariant* parameters, void* self) {
  auto* brightness = static_cast<PlatformBrightness*>(self);
  // g_variant_get needs the exact type its format names, so other shapes are dropped first. The
  // two "&s" strings are borrowed from `parameters` and are not freed here.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  glib::Variant value;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, value.out());
  if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    // A value of an unexpected type clears the stored scheme, which hands the decision to the
    // theme name.
    brightness->portalScheme_ = colorSchemeIn(std::move(value));
    brightness->recompute();
  }
}

// The stored portal scheme still counts: while it is 1 or 2, a new theme name changes nothing.
void PlatformBrightness::onThemeName(void*, void*, void* self) {
  static_cast<PlatformBrightness*>(self)->recompute();
}

Task<void> PlatformBrightness::watch() {
  // Connected before any wait, so theme changes are followed even where there is no session bus. A
  // repeated call keeps the existing handler.
  if (!themeHandler_) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
      themeHandler_ = glib::SignalHandler(
          settings, g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(onThemeName), this));
    }
  }
  if (subscription_ || g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) co_return;
  LifeToken alive = life_.token();
  auto bus = std::make_shared<BusCall>();
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, new std::shared_ptr<BusCall>(bus));
  BusAwaiter busAwaiter{bus};
  co_await busAwaiter;
  // Checked again after the wait: the object may be gone, or an overlapping watch() may have
  // subscribed meanwhile, and a second subscription must not be made.
  if (!alive || !bus->bus || subscription_) co_return;
  subscription_ = glib::DBusSubscription(
      bus->bus.get(), g_dbus_connection_signal_subscribe(
                          bus->bus.get(), "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings",
                          "SettingChanged", "/org/freedesktop/portal/desktop", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                          reinterpret_cast<GDBusSignalCallback>(onSettingChanged), this, nullptr));
}

}  // namespace lumarex::ui
