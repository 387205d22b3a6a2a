// The WebDAV transport's addresses and its refusals before anything is sent.
#include "services/device_storage/webdav/webdav_address.hpp"

#include <gtest/gtest.h>

#include "core/async.hpp"
#include "services/device_storage/device_storage_transport_factory.hpp"
#include "services/device_storage/webdav/webdav_exception.hpp"
#include "services/device_storage/webdav/webdav_storage_transport.hpp"

namespace lumarex {
namespace {

// Ending in exactly one slash lets an encoded key be appended directly. White space is trimmed
// before the slash is looked for; otherwise a trailing line feed would end up inside the address.
TEST(WebDavAddress, BaseUrlEndsInOneSlash) {
  EXPECT_EQ(webDavBaseUrl("https://h/dav"), "https://h/dav/");
  EXPECT_EQ(webDavBaseUrl("https://h/dav/"), "https://h/dav/");
  EXPECT_EQ(webDavBaseUrl("  https://h/dav \n"), "https://h/dav/");
  EXPECT_EQ(webDavBaseUrl("https://h"), "https://h/");
}

TEST(WebDavAddress, SegmentsArePercentEncodedAsUriComponents) {
  struct Case {
    const char* key;
    const char* path;
  } cases[] = {
      {"a/b.jpg", "a/b.jpg"},
      {"album one/IMG 1.jpg", "album%20one/IMG%201.jpg"},
      {"fotos/\xc3\xa9t\xc3\xa9.jpg", "fotos/%C3%A9t%C3%A9.jpg"},
      {"keep-_.!~*'()/x", "keep-_.!~*'()/x"},
      {"a?b#c%d&e+f=g:h@i/j", "a%3Fb%23c%25d%26e%2Bf%3Dg%3Ah%40i/j"},
      {"//a//b/", "a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(webDavEncodedPath(c.key), c.path);
  }
}

TEST(WebDavAddress, BasicAuthorizationOfUtf8Bytes) {
  EXPECT_EQ(webDavBasicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // "storage:pä:ss" in UTF-8.
  EXPECT_EQ(webDavBasicAuthorization("storage", "p\xc3\xa4:ss"), "Basic c3RvcmFnZTpww6Q6c3M=");
}

TEST(WebDavException, PrintedForm) {
  const WebDavException withStatus(WebDavException::kDelete, 403);
  EXPECT_STREQ(withStatus.what(), "WebDavException(403): Could not delete a file from the storage server.");
  EXPECT_EQ(withStatus.storageStatus(), 403);
  EXPECT_EQ(withStatus.message(), "Could not delete a file from the storage server.");
  // Without a status the printed form says "null" in the same place, so the text keeps one shape.
  const WebDavException without(WebDavException::kInvalidAddress, std::nullopt);
  EXPECT_STREQ(without.what(), "WebDavException(null): The WebDAV address is not valid.");
}

DeviceStorageCredentials credentialsAt(std::string baseUrl) {
  return DeviceStorageCredentials(StorageKind::webdav, std::move(baseUrl), "storage", "secret", std::nullopt,
                                  std::nullopt);
}

// Runs one operation and gives the message of its WebDavException, or nullopt when it succeeded.
// It also checks that there is no status, since a status would suggest that a server had answered.
// Other exceptions escape and fail the test.
template <typename T>
std::optional<std::string> failureOf(Task<T> task) {
  try {
    runUntilComplete(std::move(task));
  } catch (const WebDavException& failure) {
    EXPECT_EQ(failure.storageStatus(), std::nullopt);
    return failure.message();
  }
  return std::nullopt;
}

// A refused address fails every operation before anything is sent; the
// addresses point at a port nothing listens on, so a request that went out
// would fail differently.
TEST(WebDavTransport, RefusedAddressFailsEveryOperation) {
  // Each address has its own flaw: a user name and password, a query, a scheme other than HTTP, a
  // raw space and a control byte.
  for (const char* address : {"https://u:p@127.0.0.1:9/", "http://127.0.0.1:9/dav?x", "ftp://127.0.0.1:9/",
                              "https://127.0.0.1:9/a b/", "http://127.0.0.1:9/a\x01/"}) {
    SCOPED_TRACE(address);
    auto transport = createPlatformDeviceStorageTransport(credentialsAt(address), nullptr);
    // A refused address does not stop the factory. The transport is built, and the refusal appears
    // when an operation runs.
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->kind(), StorageKind::webdav);
    EXPECT_EQ(transport->hostKeyFingerprint(), std::nullopt);
    const std::string refused = WebDavException::kInvalidAddress;
    // The key is a valid one here and below, so the failure can only come from the address.
    EXPECT_EQ(failureOf(transport->exists("a/b.jpg")), refused);
    EXPECT_EQ(failureOf(transport->deleteObject("a/b.jpg")), refused);
    EXPECT_EQ(failureOf(transport->readLocationId()), refused);
    EXPECT_EQ(failureOf(transport->writeLocationId("id")), refused);
    EXPECT_EQ(failureOf(transport->upload(1, "image/jpeg", "a/b.jpg", "/dev/null", std::chrono::seconds(5))), refused);
    // The target folder does not exist, so opening the file before checking the address would give
    // a different failure.
    EXPECT_EQ(failureOf(transport->downloadToFile({}, "a/b.jpg", "/nonexistent/x", std::chrono::seconds(5))), refused);
    // The probe reports instead of throwing: it still returns all four checks, each failed with
    // the same printed exception.
    const auto checks = runUntilComplete(transport->probe());
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[0].name, "connect");
    for (const auto& check : checks) {
      EXPECT_FALSE(check.passed) << check.name;
      EXPECT_EQ(check.detail, "WebDavException(null): The WebDAV address is not valid.") << check.name;
    }
  }
}

TEST(WebDavTransport, UnsafeKeysFailWithStatus400) {
  // This address is in order, so what is refused here is the key.
  WebDavStorageTransport transport(credentialsAt("http://127.0.0.1:9/dav/"));
  for (const char* key : {"", "/a", "a//b", "a/../b", "a\\b"}) {
    SCOPED_TRACE(key);
    try {
      runUntilComplete(transport.exists(key));
      // Reached only if exists() returns a result, which would mean that the key was accepted.
      ADD_FAILURE() << "taken";
    } catch (const SyncMediaTransferException& refused) {
      // Nothing answers at this port, so the 400 must come from the key guard and not from a
      // server.
      EXPECT_EQ(refused.storageStatus(), 400);
    }
  }
}

}  // namespace
}  // namespace lumarex
