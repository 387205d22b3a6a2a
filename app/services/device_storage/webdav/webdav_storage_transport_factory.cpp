/*
 * Creates the WebDAV transport from the given credentials; a test origin is looked up only in
 * builds with LUMAREX_TEST_HOOKS.
 */
#include <cstdlib>

#include "services/device_storage/device_storage_transport_factory.hpp"
#include "services/device_storage/webdav/webdav_address.hpp"
#include "services/device_storage/webdav/webdav_storage_transport.hpp"
#include "services/http/storage_url.hpp"

namespace lumarex {

std::shared_ptr<DeviceStorageTransport> createWebDavStorageTransport(const DeviceStorageCredentials& credentials) {
  std::optional<TrustedTestOrigin> testOrigin;
#ifdef LUMAREX_TEST_HOOKS
  // Uses the same normalised address as the transport, whose constructor compares the two origins.
  testOrigin = storageTestOrigin(webDavBaseUrl(credentials.baseUrl), std::getenv(kStorageTestCaVariable));
#endif
  return std::make_shared<WebDavStorageTransport>(credentials, std::move(testOrigin));
}

}  // namespace lumarex
