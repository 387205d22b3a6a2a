#include "services/device_storage/device_storage_transport_factory.hpp"

namespace lumarex {

// Until the SFTP transport exists: no transport, reported as `unsupported`.
std::shared_ptr<DeviceStorageTransport> createSftpStorageTransport(const DeviceStorageCredentials&, ConfirmHostKey) {
  return nullptr;
}

}  // namespace lumarex
