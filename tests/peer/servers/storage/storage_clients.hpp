#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "servers/storage/dav_peer.hpp"
#include "servers/storage/run_program.hpp"
#include "servers/storage/ssh_keys.hpp"

namespace lumarex::testing {

// A folder for one test's client files (keys, batch files, downloads),
// removed with it; readable by this process only.
class ClientFolder {
 public:
  ClientFolder();
  ~ClientFolder();
  ClientFolder(const ClientFolder&) = delete;
  ClientFolder& operator=(const ClientFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Where an SFTP client goes.
struct SftpTarget {
  int port = 0;
  std::string user;
  std::string knownHosts;
};

// `sftp -b` with the batch `commands`, signed in with `key` (unencrypted),
// trusting only `target.knownHosts`; nothing of the user's ~/.ssh is read.
ProgramResult sftpBatch(const ClientFolder& client, const SftpTarget& target, const ClientKey& key,
                        const std::string& commands, std::chrono::milliseconds limit = std::chrono::seconds(20),
                        const std::vector<std::string>& options = {});

// The ssh argument vector that opens an SFTP session and holds it while
// its standard input stays open.
std::vector<std::string> sftpSessionCommand(const ClientFolder& client, const SftpTarget& target, const ClientKey& key);

// One HTTP answer from curl.
struct HttpAnswer {
  int status = 0;
  std::string body;
  std::string headers;
  ProgramResult run;
};

// curl against a WebDAV peer with its credentials (from a netrc file, never
// the command line) unless `signIn` is false; `arguments` go before the URL.
HttpAnswer davRequest(const ClientFolder& client, const DavPeer& peer, const std::vector<std::string>& arguments,
                      const std::string& path, bool signIn = true);
// The same for any URL, with `credentials` as "user password" or empty.
HttpAnswer curlRequest(const ClientFolder& client, const std::vector<std::string>& arguments, const std::string& url,
                       const std::string& user = "", const std::string& password = "");

}  // namespace lumarex::testing
