// The own-storage records: the credentials' host, completeness and printed
// form, and the storage part of a status answer.
#include "models/own_storage/device_storage_credentials.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "models/own_storage/secret_text.hpp"
#include "models/own_storage/storage_capabilities.hpp"
#include "models/record_type_error.hpp"

namespace lumarex {
namespace {

DeviceStorageCredentials credentials(StorageKind kind, std::string baseUrl, std::string username = "anna",
                                     std::string password = "pw-0001", std::optional<std::string> key = {}) {
  return {kind, std::move(baseUrl), std::move(username), std::move(password), std::move(key), std::nullopt};
}

TEST(DeviceStorageCredentials, DisplayHostIsTheHostOfTheAddress) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"host/path", std::nullopt},
      {"sftp://h", "h"},
      {"https://h:8443/x", "h"},
      {"  sftp://files.example.org/photos \n", "files.example.org"},
      {"https://anna@dav.example.org/x", "dav.example.org"},
      {"http://[::1]:8080/dav", "::1"},
      {"file:///home/anna", std::nullopt},
      {"", std::nullopt},
      {"not an address", std::nullopt},
  };
  for (const auto& [address, host] : cases) {
    EXPECT_EQ(credentials(StorageKind::webdav, address).displayHost(), host) << address;
  }
}

TEST(DeviceStorageCredentials, CompleteWithAHostAUserAndASecret) {
  struct Case {
    const char* name;
    DeviceStorageCredentials credentials;
    bool complete;
  };
  const std::vector<Case> cases = {
      {"WebDAV", credentials(StorageKind::webdav, "https://h/x"), true},
      {"WebDAV without a password", credentials(StorageKind::webdav, "https://h/x", "anna", ""), false},
      {"WebDAV with only a key", credentials(StorageKind::webdav, "https://h/x", "anna", "", "KEY"), false},
      {"SFTP with a key and no password", credentials(StorageKind::sftp, "sftp://h", "anna", "", "KEY"), true},
      {"SFTP with a blank key and no password", credentials(StorageKind::sftp, "sftp://h", "anna", "", " \n\t"), false},
      {"a user name of one space", credentials(StorageKind::sftp, "sftp://h", " "), true},
      {"no user name", credentials(StorageKind::sftp, "sftp://h", ""), false},
      {"an address without a scheme", credentials(StorageKind::sftp, "h/photos"), false},
      {"a blank address", credentials(StorageKind::sftp, "  "), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.credentials.isComplete(), c.complete) << c.name;
  EXPECT_TRUE(credentials(StorageKind::sftp, "sftp://h", "a", "", "KEY").usesPrivateKey());
  EXPECT_FALSE(credentials(StorageKind::sftp, "sftp://h", "a", "", "  ").usesPrivateKey());
}

TEST(DeviceStorageCredentials, PrintedFormShowsOnlyKindAndHost) {
  const DeviceStorageCredentials sftp{StorageKind::sftp,   "sftp://files.example.org/photos", "anna",
                                      "secret-password-1", "-----BEGIN PRIVATE KEY-----",     "SHA256:pin"};
  EXPECT_EQ(sftp.toString(), "DeviceStorageCredentials(sftp, files.example.org)");
  std::ostringstream printed;
  printed << sftp;
  EXPECT_EQ(printed.str(), sftp.toString());
  EXPECT_EQ(credentials(StorageKind::webdav, "dav").toString(), "DeviceStorageCredentials(webdav, null)");
  for (const char* secret : {"secret-password-1", "PRIVATE KEY", "SHA256:pin", "anna"}) {
    EXPECT_EQ(printed.str().find(secret), std::string::npos) << secret;
  }
}

TEST(DeviceStorageCredentials, CopiesReplaceOnlyTheFingerprint) {
  const auto original = credentials(StorageKind::sftp, "sftp://h");
  const auto pinned = original.withHostKeyFingerprint("SHA256:abc");
  EXPECT_EQ(pinned.hostKeyFingerprint, "SHA256:abc");
  EXPECT_EQ(pinned.withHostKeyFingerprint(std::nullopt), original);
  DeviceStorageCredentials assigned;
  assigned = pinned;
  EXPECT_EQ(assigned, pinned);
  assigned = original;
  EXPECT_EQ(assigned, original);
}

TEST(SecretText, WipesEveryByteItHeld) {
  std::string text(64, 'p');
  text.resize(3);
  const char* buffer = text.data();
  wipeSecretText(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.data(), buffer) << "the buffer stays where it was";
  for (std::size_t i = 0; i < 64; ++i) EXPECT_NE(buffer[i], 'p') << i;
  std::optional<std::string> none;
  wipeSecretText(none);
  EXPECT_FALSE(none.has_value());
}

TEST(StorageCapabilities, EdgeCasesOfTheStorageObject) {
  const auto read = [](const char* text) { return StorageCapabilities::fromJson(nlohmann::ordered_json::parse(text)); };
  const StorageCapabilities defaults = read("null");
  EXPECT_FALSE(defaults.ownStorage);
  EXPECT_TRUE(defaults.configured);
  EXPECT_TRUE(defaults.sharing);
  EXPECT_EQ(defaults.pendingDeletions, 0);
  EXPECT_FALSE(defaults.credentialsOnDevice());
  EXPECT_EQ(read(R"({"kind": "S3"})").kind, std::nullopt);
  EXPECT_FALSE(read(R"({"ownStorage": true})").credentialsOnDevice());
  EXPECT_EQ(read(R"({"pendingDeletions": null})").pendingDeletions, 0);
  EXPECT_EQ(read(R"({"pendingDeletions": 2.9})").pendingDeletions, 2);
  EXPECT_TRUE(read(R"({"sharing": null})").sharing);
  EXPECT_NO_THROW(read(R"({"limitations": [1, "x"]})"));
  EXPECT_THROW(read(R"({"sharing": "no"})"), RecordTypeError);
  EXPECT_THROW(read(R"({"kind": 1})"), RecordTypeError);
  EXPECT_THROW(read(R"({"limitations": {}})"), RecordTypeError);
  EXPECT_EQ(toString(StorageKind::webdav), "StorageKind.webdav");
  std::ostringstream printed;
  printed << StorageKind::sftp;
  EXPECT_EQ(printed.str(), "StorageKind.sftp");
}

}  // namespace
}  // namespace lumarex
