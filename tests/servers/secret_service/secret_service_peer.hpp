#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/glib_handles.hpp"

namespace lumarex::testing {

// The real keyring daemon for tests: a message bus of its own and
// gnome-keyring's secret service on it, with a temporary home, data and
// runtime folder, unlocked with a password of the test's (or, as after an
// automatic login, left locked). The bus has no prompter: an unlock prompt
// ends at once as if the user had cancelled it. The process's
// session bus address is pointed at that bus while the peer lives, and the
// peer refuses to go on unless the session bus this process talks to is its
// own, so no test can reach a developer's keyring. Both processes are
// stopped by their ids when the peer goes.
class SecretServicePeer {
 public:
  struct Options {
    // Off: the bus alone, with no secret service on it.
    bool startKeyring = true;
    // Off: the daemon starts without the password, its login keyring
    // locked since the start (as in a session that logged in automatically).
    bool unlock = true;
  };

  SecretServicePeer() : SecretServicePeer(Options()) {}
  // Throws std::runtime_error when either process cannot be started.
  explicit SecretServicePeer(Options options);
  ~SecretServicePeer();
  SecretServicePeer(const SecretServicePeer&) = delete;
  SecretServicePeer& operator=(const SecretServicePeer&) = delete;

  const std::string& busAddress() const { return address_; }
  const std::filesystem::path& home() const { return home_; }

  // Locks the default collection, as the desktop does at a screen lock.
  void lock();
  // Unlocks it again with the peer's password, as the user does at the
  // desktop's prompt.
  void unlock();
  // Stops and continues the daemon (SIGSTOP, SIGCONT): calls get no answer
  // while it is paused.
  void pause();
  void resume();
  // Ends the daemon; the bus stays.
  void kill();
  // Ends the daemon and starts it again on the same keyring files, with the
  // password or without it.
  void restart(bool unlock);
  // Whether the default collection is locked, as the daemon says now.
  bool locked() const;
  // The number of items the daemon holds in the default collection, locked
  // or not: what a test checks to know nothing was deleted.
  int itemCount() const;

  // Throws unless the environment's session bus address, and the bus this
  // process's shared session connection reaches, are the peer's.
  void requireOwnBus() const;

  static inline constexpr const char* kSecretsName = "org.freedesktop.secrets";

 private:
  void shutdown();
  void startBus();
  void startKeyring(bool unlock);
  bool nameOwned() const;
  std::string defaultCollection() const;
  std::string busId(GDBusConnection* connection) const;
  void stop(glib::Object<GSubprocess>& process);

  std::filesystem::path root_;
  std::filesystem::path home_;
  std::string address_;
  std::optional<std::string> previousAddress_;
  glib::Object<GSubprocess> bus_;
  glib::Object<GSubprocess> keyring_;
  glib::Object<GDBusConnection> own_;      // the peer's private connection
  glib::Object<GDBusConnection> session_;  // the process's shared session connection
  bool paused_ = false;
};

}  // namespace lumarex::testing
