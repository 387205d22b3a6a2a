/*
 * Turns a failure of the SSH client into the exception that the storage reports, with wording
 * chosen by kind and the host named where that helps.
 */
#include "services/device_storage/sftp/sftp_storage_exception.hpp"

namespace lumarex {

std::exception_ptr sftpConnectFailure(const std::exception_ptr& failure, std::string_view host) {
  try {
    std::rethrow_exception(failure);
  } catch (const SshClientFailure& client) {
    const std::string on(host);
    switch (client.kind()) {
      case SshClientFailure::Kind::socket:
        return std::make_exception_ptr(SftpStorageException("The connection to " + on + " failed: " + client.what()));
      case SshClientFailure::Kind::authenticationAborted:
        return std::make_exception_ptr(
            SftpStorageException("The connection to " + on + " closed before sign-in finished: " + client.what()));
      case SshClientFailure::Kind::authenticationRefused:
        // The client's own text is dropped for the fixed message, and 401 is set on this kind
        // alone.
        return std::make_exception_ptr(SftpStorageException(sftp_messages::kRefused, 401));
      case SshClientFailure::Kind::handshake:
        return std::make_exception_ptr(
            SftpStorageException("The connection to " + on + " could not be set up: " + client.what()));
    }
  } catch (...) {
  }
  // Reached for an exception of another type, which goes back as the same pointer.
  return failure;
}

}  // namespace lumarex
