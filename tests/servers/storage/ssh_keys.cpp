#include "servers/storage/ssh_keys.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "servers/storage/run_program.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kKeygen = "/usr/bin/ssh-keygen";

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

void keygen(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kKeygen);
  const auto result = runProgram({.argv = arguments});
  if (!result.ok()) throw std::runtime_error("ssh-keygen failed: " + commandLine(arguments) + "\n" + result.output);
}

std::string fingerprintOf(const fs::path& publicKey) {
  const std::vector<std::string> arguments{kKeygen, "-l", "-E", "sha256", "-f", publicKey.string()};
  const auto result = runProgram({.argv = arguments});
  std::istringstream words(result.output);
  std::string bits, fingerprint;
  words >> bits >> fingerprint;
  if (!result.ok() || !fingerprint.starts_with("SHA256:"))
    throw std::runtime_error("ssh-keygen gave no fingerprint: " + result.output);
  return fingerprint;
}

}  // namespace

HostKey makeHostKey(const PeerFolder& folder, const std::string& name, const std::string& type) {
  HostKey key;
  key.privateKey = folder.path() / name;
  std::error_code ignored;
  fs::remove(key.privateKey, ignored);
  fs::remove(key.privateKey.string() + ".pub", ignored);
  std::vector<std::string> arguments{"-q", "-t", type, "-N", "", "-C", "lumarex-test-host", "-f", key.privateKey};
  if (type == "rsa") arguments.insert(arguments.end(), {"-b", "2048"});
  keygen(arguments);
  key.publicKey = trimmed(readText(key.privateKey.string() + ".pub"));
  key.type = key.publicKey.substr(0, key.publicKey.find(' '));
  key.fingerprint = fingerprintOf(key.privateKey.string() + ".pub");
  folder.user().own(key.privateKey.string());
  folder.user().own(key.privateKey.string() + ".pub");
  return key;
}

HostKeys makeHostKeys(const PeerFolder& folder, const std::string& prefix) {
  return {makeHostKey(folder, prefix + "_ed25519_key", "ed25519"), makeHostKey(folder, prefix + "_rsa_key", "rsa")};
}

ClientKey makeClientKey(const fs::path& folder, const std::string& name, ClientKeyFormat format,
                        const std::string& passphrase) {
  ClientKey key;
  key.privateKey = folder / name;
  key.passphrase = passphrase;
  std::error_code ignored;
  fs::remove(key.privateKey, ignored);
  fs::remove(key.privateKey.string() + ".pub", ignored);
  std::vector<std::string> arguments{"-q", "-N", passphrase, "-C", "lumarex-test-client", "-f", key.privateKey};
  switch (format) {
    case ClientKeyFormat::openSshEd25519:
      arguments.insert(arguments.end(), {"-t", "ed25519"});
      break;
    case ClientKeyFormat::pemRsa:
      arguments.insert(arguments.end(), {"-t", "rsa", "-b", "2048", "-m", "PEM"});
      break;
    case ClientKeyFormat::pkcs8Rsa:
      arguments.insert(arguments.end(), {"-t", "rsa", "-b", "2048", "-m", "PKCS8"});
      break;
  }
  keygen(arguments);
  key.privateText = readText(key.privateKey);
  key.publicKey = trimmed(readText(key.privateKey.string() + ".pub"));
  return key;
}

std::string knownHostsLine(const HostKey& key, int port) {
  const auto space = key.publicKey.find(' ', key.publicKey.find(' ') + 1);
  return "[127.0.0.1]:" + std::to_string(port) + " " + key.publicKey.substr(0, space);
}

}  // namespace lumarex::testing
