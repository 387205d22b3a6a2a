#include "services/device_storage/device_storage_transport_factory.hpp"

namespace lumarex {

// Until the WebDAV transport exists: no transport, reported as `unsupported`.
std::shared_ptr<DeviceStorageTransport> createWebDavStorageTransport(const DeviceStorageCredentials&) {
  return nullptr;
}

}  // namespace lumarex
