/*
 * Starts a Python SFTP server as a child process and steers it over its standard input and output.
 * The server first prints a JSON line with its port; after that, command() sends one text line and
 * waits for one JSON line in reply. Both kinds of line pass through readLine(), which keeps
 * unfinished input in pending_ between calls. Because replies are matched to commands only by
 * their order, one command must finish before the next is sent.
 */
#include "servers/storage/async_ssh_peer.hpp"

#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "servers/storage/run_program.hpp"
#include "sftp_fault_server_script.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;

// 24 hex digits give up to 96 random bits. The text has no line break or special character, so it
// fits on one line of a password file or of a program's input.
std::string randomPeerPassword() {
  std::random_device device;
  std::string text;
  const char* digits = "0123456789abcdef";
  for (int i = 0; i < 24; ++i) text += digits[device() % 16];
  return text;
}

AsyncSshPeer::AsyncSshPeer() : folder_("asyncssh", PeerUser::forThisProcess()), password_(randomPeerPassword()) {
  hostKey_ = makeHostKey(folder_, "host_ed25519_key", "ed25519");
  // The password, the key list and the host key are written before the launch because the command
  // line passes their paths.
  folder_.writeFile("password", password_ + "\n");
  folder_.writeFile("authorized_keys", "");
  const fs::path script = folder_.writeFile("sftp_fault_server.py", kSftpFaultServerScript);
  if (!fs::exists("/usr/lib/python3/dist-packages/asyncssh"))
    throw PeerStartError("python3-asyncssh is missing (install python3-asyncssh)");
  auto environment = folder_.environment();
  // asyncssh imports ciphers that the cryptography package warns about.
  environment.emplace_back("PYTHONWARNINGS", "ignore");
  PeerCommand command{.argv = {"/usr/bin/python3", script.string(), "--user", user_, "--password-file",
                               (folder_.path() / "password").string(), "--host-key", hostKey_.privateKey.string(),
                               "--authorized-keys", (folder_.path() / "authorized_keys").string()},
                      .environment = environment,
                      .workingDirectory = folder_.home(),
                      .log = folder_.path() / "server.log",
                      .pipes = true};
  // Looks for the port line without waiting. No complete line yet, text that is not JSON, or an
  // object without "port" all give nullopt; the false argument makes parse report bad JSON without
  // throwing.
  auto portOf = [this](PeerProcess& starting) -> std::optional<int> {
    auto line = readLine(starting.output(), std::chrono::milliseconds(0));
    if (!line) return std::nullopt;
    const auto said = nlohmann::json::parse(*line, nullptr, false);
    if (!said.is_object() || !said.contains("port")) return std::nullopt;
    port_ = said["port"].get<int>();
    return port_;
  };
  // Once the port is known, standard output is left alone, so asking again cannot swallow a reply
  // meant for command().
  auto cachedPort = [this, portOf](PeerProcess& peer) -> std::optional<int> {
    if (port_ > 0) return port_;
    return portOf(peer);
  };
  process_ = launchOnOwnPort(std::move(command), folder_.user(), cachedPort, port_);
}

AsyncSshPeer::~AsyncSshPeer() {
  stop();
}

// Returns the next line without its newline, or nullopt on timeout, end of input or error. One
// read may bring more than a line: from "a\nb" it returns "a" and keeps "b" in pending_ for the
// next call. The deadline covers the whole line, not each read, and a wait of zero takes only what
// is already there.
std::optional<std::string> AsyncSshPeer::readLine(int fd, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd watched{fd, POLLIN, 0};
    // Clamped to zero because poll() treats a negative timeout as waiting for ever.
    if (watched.fd < 0 || poll(&watched, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) return std::nullopt;
    char buffer[512];
    const ssize_t got = read(watched.fd, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

// Throws unless the server replies with an object that contains "done", so a test does not go on
// with a fault that was not set. The line must contain no newline, which would end the command
// early.
void AsyncSshPeer::command(const std::string& line) {
  if (!process_) throw std::runtime_error("the SFTP fault server is stopped");
  const std::string sent = line + "\n";
  // A partial write counts as a failure too, as the server would be left with half a command.
  if (write(process_->input(), sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
    throw std::runtime_error("the SFTP fault server takes no commands\n" + describe());
  const auto answer = readLine(process_->output(), std::chrono::seconds(10));
  const auto said = answer ? nlohmann::json::parse(*answer, nullptr, false) : nlohmann::json();
  if (!said.is_object() || !said.contains("done"))
    throw std::runtime_error("the SFTP fault server did not take \"" + line + "\": " + answer.value_or("no answer") +
                             "\n" + describe());
}

// Works through the file, not through command(); an empty list leaves an empty file.
void AsyncSshPeer::authorizedKeys(const std::vector<std::string>& publicKeys) {
  std::string text;
  for (const auto& key : publicKeys) text += key + "\n";
  folder_.writeFile("authorized_keys", text);
}

void AsyncSshPeer::revoke() {
  command("revoke");
}

// The arguments are joined with spaces: failNext("open", 3, "denied") sends "fail-next open 3
// denied".
void AsyncSshPeer::failNext(const std::string& operation, int code, const std::string& message) {
  command("fail-next " + operation + " " + std::to_string(code) + " " + message);
}

void AsyncSshPeer::shortWrite(std::uint64_t bytes) {
  command("short-write " + std::to_string(bytes));
}

void AsyncSshPeer::stallAfter(std::uint64_t bytes) {
  command("stall-after " + std::to_string(bytes));
}

void AsyncSshPeer::enospcAfter(std::uint64_t bytes) {
  command("enospc-after " + std::to_string(bytes));
}

void AsyncSshPeer::drop() {
  command("drop");
}

void AsyncSshPeer::fileSizeLimit(std::optional<std::uint64_t> bytes) {
  // The server sets its own limit: lowering another user's limit and
  // raising it again would take CAP_SYS_RESOURCE.
  command("file-size-limit " + (bytes ? std::to_string(*bytes) : std::string("none")));
}

std::string AsyncSshPeer::describe() const {
  return process_ ? process_->describe() : "SFTP fault server (stopped)";
}

// Can be called repeatedly, as the destructor does after an explicit stop. With process_ empty,
// command() throws and describe() reports the server as stopped.
void AsyncSshPeer::stop() {
  if (process_) process_->stop();
  process_.reset();
}

}  // namespace lumarex::testing
