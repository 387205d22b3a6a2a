/*
 * Runs a private D-Bus daemon and, on request, a gnome-keyring-daemon inside a temporary folder,
 * and points this process's session bus address at that bus. Control calls go over own_, a
 * separate connection, while session_ is the one GLib shares across the process. The bus has to be
 * up before the keyring, and operations such as pausing or restarting first check that the
 * environment and the shared connection still lead to this bus. A failed construction and a normal
 * destruction take the same way out through shutdown().
 */
#include "servers/secret_service/secret_service_peer.hpp"

#include <glib/gstdio.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace lumarex::testing {
namespace {

namespace fs = std::filesystem;

// Whether every thread of the process sits stopped ("T" in its stat line).
bool allThreadsStopped(const std::string& pid) {
  // If the folder cannot be opened, the loop has no entries and the error is set, so a process
  // that is gone counts as not stopped.
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + pid + "/task", error)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The process name stands in parentheses and may itself hold spaces or a closing one, so the
    // search runs from the end. In "123 (a) b) T 1" the last parenthesis is at index 9 and the
    // state letter at 11. An empty line, as from a thread that has just ended, gives npos and so
    // false.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'T') return false;
  }
  return !error;
}

// Both startKeyring() and unlock() send these bytes, so a keyring created with them can be opened
// again after lock().
constexpr const char* kPassword = "peer-keyring-password";

// The error can be unset, as when dbus-daemon closes its output without printing a line; the
// exception then carries only the given text.
[[noreturn]] void failWith(const std::string& what, const glib::Error& error) {
  throw std::runtime_error(what + (error ? std::string(": ") + error->message : std::string()));
}

// A bus with no service files: nothing is started on demand, so a test sees
// exactly the services it started (no second keyring, no unlock prompter).
std::string busConfig(const fs::path& runtime) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir=" +
         runtime.string() +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// Floating arguments are consumed by the call, so callers pass fresh variants and free nothing. A
// reply of another type than replyType counts as a failure, and so does silence for 10000 ms,
// which is what a daemon stopped by pause() would give.
glib::Variant call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
                   GVariant* arguments, const char* replyType) {
  glib::Error error;
  glib::Variant reply(g_dbus_connection_call_sync(bus, name, path, interface, method, arguments,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, error.out()));
  if (!reply) failWith(std::string("D-Bus call ") + method + " failed", error);
  return reply;
}

}  // namespace

SecretServicePeer::SecretServicePeer(Options options) {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/lumarex-keyring-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot make the peer's folder");
  root_ = pattern;
  home_ = root_ / "home";
  for (const char* dir : {"home", "data", "run"}) {
    fs::create_directories(root_ / dir);
    fs::permissions(root_ / dir, fs::perms::owner_all);
  }
  // Saved before startBus() overwrites the variable. If it was unset, previousAddress_ stays empty
  // and shutdown() removes the variable again.
  if (const char* previous = g_getenv("DBUS_SESSION_BUS_ADDRESS")) previousAddress_ = previous;
  try {
    startBus();
    if (options.startKeyring) startKeyring(options.unlock);
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the daemons, folder
    // and environment are cleaned up here.
    shutdown();
    throw;
  }
}

SecretServicePeer::~SecretServicePeer() {
  shutdown();
}

// Has to work from a half-built state: each connection is checked first, stop() ignores an empty
// process, and errors on the way are dropped so that the later steps still run.
void SecretServicePeer::shutdown() {
  // The shared connection is closed first and told not to end the process
  // when its bus goes away.
  if (session_) g_dbus_connection_close_sync(session_.get(), nullptr, nullptr);
  session_.reset();
  if (own_) g_dbus_connection_close_sync(own_.get(), nullptr, nullptr);
  own_.reset();
  // The keyring goes first, while the bus it is connected to still runs.
  stop(keyring_);
  stop(bus_);
  if (previousAddress_) {
    g_setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), true);
  } else {
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  std::error_code ignored;
  if (!root_.empty()) fs::remove_all(root_, ignored);
  root_.clear();
}

