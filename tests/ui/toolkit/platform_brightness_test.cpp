/*
 * Checks how light or dark is chosen, first as a plain function over a table, then through
 * injected readers, and last against a fake settings portal on a private session bus. A portal
 * answer of 1 or 2 settles the matter, while the rows with 0, 7 or no answer leave it to the theme
 * name. The tests that need the bus skip themselves when no private one can be had. In the live
 * test, refresh() fixes the starting value and watch() then turns later portal and GTK setting
 * changes into signals.
 */
#include "ui/toolkit/platform_brightness.hpp"

#include <gio/gio.h>

#include "core/async.hpp"
#include "fakes/fake_settings_portal.hpp"
#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

using ui::PlatformBrightness;

// The rows fix the order of precedence: 2 with "Adwaita-dark" is light because the portal wins,
// while 0 with the same name is dark because the name decides. "Yaru-Dark" and "Darkmatter" show
// that neither letter case nor the position of the word matters.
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

// Takes its value by copy, so the coroutine frame owns it, and finishes without suspending.
Task<std::optional<std::uint32_t>> answer(std::optional<std::uint32_t> value) {
  co_return value;
}

TEST(PlatformBrightnessTest, RefreshUsesTheInjectedReadersAndSignalsChanges) {
  std::optional<std::uint32_t> portal = 1u;
  std::string themeName = "Adwaita";
  // Both readers capture by reference, so each refresh sees the current locals. These are declared
  // before the object and therefore outlive it.
  PlatformBrightness brightness([&] { return answer(portal); }, [&] { return themeName; });
  std::vector<Brightness> changes;
  brightness.signal_changed().connect([&](Brightness b) { changes.push_back(b); });
  EXPECT_EQ(runUntilComplete(brightness.refresh()), Brightness::dark);
  // Dark again: this refresh must add no entry, which is why two changes are expected at the end
  // for three refreshes.
  EXPECT_EQ(runUntilComplete(brightness.refresh()), Brightness::dark);
  portal.reset();
  EXPECT_EQ(runUntilComplete(brightness.refresh()), Brightness::light);
  EXPECT_EQ(changes, (std::vector<Brightness>{Brightness::dark, Brightness::light}));
}

TEST(PlatformBrightnessTest, ReadsTheSettingsPortalOnTheSessionBus) {
  if (!usePrivateSessionBus()) GTEST_SKIP() << "no dbus-daemon";
  {
    // Nobody serves the portal: no answer, quickly.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runUntilComplete(ui::readPortalColorScheme(std::chrono::milliseconds(500))), std::nullopt);
    // The limit given to the read is 500 ms; the wider bound of 2000 ms leaves room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
  }
  FakeSettingsPortal portal("", g_variant_new_uint32(1));
  ASSERT_TRUE(portal.ready());
  EXPECT_EQ(runUntilComplete(ui::readPortalColorScheme(std::chrono::milliseconds(500))), 1u);
}

TEST(PlatformBrightnessTest, PortalAnsweringSomethingElseCountsAsNoAnswer) {
  if (!usePrivateSessionBus()) GTEST_SKIP() << "no dbus-daemon";
  // A string where a uint32 belongs must be rejected by type, not read as a number or taken as
  // "dark".
  FakeSettingsPortal portal("", g_variant_new_string("dark"));
  ASSERT_TRUE(portal.ready());
  EXPECT_EQ(runUntilComplete(ui::readPortalColorScheme(std::chrono::milliseconds(500))), std::nullopt);
}

}  // namespace
}  // namespace lumarex::testing

namespace lumarex::testing {
namespace {

// Turns the default main context without blocking and sleeps 1 ms when nothing was ready, so the
// deadline is still checked on an idle loop. After 3 seconds it returns without reporting
// anything, so callers must assert the outcome themselves.
void waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

TEST(PlatformBrightnessTest, FollowsPortalChangesAndThemeNameChanges) {
  initUiEnvironment();
  if (!usePrivateSessionBus()) GTEST_SKIP() << "no dbus-daemon";
  FakeSettingsPortal portal("", g_variant_new_uint32(0));
  ASSERT_TRUE(portal.ready());

  PlatformBrightness brightness;
  EXPECT_EQ(runUntilComplete(brightness.refresh()), Brightness::light);
  runUntilComplete(brightness.watch());
  // The portal sends from a connection of its own; a call answered after
  // the subscription shows that the bus has taken it.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  // g_bus_get_sync hands out the shared session connection of the process, so this round trip
  // queues behind whatever was sent on it before. Without it, setValue() below could signal before
  // the match rule is in place.
  GVariant* id =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                                  nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (id) g_variant_unref(id);
  g_object_unref(bus);
  std::vector<Brightness> changes;
  // Connected after the first refresh, so the list holds only the changes made from here on.
  brightness.signal_changed().connect([&](Brightness b) { changes.push_back(b); });

  portal.setValue(g_variant_new_uint32(1));
  waitUntil([&] { return !changes.empty(); });
  EXPECT_EQ(changes, (std::vector<Brightness>{Brightness::dark}));

  // "No preference": the GTK theme name decides, now and when it changes.
  portal.setValue(g_variant_new_uint32(0));
  waitUntil([&] { return changes.size() >= 2; });
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita-dark", nullptr);
  waitUntil([&] { return changes.size() >= 3; });
  EXPECT_EQ(changes, (std::vector<Brightness>{Brightness::dark, Brightness::light, Brightness::dark}));
  // GtkSettings is shared by the whole process, so the name is put back. The value is read with no
  // loop turn in between, which means the change must take effect within g_object_set.
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita", nullptr);
  EXPECT_EQ(brightness.value(), Brightness::light);
}

}  // namespace
}  // namespace lumarex::testing
