/*
 * Checks the network kind that IoNetworkStatusMonitor reports from NetworkManager's list of active
 * connections. SetUp starts a private bus and opens one connection, which the test's own calls and
 * the monitor share. startMock puts the service on that bus and must come before connections are
 * added or removed, since those helpers call the mock. Tests read the kind by asking for the
 * current one or by collecting what the change signal sends.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/async.hpp"
#include "services/network/network_manager_connectivity.hpp"
#include "services/network/network_status_monitor.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

using namespace std::chrono_literals;
using T = NetworkTransport;

constexpr const char* kName = "org.freedesktop.NetworkManager";
constexpr const char* kPath = "/org/freedesktop/NetworkManager";

using testing::waitFor;

// A message bus of the test's own with the NetworkManager mock of
// python3-dbusmock on it, started and stopped by the test.
class MockNetworkManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GError* error = nullptr;
    // The daemon prints the address it listens on to its standard output; reading that line blocks
    // until it is there, so no other wait is needed.
    daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session", "--nofork",
                               "--print-address=1", nullptr);
    ASSERT_NE(daemon_, nullptr) << error->message;
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    char* address = g_data_input_stream_read_line(lines, nullptr, nullptr, &error);
    g_object_unref(lines);
    ASSERT_NE(address, nullptr);
    address_ = address;
    g_free(address);
    // The message bus flag makes GIO greet the bus on connecting, which the daemon requires before
    // it takes other calls.
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(bus_, nullptr) << error->message;
  }

  // Also runs when SetUp stopped halfway, so each part is checked before it is released. The mock
  // goes first, while the bus it sits on still runs.
  void TearDown() override {
    stopMock();
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (daemon_) {
      g_subprocess_force_exit(daemon_);
      g_subprocess_wait(daemon_, nullptr, nullptr);
      g_object_unref(daemon_);
    }
  }

  bool nameOwned() {
    // Asks the bus daemon and not the mock, so it works before the mock is up. A failed call
    // counts as not owned.
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kName),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = false;
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    return owned;
  }

  void startMock() {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
    // Puts the mock on the private bus and not on the user's session bus.
    g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", address_.c_str(), true);
    GError* error = nullptr;
    mock_ = g_subprocess_launcher_spawn(launcher, &error, "/usr/bin/python3", "-m", "dbusmock", "--session",
                                        "--template", "networkmanager", nullptr);
    g_object_unref(launcher);
    ASSERT_NE(mock_, nullptr) << error->message;
    // The spawn returns before Python has claimed the name; calls made earlier would find no
    // service.
    ASSERT_TRUE(waitFor([&] { return nameOwned(); }));
  }

  void stopMock() {
    if (!mock_) return;
    g_subprocess_force_exit(mock_);
    g_subprocess_wait(mock_, nullptr, nullptr);
    g_object_unref(mock_);
    // Cleared so that TearDown can call this again after a test has already stopped the mock.
    mock_ = nullptr;
  }

  void callMock(const char* method, GVariant* arguments) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, kName, kPath, "org.freedesktop.DBus.Mock", method, arguments,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    // Ends just this helper on failure; the test that called it runs on, marked as failed.
    ASSERT_NE(reply, nullptr) << error->message;
    g_variant_unref(reply);
  }

  // Adds an active connection of a NetworkManager type and lists it.
  void addActive(const std::string& name, const std::string& type, guint32 state = 2) {
    auto path = std::string(kPath) + "/ActiveConnection/" + name;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "Type", g_variant_new_string(type.c_str()));
    g_variant_builder_add(&properties, "{sv}", "State", g_variant_new_uint32(state));
    g_variant_builder_add(&properties, "{sv}", "Vpn", g_variant_new_boolean(type == "vpn"));
    callMock("AddObject", g_variant_new("(ssa{sv}a(ssss))", path.c_str(),
                                        "org.freedesktop.NetworkManager.Connection.Active", &properties, nullptr));
    active_.push_back(path);
    // Listed after the object exists, so whoever follows the new path finds it. removeActive goes
    // the other way round for the same reason.
    publishActive();
  }

  void removeActive(const std::string& name) {
    auto path = std::string(kPath) + "/ActiveConnection/" + name;
    std::erase(active_, path);
    publishActive();
    callMock("RemoveObject", g_variant_new("(o)", path.c_str()));
  }

  void publishActive() {
    GVariantBuilder paths;
    // The type is given, so the list can also be empty, as after the last removal.
    g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
    for (const auto& p : active_) g_variant_builder_add(&paths, "o", p.c_str());
    callMock("SetProperty", g_variant_new("(sssv)", kPath, "org.freedesktop.NetworkManager", "ActiveConnections",
                                          g_variant_builder_end(&paths)));
  }

  T current(NetworkStatusMonitor& monitor) { return runUntilComplete(monitor.currentTransport()); }

  GSubprocess* daemon_ = nullptr;
  GSubprocess* mock_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::string address_;
  std::vector<std::string> active_;
};

TEST_F(MockNetworkManagerTest, WithoutNetworkManagerTheKindIsUnknown) {
  // The bus runs but nobody owns the name. That is unknown and not offline, which is kept for a
  // service with no usable connection.
  IoNetworkStatusMonitor monitor(std::make_shared<NetworkManagerConnectivity>(bus_));
  EXPECT_EQ(current(monitor), T::unknown);
}

TEST_F(MockNetworkManagerTest, ReportsWifiWithVpnAndOfflineAfterRemoval) {
  startMock();
  IoNetworkStatusMonitor monitor(std::make_shared<NetworkManagerConnectivity>(bus_));
  std::vector<T> seen;
  monitor.onTransportChanged().connect([&](T t) { seen.push_back(t); });
  EXPECT_EQ(current(monitor), T::offline);
  // Let the watch take its base reading and subscribe.
  waitFor([] { return false; }, 300ms);

  addActive("wifi", "802-11-wireless");
  ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen.back(), T::wifi);

  addActive("vpn", "vpn");
  ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen.back(), T::wifi);  // another list, the same kind
  EXPECT_EQ(current(monitor), T::wifi);

  // A listener that joins now hears only what comes next.
  std::vector<T> late;
  monitor.onTransportChanged().connect([&](T t) { late.push_back(t); });

  removeActive("wifi");
  ASSERT_TRUE(waitFor([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen.back(), T::vpnOrOther);
  removeActive("vpn");
  ASSERT_TRUE(waitFor([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen.back(), T::offline);
  // seen holds wifi, wifi, vpnOrOther, offline; late joined after the second and holds the last
  // two.
  EXPECT_EQ(late, (std::vector<T>{T::vpnOrOther, T::offline}));
  EXPECT_EQ(current(monitor), T::offline);

  stopMock();
  EXPECT_EQ(current(monitor), T::unknown);
}

TEST_F(MockNetworkManagerTest, KindsOfActivatedConnectionsOnly) {
  startMock();
  IoNetworkStatusMonitor monitor(std::make_shared<NetworkManagerConnectivity>(bus_));
  addActive("lo", "loopback");
  addActive("modem", "gsm");
  EXPECT_EQ(current(monitor), T::mobile);
  addActive("cable", "802-3-ethernet");
  // With cable and modem both active, the cable decides.
  EXPECT_EQ(current(monitor), T::ethernet);
  addActive("wifi", "802-11-wireless", 1);  // still activating
  EXPECT_EQ(current(monitor), T::ethernet);
  removeActive("cable");
  removeActive("modem");
  // What is left is the loopback and the wifi in state 1, and neither counts.
  EXPECT_EQ(current(monitor), T::offline);
}

}  // namespace
}  // namespace lumarex
