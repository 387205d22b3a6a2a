/*
 * Builds command lines for the system's sftp, ssh and curl and runs sftp and curl as clients of
 * test servers, keeping the files they use in one temporary folder. The SFTP side writes known
 * hosts and batch commands there before naming them in the arguments. The HTTP side lets curl save
 * body and headers there, then reads them back next to the status that curl prints. File names in
 * the folder are fixed, so calls sharing a ClientFolder overwrite each other's files and must not
 * overlap.
 */
#include "storage_clients.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace lumarex::testing {

namespace fs = std::filesystem;

ClientFolder::ClientFolder() {
  // mkdtemp fills in the six X in place, so the pattern has to be a writable string; it creates
  // the folder with mode 0700.
  std::string pattern = "/tmp/lumarex-client-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a client folder");
  path_ = pattern;
}

ClientFolder::~ClientFolder() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path ClientFolder::write(const std::string& name, const std::string& content) const {
  const fs::path file = path_ / name;
  std::ofstream(file, std::ios::binary) << content;
  // ssh refuses a private key that others can read. The temporary stream above is already closed
  // here, so the content is on file.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  return file;
}

std::string ClientFolder::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

std::vector<std::pair<std::string, std::string>> clientEnvironment(const ClientFolder& client) {
  return {{"PATH", "/usr/bin:/bin"}, {"HOME", client.path().string()}, {"LANG", "C.UTF-8"}};
}

std::vector<std::string> sshOptions(const ClientFolder& client, const SftpTarget& target, const ClientKey& key) {
  const fs::path knownHosts = client.write("known_hosts", target.knownHosts);
  // An empty config, no agent and IdentitiesOnly leave only the given key to offer. BatchMode
  // turns a prompt into a failure, so a run cannot hang on a question.
  return {"-F", "/dev/null",
          "-i", key.privateKey.string(),
          "-o", "IdentitiesOnly=yes",
          "-o", "IdentityAgent=none",
          "-o", "UserKnownHostsFile=" + knownHosts.string(),
          "-o", "GlobalKnownHostsFile=/dev/null",
          "-o", "StrictHostKeyChecking=yes",
          "-o", "BatchMode=yes",
          "-o", "ConnectTimeout=10"};
}

}  // namespace

ProgramResult sftpBatch(const ClientFolder& client, const SftpTarget& target, const ClientKey& key,
                        const std::string& commands, std::chrono::milliseconds limit,
                        const std::vector<std::string>& options) {
  const fs::path batch = client.write("batch", commands);
  std::vector<std::string> argv{"/usr/bin/sftp", "-b", batch.string(), "-P", std::to_string(target.port)};
  for (const auto& option : sshOptions(client, target, key)) argv.push_back(option);
  // ssh keeps the first value it gets for a setting, so an "-o" from the caller can add a setting
  // but not replace one from sshOptions. The destination has to stay last.
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(target.user + "@127.0.0.1");
  return runProgram(
      {.argv = argv, .environment = clientEnvironment(client), .workingDirectory = client.path(), .limit = limit});
}

std::vector<std::string> sftpSessionCommand(const ClientFolder& client, const SftpTarget& target,
                                            const ClientKey& key) {
  std::vector<std::string> argv{"/usr/bin/ssh", "-p", std::to_string(target.port)};
  for (const auto& option : sshOptions(client, target, key)) argv.push_back(option);
  // With -s, ssh takes the word after the destination as a subsystem name, not a remote command.
  argv.insert(argv.end(), {"-s", target.user + "@127.0.0.1", "sftp"});
  return argv;
}

HttpAnswer curlRequest(const ClientFolder& client, const std::vector<std::string>& arguments, const std::string& url,
                       const std::string& user, const std::string& password) {
  const fs::path body = client.path() / "response-body";
  const fs::path headers = client.path() / "response-headers";
  std::error_code ignored;
  // Without this, a curl run that fails before writing would hand back the previous call's answer.
  fs::remove(body, ignored);
  fs::remove(headers, ignored);
  // curl honours -q only as the first argument. -g sends brackets and braces in the URL as they
  // are.
  std::vector<std::string> argv{"/usr/bin/curl",  "-q", "-s",           "-S",         "-g", "-o", body.string(), "-D",
                                headers.string(), "-w", "%{http_code}", "--max-time", "20"};
  if (!user.empty()) {
    const fs::path netrc = client.write("netrc", "machine 127.0.0.1 login " + user + " password " + password + "\n");
    argv.insert(argv.end(), {"--netrc-file", netrc.string()});
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(url);
  HttpAnswer answer;
  // The runner's limit exceeds curl's own 20 seconds, so curl can end first and report its
  // timeout.
  answer.run = runProgram({.argv = argv, .environment = clientEnvironment(client), .limit = std::chrono::seconds(30)});
  const auto& output = answer.run.output;
  // Takes the digits at the end of the output: "note\n207" gives 207, and output of digits alone
  // is used whole. Anything but three digits gives 0, as does the "000" curl prints when no answer
  // came.
  const auto digits = output.find_last_not_of("0123456789");
  const std::string code = digits == std::string::npos ? output : output.substr(digits + 1);
  answer.status = code.size() == 3 ? std::stoi(code) : 0;
  answer.body = client.read("response-body");
  answer.headers = client.read("response-headers");
  return answer;
}

HttpAnswer davRequest(const ClientFolder& client, const DavPeer& peer, const std::vector<std::string>& arguments,
                      const std::string& path, bool signIn) {
  return curlRequest(client, arguments, peer.url() + path, signIn ? peer.user() : "", signIn ? peer.password() : "");
}

}  // namespace lumarex::testing
