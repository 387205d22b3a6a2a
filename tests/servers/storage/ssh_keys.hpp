#pragma once

#include <filesystem>
#include <string>

#include "servers/storage/peer_folder.hpp"

namespace lumarex::testing {

// A server's host key pair, made by ssh-keygen.
struct HostKey {
  std::filesystem::path privateKey;
  std::string type;         // "ssh-ed25519", "ssh-rsa"
  std::string publicKey;    // the public line: type, Base64, comment
  std::string fingerprint;  // "SHA256:" and unpadded Base64, as ssh-keygen prints it
};

// The two host keys an sshd gets: ed25519 and RSA.
struct HostKeys {
  HostKey ed25519;
  HostKey rsa;
};

// Private key forms a client may be given.
enum class ClientKeyFormat {
  openSshEd25519,  // "-----BEGIN OPENSSH PRIVATE KEY-----"
  pemRsa,          // "-----BEGIN RSA PRIVATE KEY-----" (ssh-keygen -m PEM)
  pkcs8Rsa,        // "-----BEGIN (ENCRYPTED) PRIVATE KEY-----" (ssh-keygen -m PKCS8)
};

// A client key pair made by ssh-keygen for a test.
struct ClientKey {
  std::filesystem::path privateKey;  // mode 0600, owned by this process
  std::string privateText;           // the private key file's text
  std::string publicKey;             // the line for authorized_keys
  std::string passphrase;            // empty: not encrypted
};

// Makes a host key pair of `type` ("ed25519" or "rsa") at `folder/name`,
// owned by the folder's peer user.
HostKey makeHostKey(const PeerFolder& folder, const std::string& name, const std::string& type);
HostKeys makeHostKeys(const PeerFolder& folder, const std::string& prefix);

// Makes a client key in `folder/name` (owned by this process: it is the
// client's). An empty passphrase leaves it unencrypted.
ClientKey makeClientKey(const std::filesystem::path& folder, const std::string& name, ClientKeyFormat format,
                        const std::string& passphrase);

// The known_hosts line that trusts `key` for 127.0.0.1 on `port`.
std::string knownHostsLine(const HostKey& key, int port);

}  // namespace lumarex::testing
