#include "ui/toolkit/platform_brightness.hpp"

#include <gio/gio.h>

#include "core/async.hpp"
#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

using ui::PlatformBrightness;

TEST(PlatformBrightnessTest, DecisionTable) {
  const struct {
    std::optional<std::uint32_t> portal;
    const char* theme;
    Brightness expected;
  } cases[] = {
      {1u, "Adwaita", Brightness::dark},
      {2u, "Adwaita-dark", Brightness::light},
      {0u, "Adwaita-dark", Brightness::dark},
      {0u, "Adwaita", Brightness::light},
      {std::nullopt, "Yaru-Dark", Brightness::dark},
      {std::nullopt, "Breeze", Brightness::light},
      {std::nullopt, "", Brightness::light},
      {7u, "Darkmatter", Brightness::dark},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlatformBrightness::decide(c.portal, c.theme), c.expected)
        << (c.portal ? std::to_string(*c.portal) : "none") << " " << c.theme;
  }
}

Task<std::optional<std::uint32_t>> answer(std::optional<std::uint32_t> value) {
  co_return value;
}

TEST(PlatformBrightnessTest, RefreshUsesTheInjectedReadersAndSignalsChanges) {
  std::optional<std::uint32_t> portal = 1u;
  std::string themeName = "Adwaita";
  PlatformBrightness brightness([&] { return answer(portal); }, [&] { return themeName; });
  std::vector<Brightness> changes;
  brightness.signal_changed().connect([&](Brightness b) { changes.push_back(b); });
  EXPECT_EQ(runUntilComplete(brightness.refresh()), Brightness::dark);
  EXPECT_EQ(runUntilComplete(brightness.refresh()), Brightness::dark);
  portal.reset();
  EXPECT_EQ(runUntilComplete(brightness.refresh()), Brightness::light);
  EXPECT_EQ(changes, (std::vector<Brightness>{Brightness::dark, Brightness::light}));
}

// A settings portal of our own on the test's private session bus.
class FakePortal {
 public:
  explicit FakePortal(GVariant* value) : value_(g_variant_ref_sink(value)) {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) {
      g_clear_error(&error);
      return;
    }
    static const char* xml =
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method></interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakePortal::onCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", info_->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          onAcquired, nullptr, this, nullptr);
  }
  ~FakePortal() {
    if (owner_) g_bus_unown_name(owner_);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (info_) g_dbus_node_info_unref(info_);
    if (bus_) g_object_unref(bus_);
    g_variant_unref(value_);
  }
  bool available() const { return bus_ != nullptr; }
  void emitChange(GVariant* value) {
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                  "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", value), nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }
  bool acquired() const { return acquired_; }

 private:
  static void onAcquired(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<FakePortal*>(self)->acquired_ = true;
  }
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* portal = static_cast<FakePortal*>(self);
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &ns, &key);
    if (g_strcmp0(method, "Read") == 0 && g_strcmp0(ns, "org.freedesktop.appearance") == 0 &&
        g_strcmp0(key, "color-scheme") == 0) {
      // Older portals answer the value wrapped in one more variant.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_variant(portal->value_)));
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "unknown");
    }
  }

  GVariant* value_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool acquired_ = false;
};

TEST(PlatformBrightnessTest, ReadsTheSettingsPortalOnTheSessionBus) {
  if (!usePrivateSessionBus()) GTEST_SKIP() << "no dbus-daemon";
  {
    // Nobody serves the portal: no answer, quickly.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runUntilComplete(ui::readPortalColorScheme(std::chrono::milliseconds(500))), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  }
  FakePortal portal(g_variant_new_uint32(1));
  ASSERT_TRUE(portal.available());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!portal.acquired() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(portal.acquired());
  EXPECT_EQ(runUntilComplete(ui::readPortalColorScheme(std::chrono::milliseconds(500))), 1u);
}

TEST(PlatformBrightnessTest, PortalAnsweringSomethingElseCountsAsNoAnswer) {
  if (!usePrivateSessionBus()) GTEST_SKIP() << "no dbus-daemon";
  FakePortal portal(g_variant_new_string("dark"));
  ASSERT_TRUE(portal.available());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!portal.acquired() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(runUntilComplete(ui::readPortalColorScheme(std::chrono::milliseconds(500))), std::nullopt);
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

void waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

TEST(PlatformBrightnessTest, FollowsPortalChangesAndThemeNameChanges) {
  initUiEnvironment();
  if (!usePrivateSessionBus()) GTEST_SKIP() << "no dbus-daemon";
  FakePortal portal(g_variant_new_uint32(0));
  ASSERT_TRUE(portal.available());
  waitUntil([&] { return portal.acquired(); });
  ASSERT_TRUE(portal.acquired());

  PlatformBrightness brightness;
  EXPECT_EQ(runUntilComplete(brightness.refresh()), Brightness::light);
  runUntilComplete(brightness.watch());
  std::vector<Brightness> changes;
  brightness.signal_changed().connect([&](Brightness b) { changes.push_back(b); });

  portal.emitChange(g_variant_new_uint32(1));
  waitUntil([&] { return !changes.empty(); });
  EXPECT_EQ(changes, (std::vector<Brightness>{Brightness::dark}));

  // "No preference": the GTK theme name decides, now and when it changes.
  portal.emitChange(g_variant_new_uint32(0));
  waitUntil([&] { return changes.size() >= 2; });
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita-dark", nullptr);
  waitUntil([&] { return changes.size() >= 3; });
  EXPECT_EQ(changes, (std::vector<Brightness>{Brightness::dark, Brightness::light, Brightness::dark}));
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita", nullptr);
  EXPECT_EQ(brightness.value(), Brightness::light);
}

}  // namespace
}  // namespace lumarex::testing
