/*
 * Holds the sign-in data of a storage server and limits how long its secrets stay in memory.
 * Assignment and destruction both go through wipe, while the checks and the printed form work from
 * the address, trimmed and parsed anew on each call.
 */
#include "models/own_storage/device_storage_credentials.hpp"

#include <glib.h>

#include <ostream>
#include <utility>

#include "core/trim_white_space.hpp"
#include "models/own_storage/secret_text.hpp"

namespace lumarex {

DeviceStorageCredentials::DeviceStorageCredentials(StorageKind kind, std::string baseUrl, std::string username,
                                                   std::string password, std::optional<std::string> privateKey,
                                                   std::optional<std::string> hostKeyFingerprint)
    : kind(kind),
      baseUrl(std::move(baseUrl)),
      username(std::move(username)),
      password(std::move(password)),
      privateKey(std::move(privateKey)),
      hostKeyFingerprint(std::move(hostKeyFingerprint)) {}

DeviceStorageCredentials& DeviceStorageCredentials::operator=(const DeviceStorageCredentials& other) {
  // Without this test, assigning a value to itself would wipe the very secrets about to be copied.
  if (this == &other) return *this;
  // Wiped before the new texts arrive, because assigning to a string may release its old buffer
  // with the characters still in it.
  wipe();
  kind = other.kind;
  baseUrl = other.baseUrl;
  username = other.username;
  password = other.password;
  privateKey = other.privateKey;
  hostKeyFingerprint = other.hostKeyFingerprint;
  return *this;
}

DeviceStorageCredentials& DeviceStorageCredentials::operator=(DeviceStorageCredentials&& other) noexcept {
  if (this == &other) return *this;
  // The old secrets go first here too: a move assignment can drop or hand over the old buffer
  // without clearing it.
  wipe();
  kind = other.kind;
  baseUrl = std::move(other.baseUrl);
  username = std::move(other.username);
  password = std::move(other.password);
  privateKey = std::move(other.privateKey);
  hostKeyFingerprint = std::move(other.hostKeyFingerprint);
  return *this;
}

DeviceStorageCredentials::~DeviceStorageCredentials() {
  wipe();
}

// Covers the two secret fields only; address, user name and fingerprint are left as they are.
void DeviceStorageCredentials::wipe() noexcept {
  wipeSecretText(password);
  wipeSecretText(privateKey);
}

std::optional<std::string> DeviceStorageCredentials::displayHost() const {
  const std::string address(trimWhiteSpace(baseUrl, WhiteSpace::unicode));
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::optional<std::string> host;
  // The host text belongs to the parsed URI, so it is copied before the URI is released.
  if (const char* text = g_uri_get_host(uri); text != nullptr && *text != '\0') host = text;
  g_uri_unref(uri);
  return host;
}

bool DeviceStorageCredentials::usesPrivateKey() const {
  return privateKey && !trimWhiteSpace(*privateKey, WhiteSpace::unicode).empty();
}

bool DeviceStorageCredentials::isComplete() const {
  // The user name is only tested for being empty, so one made of spaces passes, whereas a blank
  // address does not.
  if (trimWhiteSpace(baseUrl, WhiteSpace::unicode).empty() || !displayHost() || username.empty()) return false;
  // A private key replaces the password for SFTP alone; a WebDAV value with a key and no password
  // stays incomplete.
  return !password.empty() || (kind == StorageKind::sftp && usesPrivateKey());
}

DeviceStorageCredentials DeviceStorageCredentials::withHostKeyFingerprint(
    std::optional<std::string> fingerprint) const {
  // The copy carries its own secrets, which its destructor wipes in turn.
  DeviceStorageCredentials copy(*this);
  copy.hostKeyFingerprint = std::move(fingerprint);
  return copy;
}

std::string DeviceStorageCredentials::toString() const {
  return "DeviceStorageCredentials(" + std::string(StorageKindWire::name(kind)) + ", " +
         displayHost().value_or("null") + ")";
}

std::ostream& operator<<(std::ostream& out, const DeviceStorageCredentials& credentials) {
  return out << credentials.toString();
}

}  // namespace lumarex