void SecretServicePeer::startBus() {
  const fs::path config = root_ / "bus.conf";
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the daemon reads it.
  std::ofstream(config) << busConfig(root_ / "run");
  glib::Object<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
  g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
  glib::Error error;
  const std::string configArgument = "--config-file=" + config.string();
  // With --nofork the daemon stays our direct child, so the signal and wait in stop() reach the
  // real process.
  bus_ = glib::Object<GSubprocess>(g_subprocess_launcher_spawn(
      launcher.get(), error.out(), "dbus-daemon", configArgument.c_str(), "--nofork", "--print-address=1", nullptr));
  if (!bus_) failWith("cannot start dbus-daemon", error);
  glib::Object<GDataInputStream> lines(g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus_.get())));
  // Blocks until the daemon prints its address, which also serves as the sign that the bus is
  // ready for connections.
  glib::Chars address(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, error.out()));
  if (!address) failWith("dbus-daemon printed no address", error);
  address_ = address.get();

  // This connection is not the one g_bus_get_sync hands out, so control calls do not depend on the
  // shared one. The message bus flag makes GLib send the initial Hello, without which the bus
  // would not serve it.
  own_ = glib::Object<GDBusConnection>(g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!own_) failWith("cannot connect to the peer's bus", error);

  // The variable must be set before the next call, because GLib reads it when it creates the
  // shared connection. If the process already holds a shared connection to another bus, GLib
  // returns that one and requireOwnBus() throws.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), true);
  session_ = glib::Object<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!session_) failWith("cannot reach the session bus", error);
  g_dbus_connection_set_exit_on_close(session_.get(), false);
  requireOwnBus();
}

void SecretServicePeer::startKeyring(bool unlock) {
  requireOwnBus();
  glib::Object<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE)));
  g_subprocess_launcher_set_stderr_file_path(launcher.get(), (root_ / "keyring.log").c_str());
  // These folders keep the daemon's files under root_ and away from the user's own keyring. They
  // stay the same across restart(), so a new daemon finds what the earlier one stored.
  g_subprocess_launcher_setenv(launcher.get(), "HOME", home_.c_str(), true);
  g_subprocess_launcher_setenv(launcher.get(), "XDG_DATA_HOME", (root_ / "data").c_str(), true);
  g_subprocess_launcher_setenv(launcher.get(), "XDG_RUNTIME_DIR", (root_ / "run").c_str(), true);
  g_subprocess_launcher_setenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS", address_.c_str(), true);
  g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
  g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
  glib::Error error;
  if (unlock) {
    keyring_ = glib::Object<GSubprocess>(g_subprocess_launcher_spawn(launcher.get(), error.out(),
                                                                     "gnome-keyring-daemon", "--foreground", "--unlock",
                                                                     "--components=secrets", nullptr));
  } else {
    keyring_ = glib::Object<GSubprocess>(g_subprocess_launcher_spawn(
        launcher.get(), error.out(), "gnome-keyring-daemon", "--foreground", "--components=secrets", nullptr));
  }
  if (!keyring_) failWith("cannot start gnome-keyring-daemon", error);
  // The pipe belongs to the subprocess object and is not released here.
  GOutputStream* input = g_subprocess_get_stdin_pipe(keyring_.get());
  gsize written = 0;
  // Only the 21 characters are sent, with no newline or closing zero that would become part of the
  // password. The daemon reads until end of input, so the close below is what completes the
  // unlock.
  if (unlock && !g_output_stream_write_all(input, kPassword, strlen(kPassword), &written, nullptr, error.out()))
    failWith("cannot hand the password to gnome-keyring-daemon", error);
  if (!g_output_stream_close(input, nullptr, error.out()))
    failWith("cannot close the input of gnome-keyring-daemon", error);

  // Spawning returns before the daemon has claimed its name on the bus, so calls sent now could
  // find no owner. A daemon that exits early is noticed only when the 20 seconds are over.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!nameOwned()) {
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("gnome-keyring-daemon did not come up");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The question goes to the bus and not to the keyring, so it is answered even while the daemon is
// paused or gone.
bool SecretServicePeer::nameOwned() const {
  auto reply = call(own_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                    g_variant_new("(s)", kSecretsName), "(b)");
  // GLib writes a gboolean, which is an int; a C++ bool would be too small for it.
  gboolean owned = false;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

std::string SecretServicePeer::busId(GDBusConnection* connection) const {
  auto reply = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                    nullptr, "(s)");
  // The pointer borrows from the reply, and the return copies the text before the reply is
  // released.
  const char* id = nullptr;
  g_variant_get(reply.get(), "(&s)", &id);
  return id;
}

void SecretServicePeer::requireOwnBus() const {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || address_ != address)
    throw std::runtime_error("the session bus in the environment is not the secret service peer's");
  // A matching address is not enough, since the shared connection may have been made under an
  // earlier value; equal bus ids show that both connections end at the same daemon. The closed
  // check comes first because busId() would otherwise fail with a less clear D-Bus error.
  if (!session_ || g_dbus_connection_is_closed(session_.get()) || busId(session_.get()) != busId(own_.get()))
    throw std::runtime_error("this process's session bus is not the secret service peer's");
}

