#include "servers/storage/sshd_peer.hpp"

#include <signal.h>

#include <fstream>
#include <thread>

#include "servers/storage/run_program.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

SshdPeer::SshdPeer(const PortPicker& pick) : folder_("sshd", PeerUser::forThisProcess()) {
  hostKeys_ = makeHostKeys(folder_, "host0");
  folder_.makeFolder("files");
  folder_.writeFile("authorized_keys", "");
  start(pick);
}

SshdPeer::~SshdPeer() {
  stop();
}

std::string SshdPeer::config() const {
  const fs::path root = folder_.path();
  std::string text;
  text += "Port " + std::to_string(port_) + "\n";
  text += "ListenAddress 127.0.0.1\n";
  text += "HostKey " + hostKeys_.ed25519.privateKey.string() + "\n";
  text += "HostKey " + hostKeys_.rsa.privateKey.string() + "\n";
  text += "AuthorizedKeysFile " + (root / "authorized_keys").string() + "\n";
  text += "PidFile " + (root / "sshd.pid").string() + "\n";
  text += "StrictModes no\n";
  text += "UsePAM no\n";
  text += "PasswordAuthentication no\n";
  text += "KbdInteractiveAuthentication no\n";
  text += "PubkeyAuthentication yes\n";
  text += "AllowUsers " + folder_.user().name + "\n";
  text += "Subsystem sftp internal-sftp\n";
  text += "LogLevel DEBUG1\n";
  if (loginGraceTime_) text += "LoginGraceTime " + std::to_string(loginGraceTime_->count()) + "\n";
  if (!ciphers_.empty()) {
    std::string list;
    for (const auto& name : ciphers_) list += (list.empty() ? "" : ",") + name;
    text += "Ciphers " + list + "\n";
  }
  return text;
}

void SshdPeer::start(const PortPicker& pick) {
  const fs::path configFile = folder_.path() / "sshd_config";
  const fs::path logFile = folder_.path() / "sshd.log";
  auto environment = folder_.environment();
  // nobody's shadow entry is out of its reach; nss-systemd would then make
  // up a locked one, and sshd (without PAM) refuses locked accounts.
  environment.emplace_back("SYSTEMD_NSS_BYPASS_SYNTHETIC", "1");
  auto make = [&](int port) {
    port_ = port;
    folder_.writeFile(configFile.filename(), config());
    std::vector<std::string> check = folder_.user().prefix();
    check.insert(check.end(), {kSshd, "-t", "-f", configFile.string()});
    if (!fs::exists(kSshd))
      throw PeerStartError(std::string(kSshd) + " is missing (install openssh-server)\ncommand: " + commandLine(check));
    const auto checked = runProgram({.argv = check, .environment = environment, .limit = std::chrono::seconds(10)});
    if (!checked.ok())
      throw PeerStartError("sshd refused its configuration\ncommand: " + commandLine(check) + "\n" + checked.output +
                           "\nconfiguration:\n" + config());
    return PeerCommand{.argv = {kSshd, "-D", "-e", "-f", configFile.string()},
                       .environment = environment,
                       .workingDirectory = folder_.path(),
                       .log = logFile,
                       .fileSizeLimit = fileSizeLimit_};
  };
  process_ = launchOnPort(make, folder_.user(), port_, pick);
}

void SshdPeer::restart() {
  const int port = port_;
  if (process_) process_->stop();
  process_.reset();
  start([port] { return port; });
}

std::string SshdPeer::knownHosts() const {
  return knownHostsLine(hostKeys_.ed25519, port_) + "\n" + knownHostsLine(hostKeys_.rsa, port_) + "\n";
}

void SshdPeer::authorizedKeys(const std::vector<std::string>& publicKeys) {
  std::string text;
  for (const auto& key : publicKeys) text += key + "\n";
  folder_.writeFile("authorized_keys", text);
}

HostKeys SshdPeer::newHostKeys() {
  return makeHostKeys(folder_, "host" + std::to_string(++generation_));
}

void SshdPeer::restartWithHostKey(const HostKeys& keys) {
  hostKeys_ = keys;
  restart();
}

void SshdPeer::killSessions() {
  if (!process_) return;
  auto sessions = process_->descendants();
  for (pid_t pid : sessions) kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!process_->descendants().empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (pid_t pid : process_->descendants()) kill(pid, SIGKILL);
}

int SshdPeer::sessions() const {
  return process_ ? static_cast<int>(process_->descendants().size()) : 0;
}

void SshdPeer::loginGraceTime(std::chrono::seconds seconds) {
  loginGraceTime_ = seconds;
  restart();
}

void SshdPeer::ciphers(const std::vector<std::string>& names) {
  ciphers_ = names;
  restart();
}

void SshdPeer::fileSizeLimit(std::optional<std::uint64_t> bytes) {
  fileSizeLimit_ = bytes;
  restart();
}

std::string SshdPeer::log() const {
  return readText(folder_.path() / "sshd.log");
}

int SshdPeer::authAttempts() const {
  const std::string text = log();
  int count = 0;
  for (auto at = text.find("userauth-request"); at != std::string::npos; at = text.find("userauth-request", at + 1))
    ++count;
  return count;
}

std::string SshdPeer::describe() const {
  return process_ ? process_->describe() : "sshd (stopped)";
}

void SshdPeer::stop() {
  if (process_) process_->stop();
  process_.reset();
}

}  // namespace lumarex::testing
