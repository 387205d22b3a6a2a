/*
 * Chooses the transport builder by the credentials' kind. Only the SFTP builder takes the host key
 * confirmation; s3 leaves the switch and gives a null pointer.
 */
#include "services/device_storage/device_storage_transport_factory.hpp"

#include <utility>

namespace lumarex {

std::shared_ptr<DeviceStorageTransport> createPlatformDeviceStorageTransport(
    const DeviceStorageCredentials& credentials, ConfirmHostKey confirmHostKey) {
  switch (credentials.kind) {
    case StorageKind::sftp:
      return createSftpStorageTransport(credentials, std::move(confirmHostKey));
    case StorageKind::webdav:
      return createWebDavStorageTransport(credentials);
    case StorageKind::s3:
      break;
  }
  return nullptr;
}

}  // namespace lumarex
