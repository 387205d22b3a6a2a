#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "servers/storage/peer_user.hpp"

namespace lumarex::testing {

// How to start one peer server: an argument vector whose first word is an
// absolute path (no shell), its whole environment, its working folder and
// the log file that takes its standard output and error.
struct PeerCommand {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> environment;
  std::filesystem::path workingDirectory;
  std::filesystem::path log;
  // RLIMIT_FSIZE for the server and everything it starts, with SIGXFSZ
  // ignored, so that a write past it fails with EFBIG as on a full disk.
  std::optional<std::uint64_t> fileSizeLimit;
  // Standard input and output as pipes to this process (a server that takes
  // commands); otherwise input is /dev/null and output goes to the log.
  bool pipes = false;
};

// A peer that could not be started, with its command and log.
class PeerStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One running peer server in a process group of its own, started as the
// peer user (through setpriv when this process is root), ended by its
// recorded id when stopped or destroyed: SIGTERM to it, its group and every
// process it started, SIGKILL after 2 s. Never stopped by name.
class PeerProcess {
 public:
  PeerProcess(PeerCommand command, const PeerUser& user);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  void stop();
  // Whether it has not ended yet.
  bool running();
  pid_t pid() const { return pid_; }
  // Every process it started that still lives (its per-connection children).
  std::vector<pid_t> descendants() const;
  // The command as started (setpriv included) and the end of its log.
  std::string describe() const;
  const std::vector<std::string>& argv() const { return argv_; }
  const std::filesystem::path& log() const { return command_.log; }

  // With `pipes`: the server's standard input and output.
  int input() const { return input_; }
  int output() const { return output_; }

  // The TCP ports it (or a process it started) listens on; throws when any
  // of its listening sockets is bound beyond 127.0.0.1.
  std::vector<int> loopbackPorts() const;

 private:
  PeerCommand command_;
  std::vector<std::string> argv_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int input_ = -1;
  int output_ = -1;
};

// Picks the port a peer is asked to listen on.
using PortPicker = std::function<int()>;

// A loopback port that nothing listens on right now.
int freeLoopbackPort();

// Starts `make(port)` and waits, 10 s at most in all, until the peer itself
// listens on that port of 127.0.0.1 and it answers. A peer that ends first
// (its port was taken meanwhile, or it refused its configuration) is started
// again on another port, three times in all; then, or after the 10 s, the
// failure carries the command and the log.
std::unique_ptr<PeerProcess> launchOnPort(const std::function<PeerCommand(int port)>& make, const PeerUser& user,
                                          int& port, const PortPicker& pick = freeLoopbackPort);

// Starts a server that takes port 0 and says which it got: `portOf` reads
// the port from it (nullopt: not yet). Waits as launchOnPort does.
std::unique_ptr<PeerProcess> launchOnOwnPort(PeerCommand command, const PeerUser& user,
                                             const std::function<std::optional<int>(PeerProcess&)>& portOf, int& port);

// The processes started by the peers of this program (and their children)
// that still live, described; and any other child this program still has.
// Empty when nothing leaked.
std::vector<std::string> livePeerProcesses();
// Ends what livePeerProcesses() lists.
void endPeerProcesses();

}  // namespace lumarex::testing
