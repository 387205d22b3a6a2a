#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "models/own_storage/storage_capabilities.hpp"

namespace lumarex {

// The address and secrets of the user's WebDAV or SFTP server, which stay on
// this device. The password and the private key are wiped when a value goes
// or is replaced, and appear in no printed form.
struct DeviceStorageCredentials {
  StorageKind kind = StorageKind::webdav;
  // WebDAV: the address of the storage folder; SFTP: the SFTP address of the
  // storage root.
  std::string baseUrl;
  std::string username;
  // The server password; for SFTP with a private key, its passphrase (may
  // be empty).
  std::string password;
  // SFTP only: a private key in PEM text.
  std::optional<std::string> privateKey;
  // SFTP only: "SHA256:..." of the host key the user accepted.
  std::optional<std::string> hostKeyFingerprint;

  DeviceStorageCredentials() = default;
  DeviceStorageCredentials(StorageKind kind, std::string baseUrl, std::string username, std::string password,
                           std::optional<std::string> privateKey, std::optional<std::string> hostKeyFingerprint);
  DeviceStorageCredentials(const DeviceStorageCredentials&) = default;
  DeviceStorageCredentials(DeviceStorageCredentials&&) noexcept = default;
  DeviceStorageCredentials& operator=(const DeviceStorageCredentials& other);
  DeviceStorageCredentials& operator=(DeviceStorageCredentials&& other) noexcept;
  ~DeviceStorageCredentials();

  // The host of `baseUrl`, trimmed and read as a URI; none when it is no URI
  // or has no host (an address without a scheme has none).
  std::optional<std::string> displayHost() const;
  // A private key that is not blank.
  bool usesPrivateKey() const;
  // An address with a host, a user name, and a password (or, for SFTP, a
  // private key).
  bool isComplete() const;

  DeviceStorageCredentials withHostKeyFingerprint(std::optional<std::string> fingerprint) const;

  // "DeviceStorageCredentials(sftp, example.org)"; "null" for no host.
  std::string toString() const;

  bool operator==(const DeviceStorageCredentials&) const = default;

 private:
  void wipe() noexcept;
};

// The printed form, also for test output: never a secret.
std::ostream& operator<<(std::ostream& out, const DeviceStorageCredentials& credentials);

}  // namespace lumarex
