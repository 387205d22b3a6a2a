/*
 * Holds what the WebDAV test servers share: the folder with its "root", the password file, and
 * stopping and restarting the process. A derived class supplies start(), which launches the server
 * with the current settings.
 */
#include "servers/storage/dav_peer.hpp"

#include "servers/storage/async_ssh_peer.hpp"
#include "servers/storage/run_program.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;

// Does not start the server: a virtual call from here would not reach the derived class, so that
// class's constructor calls start().
DavPeer::DavPeer(const std::string& name) : folder_(name, PeerUser::forThisProcess()) {
  folder_.makeFolder("root");
  writePasswordFile(randomPeerPassword());
}

DavPeer::~DavPeer() = default;

std::string DavPeer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void DavPeer::writePasswordFile(const std::string& password) {
  const fs::path file = folder_.path() / "htpasswd";
  const fs::path temporary = folder_.path() / "htpasswd.new";
  // With -i the password arrives on standard input and stays out of the argument list, which the
  // error message below repeats.
  const std::vector<std::string> argv{"/usr/bin/htpasswd", "-c", "-i", "-m", temporary.string(), user_};
  if (!fs::exists(argv.front())) throw PeerStartError("/usr/bin/htpasswd is missing (install apache2-utils)");
  const auto result = runProgram({.argv = argv, .input = password + "\n"});
  if (!result.ok()) throw PeerStartError("htpasswd failed: " + commandLine(argv) + "\n" + result.output);
  // Ownership is settled before the rename, so the final name never refers to a file that still
  // lacks it.
  folder_.user().own(temporary.string());
  fs::rename(temporary, file);
  // Updated last, so a failure above leaves password_ matching the file still in use.
  password_ = password;
}

void DavPeer::restartWithPassword(const std::string& password) {
  writePasswordFile(password);
  restart();
}

// The limit is only stored here and takes effect when the restart launches a new process.
void DavPeer::fileSizeLimit(std::optional<std::uint64_t> bytes) {
  fileSizeLimit_ = bytes;
  restart();
}

void DavPeer::restart() {
  if (process_) process_->stop();
  // Cleared before start(), so if that throws, describe() reports a stopped server and not the old
  // process.
  process_.reset();
  start();
}

std::string DavPeer::describe() const {
  return process_ ? process_->describe() : name() + " (stopped)";
}

void DavPeer::stop() {
  if (process_) process_->stop();
  process_.reset();
}

}  // namespace lumarex::testing
