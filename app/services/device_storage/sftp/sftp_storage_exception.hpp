#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "services/sync/sync_transfer_errors.hpp"

namespace lumarex {

// A failure of the SFTP storage with a fixed English message and, where the
// server decided, a status: 401 credentials refused, 404 no such file.
// Printed "SftpStorageException(404): No such file".
class SftpStorageException : public SyncMediaTransferException {
 public:
  explicit SftpStorageException(std::string message, std::optional<int> storageStatus = std::nullopt)
      : SyncMediaTransferException(printed(message, storageStatus), message, storageStatus) {}

 private:
  static std::string printed(const std::string& message, std::optional<int> status) {
    return "SftpStorageException(" + (status ? std::to_string(*status) : std::string("null")) + "): " + message;
  }
};

// How the SSH client failed while it set up a connection. The message is
// libssh's own wording (never a secret).
class SshClientFailure : public std::runtime_error {
 public:
  enum class Kind {
    // The socket failed under the client.
    socket,
    // The connection closed (or ran out of time) before sign-in finished.
    authenticationAborted,
    // The server refused the user name, password or key.
    authenticationRefused,
    // The key exchange failed or ran out of time.
    handshake,
  };

  SshClientFailure(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The failure to report for a failed SSH connection to `host`: an
// SshClientFailure becomes an SftpStorageException (401 for a refused
// sign-in); anything else is passed on unchanged.
std::exception_ptr sftpConnectFailure(const std::exception_ptr& failure, std::string_view host);

// The fixed messages of the SFTP transport.
namespace sftp_messages {
inline constexpr const char* kAddressInvalid = "The SFTP address is not valid.";
inline constexpr const char* kKeyUnreadable = "The private key could not be read. Check the key and its passphrase.";
inline constexpr const char* kNotTrusted = "The server was not trusted, so nothing was sent to it.";
inline constexpr const char* kRefused = "The server refused the username, password or key.";
inline constexpr const char* kServerRefused = "The SFTP server refused.";
inline constexpr const char* kHostKeyChanged = "The server identified itself with a different key than before.";
}  // namespace sftp_messages

}  // namespace lumarex
