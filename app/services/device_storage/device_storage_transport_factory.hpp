#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/task.hpp"
#include "models/own_storage/device_storage_credentials.hpp"
#include "services/device_storage/device_storage_transport.hpp"

namespace lumarex {

// Asked, with the host key's type name ("ssh-ed25519") and its fingerprint,
// whether to trust a server whose key the credentials do not pin.
using ConfirmHostKey = std::function<Task<bool>(std::string keyType, std::string fingerprint)>;

// Builds a transport from credentials without contacting the server; none
// for a kind this platform has no transport for.
using DeviceStorageTransportFactory =
    std::function<std::shared_ptr<DeviceStorageTransport>(const DeviceStorageCredentials&, ConfirmHostKey)>;

// This platform's factory: the SFTP transport (with the confirmation) for
// `sftp`, the WebDAV transport for `webdav`, none for `s3`.
std::shared_ptr<DeviceStorageTransport> createPlatformDeviceStorageTransport(
    const DeviceStorageCredentials& credentials, ConfirmHostKey confirmHostKey);

// The two transports the platform factory builds, each defined by its own
// transport (sftp/, webdav/); a transport not built yet answers none, which
// its callers report as `unsupported`.
std::shared_ptr<DeviceStorageTransport> createSftpStorageTransport(const DeviceStorageCredentials& credentials,
                                                                   ConfirmHostKey confirmHostKey);
std::shared_ptr<DeviceStorageTransport> createWebDavStorageTransport(const DeviceStorageCredentials& credentials);

}  // namespace lumarex