std::string SecretServicePeer::defaultCollection() const {
  requireOwnBus();
  auto alias = call(own_.get(), kSecretsName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                    g_variant_new("(s)", "default"), "(o)");
  const char* collection = nullptr;
  g_variant_get(alias.get(), "(&o)", &collection);
  // An object path cannot be empty, so the service answers "/" when the alias names no collection.
  if (std::string(collection) == "/") throw std::runtime_error("the keyring has no default collection");
  return collection;
}

void SecretServicePeer::lock() {
  const std::string collection = defaultCollection();
  // The "^ao" format reads paths up to the null pointer, so the terminator is required.
  const char* objects[] = {collection.c_str(), nullptr};
  call(own_.get(), kSecretsName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
       g_variant_new("(^ao)", objects), "(aoo)");
}

void SecretServicePeer::unlock() {
  const std::string collection = defaultCollection();
  // The daemon's own unlock call takes the password over a plain session;
  // the standard Unlock would need a prompter, which no test runs.
  auto opened = call(own_.get(), kSecretsName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                     "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
  glib::Variant output;
  const char* session = nullptr;
  // The session path points into the opened reply, which therefore has to live until the unlock
  // call below has been built.
  g_variant_get(opened.get(), "(v&o)", output.out(), &session);
  // A plain session has no cipher parameters, so that field of the secret is an empty byte array,
  // followed by the password bytes and the content type.
  GVariant* none = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
  GVariant* password = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, strlen(kPassword), 1);
  call(own_.get(), kSecretsName, "/org/freedesktop/secrets",
       "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
       g_variant_new("(o(o@ay@ays))", collection.c_str(), session, none, password, "text/plain"), "()");
}

void SecretServicePeer::pause() {
  requireOwnBus();
  if (!keyring_) throw std::runtime_error("no keyring daemon to pause");
  g_subprocess_send_signal(keyring_.get(), SIGSTOP);
  // Set before the wait, so that stop() still resumes the daemon if the wait below throws.
  paused_ = true;
  // The signal only asks: a thread that is running finishes what it is doing
  // first, and could still answer a call sent right now.
  const std::string pid = g_subprocess_get_identifier(keyring_.get());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!allThreadsStopped(pid)) {
    if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the keyring daemon did not stop");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// There is no requireOwnBus() here because stop() calls this during shutdown, when both
// connections are already closed. Continuing a process that is not stopped does no harm.
void SecretServicePeer::resume() {
  if (!keyring_) return;
  g_subprocess_send_signal(keyring_.get(), SIGCONT);
  paused_ = false;
}

// Ends the daemon with SIGTERM and waits for it, while the bus stays up. Later keyring calls fail
// for lack of an owner until restart() starts a new daemon.
void SecretServicePeer::kill() {
  requireOwnBus();
  stop(keyring_);
}

void SecretServicePeer::restart(bool unlock) {
  requireOwnBus();
  // Does nothing after kill(), so restart() works from there too.
  stop(keyring_);
  // The name goes with the daemon; the new one must own it again.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Without this wait, startKeyring() could take the old daemon's name for a sign that the new one
  // is ready.
  while (nameOwned()) {
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("gnome-keyring-daemon did not go");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  startKeyring(unlock);
}

bool SecretServicePeer::locked() const {
  const std::string collection = defaultCollection();
  auto reply = call(own_.get(), kSecretsName, collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), "(v)");
  // The property arrives wrapped in a variant; unpacking it gives a reference of our own, which
  // this wrapper releases.
  glib::Variant value;
  g_variant_get(reply.get(), "(v)", value.out());
  return g_variant_get_boolean(value.get());
}

// Counts the object paths in the collection's Items property without opening an item, so two paths
// give 2 and an empty array gives 0.
int SecretServicePeer::itemCount() const {
  const std::string collection = defaultCollection();
  auto reply = call(own_.get(), kSecretsName, collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Items"), "(v)");
  glib::Variant value;
  g_variant_get(reply.get(), "(v)", value.out());
  return static_cast<int>(g_variant_n_children(value.get()));
}

void SecretServicePeer::stop(glib::Object<GSubprocess>& process) {
  if (!process) return;
  // A stopped process keeps SIGTERM pending until it continues, so without the resume the wait
  // below would never return. The addresses are compared because paused_ speaks only for the
  // keyring, not for the bus.
  if (&process == &keyring_ && paused_) resume();
  g_subprocess_send_signal(process.get(), SIGTERM);
  // Waiting here means the process has ended before the caller goes on to remove its folder or
  // start a successor.
  g_subprocess_wait(process.get(), nullptr, nullptr);
  process.reset();
}

}  // namespace lumarex::testing
